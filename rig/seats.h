// The setups the program is tried on, each what a user sits at: the display servers started for one
// test and ended after it, the X server the program shows on, and the hand. One class a kind of setup:
// X11 (an Xvfb, bare or under openbox), weston inside an Xvfb, and the headless desktops (sway, KWin,
// mutter). What a setup does of its own stays in its class, so that a test reads the same on all.
#pragma once

#include "hands.h"
#include "xsupport.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

class Headless;

class Seat {
public:
    virtual ~Seat();

    // Empty once the setup runs; otherwise what did not start.
    const std::string& failure() const { return failed; }
    // The X server the program shows on, an Xvfb or Xwayland, by name and by the test's own connection.
    const std::string& displayname() const { return xdisplay; }
    Display* display() const { return x; }
    Hands& hands() const { return *hand; }
    // What the program needs to show there.
    Environment environment() const;

    // Whether a Wayland compositor owns the pointer. Xwayland then hides it over the program's window
    // and holds it there, and the hand's moves reach the X server a moment later; where none does, the
    // pointer stays where it was put, and a window moved under it leaves it off the centre.
    virtual bool composited() const { return true; }

    // Before the program starts, and once its first frame shows: what the setup must see or do before
    // the hand's moves reach the window. `turn` turns the view by a unit right (or back, -1) and says
    // whether the program took it in. Empty, or what went wrong.
    virtual void beforeprogram() {}
    virtual std::string afterfirstframe(Window window, const std::function<bool(int right)>& turn);
    // What a user does first to give the window the pointer: on weston, a click. True once the X
    // server has taken it in, waiting up to 10 s; true at once where no click is needed.
    virtual bool click() { return true; }

    // With the pointer at the window's centre, the hand moves by (right, down) units, as a mouse
    // reports a move; false where the move never reached the X server within 10 s. On X11 the pointer
    // is first placed at the centre; where a compositor holds it, it is there already.
    virtual bool movefromcentre(Window window, int right, int down);
    // Whether the X server has taken in `moves` moves of the hand since the motions were last read,
    // waiting up to 10 s for them; on X11 they are taken in once the hand rests.
    virtual bool takenin(int moves);
    // Places the pointer at (x, y) of `window`, as a script or a remote desktop does, with no
    // movement of the hand; nothing where a compositor holds the pointer.
    virtual void place(Window, int, int) {}
    // The hand goes to (x, y) of the screen in one jump, wherever the pointer is.
    virtual void puthand(int x, int y) = 0;
    // Moves `window` so that its corner lands at (x, y) of the screen, as a user's drag asks the
    // manager or compositor; false where the setup took no such request.
    virtual bool movewindow(Window window, int x, int y);

    // What the setup's own processes are doing, for a failure to tell.
    virtual std::string state() const = 0;
    // Sway, KWin and mutter, whose hand also moves in fractions of a unit; null on the others.
    virtual Headless* desktop() { return nullptr; }
    // Ends what the setup started; true when every process it started ended with it. The program
    // must have ended first.
    virtual bool stop() { return true; }

protected:
    // Lets go of the hand and closes the test's X connection: before the servers end, in each class's
    // stop() and destructor.
    void disconnect();

    std::string failed;
    std::string xdisplay;      // DISPLAY for the program
    Display* x = nullptr;
    std::unique_ptr<Hands> hand;
};

// Starts the setup of that name: "bare", "openbox", "weston", "sway", "kwin" or "mutter". The seat's
// failure() says what did not start, or for any other name, that there is no such setup and which
// there are.
std::unique_ptr<Seat> startseat(const std::string& setup);

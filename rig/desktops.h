// The Wayland desktops users run, each started headless with Xwayland in private runtime directories
// for one test and ended after it: sway, KWin (KDE) and mutter (GNOME). The hand is scripted through
// each compositor's own input protocol, as relative moves the way a mouse reports them, and on KWin
// as places too.
#pragma once

#include "waylandhand.h"

#include <ios>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

struct _GDBusConnection;

class Headless {
public:
    enum class Kind { sway, kwin, mutter };
    static constexpr int width = 1024, height = 768;

    explicit Headless(Kind kind);
    ~Headless();
    Headless(const Headless&) = delete;
    Headless& operator=(const Headless&) = delete;

    // Whether Xwayland accepts X clients and the hand is connected.
    bool ready() const { return !display.empty() && handready; }
    // Where it is not ready: which step failed.
    const std::string& failure() const { return whynot; }
    const std::string& xwayland() const { return display; }
    // The X authority file X clients need, or empty where Xwayland asks for none.
    const std::string& xauthority() const { return authority; }

    void move(double right, double down);
    // Puts the compositor's pointer at each of `places` (x, y) of the screen in turn with no movement,
    // as a remote desktop does, all taken in together; false where the hand can only move (sway,
    // mutter).
    bool place(const std::vector<std::pair<double, double>>& places);
    void key(unsigned code, bool pressed);  // a Linux input key code
    void button(bool pressed);  // the left button
    void click();
    // Returns once the compositor has taken in every move and key sent so far.
    bool sync();
    // Asks the compositor to move the X window named `title` so that its corner lands at (x, y) of
    // the screen; false where the compositor offers no way to ask.
    bool movewindow(const char* title, int x, int y);

    // Has the compositor give its resting pointer to the window under it; false where it did not
    // within 30 s. KWin looks for that window only as its pointer moves, and hit-tests it against the
    // last buffer its client committed: Xwayland commits a new window first as one pixel, and at its
    // size a frame later. A move of the hand in between reaches no one, and the next move is the first
    // the window gets. Moves by nothing make KWin look again and turn no view; its protocol log tells
    // when it gave Xwayland the pointer. Nothing to do on sway and mutter.
    bool givepointer();
    // Once the compositor has taken in a buffer of `width` x `height` pixels committed to a surface,
    // as a window's picture at its size; false where none came within 30 s. Places, which come with
    // no movement, reach a new Xwayland window on KWin only after that (givepointer()).
    bool committed(int width, int height);

    // What the compositor's protocol log shows of the pointer, for a failure to tell where a move
    // went; the whole log is kept beside the tests' pictures.
    std::string pointertraffic() const;

    // Ends the compositor; true when every process it started ended with it.
    bool stop();

private:
    bool startsway();
    bool startkwin();
    bool startmutter();
    bool waitforsession();
    bool mutterhand();
    void mutter(const char* method, const char* signature, ...);
    bool pointerinxwayland();

    Kind kind;
    pid_t pid = -1;
    pid_t bus = -1;                       // mutter's private session bus
    std::vector<pid_t> before;            // this process's children that are not the desktop's
    std::string runtime;                  // XDG_RUNTIME_DIR of its own
    std::string display, authority;
    pid_t session = -1;                   // the session command, which tells DISPLAY and XAUTHORITY
    std::unique_ptr<WaylandHand> hand;    // sway, KWin
    _GDBusConnection* dbus = nullptr;     // mutter
    std::string remote;                   // mutter's remote-desktop session
    std::string swayipc;                  // sway's command socket
    bool handready = false;
    std::string whynot;
    std::streamoff logread = 0;           // how far pointerinxwayland() has read KWin's log
    bool inxwayland = false;              // the log's last pointer focus event was an enter
};

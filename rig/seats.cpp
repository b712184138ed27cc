#include "seats.h"

#include "desktops.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace {

// An Xvfb, bare or under openbox; the hand is XTest's there, and places the pointer where it goes.
class X11Seat : public Seat {
public:
    explicit X11Seat(bool managed)
    {
        server = std::make_unique<Xvfb>();
        xdisplay = server->display();
        if (xdisplay.empty()) {
            failed = "Xvfb did not start";
            return;
        }
        x = opendisplay(xdisplay);
        if (!x) {
            failed = "Xvfb let no one in";
            return;
        }
        hand = xtesthands(x);
        if (managed && !(manager = std::make_unique<WindowManager>(xdisplay))->ready())
            failed = "openbox did not start managing the screen; " + manager->state();
    }

    ~X11Seat() override { disconnect(); }

    bool composited() const override { return false; }

    bool movefromcentre(Window window, int right, int down) override
    {
        place(window, 400, 300);
        hand->move(right, down);
        return true;
    }

    bool takenin(int) override
    {
        hand->rest();
        return true;
    }

    void place(Window window, int x, int y) override
    {
        const auto [left, top] = originof(this->x, window);
        puthand(left + x, top + y);
    }

    void puthand(int x, int y) override
    {
        XTestFakeMotionEvent(this->x, -1, x, y, 0);
        XFlush(this->x);
    }

    // With no manager, the test moves the window itself, as a program may.
    bool movewindow(Window window, int x, int y) override
    {
        if (manager)
            return Seat::movewindow(window, x, y);
        XMoveWindow(this->x, window, x, y);
        XSync(this->x, False);
        return true;
    }

    std::string state() const override { return manager ? manager->state() : "no window manager"; }

private:
    std::unique_ptr<Xvfb> server;
    std::unique_ptr<WindowManager> manager;
};

// Weston inside an Xvfb; the hand is XTest's on that Xvfb, whose pointer weston follows.
class WestonSeat : public Seat {
public:
    WestonSeat()
    {
        server = std::make_unique<Xvfb>();
        if (server->display().empty()) {
            failed = "Xvfb did not start";
            return;
        }
        outer = opendisplay(server->display());
        if (!outer) {
            failed = "Xvfb let no one in";
            return;
        }
        hand = westonhands(outer);
        weston = std::make_unique<Weston>(server->display());
        if (!weston->ready()) {
            failed = "weston did not start Xwayland";
            return;
        }
        xdisplay = weston->xwayland();
        x = opendisplay(xdisplay);
        if (!x)
            failed = "Xwayland did not start";
    }

    ~WestonSeat() override
    {
        disconnect();
        if (outer)
            XCloseDisplay(outer);
    }

    // Xwayland's first motion can come before the test watches the window: see afterfirstframe().
    void beforeprogram() override { watchrawmotion(x); }

    // Xwayland takes hold of the pointer as the compositor's pointer enters the window: it moves the X
    // pointer where the hand is on the root, whether or not weston is still placing the window, and the
    // device's motion to there is the first Xwayland reports. It can come before the test watches the
    // window's motions, and the program's warp then moves the X pointer on: so the raw motions,
    // watched on the root since before the program started, tell.
    std::string afterfirstframe(Window, const std::function<bool(int)>&) override
    {
        const std::pair<int, int> at = pointerin(outer, DefaultRootWindow(outer));
        int raw = 0;
        const auto held = [&] {
            const Motions m = readmotions(x, at.first, at.second);
            raw += m.raw;
            return m.to || raw > 0;
        };
        // Now and then weston gives no pointer to a window that appears under it at rest, even when the
        // hand then moves a little; it does once the hand comes into its window anew.
        if (waitfor(held, 1))
            return "";
        Weston::handenters(outer, at.first, at.second);
        if (waitfor(held, 5))
            return "";
        const auto xpointer = pointerin(x, DefaultRootWindow(x));
        return "Xwayland never took hold of the pointer: the hand is at (" + std::to_string(at.first) + ", " +
               std::to_string(at.second) + "), the X pointer at (" + std::to_string(xpointer.first) + ", " +
               std::to_string(xpointer.second) + ")";
    }

    // Weston lets Xwayland lock the pointer in the window only once the window has been clicked; until
    // then the hand can carry the pointer out of it. Under load weston passes the click on late, and
    // acts on it late: its window manager raises the clicked window, over whatever the test has put
    // there meanwhile. So the click counts once Xwayland has it and weston's window manager has named
    // the window active, which it does just before raising it, and once weston has let go of the
    // hand's pointer (hostpointerfree()).
    bool click() override
    {
        readmotions(x);
        hand->button(true);
        hand->button(false);
        bool released = false, activated = false;
        return waitfor([&] {
            const Motions m = readmotions(x);
            released = released || m.released;
            activated = activated || m.activated;
            return released && activated;
        }, 10) && waitfor([&] { return hostpointerfree(); }, 10);
    }

    // As a user moves a window on weston: dragged with Super held, from wherever the pointer is, while
    // another window has the keyboard. Weston 10 ends whatever grab is current as its hold of the
    // pointer for Xwayland ends (weston_pointer_constraint_disable), so a drag it has not wholly taken
    // in by then would move nothing; another window active ends the hold first. The hold comes back
    // once the window has the keyboard again and is clicked anew (docs/desktops.md, "On a Wayland
    // desktop").
    bool movewindow(Window window, int x, int y) override
    {
        const auto [left, top] = originof(this->x, window);
        const Window other = XCreateSimpleWindow(this->x, DefaultRootWindow(this->x), 0, 0, 100, 100, 0, 0, 0);
        XMapWindow(this->x, other);
        XSync(this->x, False);
        const bool away = waitfor([&] { return hasfocus(this->x, other); }, 10);
        hand->key(XK_Super_L, true);
        hand->button(true);
        hand->move(x - left, y - top);
        hand->button(false);
        hand->key(XK_Super_L, false);
        hand->rest();
        XDestroyWindow(this->x, other);
        XSync(this->x, False);
        return away && waitfor([&] { return hasfocus(this->x, window); }, 10) && click();
    }

    // Weston's own root coordinates are its Xvfb's.
    void puthand(int x, int y) override
    {
        XTestFakeMotionEvent(outer, -1, x, y, 0);
        XFlush(outer);
    }

    std::string state() const override { return "under weston"; }
    bool stop() override
    {
        disconnect();
        if (outer)
            XCloseDisplay(outer);
        outer = nullptr;
        return weston->stop();
    }

private:
    // Weston's X11 back end grabs the Xvfb's pointer at a press, confined to its window, and lets go at
    // the release (x11_backend_deliver_button_event), but sends neither request until its connection
    // is next flushed, which its event handler never does: a frame or more later under load. Until
    // then the hand's lift out stops at the window's edge, and weston passes the moves there and back
    // on as the hand's. A grab of the test's own succeeds once weston's has gone, and is let go at
    // once; its later time also makes a grab of weston's still on its way fail (GrabInvalidTime).
    bool hostpointerfree()
    {
        if (XGrabPointer(outer, DefaultRootWindow(outer), False, 0, GrabModeAsync, GrabModeAsync, 0, 0,
                         CurrentTime) != GrabSuccess)
            return false;
        XUngrabPointer(outer, CurrentTime);
        XSync(outer, False);
        return true;
    }

    std::unique_ptr<Xvfb> server;
    std::unique_ptr<Weston> weston;
    Display* outer = nullptr;  // the Xvfb weston shows in, where the hand is
};

// Sway, KWin or mutter headless with Xwayland; the hand is the compositor's own input protocol.
class DesktopSeat : public Seat {
public:
    explicit DesktopSeat(Headless::Kind kind, const std::string& name) : name(name)
    {
        headless = std::make_unique<Headless>(kind);
        if (!headless->ready()) {
            failed = name + " did not start with Xwayland and a hand: " + headless->failure();
            return;
        }
        // Xlib reads it as it connects.
        if (!headless->xauthority().empty())
            setenv("XAUTHORITY", headless->xauthority().c_str(), 1);
        xdisplay = headless->xwayland();
        x = opendisplay(xdisplay);
        if (!x) {
            failed = "Xwayland let no one in";
            return;
        }
        hand = desktophands(*headless, x);
        // The hand rests where the window will appear, off its centre.
        puthand(700, 500);
        if (!headless->sync())
            failed = name + " did not take the hand's moves in";
    }

    ~DesktopSeat() override { disconnect(); }

    std::string afterfirstframe(Window window, const std::function<bool(int)>& turn) override
    {
        // Keys go where the compositor gives the keyboard: to a new window, once it has placed it.
        if (!waitfor([&] { return hasfocus(x, window); }, 10))
            return "the window never got the keyboard";
        // The first keys of the keyboard a compositor makes for the hand can be lost on their way to
        // Xwayland (mutter's remote desktop): Shift, which the program ignores, until one arrives.
        if (!waitfor([&] {
                hand->key(XK_Shift_L, true);
                hand->key(XK_Shift_L, false);
                return waitfor([&] { return readmotions(x).keyreleased; }, 1);
            }, 30))
            return "no key of the hand's ever reached Xwayland";
        // Some compositors give Xwayland their pointer only once the hand moves (KWin: givepointer()),
        // or tell it where the pointer is anew as Xwayland takes hold (sway, now and then): the X
        // pointer then jumps to where the hand rests. A move of a unit and one back settle that before
        // the test's own moves.
        if (!headless->givepointer())
            return name + " never gave Xwayland the pointer\n" + hand->traffic();
        if (!turn(1) || !turn(-1))
            return "a move of a unit did not turn the view";
        return "";
    }

    // To the screen's corner, then in: the compositor's pointer stops at the screen's edges.
    void puthand(int x, int y) override
    {
        headless->move(-5 * Headless::width, -5 * Headless::height);
        headless->move(x, y);
    }

    // Sway moves windows by its own command, the others as a pager asks.
    bool movewindow(Window window, int x, int y) override
    {
        return headless->movewindow("Test", x, y) || Seat::movewindow(window, x, y);
    }

    std::string state() const override { return "under " + name; }
    Headless* desktop() override { return headless.get(); }

    bool stop() override
    {
        disconnect();
        const bool ended = headless->stop();
        unsetenv("XAUTHORITY");
        return ended;
    }

private:
    std::string name;
    std::unique_ptr<Headless> headless;
};

// A name startseat() does not know: it starts nothing, and its failure says so.
class NoSeat : public Seat {
public:
    explicit NoSeat(std::string why) { failed = std::move(why); }
    void puthand(int, int) override {}
    std::string state() const override { return {}; }
};

}  // namespace

Seat::~Seat()
{
    disconnect();
}

void Seat::disconnect()
{
    hand.reset();
    if (x)
        XCloseDisplay(x);
    x = nullptr;
}

Environment Seat::environment() const
{
    return {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", xdisplay.c_str()}, {"XAUTHORITY", std::getenv("XAUTHORITY")}};
}

std::string Seat::afterfirstframe(Window, const std::function<bool(int)>&)
{
    return "";
}

bool Seat::movefromcentre(Window, int right, int down)
{
    readmotions(x);
    hand->move(right, down);
    return takenin(1);
}

bool Seat::takenin(int moves)
{
    int raw = 0;
    return waitfor([&] { return (raw += readmotions(x).raw) >= moves; }, 10);
}

// What a pager or a user's drag asks of the manager, for the client's own corner.
bool Seat::movewindow(Window window, int x, int y)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(this->x, "_NET_MOVERESIZE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = StaticGravity | (1 << 8) | (1 << 9) | (2 << 12);
    e.xclient.data.l[1] = x;
    e.xclient.data.l[2] = y;
    XSendEvent(this->x, DefaultRootWindow(this->x), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(this->x, False);
    return true;
}

std::unique_ptr<Seat> startseat(const std::string& setup)
{
    using Start = std::unique_ptr<Seat> (*)();
    static const std::pair<const char*, Start> setups[] = {
        {"bare", []() -> std::unique_ptr<Seat> { return std::make_unique<X11Seat>(false); }},
        {"openbox", []() -> std::unique_ptr<Seat> { return std::make_unique<X11Seat>(true); }},
        {"weston", []() -> std::unique_ptr<Seat> { return std::make_unique<WestonSeat>(); }},
        {"sway",
         []() -> std::unique_ptr<Seat> { return std::make_unique<DesktopSeat>(Headless::Kind::sway, "sway"); }},
        {"kwin",
         []() -> std::unique_ptr<Seat> { return std::make_unique<DesktopSeat>(Headless::Kind::kwin, "kwin"); }},
        {"mutter",
         []() -> std::unique_ptr<Seat> { return std::make_unique<DesktopSeat>(Headless::Kind::mutter, "mutter"); }},
    };
    std::string names;
    for (const auto& [name, start] : setups) {
        if (setup == name)
            return start();
        names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return std::make_unique<NoSeat>("no setup is named \"" + setup + "\"; the setups are " + names);
}

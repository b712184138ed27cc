#include "hands.h"

#include "desktops.h"
#include "xsupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

class XTestHands : public Hands {
public:
    explicit XTestHands(Display* display) : display(display) {}

    void move(int right, int down) override
    {
        XTestFakeRelativeMotionEvent(display, right, down, 0);
        XFlush(display);
    }

    void button(bool pressed) override
    {
        XTestFakeButtonEvent(display, 1, pressed, 0);
        XFlush(display);
    }

    void key(KeySym symbol, bool pressed) override
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), pressed, 0);
        XFlush(display);
    }

    void rest() override { XSync(display, False); }

protected:
    Display* display;
};

// Weston's X11 back end turns the host pointer's moves within weston's window into relative motion,
// and hears nothing of it elsewhere. Where a move would carry the host pointer out, the hand is lifted
// first, as a mouse at the desk's edge: out and back in at the window's middle. Coming in places
// weston's pointer there, which a window that holds the pointer is told nothing of, and which is over
// any window weston places.
class WestonHands : public XTestHands {
public:
    using XTestHands::XTestHands;

    void move(int right, int down) override
    {
        const auto [x, y] = pointerin(display, DefaultRootWindow(display));
        const auto inside = [](int at, int size) { return at > 0 && at < size - 1; };
        if (!inside(x + right, Weston::width) || !inside(y + down, Weston::height))
            Weston::handenters(display, Weston::width / 2, Weston::height / 2);
        XTestHands::move(right, down);
    }
};

class DesktopHands : public Hands {
public:
    DesktopHands(Headless& desktop, Display* xwayland) : desktop(desktop), xwayland(xwayland) {}

    void move(int right, int down) override { desktop.move(right, down); }
    void button(bool pressed) override { desktop.button(pressed); }

    // X key codes are the Linux input codes shifted by 8.
    void key(KeySym symbol, bool pressed) override
    {
        desktop.key(XKeysymToKeycode(xwayland, symbol) - 8u, pressed);
        desktop.sync();
    }

    void rest() override { desktop.sync(); }
    std::string traffic() const override { return desktop.pointertraffic(); }

private:
    Headless& desktop;
    Display* xwayland;
};

}  // namespace

std::unique_ptr<Hands> xtesthands(Display* display)
{
    return std::make_unique<XTestHands>(display);
}

std::unique_ptr<Hands> westonhands(Display* display)
{
    return std::make_unique<WestonHands>(display);
}

std::unique_ptr<Hands> desktophands(Headless& desktop, Display* xwayland)
{
    return std::make_unique<DesktopHands>(desktop, xwayland);
}

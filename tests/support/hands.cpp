/*
 * Gives tests one interface for pointer and key input, carried out either by XTest requests to an
 * X server or by calls on a headless desktop; the two factories at the end choose which.
 */
#include "hands.h"

#include "desktops.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

class XTestHands : public Hands {
public:
    explicit XTestHands(Display* display) : display(display) {}

    void move(int right, int down) override
    {
        XTestFakeRelativeMotionEvent(display, right, down, 0);
        // Xlib buffers requests; without the flush the motion could sit in this process while the
        // test waits for its effect.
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

    // Unlike the flushes above, this waits for a round trip, so the server has processed all
    // earlier requests on return.
    void rest() override { XSync(display, False); }

private:
    Display* display;
};

class DesktopHands : public Hands {
public:
    DesktopHands(Headless& desktop, Display* xwayland) : desktop(desktop), xwayland(xwayland) {}

    void move(int right, int down) override { desktop.move(right, down); }
    void button(bool pressed) override { desktop.button(pressed); }

    // X key codes are the Linux input codes shifted by 8.
    void key(KeySym symbol, bool pressed) override
    {
        // For example, X key code 25 becomes input code 17.
        desktop.key(XKeysymToKeycode(xwayland, symbol) - 8u, pressed);
        desktop.sync();
    }

    void rest() override { desktop.sync(); }
    std::string traffic() const override { return desktop.pointertraffic(); }

private:
    Headless& desktop;
    // Used only to look up key codes; the input itself goes through `desktop`. Neither is owned,
    // so both must outlive this object.
    Display* xwayland;
};

}  // namespace

std::unique_ptr<Hands> xtesthands(Display* display)
{
    return std::make_unique<XTestHands>(display);
}

std::unique_ptr<Hands> desktophands(Headless& desktop, Display* xwayland)
{
    return std::make_unique<DesktopHands>(desktop, xwayland);
}

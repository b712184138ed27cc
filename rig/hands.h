// The test's hands: the pointer moved and keys pressed as a user's would, one class for each way a
// display server takes them. XTest on an X server (bare X11, openbox, and weston's, which runs inside
// an Xvfb), or a Wayland compositor's own input protocol (sway, KWin, mutter: desktops.h).
#pragma once

#include <memory>
#include <string>

class Headless;
// As Xlib names them; Xlib's own header defines macros that break GoogleTest's, included after it.
typedef struct _XDisplay Display;
typedef unsigned long KeySym;

class Hands {
public:
    virtual ~Hands() = default;
    // The hand moves by (right, down) units, as a mouse reports a move.
    virtual void move(int right, int down) = 0;
    virtual void button(bool pressed) = 0;  // the left button
    virtual void key(KeySym symbol, bool pressed) = 0;
    // Returns once the display server has taken in every move, button and key so far.
    virtual void rest() = 0;
    // What the display server logged of the pointer, for a failure to show; empty where it logs none.
    virtual std::string traffic() const { return ""; }
};

// XTest on the X server `display` is connected to.
std::unique_ptr<Hands> xtesthands(Display* display);

// XTest on the X server weston shows in, moving weston's pointer as a mouse, however far (xsupport.h).
std::unique_ptr<Hands> westonhands(Display* display);

// The compositor's own input protocol; `xwayland` tells key codes.
std::unique_ptr<Hands> desktophands(Headless& desktop, Display* xwayland);

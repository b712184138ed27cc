// Helpers for the tests and the benchmark in a real X window: the window's picture, an Xvfb and a
// window manager of the test's own, and the program run as a separate process. Every process started
// here ends with the test process, however that ends.
#pragma once

#include "picture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib's macros collide with GoogleTest's names.
#undef None

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

// Opens a display on which X errors are ignored: windows a test looks at may vanish at any time.
Display* opendisplay(const std::string& name);

// The viewable window whose name is `name`, or 0. (The original SDL 1.2 names an unmapped
// full-screen window too.)
Window findwindow(Display* display, const char* name);
// The windows on `display` that have a name, each with whether it shows, for a failure to tell.
std::string namedwindows(Display* display);
Picture capture(Display* display, Window window);

// Where the pointer is, in `window`'s coordinates (the root window's are the screen's).
std::pair<int, int> pointerin(Display* display, Window window);
// Where `window`'s origin lies on the screen now; a manager may have placed it anywhere.
std::pair<int, int> originof(Display* display, Window window);

// Which process serves `display`, and whose child it is: a display number two servers both took
// would show here as another test's server.
std::string servedby(Display* display);

// Sends `window` the close request a window manager sends when the user closes it.
void askclose(Display* display, Window window);

// Whether `window` has the keyboard focus.
bool hasfocus(Display* display, Window window);

// Whether a Windows program under Wine holds the pointer at the centre of `window`, 800 x 600. While a
// program confines the pointer, Wine's X11 driver maps an input-only window of its own over the area
// and grabs the pointer to it (grab_clipping_window in dlls/winex11.drv/mouse.c); the program holds it
// to the one pixel (400, 300).
bool heldbywine(Display* display, Window window);

// Asks `display` for the pointer's motions over `window`, the program's, beside the program, for the
// raw motions, button and key releases of the devices behind it, and for the root's property changes
// (a window manager naming the active window). Events on `display` are then read only by readmotions().
void watchmotion(Display* display, Window window);
// Asks `display` for its devices' raw motions alone, before the program's window is there.
void watchrawmotion(Display* display);

struct Motions {
    bool to = false;   // a motion ended at the point asked about
    int raw = 0;       // how many moves of a device
    bool released = false;  // a button was released, wherever the pointer was
    bool keyreleased = false;  // a key was released
    bool activated = false;    // the window manager named the active window, anew or the same again
};

// What has been reported since the last call, as to the point (x, y) of the root.
Motions readmotions(Display* display, int x = -1, int y = -1);

// An Xvfb of our own on a display number it finds free itself. It never resets: a reset drops
// clients that connect meanwhile.
class Xvfb {
public:
    explicit Xvfb(const std::vector<std::string>& extra = {});
    ~Xvfb();
    const std::string& display() const { return name; }
    void kill();

private:
    pid_t pid = -1;
    std::string name;
};

// Openbox managing `display`, ready once it has announced itself on the root window and its event loop
// answers.
class WindowManager {
public:
    explicit WindowManager(const std::string& display);
    ~WindowManager();
    bool ready() const { return managing; }
    // Whether openbox still runs, and what its threads are doing, for a failure to tell.
    std::string state() const;
    // Whether openbox's event loop answers a request made now, within 30 s: it has then read every
    // event that reached it before.
    static bool answers(Display* d);

private:
    pid_t pid = -1;
    bool managing = false;
};

// Weston, the reference Wayland compositor, with Xwayland: a Wayland desktop inside `display`. Its X11
// back end shows the desktop in a window at the display's corner and takes the pointer and keys from
// there, as from the user's hand, which it leaves resting at (600, 450) over the desktop. X programs
// run on xwayland(), whose root coordinates are the display's. Weston places windows itself.
class Weston {
public:
    static constexpr int width = 960, height = 720;

    explicit Weston(const std::string& display);
    ~Weston();
    bool ready() const { return !xdisplay.empty(); }
    const std::string& xwayland() const { return xdisplay; }
    // Moves the hand on `display` out of weston's window and back in at (x, y): weston then looks
    // afresh for the window under the pointer.
    static void handenters(Display* display, int x, int y);
    // Ends weston; true when every process it started (Xwayland, its helpers) ended with it. Programs
    // the test started meanwhile must have ended first.
    bool stop();

private:
    pid_t pid = -1;
    std::vector<pid_t> before;  // this process's children that are not weston's
    std::string runtime;  // XDG_RUNTIME_DIR of its own
    std::string xdisplay;
};

// Whether the SDL 1.2 library loaded here (and by the program, which inherits the environment) is
// the original 1.2.15 rather than sdl12-compat.
bool originalsdl();

// Changes to the environment: each pair sets a variable; a null value removes it.
using Environment = std::vector<std::pair<std::string, const char*>>;

// The program as a separate process, its standard output collected: `binary` (searched on PATH)
// with `arguments`, started in `directory` where one is given, and run by `emulator` where one is
// named: a build for another machine runs under its emulator, as the same process.
class Program {
public:
    explicit Program(const Environment& environment = {}, const char* binary = SCENE_BINARY,
                     const std::vector<std::string>& arguments = {}, const std::string& directory = "",
                     const std::string& emulator = SCENE_EMULATOR);
    ~Program();
    pid_t id() const { return pid; }
    // Whether it ended within `seconds`; then status() and output() tell how.
    bool ends(double seconds);
    int status() const { return exitstatus; }
    bool exitednormally() const { return normal; }
    const std::string& output() const { return out; }

private:
    pid_t pid = -1;
    int pipe = -1;
    int exitstatus = -1;
    bool normal = false;
    std::string out;
};

// The program's window once it shows on `display`; 0 when the program ended first or none showed
// within 30 s.
Window programwindow(Program& program, Display* display);

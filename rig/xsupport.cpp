/*
 * Puts a test in charge of a real X screen: it starts servers, window managers and the program as
 * child processes, then watches and prods their windows through Xlib. The constructors fork, exec
 * and then wait for a sign of readiness, such as a display number on a pipe, a property on the
 * root or a line in a log; Program is the exception, and its window is awaited by programwindow().
 * A start that fails throws nothing and shows in the object's state instead. The free functions
 * take a Display that should come from opendisplay(), because they rely on X errors being ignored
 * and tell failure by return values.
 */
#include "xsupport.h"

#include "child.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <SDL.h>
#include <X11/Xatom.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Xlib's default handler ends the process on an error such as BadWindow; with this one the failed
// call just returns zero or null to its caller. Xlib ignores the value returned here.
int ignore(Display*, XErrorEvent*) { return 0; }

}  // namespace

Display* opendisplay(const std::string& name)
{
    // The handler belongs to the whole process, not to one connection, so it also covers displays
    // opened earlier.
    XSetErrorHandler(ignore);
    return XOpenDisplay(name.c_str());
}

// `top` and every window inside it.
static std::vector<Window> windowtree(Display* display, Window top)
{
    // `pending` is a stack, and the server lists children from the bottom of the stacking order
    // up, so among siblings the topmost is visited first.
    std::vector<Window> all, pending = {top};
    while (!pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        all.push_back(w);
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        // A window that vanished during the walk stays in the list but adds no children, so
        // callers must still expect calls on it to fail.
        if (XQueryTree(display, w, &root, &parent, &children, &count)) {
            pending.insert(pending.end(), children, children + count);
            if (children)
                XFree(children);
        }
    }
    return all;
}

Window findwindow(Display* display, const char* name)
{
    for (const Window w : windowtree(display, DefaultRootWindow(display))) {
        char* wname = nullptr;
        if (XFetchName(display, w, &wname) && wname) {
            const bool match = std::string(wname) == name;
            XFree(wname);
            XWindowAttributes attributes;
            // IsViewable means that the window and all its ancestors are mapped, so a window
            // mapped under an unmapped parent is passed over and the search goes on.
            if (match && XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable)
                return w;
        }
    }
    return 0;
}

std::string namedwindows(Display* display)
{
    std::string told;
    for (const Window w : windowtree(display, DefaultRootWindow(display))) {
        char* wname = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, w, &wname) && wname && XGetWindowAttributes(display, w, &attributes)) {
            const char* state = attributes.map_state == IsViewable ? "viewable"
                                : attributes.map_state == IsUnviewable ? "mapped, under an unmapped parent"
                                                                       : "unmapped";
            told += (told.empty() ? "" : ", ") + ("\"" + std::string(wname) + "\" ") + state;
        }
        // Freed outside the condition, since the name may have been fetched before the attributes
        // failed.
        if (wname)
            XFree(wname);
    }
    return told.empty() ? "none" : told;
}

Picture capture(Display* display, Window window)
{
    // Waits until the server has handled this connection's earlier requests. It does not wait for
    // drawing that another client has yet to send.
    XSync(display, False);
    XWindowAttributes attributes;
    Picture p;
    if (!XGetWindowAttributes(display, window, &attributes))
        return p;
    // The server refuses a window that is not viewable or that reaches beyond the screen. The
    // ignored error then comes back as null, and the caller gets the empty Picture.
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = attributes.width;
    p.height = attributes.height;
    p.pixels.reserve(size_t(p.width) * size_t(p.height));
    // Shifts the mask down until its lowest bit is set, then cuts the channel out: pixel 0x336699
    // with mask 0x00ff00 gives shift 8 and (0x3366 & 0xff) = 0x66, or 102. The value is not
    // scaled, so a five-bit channel ends at 31. The test for a zero mask keeps the loop from
    // running for ever.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int((pixel >> shift) & mask);
    };
    // Row by row from the top, so the pixel at (x, y) lies at index y * width + x.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            p.pixels.push_back({channel(px, image->red_mask), channel(px, image->green_mask),
                                channel(px, image->blue_mask)});
        }
    XDestroyImage(image);
    return p;
}

std::pair<int, int> pointerin(Display* display, Window window)
{
    Window root, child;
    int rootx, rooty, x, y;
    unsigned mask;
    // The position is relative to the window's origin and is not clipped to it: a pointer left of
    // or above the window gives negative numbers.
    XQueryPointer(display, window, &root, &child, &rootx, &rooty, &x, &y, &mask);
    return {x, y};
}

std::pair<int, int> originof(Display* display, Window window)
{
    // Both start at 0 because a failed translation writes nothing: a window that has gone is
    // reported at (0, 0).
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

namespace {

// The process's own name and its parent's id, from /proc.
std::pair<std::string, pid_t> processof(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name stands in parentheses and may itself hold spaces or parentheses, so it ends at the
    // last one: "42 (a) b) S 7" gives the name "a) b" and the parent 7.
    const auto open = line.find('('), close = line.rfind(')');
    // A process that has ended has no stat file, which leaves the line empty.
    if (open == std::string::npos || close == std::string::npos)
        return {"gone", 0};
    pid_t parent = 0;
    char state;
    std::istringstream(line.substr(close + 1)) >> state >> parent;
    return {line.substr(open + 1, close - open - 1), parent};
}

}  // namespace

std::string servedby(Display* display)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    // The kernel keeps the peer's process id for a Unix socket, so the answer needs nothing from
    // the X server itself.
    if (getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return "an X server that does not say which process it is";
    const auto [name, parent] = processof(peer.pid);
    return name + " (" + std::to_string(peer.pid) + "), a child of " + processof(parent).first + " (" +
           std::to_string(parent) + ")";
}

void askclose(Display* display, Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    // By the WM_PROTOCOLS convention the first item names the protocol and the second carries a
    // timestamp.
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. It is only a request: the function returns without waiting for the window to close.
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}

bool hasfocus(Display* display, Window window)
{
    Window focus;
    int revert;
    XGetInputFocus(display, &focus, &revert);
    // Only the window itself counts; focus on a window inside it gives false.
    return focus == window;
}

bool heldbywine(Display* display, Window window)
{
    // Wine's window is a child of the root, so the held pixel is sought in root coordinates: a
    // window at (100, 50) needs a 1 x 1 window at (500, 350).
    const auto [left, top] = originof(display, window);
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    bool found = false;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes a;
        found = XGetWindowAttributes(display, children[i], &a) && a.c_class == InputOnly &&
                a.map_state == IsViewable && a.x == left + 400 && a.y == top + 300 && a.width == 1 && a.height == 1;
    }
    if (children)
        XFree(children);
    return found;
}

void watchmotion(Display* display, Window window)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    // The mask points to `bits` rather than holding a copy, so the array can be refilled below and
    // sent again for another window. Naming the master devices alone avoids a second report of the
    // same movement from the physical device behind them.
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    // Raw events go to the root whoever else listens.
    XISetMask(bits, XI_RawMotion);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawKeyRelease);
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    // Event selections are kept per client, so this takes nothing from a window manager listening
    // on the same root.
    XSelectInput(display, DefaultRootWindow(display), PropertyChangeMask);
    if (!originalsdl()) {
        // sdl12-compat takes motions through XInput 2, which then reach no one asking the old way.
        std::fill(std::begin(bits), std::end(bits), 0);
        XISetMask(bits, XI_Motion);
        XISelectEvents(display, window, &mask, 1);
        // Once this returns the server has the selection in force, so a motion made afterwards is
        // not missed.
        XSync(display, False);
        return;
    }
    // SDL 1.2.15 takes them on a window inside the one it names.
    for (const Window w : windowtree(display, window))
        XSelectInput(display, w, PointerMotionMask);
    XSync(display, False);
}

void watchrawmotion(Display* display)
{
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISetMask(bits, XI_RawMotion);
    // A selection replaces the client's former one for the same window and devices, so a later
    // watchmotion() on this display widens this one.
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    XSync(display, False);
}

Motions readmotions(Display* display, int x, int y)
{
    Motions seen;
    // Takes what has arrived and does not wait for more; a caller expecting an event has to call
    // again. Events of other kinds are dropped from the queue too.
    while (XPending(display)) {
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == MotionNotify) {
            // Any one matching motion is enough, even if the pointer has moved on since. The
            // default point (-1, -1) lies outside the root, so it matches none.
            seen.to = seen.to || (e.xmotion.x_root == x && e.xmotion.y_root == y);
        } else if (e.type == PropertyNotify) {
            seen.activated = seen.activated || e.xproperty.atom == XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        } else if (e.xcookie.type == GenericEvent && XGetEventData(display, &e.xcookie)) {
            // XInput 2 gives positions as fractions, so they are rounded to the nearest pixel
            // before being compared.
            if (e.xcookie.evtype == XI_Motion) {
                const auto* motion = static_cast<const XIDeviceEvent*>(e.xcookie.data);
                seen.to = seen.to || (std::lround(motion->root_x) == x && std::lround(motion->root_y) == y);
            }
            seen.raw += e.xcookie.evtype == XI_RawMotion;
            seen.released = seen.released || e.xcookie.evtype == XI_RawButtonRelease;
            seen.keyreleased = seen.keyreleased || e.xcookie.evtype == XI_RawKeyRelease;
            // The event's data is fetched separately from the event and must be given back for
            // each successful fetch.
            XFreeEventData(display, &e.xcookie);
        }
    }
    return seen;
}

// The desktops' Xwayland takes the first free display from :0 on, and sway's looks no farther than
// :32: a machine running many tests at once fills those, with an Xvfb for each. So the Xvfbs take
// theirs from :64 on, each test's from a place of its own, the next one where one is taken.
Xvfb::Xvfb(const std::vector<std::string>& extra)
{
    // Process 5000, for example, begins at 64 + 904 = 968, which keeps tests running side by side
    // mostly apart.
    const int first = 64 + getpid() % 4096;
    for (int number = first; number < first + 4096 && name.empty(); ++number) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid = quietchild();
        if (pid == 0) {
            close(ready[0]);
            std::vector<std::string> args = {":" + std::to_string(number), "-displayfd", std::to_string(ready[1]),
                                             "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"};
            args.insert(args.begin(), "Xvfb");
            args.insert(args.end(), extra.begin(), extra.end());
            execute(args);
        }
        // The parent must drop its own copy of the write end; otherwise the pipe would never
        // report its end when Xvfb dies, and the read below would wait for ever.
        close(ready[1]);
        // Xvfb writes its display number once it accepts connections, and ends at once where the
        // display is taken.
        if (!readline(ready[0]).empty())
            name = ":" + std::to_string(number);
        else
            endchild(pid);
    }
}

void Xvfb::kill()
{
    endchild(pid);
}

Xvfb::~Xvfb() { kill(); }

namespace {

// Whether `window` has the property `name` of `type`, `length` items long.
bool hasproperty(Display* d, Window window, Atom name, Atom type, unsigned long length)
{
    Atom got;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // The call also succeeds for a property that is absent or of another type, but then returns no
    // items, so the count decides. No more than `length` 32-bit items are read, hence a longer
    // property passes as well.
    const bool has = XGetWindowProperty(d, window, name, 0, long(length), False, type, &got, &format, &count, &after,
                                        &data) == Success &&
                     count == length;
    if (data)
        XFree(data);
    return has;
}

}  // namespace

WindowManager::WindowManager(const std::string& display)
{
    pid = quietchild();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        // Reached only if openbox could not be started. _exit() skips the exit handlers and stdio
        // buffers that the child inherited from the test.
        _exit(127);
    }
    Display* d = opendisplay(display);
    if (!d)
        return;
    // A manager that complies with EWMH names its check window on the root once it manages the screen.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    // The order matters: the request in answers() is of use only once a manager is there to take
    // it. Each of the two waits has its own 30 s.
    managing = waitfor([&] { return hasproperty(d, DefaultRootWindow(d), check, XA_WINDOW, 1); }, 30) && answers(d);
    XCloseDisplay(d);
}

// Openbox names its check window before its event loop has started, and an event that comes meanwhile
// can wait in openbox's own queue until another arrives: its loop asks Xlib alone whether events are
// pending (`x_source_prepare` in obt/xqueue.c), not the queue into which its wait for a timestamp
// (`next_time` in openbox/event.c) has read them. A program's window mapped then would wait for ever.
// So openbox is ready once its loop has answered a request: the frame extents of a window it does not
// manage, asked again each second, since each request also wakes the loop.
bool WindowManager::answers(Display* d)
{
    // A new window for each call, never mapped and so never managed. It has no extents yet, so
    // finding them proves an answer to this call's request and not to an earlier one.
    const Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = probe;
    request.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    const bool answered = waitfor(
        [&] {
            // Requests to a window manager go to the root with these masks, which is where the
            // manager listens. Each round sends one and watches a second for the four extents:
            // left, right, top and bottom.
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
            XFlush(d);
            return waitfor([&] { return hasproperty(d, probe, extents, XA_CARDINAL, 4); }, 1);
        },
        30);
    XDestroyWindow(d, probe);
    XSync(d, False);
    return answered;
}

WindowManager::~WindowManager()
{
    endchild(pid);
}

std::string WindowManager::state() const
{
    // Without reaping it: the destructor ends and reaps it.
    siginfo_t info{};
    // With WNOHANG the call also returns 0 while the child still runs and then leaves si_pid at 0,
    // which is why `info` is zeroed first. WNOWAIT leaves an ended child to be reaped later.
    const bool running = pid > 0 && waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    return running ? "openbox runs (" + threadstates(pid) + ")" : "openbox has ended";
}

Weston::Weston(const std::string& display)
{
    // A writable array, because mkdtemp() puts the chosen name in place of the X's.
    char dir[] = "/tmp/scene-weston-XXXXXX";
    if (!mkdtemp(dir))
        return;
    runtime = dir;
    const std::string log = runtime + "/weston.log";
    // Xwayland and weston's helpers outlive weston by a moment; as their reaper this process can wait
    // for them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Taken before the fork, so that stop() can tell the processes weston brought from those that
    // were there already.
    before = children();
    pid = quietchild();
    if (pid == 0) {
        setenv("DISPLAY", display.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        unsetenv("WAYLAND_DISPLAY");
        const std::string config = std::string("--config=") + WESTON_CONFIG;
        const std::string logfile = "--log=" + log;
        const std::string width = "--width=" + std::to_string(Weston::width);
        const std::string height = "--height=" + std::to_string(Weston::height);
        execlp("weston", "weston", "--backend=x11-backend.so", width.c_str(), height.c_str(),
               "--socket=wayland-scene", config.c_str(), logfile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Weston names the X display it listens on for Xwayland, which starts at the first X client.
    const std::string announcement = "xserver listening on display ";
    // Reads the log from its start on each try, as weston is still writing it. What follows the
    // announcement, such as ":1", is the display's name; if it never comes the name stays empty
    // and ready() is false.
    waitfor(
        [&] {
            std::ifstream f(log);
            std::string line;
            while (std::getline(f, line))
                if (const size_t at = line.find(announcement); at != std::string::npos)
                    xdisplay = line.substr(at + announcement.size());
            return !xdisplay.empty();
        },
        30);
    // Weston's X11 back end follows the host pointer only once the pointer has crossed into weston's
    // window, and only once weston asks for crossings there: wait for that, then cross.
    Display* d = opendisplay(display);
    if (!d)
        return;
    const bool listening = waitfor(
        [&] {
            Window root, parent, *children = nullptr;
            unsigned count = 0;
            bool asked = false;
            if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !asked; ++i) {
                    XWindowAttributes a;
                    // all_event_masks joins the selections of all clients, so it shows what weston
                    // asked for on its window although this connection asked for nothing.
                    asked = XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
                            (a.all_event_masks & EnterWindowMask);
                }
                if (children)
                    XFree(children);
            }
            return asked;
        },
        30);
    handenters(d, 600, 450);
    XCloseDisplay(d);
    // An empty name is how ready() reports failure, so a desktop that would not follow the pointer
    // counts as not started.
    if (!listening)
        xdisplay.clear();
}

void Weston::handenters(Display* display, int x, int y)
{
    // This is (1000, 750), outside weston's 960 x 720 window at the corner but still on a 1024 x
    // 768 screen. The way back in is a second motion, so the server reports a crossing even if the
    // pointer was inside before.
    XTestFakeMotionEvent(display, -1, width + 40, height + 30, 0);
    XSync(display, False);
    XTestFakeMotionEvent(display, -1, x, y, 0);
    XSync(display, False);
}

bool Weston::stop()
{
    if (pid <= 0)
        return true;
    endchild(pid);
    // Waits for the processes that are not in `before`, weston's orphans having passed to this
    // process as their reaper. The runtime directory goes only after that, since they may still
    // use it.
    const bool ended = reapothers(before, 5);
    if (!runtime.empty())
        std::filesystem::remove_all(runtime);
    return ended;
}

Weston::~Weston() { stop(); }

bool originalsdl()
{
    const SDL_version* v = SDL_Linked_Version();
    // Asks the library loaded at run time, not the headers built against. A patch level of 50 or
    // more is taken for sdl12-compat.
    return v->major == 1 && v->minor == 2 && v->patch < 50;
}

Program::Program(const Environment& environment, const char* binary, const std::vector<std::string>& arguments,
                 const std::string& directory, const std::string& emulator)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    // Must be read before the fork, because in the child getpid() would give the child's own id.
    const pid_t self = getpid();
    pid = fork();
    if (pid == 0) {
        endwithparent(SIGKILL, self);
        close(fds[0]);
        // Only standard output is collected; standard error still goes where the test's own does.
        dup2(fds[1], 1);
        for (const auto& [variable, value] : environment) {
            if (value)
                setenv(variable.c_str(), value, 1);
            else
                unsetenv(variable.c_str());
        }
        if (!directory.empty() && chdir(directory.c_str()) != 0)
            _exit(127);
        // The emulator, where there is one, becomes the command and the binary its first argument:
        // emulator, binary, then `arguments`.
        std::vector<std::string> args = {binary};
        if (!emulator.empty())
            args.insert(args.begin(), emulator);
        args.insert(args.end(), arguments.begin(), arguments.end());
        execute(args);
    }
    close(fds[1]);
    pipe = fds[0];
    // Lets ends() empty the pipe without being held up while the program is running but silent.
    fcntl(pipe, F_SETFL, O_NONBLOCK);
}

bool Program::ends(double seconds)
{
    // Once the program has been reaped, later calls return true at once; one that was never
    // started has no status and gives false.
    if (pid <= 0)
        return exitstatus >= 0;
    int wstatus = 0;
    auto drain = [this] {
        char buffer[512];
        ssize_t n;
        while ((n = read(pipe, buffer, sizeof buffer)) > 0)
            out.append(buffer, size_t(n));
    };
    const bool ended = waitfor(
        [&] {
            // Emptied before each check, because a program blocked on a full pipe would never come
            // to its end.
            drain();
            return waitpid(pid, &wstatus, WNOHANG) == pid;
        },
        seconds);
    if (!ended)
        return false;
    // Collects what the program wrote between the last round's read and its exit.
    drain();
    normal = WIFEXITED(wstatus);
    // A death by signal is given as shells do, SIGKILL (9) as 137; exitednormally() tells it from
    // a program that itself returned 137.
    exitstatus = normal ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    // The id may now be given to another process, so the destructor must not signal it.
    pid = -1;
    return true;
}

Program::~Program()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        // Reaps the killed child, which would otherwise stay behind as a zombie until the test
        // ends.
        waitpid(pid, nullptr, 0);
    }
    if (pipe >= 0)
        close(pipe);
}

Window programwindow(Program& program, Display* display)
{
    Window window = 0;
    // ends(0) comes first, so a program that fails at start ends the wait at once with 0. It also
    // keeps the output pipe emptied while the window is awaited.
    waitfor([&] { return program.ends(0) || (window = findwindow(display, "Test")) != 0; }, 30);
    return window;
}

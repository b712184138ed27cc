/*
 * Drives tests against a live X server. Child processes supply the server, the window manager and
 * the program under test; each is forked here, tied to the test process by a death signal, and
 * signalled and reaped on destruction. A server's display name leads to a connection, on which a
 * window is searched by name, copied into a Picture and compared pixel by pixel. Waiting goes
 * through one polling loop, so a condition has to be cheap and repeatable.
 */
#include "xsupport.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <SDL.h>
#include <X11/Xatom.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

std::ostream& operator<<(std::ostream& os, Rgb c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool near(Rgb a, Rgb b, int tolerance)
{
    // The bound is inclusive for each channel: with tolerance 2, 100 matches 102 but 99 does not.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Picture::keep(const std::string& what) const
{
    // The result is ignored, so a directory that already exists is no obstacle.
    mkdir("pictures", 0755);
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "picture";
    // Parameterised tests have slashes in their names, which would otherwise be read as
    // directories: "A/B.c/0" becomes "A_B.c_0".
    for (char& c : name)
        if (c == '/')
            c = '_';
    const std::string path = "pictures/" + name + "-" + what + ".ppm";
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << width << " " << height << "\n255\n";
    for (const Rgb& p : pixels)
        f << char(p.r) << char(p.g) << char(p.b);
    return path;
}

namespace {

// Xlib's default handler exits the process on a protocol error. With this one a request on a
// window that has just vanished merely fails, and the callers check the return values.
int ignore(Display*, XErrorEvent*) { return 0; }

// In a child about to exec: end with the test process, also where that ended before this ran.
void endwithparent(int signal, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, signal);
    // The death signal covers only a parent that dies after prctl. An orphan gets a new parent, so
    // a pid differing from the one taken before the fork reveals an earlier death.
    if (getppid() != parent)
        _exit(1);
}

}  // namespace

Display* opendisplay(const std::string& name)
{
    XSetErrorHandler(ignore);
    return XOpenDisplay(name.c_str());
}

Window findwindow(Display* display, const char* name)
{
    // An explicit stack of windows still to visit, starting at the root.
    std::vector<Window> pending = {DefaultRootWindow(display)};
    while (!pending.empty()) {
        const Window w = pending.back();
        pending.pop_back();
        char* wname = nullptr;
        if (XFetchName(display, w, &wname) && wname) {
            const bool match = std::string(wname) == name;
            XFree(wname);
            XWindowAttributes attributes;
            // A window with the right name that is not yet viewable is passed over, and the search
            // goes on through its children.
            if (match && XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable)
                return w;
        }
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, w, &root, &parent, &children, &count)) {
            pending.insert(pending.end(), children, children + count);
            if (children)
                XFree(children);
        }
    }
    return 0;
}

Picture capture(Display* display, Window window)
{
    // Has the server process this connection's pending requests before the window is read.
    XSync(display, False);
    XWindowAttributes attributes;
    Picture p;
    // A failure yields the empty 0 x 0 picture, for which probe reports any position as outside.
    if (!XGetWindowAttributes(display, window, &attributes))
        return p;
    XImage* image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return p;
    p.width = attributes.width;
    p.height = attributes.height;
    p.pixels.reserve(size_t(p.width) * size_t(p.height));
    // Shifts the mask down to its lowest set bit and the pixel by as much. Pixel 0x1A66FF with
    // mask 0xFF00 gives shift 8 and mask 0xFF, hence 0x66 = 102. A zero mask gives 0.
    auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int((pixel >> shift) & mask);
    };
    // Row by row, the order Picture::at indexes.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            p.pixels.push_back({channel(px, image->red_mask), channel(px, image->green_mask),
                                channel(px, image->blue_mask)});
        }
    XDestroyImage(image);
    return p;
}

testing::AssertionResult probe(const Picture& picture, int x, int y, Rgb expected, int tolerance)
{
    // Picture::at does no bounds check, so this has to come first.
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return testing::AssertionFailure() << "probe at (" << x << ", " << y << ") lies outside the "
                                           << picture.width << " x " << picture.height << " picture";
    const Rgb observed = picture.at(x, y);
    if (near(observed, expected, tolerance))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "probe at (" << x << ", " << y << "): expected " << expected << " ±"
                                       << tolerance << ", observed " << observed << "; picture kept as "
                                       << picture.keep(std::to_string(x) + "x" + std::to_string(y));
}

bool waitfor(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Tested before the deadline, so even 0 seconds gives the condition one try; ends(0)
        // relies on that.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

Xvfb::Xvfb(const std::vector<std::string>& extra)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const pid_t self = getpid();
    pid = fork();
    if (pid == 0) {
        endwithparent(SIGTERM, self);
        close(ready[0]);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        std::vector<std::string> args = {"Xvfb", "-displayfd", std::to_string(ready[1]), "-screen", "0",
                                         "1024x768x24", "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), extra.begin(), extra.end());
        // These pointers refer to the strings in args, which must not change from here until exec.
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execvp("Xvfb", argv.data());
        _exit(127);
    }
    // With the parent's copy of the write end closed, the read below meets end of file if the
    // server exits without reporting, instead of blocking forever.
    close(ready[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(ready[0]);
    // "7" followed by a newline gives ":7"; a server that failed to start leaves the name empty.
    if (!number.empty())
        name = ":" + number;
}

void Xvfb::kill()
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        // Makes a second call do nothing, so the destructor after an explicit kill cannot signal a
        // reused pid.
        pid = -1;
    }
}

Xvfb::~Xvfb() { kill(); }

WindowManager::WindowManager(const std::string& display)
{
    const pid_t self = getpid();
    pid = fork();
    if (pid == 0) {
        endwithparent(SIGTERM, self);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("DISPLAY", display.c_str(), 1);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* d = opendisplay(display);
    if (!d)
        return;
    // A manager that complies with EWMH names its check window on the root once it manages the screen.
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    managing = waitfor(
        [&] {
            Atom type;
            int format;
            unsigned long count, after;
            unsigned char* data = nullptr;
            // An absent property also returns Success, but with a count of 0, so the count has to
            // be checked too.
            const bool set = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                                &format, &count, &after, &data) == Success &&
                             count == 1;
            if (data)
                XFree(data);
            return set;
        },
        10);
    XCloseDisplay(d);
}

WindowManager::~WindowManager()
{
    if (pid > 0) {
        ::kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
}

bool originalsdl()
{
    const SDL_version* v = SDL_Linked_Version();
    // Judges the library loaded at run time, not the headers: 1.2.15 passes, 1.2.50 does not.
    return v->major == 1 && v->minor == 2 && v->patch < 50;
}

Program::Program(const Environment& environment, const char* binary)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return;
    const pid_t self = getpid();
    pid = fork();
    if (pid == 0) {
        endwithparent(SIGKILL, self);
        close(fds[0]);
        dup2(fds[1], 1);
        // Applied in the child, so the test's own environment stays unchanged; of two pairs for
        // one variable the later wins.
        for (const auto& [variable, value] : environment) {
            if (value)
                setenv(variable.c_str(), value, 1);
            else
                unsetenv(variable.c_str());
        }
        execl(binary, binary, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    pipe = fds[0];
    // Lets drain return once the pipe is empty while the program still runs.
    fcntl(pipe, F_SETFL, O_NONBLOCK);
}

bool Program::ends(double seconds)
{
    // Once reaped, pid is -1 and the stored status answers repeated calls; a program that never
    // started keeps -1 and gives false.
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
            // Emptying the pipe at every poll keeps a program with much output from blocking on a
            // full pipe and never ending.
            drain();
            return waitpid(pid, &wstatus, WNOHANG) == pid;
        },
        seconds);
    if (!ended)
        return false;
    // Collects what was written between the last drain and the exit.
    drain();
    normal = WIFEXITED(wstatus);
    // Exit code 3 stays 3, while death by SIGKILL (9) gives 137; normal tells that from a plain
    // exit with 137.
    exitstatus = normal ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    pid = -1;
    return true;
}

Program::~Program()
{
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The pipe stays open after ends has reaped the program, so it is closed here independently of
    // pid.
    if (pipe >= 0)
        close(pipe);
}

Window programwindow(Program& program, Display* display)
{
    Window window = 0;
    // Checking for the end first stops the wait early when the program dies; the result is then 0,
    // as after a timeout.
    waitfor([&] { return program.ends(0) || (window = findwindow(display, "Test")) != 0; }, 10);
    return window;
}

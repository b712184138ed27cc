// Helpers for tests in a real X window: pictures and pixel probes, a private Xvfb, and the
// program run as a separate process.
#pragma once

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

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, Rgb c);
bool near(Rgb a, Rgb b, int tolerance = 2);

const Rgb skycolour{26, 102, 255};
const Rgb groundcolour{153, 76, 25};
inline bool isscenery(Rgb c) { return near(c, skycolour) || near(c, groundcolour); }

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    // Keeps the picture as pictures/<test>-<what>.ppm beside the test and returns its path.
    std::string keep(const std::string& what) const;
};

// The top-level window whose name is `name`, or 0.
Window findwindow(Display* display, const char* name);
Picture capture(Display* display, Window window);

// The colour at (x, y) within `tolerance` per channel; on failure names the position, expected and
// observed colour, and keeps the picture.
testing::AssertionResult probe(const Picture& picture, int x, int y, Rgb expected, int tolerance = 2);

// Polls `condition` every 10 ms until it holds or `seconds` pass.
bool waitfor(const std::function<bool()>& condition, double seconds);

// An Xvfb of our own on a free display, for tests that change or kill the server.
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

// Changes to the environment: each pair sets a variable; a null value removes it.
using Environment = std::vector<std::pair<std::string, const char*>>;

// The program as a separate process, its standard output collected.
class Program {
public:
    explicit Program(const Environment& environment = {});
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

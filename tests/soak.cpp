// Usage: soak [SECONDS [SEED]]
// Runs the program on an Xvfb of its own under random input through XTest for SECONDS (default
// 600), then Escape. Fails when it crashes, does not end with status 0, or its peak RSS grows after
// the first 10 seconds by more than the allocator's settling.
#include "record.h"
#include "xsupport.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <random>
#include <string>
#include <thread>
#include <tuple>

namespace {

using Clock = std::chrono::steady_clock;

// Peak resident set size in KiB, from /proc.
long peakrss(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Resident KiB by mapping, from /proc: each file by its path, the heap, stacks, and anonymous memory
// together.
std::map<std::string, long> rssbymapping(pid_t pid)
{
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> rss;
    std::string line, name;
    while (std::getline(smaps, line)) {
        if (line.rfind("Rss:", 0) == 0) {
            rss[name] += std::atol(line.c_str() + 4);
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                   line.find('-') < line.find(' ')) {
            // address perms offset device inode [name]
            std::istringstream fields(line);
            std::string field;
            for (int i = 0; i < 5; ++i)
                fields >> field;
            name.clear();
            fields >> name;
            if (name.empty())
                name = "(anonymous)";
        }
    }
    return rss;
}

// Where a program that should have ended is: its state and kernel wait from /proc, and its main
// thread's stack where gdb is installed.
void showwhere(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::system(("echo \"state: $(cut -d' ' -f3 " + proc + "/stat), waiting in $(cat " + proc +
                 "/wchan)\"; command -v gdb >/dev/null && gdb -p " + std::to_string(pid) +
                 " -batch -ex bt 2>/dev/null | grep '^#'")
                    .c_str());
    std::fflush(stdout);
}

struct Sent {
    long keydowns = 0, keyups = 0, motions = 0, outside = 0, clicks = 0, bursts = 0, pauses = 0;
};

// Everything but Escape, which ends the run.
const KeySym keys[] = {XK_w, XK_a, XK_s, XK_d, XK_w, XK_a, XK_s, XK_d, XK_q, XK_space,
                       XK_Shift_L, XK_Up, XK_Left, XK_Return, XK_Tab, XK_1};
const int keycount = int(sizeof keys / sizeof keys[0]);

// Queues and buffers grow to the largest backlog they meet and keep that size; the warm-up meets the
// largest of each kind, so that only a leak can raise the peak after it.
const int maxburst = 200;

// The program on an Xvfb of its own, and the random hand and keyboard that soak it.
class Soak {
public:
    Soak(unsigned seed, const Xvfb& server, Display* display)
        : random(seed), display(display),
          // A fixed mmap threshold keeps glibc from moving large blocks between mappings and the heap as
          // they are freed and taken again, which raises the peak without a byte retained.
          program(Environment{{"SDL_VIDEODRIVER", "x11"},
                              {"DISPLAY", server.display().c_str()},
                              {"MALLOC_MMAP_THRESHOLD_", "131072"}}),
          window(programwindow(program, display))
    {
        if (window)
            std::tie(left, top) = originof(display, window);
    }

    // Empty once the window is open; otherwise why it is not.
    std::string opened()
    {
        return window ? "" : "no window; status " + std::to_string(program.status()) + ", output: " + program.output();
    }

    // Bursts of each kind of input at their largest, then a mixed one.
    void warmup()
    {
        for (int kind : {0, 50, 90}) {
            for (int i = 0; i < maxburst; ++i)
                act(kind + below(kind == 90 ? 10 : 40));
            XFlush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ++sent.bursts;
        }
        for (int i = 0; i < 3 * maxburst; ++i)
            act(below(100));
        XFlush(display);
        ++sent.bursts;
    }

    // Random input, bursts and pauses for `seconds` from `start`, watching the peak RSS; empty, or why
    // the run failed.
    std::string run(double seconds, Clock::time_point start)
    {
        while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
            const int mode = below(10);
            if (mode == 0) {  // a burst without pause
                for (int i = below(maxburst); i >= 0; --i)
                    act(below(100));
                ++sent.bursts;
            } else if (mode == 1) {
                XFlush(display);
                std::this_thread::sleep_for(std::chrono::milliseconds(200 + below(800)));
                ++sent.pauses;
            } else {
                act(below(100));
            }
            XFlush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(below(20)));

            if (program.ends(0))
                return "the program ended during the run: status " + std::to_string(program.status()) +
                       (program.exitednormally() ? "" : " (signal)") + ", output: " + program.output();
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            const long rss = peakrss(program.id());
            if (elapsed >= 10 && rssat10 < 0) {
                rssat10 = rss;
                mappingsat10 = rssbymapping(program.id());
            }
        }
        return "";
    }

    // Lets go of every key, then Escape once the program's queue is empty; whether it then ended.
    bool end()
    {
        for (int k = 0; k < keycount; ++k)
            if (held[k])
                XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[k]), False, 0);
        rssend = peakrss(program.id());
        mappingsend = rssbymapping(program.id());
        // With no window manager the keyboard follows the pointer, which the last motion may have left
        // outside the window.
        XTestFakeMotionEvent(display, -1, left + 400, top + 300, 0);
        // SDL 1.2's queue holds 127 events and drops the rest, and sdl12-compat loses them alike: an
        // Escape right behind a burst is lost with it. Once the X server has every input and the
        // program has ticked twice, its queue is empty.
        XSync(display, False);
        Record record(program.id(), SCENE_BINARY);
        const int tick = record.ticks();
        if (!waitfor([&] { return record.ticks() >= tick + 2; }, 10))
            std::printf("the program stopped ticking; %s\n", record.told().c_str());
        escape();
        return program.ends(5);
    }

    // What was sent, and the peak RSS after 10 s and at the end.
    void report() const
    {
        std::printf("sent: %ld key presses, %ld releases, %ld motions (%ld outside the window), %ld clicks, "
                    "%ld bursts, %ld pauses\n",
                    sent.keydowns, sent.keyups, sent.motions, sent.outside, sent.clicks, sent.bursts, sent.pauses);
        std::printf("peak RSS: %ld KiB after 10 s, %ld KiB at the end\n", rssat10, rssend);
    }

    // Empty where the program ended with status 0 and its peak RSS grew by no more than the allocator's
    // settling after the first 10 s of a run longer than that; otherwise what failed.
    std::string judge(bool ended, double seconds)
    {
        std::string failed;
        if (!ended) {
            std::printf("FAIL: still running 5 s after Escape\n");
            std::fflush(stdout);
            showwhere(program.id());
            // A program that ends on a second Escape lost the first; one that does not is stuck.
            escape();
            std::printf("after a second Escape: %s\n", program.ends(5) ? "ended" : "still running");
            failed = "still running after Escape";
        } else if (!program.exitednormally() || program.status() != 0) {
            std::printf("FAIL: ended with status %d%s\n", program.status(), program.exitednormally() ? "" : " (signal)");
            failed = "ended with a status other than 0";
        }
        // Mesa allocates and frees a dozen blocks a frame; the heap's high-water mark still settles by
        // a few dozen KiB after the warm-up without a byte leaked. A leak of 32 bytes a frame passes
        // the allowance within a minute.
        const long allowance = 512;
        if (seconds > 10 && rssend > rssat10 + allowance) {
            std::printf("FAIL: peak RSS grew by %ld KiB after the first 10 s (allowed: %ld KiB)\n",
                        rssend - rssat10, allowance);
            // The peak can come from memory since given back; what is resident now says where it stays.
            for (const auto& [name, kib] : mappingsend)
                if (const long before = mappingsat10.count(name) ? mappingsat10.at(name) : 0; kib != before)
                    std::printf("  resident in %s: %ld KiB after 10 s, %ld KiB at the end\n", name.c_str(), before,
                                kib);
            failed = "peak RSS grew";
        }
        return failed;
    }

private:
    int below(int n) { return int(random() % unsigned(n)); }

    // One random input: a key, a pointer motion or a click, chosen by `what` in 0..99.
    void act(int what)
    {
        if (what < 40) {
            const int k = below(keycount);
            held[k] = !held[k];
            XTestFakeKeyEvent(display, XKeysymToKeycode(display, keys[k]), held[k], 0);
            ++(held[k] ? sent.keydowns : sent.keyups);
        } else if (what < 85) {
            int x, y;
            if (below(5) == 0) {  // anywhere on the screen, often outside the window
                x = below(DisplayWidth(display, DefaultScreen(display)));
                y = below(DisplayHeight(display, DefaultScreen(display)));
                sent.outside += x < left || y < top || x >= left + 800 || y >= top + 600;
            } else {
                x = left + 400 + below(201) - 100;
                y = top + 300 + below(201) - 100;
            }
            XTestFakeMotionEvent(display, -1, x, y, 0);
            ++sent.motions;
        } else {
            const unsigned button = 1 + unsigned(below(5));  // 4 and 5 are the wheel
            XTestFakeButtonEvent(display, button, True, 0);
            XTestFakeButtonEvent(display, button, False, 0);
            ++sent.clicks;
        }
    }

    void escape()
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), True, 0);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_Escape), False, 0);
        XFlush(display);
    }

    std::mt19937 random;
    Display* display;
    Program program;
    Window window;
    int left = 0, top = 0;  // the window's corner on the screen
    bool held[keycount] = {};
    Sent sent;
    long rssat10 = -1, rssend = -1;  // peak RSS, KiB
    std::map<std::string, long> mappingsat10, mappingsend;  // resident KiB by mapping
};

}  // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
    const unsigned seed = argc > 2 ? unsigned(std::atol(argv[2])) : std::random_device{}();
    std::printf("soak: %.0f s, seed %u\n", seconds, seed);
    Xvfb server;
    Display* display = server.display().empty() ? nullptr : opendisplay(server.display());
    if (!display) {
        std::printf("FAIL: no X display\n");
        return 1;
    }
    Soak soak(seed, server, display);
    if (const std::string why = soak.opened(); !why.empty()) {
        std::printf("FAIL: %s\n", why.c_str());
        return 1;
    }
    const auto start = Clock::now();
    soak.warmup();
    if (const std::string why = soak.run(seconds, start); !why.empty()) {
        std::printf("FAIL: %s\n", why.c_str());
        return 1;
    }
    const bool ended = soak.end();
    soak.report();
    const bool ok = soak.judge(ended, seconds).empty();
    XCloseDisplay(display);
    std::printf("%s\n", ok ? "soak passed" : "soak failed");
    return ok ? 0 : 1;
}

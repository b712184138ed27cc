// The turn a fast hand loses on one setup: bursts of moves as mice report them, the program's yaw read
// from its own record before and after each, as the tests read it. Prints degrees lost per 1000 units
// of movement.
//   turnlost [--program PATH | --wine EXE] [--edge left|right] SETUP ROUNDS [COUNTxUNITS@GAP ...]
// PATH: the program to measure, by default the one built beside it. EXE: a Windows build of it, not
// stripped, with SDL.dll beside it, run by Wine in the prefix WINEPREFIX names. --edge: the window first
// moved against the screen's left or right edge, where the pointer stops while the hand goes on. SETUP:
// one of the tests' setups, by the name startseat() takes (rig/seats.h). Each burst is COUNT
// reports of UNITS right (less than 0: left), GAP µs apart (0: back to back); without any, a 1000 Hz
// flick of 100 moves of 3, a 125 Hz sweep of 40 moves of 8 and 30 moves of 10 back to back. The SDL
// 1.2 library is the one the environment loads (LD_LIBRARY_PATH).
#include "picture.h"
#include "record.h"
#include "seats.h"
#include "xsupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// (reports, units right each, microseconds apart)
struct Burst {
    int count, units, gap;
};

int fail(const char* why)
{
    std::fprintf(stderr, "turnlost: %s\n", why);
    return 1;
}

// What the command line asks for.
struct Options {
    const char* binary = SCENE_BINARY;
    const char* windows = nullptr;
    std::string edge, setup;
    int rounds = 0;
    std::vector<Burst> bursts;
};

// Reads the command line into `o`; what is wrong with it, or empty.
std::string readoptions(int argc, char* argv[], Options& o)
{
    int first = 1;
    for (; argc > first + 1 && argv[first][0] == '-'; first += 2) {
        if (std::string(argv[first]) == "--program")
            o.binary = argv[first + 1];
        else if (std::string(argv[first]) == "--wine")
            o.windows = argv[first + 1];
        else if (std::string(argv[first]) == "--edge" && (std::string(argv[first + 1]) == "left" ||
                                                             std::string(argv[first + 1]) == "right"))
            o.edge = argv[first + 1];
        else
            return "options: --program PATH, --wine EXE, --edge left|right";
    }
    if (argc < first + 2)
        return "usage: turnlost [--program PATH | --wine EXE] [--edge left|right] SETUP ROUNDS "
               "[COUNTxUNITS@GAP ...]; a wrong SETUP names them all";
    o.setup = argv[first];
    o.rounds = std::atoi(argv[first + 1]);
    for (int i = first + 2; i < argc; ++i) {
        Burst b{};
        if (std::sscanf(argv[i], "%dx%d@%d", &b.count, &b.units, &b.gap) != 3 || b.count <= 0)
            return "a burst is COUNTxUNITS@GAP, such as 20x40@1000";
        o.bursts.push_back(b);
    }
    if (o.bursts.empty())
        o.bursts = {{100, 3, 1000}, {40, 8, 8000}, {30, 10, 0}};
    return "";
}

// The program's window on the seat, under the hand, and its record.
struct Subject {
    Seat& seat;
    Display* display;
    Window window;
    Record& record;
    bool wine;

    long yaw() { return long(record.view().second); }
    void move(int right) { seat.hands().move(right, 0); }
    void rest()
    {
        seat.hands().rest();
        // Once the program has brought the pointer back.
        waitfor([&] { return pointerin(display, window) == std::make_pair(400, 300); }, 5);
        // Then two more ticks, which take in whatever motion came before the warp's.
        const int ticks = record.ticks();
        waitfor([&] { return record.ticks() >= ticks + 2; }, 10);
        // Under Wine, until the view has stayed for ten ticks: on a loaded machine Wine's server can take
        // in the X server's motions some ticks after the X server has had them.
        if (wine) {
            long last = yaw();
            int since = record.ticks();
            waitfor([&] {
                if (yaw() != last) {
                    last = yaw();
                    since = record.ticks();
                }
                return record.ticks() >= since + 10;
            }, 10);
        }
    }

    // At the window's centre. Placed only where it is not there: under Wine a place over a window that
    // holds the pointer counts as the hand's movement.
    void tocentre()
    {
        if (pointerin(display, window) != std::make_pair(400, 300))
            seat.place(window, 400, 300);
    }
};

// Readies the window for the bursts: the hand held, the click, the window against `edge` where one is
// given. What failed, or empty.
std::string ready(Subject& s, const std::string& edge)
{
    const std::string held = s.seat.afterfirstframe(s.window, [&](int right) {
        const long before = s.yaw();
        s.move(right);
        s.rest();
        return s.yaw() == before + right;
    });
    if (!held.empty())
        return held;
    if (!s.seat.click())
        return "the click on the window never reached the X server";
    if (!edge.empty()) {
        const int width = DisplayWidth(s.display, DefaultScreen(s.display));
        const int top = (DisplayHeight(s.display, DefaultScreen(s.display)) - 600) / 2;
        const std::pair<int, int> corner{edge == "left" ? 0 : width - 800, top};
        s.seat.place(s.window, 400, 300);
        if (!s.seat.movewindow(s.window, corner.first, corner.second) ||
            !waitfor([&] { return originof(s.display, s.window) == corner; }, 5))
            return "the window did not move against the screen's edge";
    }
    return "";
}

// Degrees of turn lost per 1000 units of the bursts' movement, over `rounds` rounds of them.
double lost(Subject& s, int rounds, const std::vector<Burst>& bursts)
{
    long moved = 0, turned = 0;
    for (int r = 0; r < rounds; ++r)
        for (const Burst& b : bursts) {
            // On X11 each burst starts with the pointer at the window's centre, where a flick may have
            // left it.
            s.tocentre();
            s.rest();
            const long before = s.yaw();
            for (int i = 0; i < b.count; ++i) {
                s.move(b.units);
                if (b.gap)
                    std::this_thread::sleep_for(std::chrono::microseconds(b.gap));
            }
            s.rest();
            const long after = s.yaw();
            moved += long(b.count) * b.units;
            turned += after - before;
        }
    return 1000.0 * double(moved - turned) / double(moved) + 0.0;  // never -0.0
}

}  // namespace

int main(int argc, char* argv[])
{
    Options o;
    if (const std::string wrong = readoptions(argc, argv, o); !wrong.empty())
        return fail(wrong.c_str());
    const std::unique_ptr<Seat> seat = startseat(o.setup);
    if (!seat->failure().empty())
        return fail(seat->failure().c_str());
    Display* const display = seat->display();
    seat->beforeprogram();
    const Environment environment =
        o.windows ? Environment{{"DISPLAY", seat->displayname().c_str()}, {"WAYLAND_DISPLAY", nullptr},
                                {"WINEDEBUG", "-all"}, {"WINEDLLOVERRIDES", "mscoree,mshtml="}}
                  : seat->environment();
    auto program = o.windows ? std::make_unique<Program>(environment, "wine", std::vector<std::string>{o.windows})
                             : std::make_unique<Program>(environment, o.binary);
    const Window window = programwindow(*program, display);
    if (!window)
        return fail("no window");
    watchmotion(display, window);
    // Wine's loader runs the program in a process of its own.
    Record record = o.windows ? Record(0, o.windows, "x86_64-w64-mingw32-nm", o.windows, windowslinkbase(o.windows))
                              : Record(program->id(), o.binary);
    if (!waitfor([&] { return record.found(); }, 10))
        return fail("the program's record was not found");
    // Under Wine the program's first motions come as Wine places and shows its window: once its first
    // frame shows, and it holds the pointer (the build from before raw input never does).
    if (o.windows) {
        waitfor([&] { return near(capture(display, window).at(400, 100), skycolour); }, 30);
        waitfor([&] { return heldbywine(display, window); }, 10);
    }
    Subject subject{*seat, display, window, record, o.windows != nullptr};
    if (const std::string failed = ready(subject, o.edge); !failed.empty())
        return fail(failed.c_str());
    std::printf("%.1f\n", lost(subject, o.rounds, o.bursts));
    program.reset();
    seat->stop();
    return 0;
}

// The turn a fast hand loses on one setup: bursts of moves as mice report them, the program's yaw read
// from its own record before and after each, as the tests read it. Prints degrees lost per 1000 units
// of movement.
//   turnlost [--program PATH] [--edge left|right] SETUP ROUNDS [COUNTxUNITS@GAP ...]
// PATH: the program to measure, by default the one built beside it. --edge: the window first moved
// against the screen's left or right edge, where the pointer stops while the hand goes on. SETUP: one
// of the tests' setups, by the name startseat() takes (rig/seats.h). Each burst is COUNT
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

}  // namespace

int main(int argc, char* argv[])
{
    const char* binary = SCENE_BINARY;
    std::string edge;
    int first = 1;
    for (; argc > first + 1 && argv[first][0] == '-'; first += 2) {
        if (std::string(argv[first]) == "--program")
            binary = argv[first + 1];
        else if (std::string(argv[first]) == "--edge" && (std::string(argv[first + 1]) == "left" ||
                                                             std::string(argv[first + 1]) == "right"))
            edge = argv[first + 1];
        else
            return fail("options: --program PATH, --edge left|right");
    }
    if (argc < first + 2)
        return fail("usage: turnlost [--program PATH] [--edge left|right] SETUP ROUNDS [COUNTxUNITS@GAP ...]; a wrong "
                    "SETUP names them all");
    const std::string setup = argv[first];
    const int rounds = std::atoi(argv[first + 1]);
    std::vector<Burst> bursts;
    for (int i = first + 2; i < argc; ++i) {
        Burst b{};
        if (std::sscanf(argv[i], "%dx%d@%d", &b.count, &b.units, &b.gap) != 3 || b.count <= 0)
            return fail("a burst is COUNTxUNITS@GAP, such as 20x40@1000");
        bursts.push_back(b);
    }
    if (bursts.empty())
        bursts = {{100, 3, 1000}, {40, 8, 8000}, {30, 10, 0}};
    const std::unique_ptr<Seat> seat = startseat(setup);
    if (!seat->failure().empty())
        return fail(seat->failure().c_str());
    Display* const display = seat->display();
    seat->beforeprogram();
    auto program = std::make_unique<Program>(seat->environment(), binary);
    const Window window = programwindow(*program, display);
    if (!window)
        return fail("no window");
    watchmotion(display, window);
    Record record(program->id(), binary);
    if (!waitfor([&] { return record.found(); }, 10))
        return fail("the program's record was not found");
    const auto yaw = [&] { return long(record.view().second); };
    const auto move = [&](int right) { seat->hands().move(right, 0); };
    const auto rest = [&] {
        seat->hands().rest();
        // Once the program has brought the pointer back.
        waitfor([&] { return pointerin(display, window) == std::make_pair(400, 300); }, 5);
        // Then two more ticks, which take in whatever motion came before the warp's.
        const int ticks = record.ticks();
        waitfor([&] { return record.ticks() >= ticks + 2; }, 10);
    };
    const std::string held = seat->afterfirstframe(window, [&](int right) {
        const long before = yaw();
        move(right);
        rest();
        return yaw() == before + right;
    });
    if (!held.empty())
        return fail(held.c_str());
    if (!seat->click())
        return fail("the click on the window never reached the X server");
    if (!edge.empty()) {
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int top = (DisplayHeight(display, DefaultScreen(display)) - 600) / 2;
        const std::pair<int, int> corner{edge == "left" ? 0 : width - 800, top};
        seat->place(window, 400, 300);
        if (!seat->movewindow(window, corner.first, corner.second) ||
            !waitfor([&] { return originof(display, window) == corner; }, 5))
            return fail("the window did not move against the screen's edge");
    }
    // On X11 each burst starts with the pointer at the window's centre, where a flick may have left it.
    const auto tocentre = [&] { seat->place(window, 400, 300); };
    long moved = 0, turned = 0;
    for (int r = 0; r < rounds; ++r)
        for (const Burst& b : bursts) {
            tocentre();
            rest();
            const long before = yaw();
            for (int i = 0; i < b.count; ++i) {
                move(b.units);
                if (b.gap)
                    std::this_thread::sleep_for(std::chrono::microseconds(b.gap));
            }
            rest();
            const long after = yaw();
            moved += long(b.count) * b.units;
            turned += after - before;
        }
    std::printf("%.1f\n", 1000.0 * double(moved - turned) / double(moved) + 0.0);  // never -0.0
    program.reset();
    seat->stop();
    return 0;
}

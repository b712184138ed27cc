// The turn a fast hand loses on one setup: bursts of moves as mice report them, the program's yaw read
// from its own record before and after each, as the tests read it. Prints degrees lost per 1000 units
// of movement.
//   turnlost [--program PATH] SETUP ROUNDS [COUNTxUNITS@GAP ...]
// PATH: the program to measure, by default the one built beside it. SETUP: bare, openbox, sway, kwin
// or mutter. Each burst is COUNT reports of UNITS right, GAP µs apart
// (0: back to back); without any, a 1000 Hz flick of 100 moves of 3, a 125 Hz sweep of 40 moves of 8
// and 30 moves of 10 back to back. The SDL 1.2 library is the one the environment loads
// (LD_LIBRARY_PATH).
#include "desktops.h"
#include "hands.h"
#include "picture.h"
#include "record.h"
#include "xsupport.h"

#include <X11/extensions/XTest.h>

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
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--program") {
        binary = argv[2];
        first = 3;
    }
    if (argc < first + 2)
        return fail("usage: turnlost [--program PATH] bare|openbox|sway|kwin|mutter ROUNDS [COUNTxUNITS@GAP ...]");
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
    std::unique_ptr<Xvfb> server;
    std::unique_ptr<WindowManager> manager;
    std::unique_ptr<Headless> desktop;
    Display* hand = nullptr;
    std::string x;
    if (setup == "sway" || setup == "kwin" || setup == "mutter") {
        desktop = std::make_unique<Headless>(setup == "sway"   ? Headless::Kind::sway
                                             : setup == "kwin" ? Headless::Kind::kwin
                                                               : Headless::Kind::mutter);
        if (!desktop->ready())
            return fail("the desktop did not start with Xwayland and a hand");
        if (!desktop->xauthority().empty())
            setenv("XAUTHORITY", desktop->xauthority().c_str(), 1);
        x = desktop->xwayland();
        // The hand rests where the window will appear: to the screen's corner, then in.
        desktop->move(-5 * Headless::width, -5 * Headless::height);
        desktop->move(700, 500);
        desktop->sync();
    } else if (setup == "bare" || setup == "openbox") {
        server = std::make_unique<Xvfb>();
        x = server->display();
        if (setup == "openbox" && !(manager = std::make_unique<WindowManager>(x))->ready())
            return fail("openbox did not start");
        hand = opendisplay(x);
    } else {
        return fail("no such setup");
    }
    Display* display = opendisplay(x);
    if (!display)
        return fail("no display");
    auto program = std::make_unique<Program>(
        Environment{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", x.c_str()}, {"XAUTHORITY", std::getenv("XAUTHORITY")}},
        binary);
    const Window window = programwindow(*program, display);
    if (!window)
        return fail("no window");
    Record record(program->id(), binary);
    if (!waitfor([&] { return record.found(); }, 10))
        return fail("the program's record was not found");
    const auto yaw = [&] { return long(record.view().second); };
    const std::unique_ptr<Hands> hands = desktop ? desktophands(*desktop, display) : xtesthands(hand);
    const auto move = [&](int right) { hands->move(right, 0); };
    const auto rest = [&] {
        hands->rest();
        // Once the program has brought the pointer back.
        waitfor([&] { return pointerin(display, window) == std::make_pair(400, 300); }, 5);
        // Then two more ticks, which take in whatever motion came before the warp's.
        const int ticks = record.ticks();
        waitfor([&] { return record.ticks() >= ticks + 2; }, 10);
    };
    // The compositor holds the pointer for Xwayland once the window has the keyboard.
    if (desktop && !waitfor([&] { return hasfocus(display, window); }, 30))
        return fail("the window never got the keyboard");
    // On X11 each burst starts with the pointer at the window's centre, where a flick may have left it.
    const auto tocentre = [&] {
        if (desktop)
            return;
        int left = 0, top = 0;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
        XTestFakeMotionEvent(hand, -1, left + 400, top + 300, 0);
    };
    tocentre();
    // Where the compositor tells Xwayland of its pointer only once the hand moves: a unit and back.
    move(1);
    rest();
    move(-1);
    rest();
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
    std::printf("%.1f\n", 1000.0 * double(moved - turned) / double(moved));
    program.reset();
    XCloseDisplay(display);
    if (hand)
        XCloseDisplay(hand);
    if (desktop)
        desktop->stop();
    return 0;
}

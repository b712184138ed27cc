// The real program as a user meets it: its own process, a window on each setup a user sits at (seats.h),
// keys and pointer moved by the setup's own hand, pictures read back.
#include "child.h"
#include "clockstep.h"
#include "desktops.h"
#include "folder.h"
#include "programwindow.h"
#include "record.h"
#include "views.h"
#include "xsupport.h"

#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <signal.h>
#include <unistd.h>

namespace {

struct Setup {
    const char* name;  // as startseat() takes it
};

void PrintTo(const Setup& s, std::ostream* os) { *os << s.name; }

// A screen of the test's own, with no window manager, under openbox, or a Wayland desktop with
// Xwayland: weston inside it, or sway, KWin or mutter headless; and the program started on it.
class Screen : public ::testing::TestWithParam<Setup>, protected ProgramWindow {
protected:
    void SetUp() override
    {
        seat = startseat(GetParam().name);
        ASSERT_EQ(seat->failure(), "") << "on " << GetParam().name;
        display = seat->display();
    }

    void TearDown() override
    {
        program.reset();
        EXPECT_TRUE(seat->stop()) << "processes " << GetParam().name << " started outlived it";
    }

    // Starts the program and waits for its first frame, then does what the setup must before the
    // hand's moves reach the window.
    void launch(const char* binary = SCENE_BINARY, Environment more = {})
    {
        startprogram(binary, std::move(more));
        if (HasFatalFailure())
            return;
        const std::string held = seat->afterfirstframe(window, [&](int right) {
            turn(right, 0);
            return !HasFatalFailure();
        });
        ASSERT_EQ(held, "") << traffic();
    }

    // Starts the program and waits for its first frame, the hand untouched.
    void startprogram(const char* binary = SCENE_BINARY, Environment more = {})
    {
        const Environment shown = seat->environment();
        more.insert(more.end(), shown.begin(), shown.end());
        seat->beforeprogram();
        program = std::make_unique<Program>(more, binary);
        record = std::make_unique<Record>(program->id(), binary);
        window = programwindow(*program, display);
        ASSERT_NE(window, 0u) << "no window; "
                              << (program->ends(0) ? "the program ended with " + std::to_string(program->status()) +
                                                         ": " + program->output()
                                                   : "the program still runs (" + threadstates(program->id()) + ")")
                              << "; " << seat->state() << "; the named windows: " << namedwindows(display);
        watchmotion(display, window);
        ASSERT_FALSE(program->ends(0)) << "ended at start-up with " << program->status() << ": "
                                       << program->output();
        // The window maps before its first frame shows, and a manager frames it first: wait for the sky.
        ASSERT_TRUE(waitfor([&] { return near(picture().at(400, 100), skycolour); }, 30))
            << "no first frame; last picture kept as " << picture().keep("first");
    }

    // Ended within 10 s with status 0, having written nothing.
    void expectquietend()
    {
        ASSERT_TRUE(program->ends(10)) << "still running";
        EXPECT_TRUE(program->exitednormally());
        EXPECT_EQ(program->status(), 0);
        EXPECT_EQ(program->output(), "");
    }

    // The hand moves by (right, down) units, as a mouse reports a move.
    void handmoves(int right, int down) { seat->hands().move(right, down); }

    // Once the display server has taken in every move so far.
    void handrests() { seat->hands().rest(); }

    // What the display server logged of the pointer, on a line of its own; nothing where it logs none.
    std::string traffic() const
    {
        const std::string logged = seat ? seat->hands().traffic() : "";
        return logged.empty() ? "" : "\n" + logged;
    }

    // A motion to the centre turns nothing; where a compositor holds the pointer it is there already.
    // On X11 the hand's moves count from there: the pointer may rest elsewhere over the window as it
    // opens, and the program's warp away from that first place can come after the hand's first move.
    void startatcentre()
    {
        seat->place(window, 400, 300);
        handrests();
        readmotions(display);
    }

    // Moves the hand by (right, down) units from a pointer at the centre, and waits for the warp back.
    void handturns(int right, int down)
    {
        ASSERT_TRUE(seat->movefromcentre(window, right, down))
            << "the hand's move by (" << right << ", " << down << ") never reached the X server, served by "
            << servedby(display) << ", which has the pointer at ("
            << pointerin(display, DefaultRootWindow(display)).first << ", "
            << pointerin(display, DefaultRootWindow(display)).second << ") on its screen; " << record->told()
            << traffic();
        ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 10))
            << "after the hand's move by (" << right << ", " << down << ") the pointer stayed away from the centre, at ("
            << pointerin(display, window).first << ", " << pointerin(display, window).second << ") in the window; "
            << record->told();
    }

    // Turns the view by (right, down) units, the pitch stopping straight down and up, and waits until
    // the program's record shows the turn, so that the picture judged after it is the turned view's.
    void turn(int right, int down)
    {
        const auto [pitch, yaw] = record->view();
        handturns(right, down);
        if (!HasFatalFailure())
            expecttaken({std::clamp(pitch + down, -90, 90), yaw + right}, [&] {
                return "the hand's move by (" + std::to_string(right) + ", " + std::to_string(down) +
                       ") reached the X server";
            });
    }

    // Waits until the program's view is `view` (pitch, yaw); where it never comes, says `what` the
    // hand did, as told once the wait is over, and what the program took in instead.
    void expecttaken(std::pair<int, int> view, const std::function<std::string()>& what)
    {
        ASSERT_TRUE(waitfor([&] { return record->view() == view; }, 10))
            << what() << ", and the pointer is back at the centre, but the program's view never "
            << "became pitch " << view.first << ", yaw " << view.second << "; " << record->told()
            << traffic();
    }
};

// The program running from the start of each test, its window given the pointer as a user would.
class Running : public Screen {
protected:
    void SetUp() override
    {
        Screen::SetUp();
        if (!HasFatalFailure())
            launch();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(seat->click()) << "the click on the window never reached the X server";
    }
};

// Each setup, and the sets of them that tests run on.
const Setup bare{"bare"}, openbox{"openbox"}, weston{"weston"}, sway{"sway"}, kwin{"kwin"}, mutter{"mutter"};
const Setup setups[] = {bare, openbox, weston, sway, kwin, mutter};
// Where the hand can place the pointer anywhere, out of the window too (XTest).
const Setup placingsetups[] = {bare, openbox};
const auto setupname = [](const ::testing::TestParamInfo<Setup>& info) { return std::string(info.param.name); };

// A mistyped setup fails the test that asks for it, with every setup's name, and starts nothing.
TEST(Seat, AnUnknownSetupFailsNamingEachSetup)
{
    const std::unique_ptr<Seat> seat = startseat("wayland");
    ASSERT_NE(seat, nullptr);
    EXPECT_NE(seat->failure().find("\"wayland\""), std::string::npos) << seat->failure();
    for (const auto& s : setups)
        EXPECT_NE(seat->failure().find(s.name), std::string::npos) << s.name << " not named: " << seat->failure();
    EXPECT_EQ(seat->display(), nullptr);
}

TEST_P(Running, OpensAn800x600WindowCaptionedTestShowingTheStartView)
{
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(display, window, &name) && name);
    EXPECT_STREQ(name, "Test");
    XFree(name);
    expectstartview(settled());
}

// W is let go once the program has taken the first step: on a loaded desktop the release can reach it
// many ticks later, and the walk must stay within what the picture can show.
TEST_P(Running, WalksTowardsWhereTheViewFaces)
{
    key(XK_w, true);
    const bool stepped = waitfor([&] { return record->walked() < 0; }, 10);
    key(XK_w, false);
    ASSERT_TRUE(stepped) << "W never walked; " << record->told();
    expectwalkedforward(settled());
}

TEST_P(Running, MouseTurnsTheViewAndThePointerReturnsToTheCentre)
{
    startatcentre();
    for (int i = 0; i < 9 && !HasFatalFailure(); ++i)  // one degree per unit, however many moves make up the turn
        turn(10, 0);
    if (HasFatalFailure())
        return;
    // The program took the last move in as it brought the pointer back; its frame may come later. The
    // cube keeps turning, so the picture never settles: wait for the turned view itself.
    waitfor([&] { return facesthecube(picture()); }, 10);
    expectfacingthecube(picture());
}

// A button held while the hand moves, as in a drag, changes nothing: the view turns as without it.
TEST_P(Running, MouseTurnsTheViewWithAButtonHeld)
{
    startatcentre();
    const auto [pitch, yaw] = record->view();
    seat->hands().button(true);
    // The hand moves, rather than placing the pointer: where a manager's grab holds the pointer still
    // for a moment at the press (openbox's), two placements at the same spot would be one move.
    for (int i = 0; i < 9; ++i) {
        readmotions(display);
        handmoves(10, 0);
        handrests();
        ASSERT_TRUE(seat->takenin(1)) << "the hand's move never arrived";
        ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 10)) << "the pointer stayed away from the centre";
    }
    seat->hands().button(false);
    expecttaken({pitch, yaw + 90}, [] { return std::string("every move of the hand reached the X server"); });
    waitfor([&] { return facesthecube(picture()); }, 10);
    expectfacingthecube(picture());
}

TEST_P(Running, PitchStopsAtNinetyDegrees)
{
    startatcentre();
    turn(0, 200);  // would be 200 degrees down without the stop
    if (HasFatalFailure())
        return;
    expectlookingdown(settled());

    turn(0, -90);  // back to level
    if (HasFatalFailure())
        return;
    expectstartview(settled());

    turn(0, -200);  // straight up: nothing but sky
    if (!HasFatalFailure())
        turn(0, 90);  // level again
    if (HasFatalFailure())
        return;
    expectstartview(settled());
}

// The pointer is hidden over the window only where a Wayland compositor owns it: Xwayland then holds
// it at the centre for the program.
TEST_P(Running, PointerHiddenOnlyOnAWaylandDesktop)
{
    startatcentre();
    turn(10, 0);
    XFixesCursorImage* cursor = XFixesGetCursorImage(display);
    ASSERT_NE(cursor, nullptr);
    bool visible = false;
    for (int i = 0; i < cursor->width * cursor->height; ++i)
        visible = visible || (cursor->pixels[i] >> 24) != 0;
    XFree(cursor);
    EXPECT_EQ(visible, !seat->composited());
}

TEST_P(Running, EscapeEndsWithStatusZeroAndNoOutput)
{
    key(XK_Escape, true);
    key(XK_Escape, false);
    expectquietend();
}

TEST_P(Running, CloseRequestEndsWithStatusZero)
{
    askclose(display, window);
    expectquietend();
}

TEST_P(Running, TerminationSignalEndsWithStatusZero)
{
    kill(program->id(), SIGTERM);
    expectquietend();
}

INSTANTIATE_TEST_SUITE_P(Under, Running, ::testing::ValuesIn(setups), setupname);

// The manager's own close action, Alt+F4 in openbox, sends the close request.
using Managed = Running;

TEST_P(Managed, CloseActionEndsWithStatusZero)
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, window, &root, &parent, &children, &count));
    if (children)
        XFree(children);
    EXPECT_NE(parent, root) << "the manager did not frame the window";
    // The manager focuses new windows; its close action applies to the focused one.
    ASSERT_TRUE(waitfor([&] { return hasfocus(display, window); }, 3)) << "the window never got the focus";
    key(XK_Alt_L, true);
    key(XK_F4, true);
    key(XK_F4, false);
    key(XK_Alt_L, false);
    expectquietend();
}

INSTANTIATE_TEST_SUITE_P(Under, Managed, ::testing::Values(openbox), setupname);

// Weston's own close action: the close button on the frame it draws. While the program runs, the
// pointer crossing from its window onto the frame is a motion, which it answers within a tick by
// taking the pointer back to the centre: a hand in one go hits the button only now and then. So the
// program is stopped while the hand leaves weston's window, comes back over the button and clicks,
// and goes on once the click has reached Xwayland, where the frame is.
using Composited = Screen;

TEST_P(Composited, CloseButtonEndsWithStatusZero)
{
    launch();
    if (HasFatalFailure())
        return;
    const auto [left, top] = origin();
    readmotions(display);
    kill(program->id(), SIGSTOP);
    seat->puthand(Weston::width + 40, Weston::height + 30);
    seat->puthand(left + 800 - 13, top - 13);
    const bool reached = seat->click();
    kill(program->id(), SIGCONT);
    ASSERT_TRUE(reached) << "the click never reached Xwayland";
    expectquietend();
}

INSTANTIATE_TEST_SUITE_P(Under, Composited, ::testing::Values(weston), setupname);

// A pointer resting over the window, off its centre, when the window opens turns nothing: the
// first motion SDL reports only says where the pointer is.
using Starting = Screen;

TEST_P(Starting, RestingPointerLeavesTheStartView)
{
    seat->puthand(700, 500);
    launch();
    if (HasFatalFailure())
        return;
    const auto [left, top] = origin();
    ASSERT_TRUE(700 - left < 800 && 500 - top < 600 && (700 - left != 400 || 500 - top != 300))
        << "the pointer rests at (" << 700 - left << ", " << 500 - top << ") of the window";
    expectstartview(settled());
    // Motions after it still turn the view.
    ASSERT_TRUE(seat->click()) << "the click on the window never reached the X server";
    turn(0, 200);
    EXPECT_TRUE(probe(settled(), 400, 300, groundcolour)) << "looking straight down";
}

INSTANTIATE_TEST_SUITE_P(Under, Starting, ::testing::ValuesIn(setups), setupname);

// The pace follows the clock of the day, which the user or a time service may set. The program sleeps
// between passes for a duration, never until a time of day: stepped back an hour while it sleeps, it
// must not sleep that hour; stepped forward, it must not stop either. libfaketime, loaded into the
// program, steps the clock of the day it reads (its sleeps' own clock goes on), and W held afterwards
// must walk.
using Clock = Screen;

TEST_P(Clock, SteppedBackOrForwardGoesOnTicking)
{
    const Folder elsewhere;
    const std::string offset = (elsewhere.path / "clock-offset").string();
    for (const char* step : clocksteps) {
        SCOPED_TRACE(std::string("clock stepped by ") + step + " s");
        std::ofstream(offset) << "+0\n";
        launch(SCENE_BINARY, clockstepped(offset));
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(walksafterstep(offset, step, [&](KeySym k, bool pressed) { key(k, pressed); }, [&] { return picture(); }))
            << "no walking after the step";
        key(XK_Escape, true);
        key(XK_Escape, false);
        ASSERT_TRUE(program->ends(10));
        EXPECT_EQ(program->status(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Under, Clock, ::testing::Values(bare), setupname);

// Installed under a prefix of its own, the program runs from there: it reads no files.
using Installed = Screen;

TEST_P(Installed, RunsFromItsPrefix)
{
    launch(INSTALLED_SCENE);
    if (HasFatalFailure())
        return;
    key(XK_Escape, true);
    key(XK_Escape, false);
    ASSERT_TRUE(program->ends(3));
    EXPECT_EQ(program->status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Under, Installed, ::testing::Values(bare), setupname);

// ---- a hand as fast as a real mouse reports, and jumps that are no movement of the hand

// `count` reports of (right, down) units each, `gap` microseconds apart (0: back to back).
struct Stroke {
    int count, right, down, gap;
};

// Whole turns right in all, ending level: exact, they show the start view again. A motion ending
// exactly at the centre turns nothing, since the warp's own ends there; so between warps, which land
// anywhere in a stroke, each stroke only moves away from it. A quick flick carries the pointer farther
// within one update tick than from the centre to the window's edge (400 units across, 300 down).
struct Burst {
    const char* name;
    std::vector<Stroke> strokes;
};

const std::vector<Burst> bursts = {
    {"flick at 1000 Hz", {{120, 3, 0, 1000}}},
    {"sweep at 125 Hz", {{45, 8, 0, 8000}}},
    {"back to back", {{36, 10, 0, 0}}},
    {"right and back down to the stop, then up", {{45, 6, 1, 1000}, {45, -2, 1, 1000}, {1, 180, -90, 0}}},
    {"down and up", {{60, 3, 1, 1000}, {60, 3, -1, 1000}}},
};

// Quick flicks, which would carry the pointer farther than from the centre to the window's edge within
// one tick, those of 150 a report even within a frame drawn in software: the barriers keep the pointer
// in. None reaches the screen's edge (AtTheEdge, below).
const std::vector<Burst> quickflicks = {
    {"quick flick of 40 a report, right and back", {{18, 40, 0, 1000}, {9, -40, 0, 1000}}},
    {"quick flick of 80 a report, right and back", {{9, 80, 0, 1000}, {9, -40, 0, 1000}}},
    {"quick flick of 150 a report", {{12, 150, 0, 1000}}},
    {"quick flick of 150 a report, down and up to each stop", {{12, 150, 150, 1000}, {6, 60, -150, 1000}, {1, 0, 90, 0}}},
};

// The hand as a real one moves: in bursts, and while the window is moved under it or covered.
class Hand : public Running {
protected:
    int moves = 0;  // the hand's moves since the last view judged

    void move(const Stroke& s)
    {
        for (int i = 0; i < s.count; ++i) {
            handmoves(s.right, s.down);
            if (s.gap)
                std::this_thread::sleep_for(std::chrono::microseconds(s.gap));
        }
        moves += s.count;
        handrests();
    }

    // Once the program has taken the pointer back to the centre after the last move and its view is
    // `view`, which shows the start view.
    void expectwholeturn(const char* what, std::pair<int, int> view)
    {
        ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 5)) << what << ": the pointer stayed away";
        SCOPED_TRACE(what);
        expecttaken(view, [&] {
            return "the display server took in the hand's " + std::to_string(moves) + " moves, and X reported " +
                   std::to_string(readmotions(display).raw) + " raw motions of a device since the view was last judged";
        });
        if (HasFatalFailure())
            return;
        expectstartview(settled());
        readmotions(display);
        moves = 0;
    }

    // Each burst from the centre turns whole turns right, judged by the record and then the picture.
    void expectbursts(const std::vector<Burst>& list)
    {
        for (const Burst& burst : list) {
            startatcentre();
            int right = 0;
            for (const Stroke& s : burst.strokes)
                right += s.count * s.right;
            const auto view = std::pair{record->view().first, record->view().second + right};
            for (const Stroke& s : burst.strokes) {
                move(s);
                // The next stroke starts where the program has brought the pointer back.
                ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 5)) << burst.name << ": the pointer stayed away";
            }
            expectwholeturn(burst.name, view);
            if (HasFatalFailure())
                return;
        }
    }

    // The view a whole turn right from the program's view now.
    std::pair<int, int> wholeturn() { return {record->view().first, record->view().second + 360}; }

    void startatcentre()
    {
        Running::startatcentre();
        moves = 0;
    }

    // Moves the window by (right, down) as the manager or compositor would, and waits until it has.
    // The pointer stays where it was on the screen, off the moved window's centre, with no motion to
    // warp it back: then waits until the program has brought it back, at its next tick.
    void movewindow(int right, int down)
    {
        const auto [left, top] = origin();
        ASSERT_TRUE(seat->movewindow(window, left + right, top + down)) << GetParam().name << " took no move";
        ASSERT_TRUE(waitfor([&] { return origin() == std::pair{left + right, top + down}; }, 5))
            << "the window did not move from (" << left << ", " << top << ") by (" << right << ", " << down
            << "): it is at (" << origin().first << ", " << origin().second << ")";
        ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 10))
            << "the pointer stayed at (" << pointerin(display, window).first << ", "
            << pointerin(display, window).second << ") in the moved window; " << record->told();
    }
};

TEST_P(Hand, FastHandTurnsOneDegreePerUnit)
{
    expectbursts(bursts);
}

TEST_P(Hand, QuickFlickTurnsOneDegreePerUnit)
{
    expectbursts(quickflicks);
}

INSTANTIATE_TEST_SUITE_P(Under, Hand, ::testing::ValuesIn(setups), setupname);

using Moved = Hand;

// Moves of the window under the resting hand, each keeping it on the screen.
const std::pair<int, int> windowmoves[] = {{91, 42}, {-61, -27}};

// The window moved under the resting hand turns nothing, now or at the hand's next move.
TEST_P(Moved, WindowMovedUnderTheRestingHandTurnsNothing)
{
    startatcentre();
    for (const auto& [right, down] : windowmoves) {
        const auto view = record->view();
        movewindow(right, down);
        if (HasFatalFailure())
            return;
        expectstartview(settled());
        EXPECT_EQ(record->view(), view) << "the program's view (pitch, yaw) after the window moved; " << record->told();
        move({36, 10, 0, 1000});
        expectwholeturn("moved window", {view.first, view.second + 360});
        if (HasFatalFailure())
            return;
    }
}

// The window moved under the resting hand, then a quick flick, twice, once the program has brought the
// pointer back to the moved window's centre: the barriers moved with the window keep it in.
TEST_P(Moved, QuickFlickAfterTheWindowMovedTurnsOneDegreePerUnit)
{
    startatcentre();
    for (size_t i = 0; i < std::size(windowmoves); ++i) {
        const Burst& flick = quickflicks.at(i);
        const auto view = record->view();
        movewindow(windowmoves[i].first, windowmoves[i].second);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(record->view(), view) << "the program's view (pitch, yaw) after the window moved; " << record->told();
        for (const Stroke& s : flick.strokes) {
            move(s);
            ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 5)) << flick.name << ": the pointer stayed away";
        }
        expectwholeturn(flick.name, {view.first, view.second + 360});
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Under, Moved, ::testing::ValuesIn(setups), setupname);

// ---- the window against the screen's edge, where the pointer stops while the hand goes on

// An edge of the screen, where the window's corner goes for it on a screen of (width, height), and
// quick looks towards that edge from the window's centre: 20 reports of 40, 80 and 150 units sideways;
// up or down, 180 units from one stop to the other, since the pitch stop would hide what was lost past
// it. Above and below, the window reaches past the screen's edge, so that its centre lies 50 pixels
// from it.
struct Edge {
    const char* name;
    std::function<std::pair<int, int>(int width, int height)> corner;
    int pitch;                       // the pitch the looks start from
    std::vector<std::vector<Stroke>> looks;
};

const std::vector<Edge> edges = {
    {"left", [](int, int h) { return std::pair{0, (h - 600) / 2}; }, 0,
     {{{20, -40, 0, 1000}}, {{20, -80, 0, 1000}}, {{20, -150, 0, 1000}}}},
    {"right", [](int w, int h) { return std::pair{w - 800, (h - 600) / 2}; }, 0,
     {{{20, 40, 0, 1000}}, {{20, 80, 0, 1000}}, {{20, 150, 0, 1000}}}},
    {"top", [](int w, int) { return std::pair{(w - 800) / 2, -250}; }, 90,
     {{{4, 0, -40, 1000}, {1, 0, -20, 0}}, {{2, 0, -80, 1000}, {1, 0, -20, 0}}, {{1, 0, -150, 1000}, {1, 0, -30, 0}}}},
    {"bottom", [](int w, int h) { return std::pair{(w - 800) / 2, h - 350}; }, -90,
     {{{4, 0, 40, 1000}, {1, 0, 20, 0}}, {{2, 0, 80, 1000}, {1, 0, 20, 0}}, {{1, 0, 150, 1000}, {1, 0, 30, 0}}}},
};

// The window moved against one edge of the screen, then each look from the centre towards that edge,
// judged by the program's record: the window may reach past the screen, where no picture is.
class AtTheEdge : public Hand {
protected:
    void expectlooks(const Edge& edge)
    {
        const auto [left, top] = edge.corner(DisplayWidth(display, DefaultScreen(display)),
                                             DisplayHeight(display, DefaultScreen(display)));
        startatcentre();
        ASSERT_TRUE(seat->movewindow(window, left, top)) << GetParam().name << " took no move";
        ASSERT_TRUE(waitfor([&] { return origin() == std::pair{left, top}; }, 5))
            << "the window did not move to (" << left << ", " << top << "); it is at (" << origin().first << ", "
            << origin().second << ")";
        for (const auto& look : edge.looks) {
            startatcentre();
            const int down = edge.pitch - record->view().first;
            if (down) {
                // Away from the edge first, to the stop the look starts from.
                move({1, 0, down, 0});
                ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 5)) << "the pointer stayed away";
                expecttaken({edge.pitch, record->view().second}, [&] { return "a move to the starting stop"; });
                if (HasFatalFailure())
                    return;
                startatcentre();
            }
            auto view = record->view();
            std::string what = std::string("towards the ") + edge.name + ":";
            for (const Stroke& s : look) {
                move(s);
                ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 5)) << what << " the pointer stayed away";
                view = {std::clamp(view.first + s.count * s.down, -90, 90), view.second + s.count * s.right};
                what += " " + std::to_string(s.count) + " of (" + std::to_string(s.right) + ", " +
                        std::to_string(s.down) + ")";
            }
            expecttaken(view, [&] {
                return what + " reached the X server (" + std::to_string(readmotions(display).raw) + " raw motions)";
            });
            if (HasFatalFailure())
                return;
        }
    }
};

TEST_P(AtTheEdge, QuickLookTowardsTheLeftEdgeTurnsOneDegreePerUnit)
{
    expectlooks(edges.at(0));
}

TEST_P(AtTheEdge, QuickLookTowardsTheRightEdgeTurnsOneDegreePerUnit)
{
    expectlooks(edges.at(1));
}

// Not on weston: after a drag that takes the window to its output's edge, the click that gives the
// window the pointer again now and then never reaches Xwayland.
INSTANTIATE_TEST_SUITE_P(Under, AtTheEdge, ::testing::Values(bare, openbox, sway, kwin, mutter), setupname);

// Only a window of X11's own reaches past the screen: the desktops keep a window's top on their output.
using PastTheEdge = AtTheEdge;

TEST_P(PastTheEdge, QuickLookTowardsTheTopEdgeTurnsOneDegreePerUnit)
{
    expectlooks(edges.at(2));
}

TEST_P(PastTheEdge, QuickLookTowardsTheBottomEdgeTurnsOneDegreePerUnit)
{
    expectlooks(edges.at(3));
}

INSTANTIATE_TEST_SUITE_P(Under, PastTheEdge, ::testing::ValuesIn(placingsetups), setupname);

using OutOfTheWindow = Hand;

// A move to a place, as a remote desktop's or a script's, is no movement of the hand, even where it
// takes the pointer out of the window: it turns nothing, and the pointer stays where it was put.
TEST_P(OutOfTheWindow, PointerPlacedThereTurnsNothing)
{
    startatcentre();
    const auto view = record->view();
    seat->place(window, 850, 300);
    handrests();
    const int ticks = record->ticks();
    ASSERT_TRUE(waitfor([&] { return record->ticks() >= ticks + 3; }, 10));
    EXPECT_EQ(record->view(), view) << "the program's view (pitch, yaw) after the pointer was placed; " << record->told();
    EXPECT_EQ(pointerin(display, window), std::pair(850, 300)) << "the pointer did not stay where it was placed";
}

INSTANTIATE_TEST_SUITE_P(Under, OutOfTheWindow, ::testing::ValuesIn(placingsetups), setupname);

// On Xwayland the hand's movement is read from the device, whose moves come in fractions of a unit
// (the compositors take fixed-point moves, as libinput makes them): ten moves of half a unit turn
// five degrees.
using Fractions = Hand;

TEST_P(Fractions, HalfUnitsAddUp)
{
    startatcentre();
    const auto [pitch, yaw] = record->view();
    Headless* const desktop = seat->desktop();
    ASSERT_NE(desktop, nullptr) << "no hand that moves in fractions";
    for (int i = 0; i < 10; ++i)
        desktop->move(0.5, 0);
    ASSERT_TRUE(desktop->sync());
    EXPECT_TRUE(waitfor([&] { return record->view() == std::pair{pitch, yaw + 5}; }, 10))
        << "ten moves of half a unit right; " << record->told();
}

// Each move of a unit and a half read on its own: the X pointer crosses a pixel with each, so each
// comes to the program as a motion of its own, and the half left over from one read belongs to the
// next. Ten of them turn 15 degrees, and never back: with the rest dropped at each read they would
// turn 10, and with the rest rounded to the nearest, a half would turn a degree back and forth at
// each motion the program reads after it (its own warps' too).
TEST_P(Fractions, RemainderCarriesOverToTheNextRead)
{
    startatcentre();
    const auto [pitch, yaw] = record->view();
    Headless* const desktop = seat->desktop();
    ASSERT_NE(desktop, nullptr) << "no hand that moves in fractions";
    int highest = yaw;
    std::string turnedback;  // the first time the view was seen to turn left, if it was
    const auto yawnow = [&] {
        const int now = record->view().second;
        if (now < highest && turnedback.empty())
            turnedback = "from yaw " + std::to_string(highest) + " to " + std::to_string(now);
        highest = std::max(highest, now);
        return now;
    };
    for (int i = 0; i < 10; ++i) {
        const int before = yawnow();
        desktop->move(1.5, 0);
        ASSERT_TRUE(desktop->sync());
        ASSERT_TRUE(waitfor([&] { return yawnow() != before; }, 10))
            << "move " << i + 1 << " of a unit and a half turned nothing; " << record->told();
        // The motions of the program's warps back, which it reads as well, come in the next ticks.
        const int ticks = record->ticks();
        const auto threemore = [&] {
            yawnow();
            return record->ticks() >= ticks + 3;
        };
        ASSERT_TRUE(waitfor(threemore, 10)) << "the program stopped ticking";
    }
    EXPECT_EQ(turnedback, "") << "the view turned back while the hand moved only right";
    EXPECT_EQ(record->view(), (std::pair{pitch, yaw + 15})) << "ten moves of 1.5 units right; " << record->told();
}

INSTANTIATE_TEST_SUITE_P(Under, Fractions, ::testing::Values(sway, kwin, mutter), setupname);

// A place is no movement of the hand: a remote desktop that puts the pointer over the window turns
// nothing, and the hand's next move turns exactly. On Xwayland a place comes as motion of Xwayland's
// absolute pointing device, which the program leaves out. KWin's hand alone places the pointer
// without moving it (sway's moves it there), and only while the program does not hold it yet: a held
// pointer stays put. So the pointer comes from outside, first to the window's centre, where the
// program has nothing to bring back as it comes in, then to a place within. Xwayland asks KWin to hold
// the pointer as soon as it comes in; KWin takes both places in together, before it reads that. They
// come once KWin has the window's picture at its size: it hit-tests a new window against the
// one-pixel buffer Xwayland commits first, so places before that reach no window, and it looks for
// the window under its pointer again only as the pointer next moves.
using Placed = Screen;

TEST_P(Placed, PointerPlacedOverTheWindowTurnsNothing)
{
    seat->puthand(0, 0);
    startprogram();
    if (HasFatalFailure())
        return;
    Headless* const desktop = seat->desktop();
    ASSERT_NE(desktop, nullptr) << "no hand that places the pointer";
    ASSERT_TRUE(desktop->committed(800, 600)) << "KWin never took in a picture of the window at its size" << traffic();
    const auto [left, top] = origin();
    readmotions(display);
    ASSERT_TRUE(desktop->place({{left + 400, top + 300}, {left + 500, top + 350}})) << "the hand cannot place the pointer";
    ASSERT_TRUE(desktop->sync());
    ASSERT_TRUE(seat->takenin(1)) << "no place reached the X server" << traffic();
    const int ticks = record->ticks();
    ASSERT_TRUE(waitfor([&] { return record->ticks() >= ticks + 3; }, 10)) << "the program stopped ticking";
    EXPECT_EQ(record->view(), (std::pair{0, 0})) << "the program's view (pitch, yaw) after the places; " << record->told();
    expectstartview(settled());
    turn(10, 0);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(record->view(), (std::pair{0, 10})) << "after a move of 10 right; " << record->told();
}

INSTANTIATE_TEST_SUITE_P(Under, Placed, ::testing::Values(kwin), setupname);

// The pointer covered by another window, carried over it and uncovered again, as switching windows
// does, turns nothing; the hand's next moves turn exactly.
using Covered = Hand;

TEST_P(Covered, PointerCoveredAndBackTurnsNothing)
{
    startatcentre();
    const auto view = record->view();
    const auto [left, top] = origin();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // The whole window: a compositor's pointer can be anywhere over it (KWin's is where the hand last
    // rested, not where the program last brought the pointer).
    const Window cover = XCreateWindow(display, DefaultRootWindow(display), left, top, 800, 600, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    readmotions(display);
    move({4, 10, 0, 1000});
    // Xwayland takes in the compositor's input and its X clients' requests each in its own time: the
    // hand's moves over the cover can come after the cover has gone, over the program's window.
    ASSERT_TRUE(seat->takenin(4)) << "the X server took in fewer than the hand's 4 moves";
    XDestroyWindow(display, cover);
    XSync(display, False);
    expectwholeturn("uncovered", view);
    if (HasFatalFailure())
        return;
    move({36, 10, 0, 1000});
    expectwholeturn("moved after", {view.first, view.second + 360});
}

INSTANTIATE_TEST_SUITE_P(Under, Covered, ::testing::ValuesIn(setups), setupname);

// ---- the hand while the program is away

// Where a Wayland compositor owns the pointer, through Xwayland.
const Setup xwaylandsetups[] = {weston, sway, kwin, mutter};

// Whether process `pid` is stopped, by SIGSTOP: its state in /proc follows the command's parenthesis.
bool stopped(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto close = line.rfind(')');
    return close != std::string::npos && line.compare(close + 2, 1, "T") == 0;
}

// Flicks from the window's centre out across each of its edges and back: whole turns, and for the
// pitch one stop, the other and level again, with a way right on the way out so that movement lost
// shows. 1200 units out, so that once Xwayland lets go, the compositor's own pointer leaves the window
// too (KWin's goes on from where the hand rested when Xwayland took hold, not from the edge).
const std::vector<Burst> outflicks = {
    {"right out and back", {{15, 80, 0, 1000}, {7, -120, 0, 1000}}},
    {"left out and back", {{15, -80, 0, 1000}, {7, 120, 0, 1000}}},
    {"down out, up to the stop and level", {{15, 24, 80, 1000}, {6, 0, -80, 1000}, {3, 0, 30, 1000}}},
    {"up out, down to the stop and level", {{15, 24, -80, 1000}, {6, 0, 80, 1000}, {3, 0, -30, 1000}}},
};

// A loaded machine holds the program away from the pointer now and then, for milliseconds, and a flick
// can carry the pointer to the window's edge meanwhile: on Xwayland it must stay in however long the
// program is away, or Xwayland lets go of the compositor's pointer and the rest of the movement is
// lost. So here the program is stopped (SIGSTOP) for the whole flick, and goes on once Xwayland has
// taken in every move: the case that load brings now and then comes every time.
class Stopped : public Hand {
protected:
    // Each flick from the centre while the program is stopped, judged by the record and the picture.
    void expectflicks(const std::vector<Burst>& list)
    {
        for (const Burst& flick : list) {
            startatcentre();
            int right = 0;
            for (const Stroke& s : flick.strokes)
                right += s.count * s.right;
            const auto view = std::pair{record->view().first, record->view().second + right};
            kill(program->id(), SIGSTOP);
            const bool halted = waitfor([&] { return stopped(program->id()); }, 10);
            int raw = 0;
            std::pair<int, int> at;
            if (halted) {
                for (const Stroke& s : flick.strokes)
                    move(s);
                waitfor([&] { return (raw += readmotions(display).raw) >= moves; }, 10);
                at = pointerin(display, window);
            }
            kill(program->id(), SIGCONT);
            ASSERT_TRUE(halted) << "the program never stopped: " << threadstates(program->id());
            // Once Xwayland's pointer has left the window, Xwayland hears no more of the hand.
            ASSERT_GE(raw, moves) << flick.name << ": Xwayland reported raw motion for " << raw << " of the hand's "
                                  << moves << " moves while the program was stopped, and had the X pointer at ("
                                  << at.first << ", " << at.second << ") in the window" << traffic();
            expectwholeturn(flick.name, view);
            if (HasFatalFailure())
                return;
        }
    }
};

TEST_P(Stopped, QuickFlickOutAcrossTheEdgeTurnsOneDegreePerUnit)
{
    expectflicks(outflicks);
}

INSTANTIATE_TEST_SUITE_P(Under, Stopped, ::testing::ValuesIn(xwaylandsetups), setupname);

// The window moved under the resting hand, twice, and after each move the flicks against it, out past
// where its edges had been, once the program has ticked since: the barriers follow the window at the
// program's next tick. Not on weston, whose drag takes the pointer out of the window and back, and
// the barriers go up anew as it comes back, wherever the window is by then.
using StoppedAfterMove = Stopped;

TEST_P(StoppedAfterMove, QuickFlickAgainstTheMoveTurnsOneDegreePerUnit)
{
    startatcentre();
    const std::vector<Burst> against[] = {{outflicks[1], outflicks[3]}, {outflicks[0], outflicks[2]}};
    for (size_t i = 0; i < std::size(windowmoves); ++i) {
        const auto [right, down] = windowmoves[i];
        SCOPED_TRACE("after the window moved by (" + std::to_string(right) + ", " + std::to_string(down) + ")");
        const auto view = record->view();
        movewindow(right, down);
        if (HasFatalFailure())
            return;
        // The compositor may bring the X pointer back to the centre itself, before the program's tick.
        const int ticks = record->ticks();
        ASSERT_TRUE(waitfor([&] { return record->ticks() >= ticks + 2; }, 10)) << "the program stopped ticking";
        EXPECT_EQ(record->view(), view) << "the program's view (pitch, yaw) after the window moved; " << record->told();
        expectflicks(against[i]);
        if (HasFatalFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Under, StoppedAfterMove, ::testing::Values(sway, kwin, mutter), setupname);

// A grab on the window the program draws in, while another window covers it, reports the pointer as
// coming in from over the cover: SDL 2 grabs so for a click it reads late (its mouse capture), which
// load brings now and then. Here another client grabs there at that moment, every time; the hand's
// moves over the cover turn nothing, and the next moves turn exactly.
using Grabbed = Hand;

TEST_P(Grabbed, CrossingInThatAGrabReportsTurnsNothing)
{
    startatcentre();
    const auto view = record->view();
    const auto [left, top] = origin();
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const Window cover = XCreateWindow(display, DefaultRootWindow(display), left, top, 800, 600, 0, CopyFromParent,
                                       InputOutput, CopyFromParent, CWOverrideRedirect, &attributes);
    XMapRaised(display, cover);
    XSync(display, False);
    // SDL 1.2.15 draws in a window inside the one it names.
    Window drawn = window, root, parent, *children = nullptr;
    unsigned count = 0;
    while (XQueryTree(display, drawn, &root, &parent, &children, &count) && children) {
        drawn = count > 0 ? children[0] : drawn;
        XFree(children);
        children = nullptr;
        if (count == 0)
            break;
    }
    // Once the program has read the set-up click: SDL 2 holds its own grab from the press until then.
    ASSERT_TRUE(waitfor([&] {
        return XGrabPointer(display, drawn, False, PointerMotionMask, GrabModeAsync, GrabModeAsync, 0, 0,
                            CurrentTime) == GrabSuccess;
    }, 10)) << "another client kept the pointer grabbed";
    readmotions(display);
    move({4, 10, 0, 1000});
    ASSERT_TRUE(seat->takenin(4)) << "the X server took in fewer than the hand's 4 moves";
    XUngrabPointer(display, CurrentTime);
    XDestroyWindow(display, cover);
    XSync(display, False);
    expectwholeturn("grabbed over the cover", view);
    if (HasFatalFailure())
        return;
    move({36, 10, 0, 1000});
    expectwholeturn("moved after", {view.first, view.second + 360});
}

INSTANTIATE_TEST_SUITE_P(Under, Grabbed, ::testing::ValuesIn(xwaylandsetups), setupname);

// ---- without a usable display

// One line on standard output: a fixed text and the library's own error text in parentheses. With
// no display the original SDL 1.2 tries its terminal driver, which writes its own control codes
// around the line; on sdl12-compat the line is all there is.
void expectfailureline(const Program& program, const std::vector<std::string>& texts)
{
    EXPECT_TRUE(program.exitednormally());
    EXPECT_EQ(program.status(), 1);
    const std::string& out = program.output();
    bool fits = false;
    for (const std::string& text : texts) {
        const size_t begin = out.find(text + " (");
        const size_t end = out.find('\n', begin);
        if (begin == std::string::npos || end == std::string::npos)
            continue;
        const std::string line = out.substr(begin, end + 1 - begin);
        fits = fits || (line.size() > text.size() + 4 && line.substr(line.size() - 2) == ")\n" &&
                        (originalsdl() || line == out));
    }
    EXPECT_TRUE(fits) << "output: " << out;
}

const std::string notstarted = "Die SDL konnte nicht initalisiert werden";
const std::string nowindow = "Das OpenGL-Fenster konnte nicht geöffnet werden";

TEST(Failing, X11DriverWithoutDisplay)
{
    Program program({{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
    ASSERT_TRUE(program.ends(5));
    expectfailureline(program, {notstarted});
}

TEST(Failing, NoDisplayAtAll)
{
    Program program({{"SDL_VIDEODRIVER", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
    ASSERT_TRUE(program.ends(5)) << "still running without a display";
    // sdl12-compat finds no video it can show; the original finds its terminal driver, which has no OpenGL.
    expectfailureline(program, {notstarted, nowindow});
}

TEST(Failing, DisplayWithoutOpenGL)
{
    Xvfb server({"-extension", "GLX"});
    ASSERT_FALSE(server.display().empty());
    Program program({{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", server.display().c_str()}});
    ASSERT_TRUE(program.ends(5)) << "still running on a display without GLX";
    expectfailureline(program, {nowindow});
}

TEST(Failing, DisplayServerGoesAway)
{
    Xvfb server;
    ASSERT_FALSE(server.display().empty());
    Display* display = opendisplay(server.display());
    ASSERT_NE(display, nullptr);
    Program program({{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", server.display().c_str()}});
    ASSERT_NE(programwindow(program, display), 0u) << program.output();
    ASSERT_FALSE(program.ends(0)) << program.output();
    XCloseDisplay(display);
    server.kill();
    ASSERT_TRUE(program.ends(3)) << "still running after the display went away";
    EXPECT_NE(program.status(), 0);
}

// The program asks for unsynced swaps; a user's SDL12COMPAT_SYNC_TO_VBLANK wins where the library
// knows it. The synced-display model logs each interval asked for.
struct SyncCase {
    const char* name;
    const char* usersetting;  // SDL12COMPAT_SYNC_TO_VBLANK, null: unset
    int compat, original;     // the last interval asked for on each library
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class SwapInterval : public ::testing::TestWithParam<SyncCase> {};

TEST_P(SwapInterval, LastAskedFor)
{
    const SyncCase& c = GetParam();
    Xvfb server;
    ASSERT_FALSE(server.display().empty());
    Display* display = opendisplay(server.display());
    ASSERT_NE(display, nullptr);
    // Of this process's own: each library's run of the same case may be going on beside it.
    const std::string log = testing::TempDir() + "swapinterval-" + c.name + "-" + std::to_string(getpid()) + ".log";
    std::remove(log.c_str());
    Program program({{"SDL_VIDEODRIVER", "x11"},
                     {"DISPLAY", server.display().c_str()},
                     {"LD_PRELOAD", SYNCDISPLAY_LIBRARY},
                     {"SYNCDISPLAY_LOG", log.c_str()},
                     {"SDL12COMPAT_SYNC_TO_VBLANK", c.usersetting}});
    const Window window = programwindow(program, display);
    ASSERT_NE(window, 0u) << program.output();
    // The original SDL 1.2 asks for the interval once the window shows; its first frame comes after.
    ASSERT_TRUE(waitfor([&] { return near(capture(display, window).at(400, 100), skycolour); }, 30)) << "no first frame";
    XCloseDisplay(display);
    kill(program.id(), SIGTERM);
    ASSERT_TRUE(program.ends(3));
    std::ifstream lines(log);
    std::string function;
    int interval = -1, last = -1;
    while (lines >> function >> interval)
        last = interval;
    std::remove(log.c_str());
    EXPECT_EQ(last, originalsdl() ? c.original : c.compat) << "no interval asked for at all is -1";
}

INSTANTIATE_TEST_SUITE_P(Table, SwapInterval,
                         ::testing::Values(SyncCase{"unset", nullptr, 0, 0}, SyncCase{"user_1", "1", 1, 0},
                                           SyncCase{"user_0", "0", 0, 0}),
                         [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

// With swaps forced to wait for a 60 Hz display, a frame drawn between two ticks would wait there and
// hold the next tick up, and show nothing new: each tick is followed by one frame, and hardly another.
TEST(SyncForced, OneFramePerTick)
{
    Xvfb server;
    ASSERT_FALSE(server.display().empty());
    Display* display = opendisplay(server.display());
    ASSERT_NE(display, nullptr);
    Program program({{"SDL_VIDEODRIVER", "x11"},
                     {"DISPLAY", server.display().c_str()},
                     {"LD_PRELOAD", SYNCDISPLAY_LIBRARY},
                     {"SYNCDISPLAY_HZ", "60"},
                     {"SYNCDISPLAY_FORCE", "1"}});
    ASSERT_NE(programwindow(program, display), 0u) << program.output();
    XCloseDisplay(display);
    Record record(program.id(), SCENE_BINARY);
    ASSERT_TRUE(waitfor([&] { return record.found() && record.ticks() > 0; }, 30)) << "no tick";
    const int ticks0 = record.ticks(), frames0 = record.frames();
    const int count = 120;
    ASSERT_TRUE(waitfor([&] { return record.ticks() >= ticks0 + count; }, 60)) << record.told();
    const int ticks = record.ticks() - ticks0, frames = record.frames() - frames0;
    EXPECT_GE(frames, ticks - 1) << "a tick with no frame after it";
    EXPECT_LE(frames, ticks + ticks / 4) << "frames between ticks, which held the ticks up";
    kill(program.id(), SIGTERM);
    ASSERT_TRUE(program.ends(3));
}

}  // namespace

// The program's logic without a window: time differences, event handling, the walk and the pacing.
#include "scene.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

// The loop's sleeps, in place of the platform's: they record what was asked for and sleep not at all,
// waking `sleeplate` microseconds past what was asked as far as the loop can tell, or for input.
namespace {
long sleepasked;  // what the loop last asked for; 0: nothing since it was cleared
long sleeplate;
const long wokeforinput = LONG_MIN;  // as sleeplate: the sleep woke for input
}  // namespace

long sleepfor(long microseconds)
{
    sleepasked = microseconds;
    return microseconds + sleeplate;
}

long sleepuntilinput(long microseconds)
{
    sleepasked = microseconds;
    return sleeplate == wokeforinput ? -1 : microseconds + sleeplate;
}

namespace {

timeval at(long sec, long usec)
{
    timeval tv{};
    tv.tv_sec = sec;
    tv.tv_usec = usec;
    return tv;
}

SDL_Event motion(int x, int y, int xrel, int yrel)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = Uint16(x);
    e.motion.y = Uint16(y);
    e.motion.xrel = Sint16(xrel);
    e.motion.yrel = Sint16(yrel);
    return e;
}

SDL_Event key(Uint8 type, SDLKey sym)
{
    SDL_Event e{};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event down(SDLKey sym) { return key(SDL_KEYDOWN, sym); }
SDL_Event up(SDLKey sym) { return key(SDL_KEYUP, sym); }

// The pointer entering (gain 1) or leaving the window, or the keyboard focus, by `state`.
SDL_Event active(Uint8 gain, Uint8 state)
{
    SDL_Event e{};
    e.type = SDL_ACTIVEEVENT;
    e.active.gain = gain;
    e.active.state = state;
    return e;
}

SDL_Event other(Uint8 type)
{
    SDL_Event e{};
    e.type = type;
    return e;
}

// A table's case prints, and names its test, by its `name`.
template <typename Case>
auto PrintTo(const Case& c, std::ostream* os) -> decltype(c.name, void())
{
    *os << c.name;
}

template <typename Case>
std::string casename(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

using Triple = std::array<int, 3>;

Triple triple(const int (&a)[3]) { return {a[0], a[1], a[2]}; }

// A fresh record for every test, as start-up leaves it before the window opens.
class Scene : public ::testing::Test {
protected:
    void SetUp() override { startvalues(); }
    void TearDown() override
    {
        delete values;
        values = nullptr;
    }
};

}  // namespace

// ---- the record

TEST(Record, FieldsKeepTheirOrder)
{
    const std::array<size_t, 24> offsets = {
        offsetof(Values, iWidth), offsetof(Values, iHeight), offsetof(Values, speed),
        offsetof(Values, camera), offsetof(Values, ppos), offsetof(Values, pmov),
        offsetof(Values, drehen), offsetof(Values, timenow), offsetof(Values, tupdate),
        offsetof(Values, fps), offsetof(Values, fps_limit), offsetof(Values, fpsupdate),
        offsetof(Values, pointerseen), offsetof(Values, pointer), offsetof(Values, lockedpointer),
        offsetof(Values, devicemotion), offsetof(Values, origin), offsetof(Values, wakelate), offsetof(Values, lookfinger), offsetof(Values, lookat), offsetof(Values, lookrest),
        offsetof(Values, walkfinger), offsetof(Values, walkfrom), offsetof(Values, framecost)};
    for (size_t i = 1; i < offsets.size(); ++i)
        EXPECT_LT(offsets[i - 1], offsets[i]) << "field " << i;
}

TEST_F(Scene, StartValues)
{
    EXPECT_EQ(values->iWidth, 800);
    EXPECT_EQ(values->iHeight, 600);
    EXPECT_FLOAT_EQ(values->speed, 0.2f);
    EXPECT_EQ(triple(values->camera), (Triple{0, 0, 0}));
    EXPECT_EQ(triple(values->ppos), (Triple{0, 0, 0}));
    EXPECT_EQ(triple(values->pmov), (Triple{0, 0, 0}));
    EXPECT_EQ(values->drehen, 0);
    EXPECT_EQ(values->fps, 0);
    EXPECT_EQ(values->fps_limit, 600);
    EXPECT_FALSE(values->pointerseen);
    EXPECT_FALSE(values->lockedpointer) << "only a browser's page locks the pointer";
    EXPECT_FALSE(values->devicemotion) << "only on Xwayland, found at start-up";
    EXPECT_EQ(values->wakelate, 0);
    EXPECT_EQ(values->lookfinger, -1) << "no finger looks around";
    EXPECT_EQ(values->walkfinger, -1) << "no finger walks";
    EXPECT_EQ(gettimevaldiff(values->timenow, at(0, 0)), 0);
    EXPECT_EQ(gettimevaldiff(values->tupdate, at(0, 0)), 0);
    EXPECT_EQ(gettimevaldiff(values->fpsupdate, at(0, 0)), 0);
}

// ---- time differences

TEST(Gettimevaldiff, Table)
{
    struct Case {
        timeval tv1, tv2;
        long expected;
    };
    const Case cases[] = {
        {at(0, 0), at(0, 0), 0},
        {at(10, 16666), at(10, 0), 16666},
        {at(10, 0), at(10, 16666), -16666},
        {at(11, 100), at(10, 999900), 200},        // across a second
        {at(10, 999900), at(11, 100), -200},
        {at(1800000000, 5), at(1700000000, 0), 100000000000005L},  // beyond 32 bits
        {at(4102444800, 0), at(0, 0), 4102444800000000L},           // year 2100 against the epoch
        // Beyond long's range the sign holds (where long has 32 bits, past 35 minutes).
        {at(LONG_MAX / 1000000 + 1, 0), at(0, 0), LONG_MAX},
        {at(0, 0), at(LONG_MAX / 1000000 + 1, 0), LONG_MIN},
        {at(LONG_MAX / 1000000 - 1, 999999), at(0, 0), (LONG_MAX / 1000000 - 1) * 1000000 + 999999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tv1.tv_sec << "." << c.tv1.tv_usec << " - " << c.tv2.tv_sec
                                        << "." << c.tv2.tv_usec);
        EXPECT_EQ(gettimevaldiff(c.tv1, c.tv2), c.expected);
    }
}

// ---- events

struct EventCase {
    const char* name;
    Triple camera, pmov;                 // before
    std::vector<SDL_Event> events;
    Triple expectcamera, expectpmov;     // after
    bool pointerseen = true;             // before: the pointer was last seen at the centre
    bool devicemotion = false;           // on Xwayland, where the pointing device reports the movement;
                                         // here it reports none
    bool lockedpointer = false;          // in a browser, whose motions carry only the movement
};


class Events : public Scene, public ::testing::WithParamInterface<EventCase> {};

TEST_P(Events, ChangeTheState)
{
    const EventCase& c = GetParam();
    for (int i = 0; i < 3; ++i) {
        values->camera[i] = c.camera[i];
        values->pmov[i] = c.pmov[i];
    }
    values->ppos[0] = -300;
    values->pointerseen = c.pointerseen;
    values->pointer[0] = 400;
    values->pointer[1] = 300;
    values->devicemotion = c.devicemotion;
    values->lockedpointer = c.lockedpointer;
    // None of these events ends the program; an exit here would otherwise pass for success.
    ASSERT_EXIT(
        {
            for (const SDL_Event& e : c.events)
                update(e);
            std::_Exit(42);
        },
        ::testing::ExitedWithCode(42), "")
        << "the program ended";
    for (const SDL_Event& e : c.events)
        update(e);
    EXPECT_EQ(triple(values->camera), c.expectcamera);
    EXPECT_EQ(triple(values->pmov), c.expectpmov);
    EXPECT_EQ(triple(values->ppos), (Triple{-300, 0, 0})) << "events never move the viewer";
    EXPECT_EQ(values->drehen, 0);
}

const Triple none{0, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Table, Events,
    ::testing::Values(
        // The movement runs from the last position seen to the event's; the library's relative figures
        // (the last two numbers) are not trusted: sdl12-compat gives 0 after every warp.
        EventCase{"motion_ending_at_centre_ignored", {5, 7, 0}, none, {motion(400, 300, 12, -9)}, {5, 7, 0}, none},
        EventCase{"motion_one_below_centre", {5, 7, 0}, none, {motion(400, 301, 12, -9)}, {6, 7, 0}, none},
        EventCase{"motion_one_right_of_centre", {0, 0, 0}, none, {motion(401, 300, 0, 0)}, {0, 1, 0}, none},
        EventCase{"motion_left_and_up", {0, 0, 0}, none, {motion(10, 20, -390, -280)}, {-90, -390, 0}, none},
        EventCase{"pitch_stops_at_90", {85, 0, 0}, none, {motion(400, 310, 0, 10)}, {90, 0, 0}, none},
        EventCase{"pitch_stops_at_minus_90", {-85, 0, 0}, none, {motion(400, 290, 0, -10)}, {-90, 0, 0}, none},
        EventCase{"pitch_leaves_the_stop", {90, 0, 0}, none, {motion(400, 310, 0, 10), motion(400, 280, 0, -30)},
                  {60, 0, 0}, none},
        EventCase{"yaw_unbounded", {0, 0, 0}, none,
                  {motion(600, 300, 200, 0), motion(400, 300, -200, 0), motion(600, 300, 200, 0)}, {0, 400, 0},
                  none},
        EventCase{"yaw_keeps_direction_at_int_limit", {0, 2147483500, 0}, none, {motion(800, 300, 400, 0)},
                  {0, (2147483500LL + 400) % 360, 0}, none},
        // A fast hand: moves that reached the X server before the warp come after it has been asked for,
        // and the warp's own motion after them. Each counts once, from where the one before left off.
        EventCase{"fast_hand_moves_before_the_warp_lands", {0, 0, 0}, none,
                  {motion(403, 301, 3, 1), motion(406, 302, 0, 0), motion(409, 302, 3, 0), motion(400, 300, -9, -2),
                   motion(403, 300, 0, 0), motion(400, 300, -3, 0)},
                  {2, 12, 0}, none},
        // The first motion of a run tells only where the pointer is: the original SDL 1.2 measures it from
        // the window's corner, sdl12-compat reports none. Every motion after it counts.
        EventCase{"first_motion_measured_from_the_corner", {0, 0, 0}, none,
                  {motion(750, 550, 750, 550), motion(400, 300, -350, -250), motion(420, 290, 20, -10)},
                  {-10, 20, 0}, none, false},
        EventCase{"first_motion_without_movement", {0, 0, 0}, none,
                  {motion(638, 466, 0, 0), motion(400, 300, -238, -166), motion(410, 300, 10, 0)}, {0, 10, 0},
                  none, false},
        EventCase{"first_motion_at_the_centre", {0, 0, 0}, none,
                  {motion(400, 300, 400, 300), motion(390, 305, -10, 5)}, {5, -10, 0}, none, false},
        // The pointer coming back over the window, from wherever the hand took it meanwhile, turns
        // nothing; the hand's next move does.
        EventCase{"pointer_entering_the_window", {0, 0, 0}, none,
                  {active(0, SDL_APPMOUSEFOCUS), active(1, SDL_APPMOUSEFOCUS), motion(440, 320, 40, 20),
                   motion(400, 300, -40, -20), motion(410, 300, 0, 0)},
                  {0, 10, 0}, none},
        EventCase{"pointer_entering_with_no_leave_reported", {0, 0, 0}, none,
                  {active(1, SDL_APPMOUSEFOCUS | SDL_APPINPUTFOCUS), motion(440, 320, 40, 20), motion(441, 320, 1, 0)},
                  {0, 1, 0}, none},
        EventCase{"keyboard_focus_alone_keeps_the_position", {0, 0, 0}, none,
                  {active(0, SDL_APPINPUTFOCUS), active(1, SDL_APPINPUTFOCUS), motion(410, 300, 0, 0)}, {0, 10, 0},
                  none},
        // In a browser's page the locked pointer's position means nothing, even at the centre (the browser
        // adds up the movements from where the click locked it); its relative figures are the movement,
        // the first one's too.
        EventCase{"locked_pointer_relative_figures", {0, 0, 0}, none,
                  {motion(12, 700, 5, -3), motion(12, 700, 5, -3), motion(400, 300, 1, 1)}, {-5, 11, 0}, none,
                  false, false, true},
        // On Xwayland the compositor moves the X pointer wherever it has its own: as it places the window,
        // takes hold of the pointer, or as the pointer comes over the window again. None of it turns the
        // view; only the pointing device's movement does.
        EventCase{"xwayland_positions_turn_nothing", {0, 0, 0}, none,
                  {motion(474, 325, 0, 0), motion(400, 300, 0, 0), motion(582, 389, 182, 89),
                   active(0, SDL_APPMOUSEFOCUS), active(1, SDL_APPMOUSEFOCUS), motion(588, 526, 188, 226),
                   motion(410, 300, 10, 0)},
                  none, none, false, true},
        EventCase{"w_down", {0, 0, 0}, none, {down(SDLK_w)}, none, {0, 0, -10}},
        EventCase{"s_down", {0, 0, 0}, none, {down(SDLK_s)}, none, {0, 0, 10}},
        EventCase{"a_down", {0, 0, 0}, none, {down(SDLK_a)}, none, {-10, 0, 0}},
        EventCase{"d_down", {0, 0, 0}, none, {down(SDLK_d)}, none, {10, 0, 0}},
        EventCase{"w_up", {0, 0, 0}, {10, 0, -10}, {up(SDLK_w)}, none, {10, 0, 0}},
        EventCase{"s_up", {0, 0, 0}, {10, 0, 10}, {up(SDLK_s)}, none, {10, 0, 0}},
        EventCase{"a_up", {0, 0, 0}, {-10, 0, 10}, {up(SDLK_a)}, none, {0, 0, 10}},
        EventCase{"d_up", {0, 0, 0}, {10, 0, 10}, {up(SDLK_d)}, none, {0, 0, 10}},
        EventCase{"d_held_a_pressed_d_released", {0, 0, 0}, none,
                  {down(SDLK_d), down(SDLK_a), up(SDLK_d)}, none, {0, 0, 0}},
        EventCase{"w_held_s_pressed", {0, 0, 0}, none, {down(SDLK_w), down(SDLK_s)}, none, {0, 0, 10}},
        EventCase{"two_axes_at_once", {0, 0, 0}, none, {down(SDLK_w), down(SDLK_d)}, none, {10, 0, -10}},
        EventCase{"escape_released_does_nothing", {3, 4, 0}, {10, 0, -10}, {up(SDLK_ESCAPE)}, {3, 4, 0},
                  {10, 0, -10}},
        EventCase{"other_keys_do_nothing", {3, 4, 0}, {10, 0, -10},
                  {down(SDLK_q), up(SDLK_q), down(SDLK_UP), down(SDLK_SPACE), up(SDLK_LSHIFT)}, {3, 4, 0},
                  {10, 0, -10}},
        EventCase{"other_events_do_nothing", {3, 4, 0}, {10, 0, -10},
                  {other(SDL_MOUSEBUTTONDOWN), other(SDL_MOUSEBUTTONUP), other(SDL_ACTIVEEVENT),
                   other(SDL_VIDEOEXPOSE), other(SDL_VIDEORESIZE), other(SDL_USEREVENT)},
                  {3, 4, 0}, {10, 0, -10}}),
    casename<EventCase>);

using EndsTheProgram = Scene;

TEST_F(EndsTheProgram, OnEscapePressed)
{
    EXPECT_EXIT(update(down(SDLK_ESCAPE)), ::testing::ExitedWithCode(0), "");
}

TEST_F(EndsTheProgram, OnCloseRequest)
{
    EXPECT_EXIT(update(other(SDL_QUIT)), ::testing::ExitedWithCode(0), "");
}

// ---- the walk of one update tick

struct WalkCase {
    const char* name;
    int yaw;
    Triple pos, mov, expectpos;
};


class Walk : public Scene, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(Walk, MovesTheViewer)
{
    const WalkCase& c = GetParam();
    values->camera[1] = c.yaw;
    for (int i = 0; i < 3; ++i) {
        values->ppos[i] = c.pos[i];
        values->pmov[i] = c.mov[i];
    }
    walk();
    EXPECT_EQ(triple(values->ppos), c.expectpos);
    EXPECT_EQ(values->drehen, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Walk,
    ::testing::Values(
        WalkCase{"standing", 0, {-300, 0, 0}, {0, 0, 0}, {-300, 0, 0}},
        WalkCase{"forward_at_yaw_0", 0, {-300, 0, 0}, {0, 0, -10}, {-300, 0, -10}},
        WalkCase{"back_at_yaw_0", 0, {-300, 0, 0}, {0, 0, 10}, {-300, 0, 10}},
        WalkCase{"right_at_yaw_0", 0, {-300, 0, 0}, {10, 0, 0}, {-290, 0, 0}},
        WalkCase{"forward_and_right_at_yaw_0", 0, {-300, 0, 0}, {10, 0, -10}, {-290, 0, -10}},
        WalkCase{"forward_at_yaw_45_truncates_toward_zero", 45, {-300, 0, 0}, {0, 0, -10}, {-292, 0, -7}},
        WalkCase{"forward_at_yaw_45_from_positive_z", 45, {-300, 0, 300}, {0, 0, -10}, {-292, 0, 292}},
        WalkCase{"forward_at_yaw_90_faces_plus_x", 90, {-300, 0, 0}, {0, 0, -10}, {-290, 0, 0}},
        WalkCase{"forward_at_yaw_minus_90_faces_minus_x", -90, {-300, 0, 0}, {0, 0, -10}, {-310, 0, 0}},
        WalkCase{"forward_at_yaw_450_as_at_90", 450, {-300, 0, 0}, {0, 0, -10}, {-290, 0, 0}},
        WalkCase{"forward_and_left_at_yaw_30", 30, {100, 0, 100}, {-10, 0, -10}, {96, 0, 86}},
        // The two shares along x cancel. Each product rounded to double, what is left of them is lost
        // against the coordinate; a fused multiply-add, which compilers for ARM contract to unless
        // told not to, keeps it, and the truncation takes the viewer to 9.
        WalkCase{"forward_and_left_at_yaw_45_the_cancelling_shares_leave_x", 45, {10, 0, 0}, {-10, 0, -10},
                 {10, 0, -14}}),
    casename<WalkCase>);

TEST_F(Scene, WalkLeavesHeightAlone)
{
    values->pmov[0] = 10;
    values->pmov[2] = -10;
    for (int yaw = -720; yaw <= 720; yaw += 15) {
        values->camera[1] = yaw;
        walk();
        ASSERT_EQ(values->ppos[1], 0) << "yaw " << yaw;
    }
}

// The cube turns 2 degrees a tick for any uptime: the angle is exact while a float holds it, the
// same rotation with no whole degree lost beyond, and the count goes on past its end.
TEST_F(Scene, CubeTurnsTwoDegreesPerTickForAnyUptime)
{
    const long long twoweeks = 14LL * 24 * 3600 * 60;
    auto turn = [](double degrees) {
        const double r = std::fmod(degrees, 360);
        return r < 0 ? r + 360 : r;
    };
    for (long long from : {0LL, (1LL << 23) - 3, twoweeks, (1LL << 30) - 3, (1LL << 31) - 4}) {
        values->drehen = int(from);
        for (int tick = 0; tick < 6; ++tick) {
            const int before = values->drehen;
            walk();
            SCOPED_TRACE(testing::Message() << "from " << before << " to " << values->drehen);
            ASSERT_GE(values->drehen, 0);
            const float angle = cubeangle(values->drehen);
            ASSERT_EQ(angle, std::floor(angle)) << "a whole number of degrees";
            EXPECT_EQ(turn(double(angle) - cubeangle(before)), 2);
            EXPECT_EQ(turn(angle), (2 * (from + tick + 1)) % 360) << "the turn the count describes";
            if (2LL * values->drehen < (1 << 24)) {
                EXPECT_EQ(angle, float(2 * values->drehen)) << "exactly twice the count below 2^24 degrees";
            }
        }
    }
}

TEST_F(Scene, TickCountGoesOnPastItsEnd)
{
    values->drehen = 2147483647;
    walk();
    EXPECT_EQ(values->drehen, 128) << "2 x 2^31 degrees is 256 degrees into a turn, as 2 x 128";
}

TEST_F(Scene, WalkSaturatesInsteadOfOverflowing)
{
    values->ppos[0] = 2147483640;
    values->pmov[0] = 10;
    walk();
    EXPECT_EQ(values->ppos[0], 2147483647);
}

// ---- pacing, driven with supplied times

// SDL's event queue is real, but no window is needed: frames are drawn into no GL context, which
// only the frame count observes.
class Pacing : public Scene {
protected:
    static constexpr long start = 1765000000;  // seconds since 1970

    static void SetUpTestSuite()
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override
    {
        Scene::SetUp();
        SDL_Event drop;
        while (SDL_PollEvent(&drop)) {
        }
        values->tupdate = values->fpsupdate = at(start, 0);
        values->ppos[0] = -300;
    }

    // `usec` microseconds after start-up (negative: before it).
    static timeval after(long usec)
    {
        const long whole = usec >= 0 ? usec / 1000000 : -((-usec + 999999) / 1000000);
        return at(start + whole, usec - whole * 1000000);
    }

    // The last tick ran and the last frame was drawn at these microseconds after start-up.
    static void lastran(long tick, long frame)
    {
        values->tupdate = after(tick);
        values->fpsupdate = after(frame);
    }

    // One loop pass at `usec` microseconds after start-up.
    static void passat(long usec)
    {
        values->timenow = after(usec);
        looppass();
    }

    static void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 0) << SDL_GetError(); }

    static int ticks() { return values->drehen; }
    static int frames() { return values->fps; }
};

TEST_F(Pacing, TickFallsDueAt16666Microseconds)
{
    passat(16665);
    EXPECT_EQ(ticks(), 0);
    passat(16666);
    EXPECT_EQ(ticks(), 1);
    passat(16666 + 16665);
    EXPECT_EQ(ticks(), 1);
    passat(16666 + 16666);
    EXPECT_EQ(ticks(), 2);
}

TEST_F(Pacing, FrameFallsDueAt1666Microseconds)
{
    passat(1665);
    EXPECT_EQ(frames(), 0);
    passat(1666);
    EXPECT_EQ(frames(), 1);
    passat(1666 + 1665);
    EXPECT_EQ(frames(), 1);
    passat(1666 + 1666);
    EXPECT_EQ(frames(), 2);
    EXPECT_EQ(ticks(), 0);
}

TEST_F(Pacing, FrameCapFollowsTheLimit)
{
    values->fps_limit = 7;  // 1000000 / 7 = 142857
    passat(142856);
    EXPECT_EQ(frames(), 0);
    passat(142857);
    EXPECT_EQ(frames(), 1);
}

TEST_F(Pacing, StallRunsOneTickAndOneFrameThenRestartsFromThatPass)
{
    passat(100000);
    EXPECT_EQ(ticks(), 1);
    EXPECT_EQ(frames(), 1);
    passat(100000 + 16665);
    EXPECT_EQ(ticks(), 1);
    passat(100000 + 16666);
    EXPECT_EQ(ticks(), 2);
}

TEST_F(Pacing, FirstFrameComesBeforeFirstTickAndReadsNoEvent)
{
    push(down(SDLK_w));
    passat(1666);
    EXPECT_EQ(frames(), 1);
    EXPECT_EQ(ticks(), 0);
    EXPECT_EQ(values->pmov[2], 0);
    EXPECT_EQ(triple(values->ppos), (Triple{-300, 0, 0}));
}

TEST_F(Pacing, KeyPressedSinceLastTickMovesInTheTickThatReadsIt)
{
    push(down(SDLK_w));
    passat(16666);
    EXPECT_EQ(triple(values->ppos), (Triple{-300, 0, -10}));
    push(up(SDLK_w));
    passat(2 * 16666);
    EXPECT_EQ(triple(values->ppos), (Triple{-300, 0, -10}));
}

TEST_F(Pacing, KeyPressedAndReleasedBetweenTicksMovesNothing)
{
    push(down(SDLK_w));
    push(up(SDLK_w));
    passat(16666);
    EXPECT_EQ(ticks(), 1);
    EXPECT_EQ(triple(values->ppos), (Triple{-300, 0, 0}));
}

TEST_F(Pacing, MotionTurnsTheWalkInTheSameTick)
{
    push(down(SDLK_w));
    push(motion(400, 300, 400, 300));  // the pointer entering the window at its centre
    push(motion(445, 300, 45, 0));
    passat(16666);
    EXPECT_EQ(values->camera[1], 45);
    EXPECT_EQ(triple(values->ppos), (Triple{-292, 0, -7}));
}

TEST_F(Pacing, ClockSteppedBackLosesAtMostOnePeriod)
{
    const long back = -3600L * 1000000;  // the clock set back an hour
    passat(back);
    EXPECT_EQ(ticks(), 1);
    EXPECT_EQ(frames(), 1);
    passat(back + 16665);
    EXPECT_EQ(ticks(), 1);
    passat(back + 16666);
    EXPECT_EQ(ticks(), 2);
    EXPECT_EQ(frames(), 2);
}

// ---- the wait between passes

// The time a pass waits before the next: until the earlier of the next tick and the next frame, never
// past either, never longer than one period, and none at all when the clock has jumped.
struct WaitCase {
    const char* name;
    long tick;   // when the last tick ran, microseconds after start-up
    long frame;  // when the last frame was drawn
    long now;    // the pass's time
    int limit;   // fps_limit
    long wait;
};

class Wait : public Pacing, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(Wait, EndsAtTheNextDueActivity)
{
    const WaitCase& c = GetParam();
    values->fps_limit = c.limit;
    lastran(c.tick, c.frame);
    values->timenow = after(c.now);
    const long wait = untildue();
    EXPECT_EQ(wait, c.wait);
    const long frameperiod = 1000000 / c.limit;
    EXPECT_LE(wait, std::max(tickperiod, frameperiod)) << "longer than a period";
    if (wait > 0) {
        values->timenow = after(c.now + wait - 1);
        looppass();
        EXPECT_EQ(ticks() + frames(), 0) << "something fell due during the wait";
        values->timenow = after(c.now + wait);
        looppass();
        EXPECT_GT(ticks() + frames(), 0) << "nothing due when the wait ends";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Wait,
    ::testing::Values(
        WaitCase{"frame_first", 0, 0, 1000, 600, 666},
        WaitCase{"tick_first", 0, 16000, 16100, 600, 566},
        WaitCase{"both_just_ran", 0, 0, 0, 600, 1666},
        WaitCase{"tick_just_ran_with_a_slow_frame_cap", 0, 0, 0, 7, 16666},
        WaitCase{"tick_at_the_same_time_as_the_frame", 15000, 16666 - 1666, 15000, 600, 1666},
        WaitCase{"tick_due_now", 0, 16000, 16666, 600, 0},
        WaitCase{"frame_due_now", 0, 0, 1666, 600, 0},
        WaitCase{"several_periods_late", 0, 0, 100000, 600, 0},
        WaitCase{"clock_stepped_back_an_hour", 0, 0, -3600L * 1000000, 600, 0},
        WaitCase{"clock_stepped_back_a_microsecond", 0, 0, -1, 600, 0},
        WaitCase{"clock_stepped_forward_an_hour", 0, 0, 3600L * 1000000, 600, 0}),
    casename<WaitCase>);

// ---- the frame that waits for the tick

// A frame that would still be drawing when the next tick falls due waits for the tick and follows it
// in the same pass; one that would be done before it is drawn when due. Either way no frame is put
// off beyond the next tick.
struct FrameCase {
    const char* name;
    long tick, frame, now;  // the last tick, the last frame and the pass, microseconds after start-up
    long framecost;         // how long frames lately took
    bool ticks, draws;      // what the pass does
};

class FrameRule : public Pacing, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FrameRule, FrameWaitsForATickItWouldHoldUp)
{
    const FrameCase& c = GetParam();
    lastran(c.tick, c.frame);
    values->framecost = c.framecost;
    values->timenow = after(c.now);
    const long wait = untildue();
    looppass();
    EXPECT_EQ(ticks(), c.ticks ? 1 : 0);
    EXPECT_EQ(frames(), c.draws ? 1 : 0);
    EXPECT_EQ(wait == 0, c.ticks || c.draws) << "the wait before the pass was " << wait << " µs";
    const long frameperiod = 1000000 / values->fps_limit;
    const long framedue = c.frame + frameperiod;
    if (c.draws || c.now < framedue)
        return;
    // Put off: the wait runs to the tick, which the frame follows in the same pass.
    values->timenow = after(c.now);
    const long untiltick = untildue();
    EXPECT_EQ(untiltick, c.tick + tickperiod - c.now) << "the wait does not run to the tick";
    passat(c.now + untiltick);
    EXPECT_EQ(ticks(), 1);
    EXPECT_EQ(frames(), 1) << "no frame right after the tick";
    EXPECT_LE(c.now + untiltick - framedue, tickperiod) << "the frame was put off by more than a tick period";
}

INSTANTIATE_TEST_SUITE_P(
    Table, FrameRule,
    ::testing::Values(
        FrameCase{"first_frame_before_the_first_tick", 0, 0, 1666, 0, false, true},
        FrameCase{"tick_due_later_than_the_frames_cost", 0, 0, 10000, 5000, false, true},
        FrameCase{"tick_due_just_as_the_frame_ends", 0, 0, 11666, 5000, false, true},
        FrameCase{"tick_due_sooner_than_the_frames_cost", 0, 0, 11667, 5000, false, false},
        FrameCase{"tick_due_a_microsecond_too_soon", 0, 0, 16665, 2, false, false},
        FrameCase{"frames_cost_a_whole_tick_period", 0, 0, 1666, tickperiod, false, false},
        FrameCase{"tick_due_then_the_frame", 0, 14000, 16666, tickperiod, true, true},
        FrameCase{"tick_due_and_the_frame_not_yet", 0, 16000, 16666, 1000, true, false},
        FrameCase{"a_stall_one_tick_then_one_frame", 0, 0, 100000, tickperiod, true, true},
        FrameCase{"clock_stepped_back_an_hour", 0, 0, -3600L * 1000000, tickperiod, true, true},
        FrameCase{"clock_stepped_forward_an_hour", 0, 0, 3600L * 1000000, tickperiod, true, true}),
    casename<FrameCase>);

// How long a frame takes, as the loop learns it: an eighth up for a frame slower than thought, a
// 128th down for one that was not, never beyond a tick period.
TEST(Framecost, Table)
{
    struct Case {
        long framecost, took, next;
    } cases[] = {
        {0, 600, 16},              // from nothing, a small step first
        {16, 600, 32},
        {100, 60, 100 - 1},        // quicker than thought: a 128th down, at least 1
        {4096, 600, 4096 - 32},
        {4096, 4096, 4096 - 32},   // as thought
        {800, 900, 900},           // slower: an eighth up
        {800, tickperiod, 900},    // a stall moves it one step only
        {16000, tickperiod, tickperiod},  // never past a tick period
        {tickperiod, tickperiod, tickperiod - 130},
        {0, 0, 0},                 // never below 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextframecost(c.framecost, c.took), c.next) << "estimate " << c.framecost << ", took " << c.took;
}

// ---- the page's passes: the browser calls one at each of its display's frames and one at the tick's
// timer, and shows what they drew only at its display's frames

class Page : public Pacing {
protected:
    static void displayat(long usec)
    {
        values->timenow = pagetime(after(usec));
        displaypass();
    }
    static void timerat(long usec)
    {
        values->timenow = pagetime(after(usec));
        timerpass();
    }
    static long tickstamp() { return gettimevaldiff(values->tupdate, after(0)); }
};

// On displays of several rates, with no timer at all: every display frame draws, and shows each tick
// that falls due before the next display frame; the ticks keep their period and their pace.
TEST_F(Page, DisplayFramesRunEachTickDueBeforeTheNextAtItsPace)
{
    for (const long period : {16667L, 16000L, 13333L, 8333L, 6944L, 33333L}) {
        TearDown();
        SetUp();
        long last = 0;
        const int count = 600;
        for (int i = 1; i <= count; ++i) {
            const long at = i * period;
            displayat(at);
            const long stamp = tickstamp();
            if (ticks() > 0 && stamp != last) {
                EXPECT_GE(stamp - last, tickperiod) << period << " µs display, frame " << i;
                last = stamp;
            }
            // Every tick due before the next display frame has run, and none due later.
            const long next = std::min(at + period, at + tickperiod);
            EXPECT_EQ(ticks(), period > tickperiod ? i : (next - 1) / tickperiod) << period << " µs display, frame " << i;
        }
        EXPECT_EQ(frames(), count) << period << " µs display";
    }
}

// The tick's timer beside the display's frames: it runs a tick that no display frame ran, and never
// one that a display frame ran ahead.
struct TimerCase {
    const char* name;
    long tick, frame;  // the last tick's stamp and the last display frame, µs after start-up
    long at;           // the timer's pass
    long wakelate;
    bool ticks;
    long stamp;        // the last tick's stamp afterwards
    long timer;        // what the next timer is set for, from the pass
};

class Timer : public Page, public ::testing::WithParamInterface<TimerCase> {};

TEST_P(Timer, RunsTheTickNoDisplayFrameRan)
{
    const TimerCase& c = GetParam();
    lastran(c.tick, c.frame);
    values->wakelate = c.wakelate;
    timerat(c.at);
    EXPECT_EQ(ticks(), c.ticks ? 1 : 0);
    EXPECT_EQ(frames(), 0) << "the timer's pass drew: nothing would show it";
    EXPECT_EQ(tickstamp(), c.stamp);
    EXPECT_EQ(ticktimer(pagetime(after(c.at))), c.timer);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Timer,
    ::testing::Values(
        TimerCase{"tick_due", 0, 10000, 16666, 0, true, 16666, 16666},
        TimerCase{"tick_due_late", 0, 10000, 17000, 0, true, 17000, 16666},
        TimerCase{"tick_not_yet_due", 0, 10000, 15000, 0, false, 0, 1666},
        TimerCase{"set_less_how_late_timers_wake", 0, 10000, 15000, 900, false, 0, 766},
        TimerCase{"after_a_tick_a_display_frame_ran_ahead", 16666, 10000, 15000, 0, false, 16666, 16666},
        TimerCase{"clock_stepped_back_an_hour", 0, 0, -3600L * 1000000, 0, true, -3600L * 1000000, 16666}),
    casename<TimerCase>);

// What the loop asks to sleep for between passes: to the next due activity less how late sleeps
// lately woke, and nothing where that is too close to be slept.
struct SleepCase {
    const char* name;
    long tick, frame, now, framecost;  // as in FrameRule
    long wakelate, woke;               // the estimate before, and how late this sleep wakes
    long asked, wakelatenext;          // 0: no sleep
};

class Sleep : public Pacing, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(Sleep, AsksForTheWaitLessHowLateSleepsWake)
{
    const SleepCase& c = GetParam();
    lastran(c.tick, c.frame);
    values->framecost = c.framecost;
    values->wakelate = c.wakelate;
    values->timenow = after(c.now);
    sleepasked = 0;
    sleeplate = c.woke;
    rest(untildue());
    EXPECT_EQ(sleepasked, c.asked);
    EXPECT_EQ(values->wakelate, c.wakelatenext);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Sleep,
    ::testing::Values(
        SleepCase{"to_the_frame", 0, 0, 0, 0, 50, 50, 1616, 49},
        SleepCase{"to_the_tick", 0, 15500, 16000, 0, 50, 50, 616, 49},
        SleepCase{"to_the_tick_past_a_frame_that_would_hold_it_up", 0, 0, 12000, 6000, 50, 50, 4616, 49},
        SleepCase{"a_sleep_that_woke_later_than_thought", 0, 0, 0, 0, 50, 300, 1616, 58},
        SleepCase{"a_sleep_woken_for_the_pointer_teaches_nothing", 0, 0, 0, 0, 50, wokeforinput, 1616, 50},
        SleepCase{"too_close_to_sleep", 0, 0, 1626, 0, 50, 0, 0, 50},
        SleepCase{"nothing_when_due", 0, 0, 1666, 0, 50, 0, 0, 50}),
    casename<SleepCase>);

// How late sleeps wake, as the loop learns it: a step up for a sleep that woke later than thought, a
// smaller one down for one that did not, within bounds.
TEST(Wakelate, Table)
{
    struct Case {
        long wakelate, late, next;
    } cases[] = {
        {0, 43, 8},          // later than thought
        {50, 43, 49},        // earlier
        {50, 50, 49},        // as thought
        {50, 5000, 58},      // a stall moves it one step
        {0, -200, 0},        // woke early (a signal): never below 0
        {2000, 16000, 2000}, // a coarse timer: held at its bound
        {1995, 3000, 2000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nextwakelate(c.wakelate, c.late), c.next) << "estimate " << c.wakelate << ", woke " << c.late << " late";
}

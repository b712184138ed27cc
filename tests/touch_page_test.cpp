// The page on a touch screen: Chromium as a phone held upright, Firefox with touch events, the fingers
// given through each browser's own remote protocol. One table of gestures, each judged by the view and
// by the way the viewer walks afterwards; and the page fitting a phone's screen either way up.
#include "page.h"
#include "steps.h"

#include <cmath>
#include <ostream>
#include <tuple>
#include <vector>

namespace {

// Steps' x from the picture's middle (negative on the left half), y from its top. Every step lies
// within a phone's picture, 390 x 292.
struct Gesture {
    const char* name;
    std::vector<Step> steps;
    std::array<int, 2> view;  // pitch, yaw
    std::array<int, 2> walk;  // which way x and z go while the fingers stay: -1, 0 or 1
};

void PrintTo(const Gesture& g, std::ostream* os) { *os << g.name; }

const std::array<int, 2> level{0, 0}, standing{0, 0};

const Gesture gestures[] = {
    // Half a degree per pixel dragged; 180 pixels are a quarter turn.
    {"drag_right_turns_right", {down(0, 10, 150), to(0, 70, 150), to(0, 130, 150), to(0, 190, 150), up(0)}, {0, 90},
     standing},
    {"drag_down_stops_at_90_then_up", {down(0, 60, 40), to(0, 60, 240), to(0, 60, 60), up(0)}, {0, 0}, standing},
    {"drag_up_stops_at_minus_90", {down(0, 60, 240), to(0, 60, 40), to(0, 60, 50), up(0)}, {-85, 0}, standing},
    // The stick, from where its finger landed; it walks while the finger stays.
    {"stick_forward", {down(1, -95, 150), to(1, -95, 100)}, level, {0, -1}},
    {"stick_back", {down(1, -95, 150), to(1, -95, 200)}, level, {0, 1}},
    {"stick_left", {down(1, -95, 150), to(1, -145, 150)}, level, {-1, 0}},
    {"stick_right", {down(1, -95, 150), to(1, -45, 150)}, level, {1, 0}},
    {"stick_diagonal", {down(1, -95, 150), to(1, -60, 115)}, level, {1, -1}},
    {"stick_dead_zone", {down(1, -95, 150), to(1, -87, 144)}, level, standing},
    {"stick_lifted_stops", {down(1, -95, 150), to(1, -95, 100), up(1)}, level, standing},
    // Both thumbs: a quarter turn right while walking forward walks along x.
    {"both_at_once", {down(1, -95, 150), down(0, 10, 150), to(1, -95, 100), to(0, 100, 150), to(0, 190, 150)},
     {0, 90}, {1, 0}},
    {"look_lifts_walk_goes_on", {down(1, -95, 150), down(0, 10, 150), to(1, -95, 100), to(0, 190, 150), up(0)},
     {0, 90}, {1, 0}},
    {"look_finger_crosses_the_middle", {down(0, 90, 150), to(0, 0, 150), to(0, -90, 150), up(0)}, {0, -90},
     standing},
    {"walk_finger_crosses_the_middle", {down(1, -60, 150), to(1, 40, 150)}, level, {1, 0}},
    {"third_finger_does_nothing", {down(0, 90, 150), down(1, -95, 150), down(2, 10, 100), to(2, 190, 250),
                                   down(3, -180, 100), to(3, -180, 20), up(2), up(3)},
     level, standing},
    {"taps_lock_nothing", {down(0, 60, 150), up(0), down(1, -95, 150), up(1)}, level, standing},
};

int sign(int v) { return (v > 0) - (v < 0); }

class Touch : public PageTest, public ::testing::WithParamInterface<std::tuple<std::string, Gesture>> {
protected:
    void SetUp() override
    {
        const std::string name = std::get<0>(GetParam());
        open(name, [&] { return starttouchbrowser(name); });
    }
};

TEST_P(Touch, Gesture)
{
    const Gesture& g = std::get<1>(GetParam());
    const int middle = left + width / 2;
    for (const Step& s : g.steps) {
        if (s.what == Step::down)
            browser->fingerdown(s.finger, middle + int(s.x), top + int(s.y));
        else if (s.what == Step::to)
            browser->fingerto(s.finger, middle + int(s.x), top + int(s.y));
        else
            browser->fingerup(s.finger);
    }
    handled();
    EXPECT_EQ(view(), g.view);
    const std::array<int, 2> from = position();
    const int start = ticks();
    ASSERT_TRUE(waitfor([&] { return ticks() >= start + 5; }, 5)) << "the program stopped ticking";
    const std::array<int, 2> now = position();
    EXPECT_EQ((std::array<int, 2>{sign(now[0] - from[0]), sign(now[1] - from[1])}), g.walk)
        << "from (" << from[0] << ", " << from[1] << ") to (" << now[0] << ", " << now[1] << ")";
    EXPECT_EQ(browser->evaluate("document.pointerLockElement !== null"), false) << "a finger locked the pointer";
    EXPECT_EQ(status(), "Running.");
    expectnoerrors();
}

INSTANTIATE_TEST_SUITE_P(, Touch,
                         ::testing::Combine(::testing::Values("chromium", "firefox"), ::testing::ValuesIn(gestures)),
                         [](const auto& info) {
                             return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                         });

// A phone held upright or sideways: the page at the phone's own width, not zoomed out, and the picture
// at 4:3 as large as the screen allows, all of it in view.
class Phone : public PageTest, public ::testing::WithParamInterface<std::array<int, 2>> {};

TEST_P(Phone, PageFitsTheScreen)
{
    const auto [screenwidth, screenheight] = GetParam();
    open("chromium", [&] { return startchromium(true, screenwidth, screenheight); });
    if (HasFatalFailure())
        return;
    EXPECT_EQ(browser->evaluate("[innerWidth, innerHeight, visualViewport.scale]"),
              nlohmann::json({screenwidth, screenheight, 1}));
    EXPECT_LE(browser->evaluate("document.documentElement.scrollWidth").get<int>(), screenwidth) << "scrolls sideways";
    const double fit = std::min(double(screenwidth), screenheight * 4.0 / 3);
    EXPECT_NEAR(width, fit, 1);
    EXPECT_NEAR(height, fit * 3 / 4, 1);
    EXPECT_GE(left, 0);
    EXPECT_GE(top, 0);
    EXPECT_LE(left + width, screenwidth);
    EXPECT_LE(top + height, screenheight);
    EXPECT_EQ(browser->evaluate("getComputedStyle(Module.canvas).touchAction"), "none");
    const std::string help = browser->evaluate("document.getElementById('help').textContent");
    for (const char* says : {"Drag", "right half", "left half"})
        EXPECT_NE(help.find(says), std::string::npos) << "the page does not say \"" << says << "\": " << help;
    EXPECT_EQ(browser->evaluate("document.getElementById('fullscreen').hidden"), false);
    expectnoerrors();
}

INSTANTIATE_TEST_SUITE_P(, Phone, ::testing::Values(std::array<int, 2>{390, 844}, std::array<int, 2>{844, 390}),
                         [](const auto& info) { return info.param[0] < info.param[1] ? "upright" : "sideways"; });

}  // namespace

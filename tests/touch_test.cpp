// Touch on the page, without a browser: which finger takes which role, the drag's turn and the
// stick's walk. The picture is 390 CSS pixels wide, as on a phone held upright.
#include "scene.h"
#include "steps.h"
#include "touch.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

namespace {

// Half of this is 195, so the table's landings at x = 200 and beyond fall on the right half, and
// those at 100 and below on the left.
const double width = 390;

using Pair = std::array<int, 2>;

// One gesture and the state it must leave behind. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct TouchCase {
    const char* name;
    std::vector<Step> steps;
    // Whole degrees, positive for down and right. A drag 200 pixels down would give 100 but stops
    // at 90, so 180 pixels back up end at 0, not 10.
    Pair camera;   // pitch, yaw
    // Each is -10, 0 or 10, however far the stick is pushed: 50 and 130 pixels up both give -10,
    // which is forward.
    Pair walking;  // pmov[0] (sideways), pmov[2] (line of sight)
};

// GoogleTest finds this by the argument's type; without it, a failure would show the case as raw
// bytes.
void PrintTo(const TouchCase& c, std::ostream* os) { *os << c.name; }

class Fingers : public ::testing::TestWithParam<TouchCase> {
protected:
    // Some cases end with a finger still down, so each case needs its own fresh start for its
    // expected values to hold.
    void SetUp() override { startvalues(); }
    void TearDown() override
    {
        delete values;
        // The pointer is global and outlives the fixture, so it must not keep pointing at the
        // deleted object.
        values = nullptr;
    }
};

TEST_P(Fingers, LookAndWalk)
{
    const TouchCase& c = GetParam();
    for (const Step& s : c.steps) {
        if (s.what == Step::down)
            fingerdown(s.finger, s.x, s.y, width);
        else if (s.what == Step::to)
            fingermove(s.finger, s.x, s.y);
        else
            fingerup(s.finger);
    }
    // Checked only after the last step, so a stop or a carried fraction shows in the sum: moves of
    // 0.75, 1.5 and 0.75 pixels make 1.5 degrees, read as 1.
    EXPECT_EQ((Pair{values->camera[0], values->camera[1]}), c.camera);
    EXPECT_EQ((Pair{values->pmov[0], values->pmov[2]}), c.walking);
    // No gesture may touch the two components that the table has no column for.
    EXPECT_EQ(values->pmov[1], 0);
    EXPECT_EQ(values->camera[2], 0);
}

const Pair level{0, 0}, standing{0, 0};

// The stick cases measure from the landing point: (8, -6) is 10 pixels away and still rests, while
// (15, -40) leans about 21 degrees off straight and still counts as forward.
INSTANTIATE_TEST_SUITE_P(
    Table, Fingers,
    ::testing::Values(
        // Half a degree per pixel, in whole degrees, with the fractions carried between moves.
        TouchCase{"drag_right_a_quarter_turn", {down(0, 200, 150), to(0, 290, 150), to(0, 380, 150)}, {0, 90},
                  standing},
        TouchCase{"drag_in_odd_pixels", {down(0, 200, 150), to(0, 201, 151), to(0, 202, 152), to(0, 205, 147)},
                  {-1, 2}, standing},
        TouchCase{"drag_in_fractions", {down(0, 200.25, 150), to(0, 201, 150), to(0, 202.5, 150), to(0, 203.25, 150)},
                  {0, 1}, standing},
        TouchCase{"drag_left_and_up", {down(0, 300, 250), to(0, 240, 190)}, {-30, -30}, standing},
        TouchCase{"pitch_stops_at_90", {down(0, 300, 40), to(0, 300, 240), to(0, 300, 60)}, {0, 0}, standing},
        TouchCase{"pitch_stops_at_minus_90", {down(0, 300, 240), to(0, 300, 40), to(0, 300, 50)}, {-85, 0}, standing},
        // The stick: eight directions past the dead zone, as the keys give them.
        TouchCase{"stick_forward", {down(1, 100, 150), to(1, 100, 100)}, level, {0, -10}},
        TouchCase{"stick_back", {down(1, 100, 150), to(1, 100, 200)}, level, {0, 10}},
        TouchCase{"stick_left", {down(1, 100, 150), to(1, 50, 150)}, level, {-10, 0}},
        TouchCase{"stick_right", {down(1, 100, 150), to(1, 150, 150)}, level, {10, 0}},
        TouchCase{"stick_forward_right", {down(1, 100, 150), to(1, 135, 115)}, level, {10, -10}},
        TouchCase{"stick_back_left", {down(1, 100, 150), to(1, 70, 180)}, level, {-10, 10}},
        TouchCase{"stick_nearly_straight_is_straight", {down(1, 100, 150), to(1, 115, 110)}, level, {0, -10}},
        TouchCase{"stick_past_the_rim", {down(1, 100, 150), to(1, 100, 20)}, level, {0, -10}},
        TouchCase{"stick_in_the_dead_zone", {down(1, 100, 150), to(1, 108, 144)}, level, standing},
        TouchCase{"stick_back_into_the_dead_zone", {down(1, 100, 150), to(1, 100, 100), to(1, 100, 140)}, level,
                  standing},
        TouchCase{"stick_lifted", {down(1, 100, 150), to(1, 100, 100), up(1)}, level, standing},
        // Fingers keep the role of where they landed, one of each.
        TouchCase{"both_at_once", {down(1, 100, 150), down(0, 200, 150), to(1, 100, 100), to(0, 380, 150)},
                  {0, 90}, {0, -10}},
        TouchCase{"look_lifts_walk_goes_on", {down(1, 100, 150), down(0, 200, 150), to(1, 100, 100),
                                              to(0, 380, 150), up(0)},
                  {0, 90}, {0, -10}},
        TouchCase{"look_finger_crosses_the_middle", {down(0, 300, 150), to(0, 120, 150)}, {0, -90}, standing},
        TouchCase{"walk_finger_crosses_the_middle", {down(1, 100, 150), to(1, 250, 150)}, level, {10, 0}},
        TouchCase{"third_finger_on_either_half", {down(0, 300, 150), down(1, 100, 150), down(2, 200, 100),
                                                  to(2, 380, 300), down(3, 20, 100), to(3, 20, 0), up(2), up(3)},
                  level, standing},
        TouchCase{"second_look_finger_does_nothing", {down(0, 300, 150), down(2, 320, 100), to(2, 380, 100)}, level,
                  standing},
        TouchCase{"lifted_look_finger_frees_the_role", {down(0, 300, 150), up(0), down(2, 300, 100), to(2, 320, 100)},
                  {0, 10}, standing},
        TouchCase{"a_tap_on_each_half", {down(0, 300, 150), up(0), down(1, 100, 150), up(1)}, level, standing},
        TouchCase{"lifting_an_unknown_finger", {down(1, 100, 150), to(1, 100, 100), up(7)}, level, {0, -10}}),
    [](const ::testing::TestParamInfo<TouchCase>& info) { return std::string(info.param.name); });

}  // namespace

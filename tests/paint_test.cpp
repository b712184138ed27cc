// Frames drawn by paint() into a real GL window, read back from the X server and checked at
// positions worked out from the scene's geometry.
#include "geometry.h"
#include "scene.h"
#include "xsupport.h"

#include <SDL_opengl.h>

#include <cmath>
#include <cstdlib>

using geometry::project;
using geometry::Vec;
using geometry::Viewer;

namespace {

// The program's own start-up opens the window, on an Xvfb of this process's own.
class Paint : public ::testing::Test {
protected:
    static Xvfb* server;  // lives as long as the process: SDL keeps its connection to the end
    static Display* display;
    static Window window;

    static void SetUpTestSuite()
    {
        server = new Xvfb();
        ASSERT_FALSE(server->display().empty()) << "Xvfb did not start";
        setenv("DISPLAY", server->display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        ASSERT_EQ(startup(), 0) << SDL_GetError();
        display = opendisplay(server->display());
        ASSERT_NE(display, nullptr);
        ASSERT_TRUE(waitfor([] { return (window = findwindow(display, "Test")) != 0; }, 10));
    }

    // Draws the scene for `v` after `drehen` ticks and reads the window back.
    static Picture draw(const Viewer& v, int drehen = 0)
    {
        values->camera[0] = v.pitch;
        values->camera[1] = v.yaw;
        for (int i = 0; i < 3; ++i)
            values->ppos[i] = int(v.pos[i]);
        values->drehen = drehen;
        paint();
        glFinish();
        return capture(display, window);
    }

    // Sky and ground on either side of a horizontal edge at `row`, in `column`.
    static void expectedgeacross(const Picture& p, int column, double row, Rgb above, Rgb below)
    {
        EXPECT_TRUE(probe(p, column, int(std::floor(row)) - 2, above));
        EXPECT_TRUE(probe(p, column, int(std::ceil(row)) + 2, below));
    }
};

Xvfb* Paint::server = nullptr;
Display* Paint::display = nullptr;
Window Paint::window = 0;

}  // namespace

TEST_F(Paint, StartView)
{
    const Viewer v;
    const Picture p = draw(v);
    ASSERT_EQ(p.width, 800);
    ASSERT_EQ(p.height, 600);

    // The ground's far edge straight ahead: (-300, -230, -512) lands at row 468.5.
    const auto far = project(v, {-300, -230, -512});
    EXPECT_NEAR(far.row, 468.5, 0.5);
    expectedgeacross(p, 400, far.row, skycolour, groundcolour);
    EXPECT_TRUE(probe(p, 400, 100, skycolour));
    EXPECT_TRUE(probe(p, 400, 599, groundcolour));

    // The ground's left edge, x = -512, where it crosses z = -480 and z = -330.
    for (double z : {-480.0, -330.0}) {
        const auto left = project(v, {-512, -230, z});
        SCOPED_TRACE(testing::Message() << "left edge at z " << z);
        EXPECT_TRUE(probe(p, int(left.column) - 3, int(left.row), skycolour));
        EXPECT_TRUE(probe(p, int(left.column) + 3, int(left.row), groundcolour));
    }

    // No cube: every pixel is sky or ground.
    int others = 0;
    for (const Rgb& c : p.pixels)
        others += !isscenery(c);
    EXPECT_EQ(others, 0) << "pixels of neither sky nor ground; picture kept as " << p.keep("start");
}

// Facing the cube, each face turned towards the viewer shows its colour at its projected centre.
struct CubeCase {
    const char* name;
    int drehen, pitch;
};

void PrintTo(const CubeCase& c, std::ostream* os) { *os << c.name; }

class CubeAhead : public Paint, public ::testing::WithParamInterface<CubeCase> {};

TEST_P(CubeAhead, ShowsTheColoursOfTheFacesTurnedToTheViewer)
{
    const CubeCase& c = GetParam();
    Viewer v;
    v.yaw = 90;
    v.pitch = c.pitch;
    const Picture p = draw(v, c.drehen);

    const auto centre = project(v, geometry::cubecentre);
    int seen = 0;
    for (const auto& face : geometry::faces) {
        const Vec n = geometry::placeoncube(c.drehen, face.normal);
        const Vec tocentre = {v.pos[0] - geometry::cubecentre[0], v.pos[1] - geometry::cubecentre[1],
                              v.pos[2] - geometry::cubecentre[2]};
        const double facing = geometry::dot(n, tocentre) / std::sqrt(geometry::dot(tocentre, tocentre));
        if (facing < 0.3)
            continue;  // turned away, or too edge-on to probe safely
        const Vec middle = {geometry::cubecentre[0] + 64 * n[0], geometry::cubecentre[1] + 64 * n[1],
                            geometry::cubecentre[2] + 64 * n[2]};
        const auto at = project(v, middle);
        const Rgb colour{face.colour[0], face.colour[1], face.colour[2]};
        EXPECT_TRUE(probe(p, int(std::lround(at.column)), int(std::lround(at.row)), colour));
        ++seen;
    }
    EXPECT_GE(seen, 1);
    // Beside the cube, at its centre's height, lies sky.
    EXPECT_TRUE(probe(p, int(centre.column) + 150, int(centre.row), skycolour));
}

INSTANTIATE_TEST_SUITE_P(
    Turns, CubeAhead,
    ::testing::Values(CubeCase{"fixed_turns_only", 0, 0}, CubeCase{"quarter_turn_on", 45, 0},
                      CubeCase{"half_turn_on", 90, 0},
                      // Counts a float cannot double exactly, and the counter's end: the same turn
                      // as the count describes.
                      CubeCase{"two_weeks_on", 14 * 24 * 3600 * 60 + 45, 0},
                      CubeCase{"past_2_pow_30", (1 << 30) + 45, 0},
                      CubeCase{"counter_end", 2147483647, 0},
                      // Looking down 20 degrees: the cube rises in the picture, as the view turns
                      // about x after the turn about y.
                      CubeCase{"looking_down", 0, 20}),
    [](const ::testing::TestParamInfo<CubeCase>& info) { return std::string(info.param.name); });

TEST_F(Paint, HalfTurnAfterNinetyTicksShowsOtherFaces)
{
    Viewer v;
    v.yaw = 90;
    const Picture unturned = draw(v, 0);
    const Picture turned = draw(v, 90);
    EXPECT_FALSE(near(unturned.at(400, 300), turned.at(400, 300), 2))
        << unturned.at(400, 300) << " at the centre both times; pictures kept as " << unturned.keep("0")
        << " and " << turned.keep("90");
}

TEST_F(Paint, LookingStraightDown)
{
    Viewer v;
    v.pitch = 90;
    const Picture p = draw(v);
    const auto below = project(v, {-300, -230, 0});
    EXPECT_NEAR(below.column, 400, 0.5);
    EXPECT_NEAR(below.row, 300, 0.5);
    EXPECT_TRUE(probe(p, 400, 300, groundcolour));

    // Beyond the ground's left edge, x = -512, lies sky.
    const auto left = project(v, {-512, -230, 0});
    EXPECT_NEAR(left.column, 54.3, 0.5);
    EXPECT_TRUE(probe(p, int(left.column) - 5, 300, skycolour));
    EXPECT_TRUE(probe(p, int(left.column) + 5, 300, groundcolour));
}

TEST_F(Paint, GroundDrawnFirstStillHidesTheCubeBehindIt)
{
    // Under the ground, looking up 45 degrees at the cube: the ground lies between.
    Viewer v;
    v.pitch = -45;
    v.pos = {0, -300, 300};
    const auto centre = project(v, geometry::cubecentre);
    ASSERT_NEAR(centre.column, 400, 1);
    ASSERT_NEAR(centre.row, 300, 3);
    const Picture p = draw(v);
    EXPECT_TRUE(probe(p, 400, 300, groundcolour));
}

TEST_F(Paint, NothingInViewShowsTheClearColour)
{
    Viewer v;
    v.pitch = -90;  // straight up
    const Picture p = draw(v);
    for (int y : {0, 300, 599})
        for (int x : {0, 400, 799})
            EXPECT_TRUE(probe(p, x, y, skycolour));
}

// The program turns sdl12-compat's copy through an off-screen framebuffer off, unless the user
// chose otherwise; the original SDL 1.2 never draws off-screen. Each case starts the program afresh
// in a child process.
struct ScalingCase {
    const char* usersetting;  // null: none
    bool offscreen;           // drawing goes to a framebuffer object
};

void PrintTo(const ScalingCase& c, std::ostream* os) { *os << (c.usersetting ? c.usersetting : "unset"); }

class Scaling : public ::testing::TestWithParam<ScalingCase> {};

TEST_P(Scaling, UserSettingWins)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const ScalingCase c = GetParam();
    Xvfb server;
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    EXPECT_EXIT(
        {
            setenv("DISPLAY", server.display().c_str(), 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            if (c.usersetting)
                setenv("SDL12COMPAT_OPENGL_SCALING", c.usersetting, 1);
            else
                unsetenv("SDL12COMPAT_OPENGL_SCALING");
            if (startup() != 0)
                std::exit(2);
            GLint framebuffer = -1;
            glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &framebuffer);
            std::exit((framebuffer != 0) == (c.offscreen && !originalsdl()) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Scaling,
                         ::testing::Values(ScalingCase{nullptr, false}, ScalingCase{"1", true},
                                           ScalingCase{"0", false}),
                         [](const ::testing::TestParamInfo<ScalingCase>& info) {
                             return std::string(info.param.usersetting ? "user_" : "unset") +
                                    (info.param.usersetting ? info.param.usersetting : "");
                         });

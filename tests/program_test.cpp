// The real program as a user meets it: its own process, a window on Xvfb, keys and pointer moved
// through XTest, pictures read back from the server.
#include "geometry.h"
#include "xsupport.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include <signal.h>

using geometry::project;
using geometry::Viewer;

namespace {

void pause(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Xvfb may drop a client that connects while others disconnect; ours is only a test's probe, so it
// is simply tried again.
Display* connect(const char* name = nullptr)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (Display* d = XOpenDisplay(name))
            return d;
        pause(0.1);
    }
    return nullptr;
}

// First row at or below `from` in `column` that shows ground.
int groundbegins(const Picture& p, int column, int from)
{
    for (int y = from; y < p.height; ++y)
        if (near(p.at(column, y), groundcolour))
            return y;
    return -1;
}

const Environment x11 = {{"SDL_VIDEODRIVER", "x11"}};

class Running : public ::testing::Test {
protected:
    Display* display = nullptr;
    std::unique_ptr<Program> program;
    Window window = 0;
    int left = 0, top = 0;  // the window's origin on the screen

    void SetUp() override
    {
        display = connect();
        ASSERT_NE(display, nullptr) << "no X display " << (getenv("DISPLAY") ? getenv("DISPLAY") : "(unset)");
        // Let the server finish with clients of earlier tests before the program connects.
        XSync(display, False);
        pause(0.1);
        program = std::make_unique<Program>(x11);
        // Leave the display alone while the program connects.
        pause(0.3);
        ASSERT_FALSE(program->ends(0)) << "ended at start-up with " << program->status() << ": "
                                       << program->output();
        ASSERT_TRUE(waitfor([&] { return (window = findwindow(display, "Test")) != 0; }, 5)) << "no window";
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
        // The window maps before its first frame shows: wait for the sky.
        ASSERT_TRUE(waitfor([&] { return near(picture().at(400, 100), skycolour); }, 5))
            << "no first frame; last picture kept as " << picture().keep("first");
    }

    void TearDown() override
    {
        program.reset();
        if (display) {
            XSync(display, False);
            XCloseDisplay(display);
        }
    }

    Picture picture() { return capture(display, window); }

    // Ended within 3 s with status 0, having written nothing.
    void expectquietend()
    {
        ASSERT_TRUE(program->ends(3)) << "still running";
        EXPECT_TRUE(program->exitednormally());
        EXPECT_EQ(program->status(), 0);
        EXPECT_EQ(program->output(), "");
    }

    // The picture once two captures 100 ms apart agree, that is once the view stopped changing.
    Picture settled()
    {
        Picture last = picture();
        for (int i = 0; i < 50; ++i) {
            pause(0.1);
            Picture now = picture();
            if (now.pixels == last.pixels)
                return now;
            last = std::move(now);
        }
        ADD_FAILURE() << "the picture never settled";
        return last;
    }

    void key(KeySym symbol, bool pressed)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), pressed, 0);
        XFlush(display);
    }

    void tap(KeySym symbol)
    {
        key(symbol, true);
        pause(0.05);
        key(symbol, false);
    }

    // Moves the pointer to (x, y) in the window.
    void pointerto(int x, int y)
    {
        XTestFakeMotionEvent(display, -1, left + x, top + y, 0);
        XFlush(display);
    }

    bool pointerat(int x, int y)
    {
        Window root, child;
        int rx, ry, wx, wy;
        unsigned mask;
        XQueryPointer(display, window, &root, &child, &rx, &ry, &wx, &wy, &mask);
        return wx == x && wy == y;
    }

    // Turns the view by (right, down) units from a pointer at the centre, and waits for the warp back.
    void turn(int right, int down)
    {
        pointerto(400 + right, 300 + down);
        ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 3)) << "the pointer stayed away from the centre";
    }
};

TEST_F(Running, OpensAn800x600WindowCaptionedTestShowingTheStartView)
{
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    char* name = nullptr;
    ASSERT_TRUE(XFetchName(display, window, &name) && name);
    EXPECT_STREQ(name, "Test");
    XFree(name);

    const Picture p = settled();
    EXPECT_EQ(groundbegins(p, 400, 0), 468) << "the ground's far edge straight ahead";
    int others = 0;
    for (const Rgb& c : p.pixels)
        others += !isscenery(c);
    EXPECT_EQ(others, 0) << "the cube is out of view at the start; picture kept as " << p.keep("start");
}

TEST_F(Running, WalksTowardsWhereTheViewFaces)
{
    key(XK_w, true);
    waitfor([&] { return groundbegins(picture(), 400, 300) > 480; }, 3);
    key(XK_w, false);
    const Picture p = settled();
    const int edge = groundbegins(p, 400, 300);

    // Forward at yaw 0 is 10 units a tick along -z: find the walk that puts the far edge there.
    Viewer v;
    int walked = -1;
    for (int k = 1; k <= 50 && walked < 0; ++k) {
        v.pos = {-300, 0, -10.0 * k};
        if (std::abs(std::ceil(project(v, {-300, -230, -512}).row) - edge) <= 1)
            walked = 10 * k;
    }
    ASSERT_GT(walked, 0) << "far edge at row " << edge << " fits no whole number of steps; picture kept as "
                         << p.keep("walked");
    // The viewer went straight ahead: the left edge, 212 units to the side, is where it should be.
    const auto edgepoint = project(v, {-512, -230, -512 + 60.0});
    EXPECT_TRUE(probe(p, int(edgepoint.column) - 3, int(edgepoint.row), skycolour)) << "walked " << walked;
    EXPECT_TRUE(probe(p, int(edgepoint.column) + 3, int(edgepoint.row), groundcolour)) << "walked " << walked;
}

TEST_F(Running, MouseTurnsTheViewAndThePointerReturnsToTheCentre)
{
    pointerto(400, 300);
    pause(0.1);
    turn(90, 0);
    pause(0.1);
    const Picture p = picture();  // the cube in view keeps turning: the picture never settles
    // Facing +x the cube stands ahead, and the ground's far edge (x = 512) runs level.
    EXPECT_FALSE(isscenery(p.at(400, 300))) << "no cube ahead; picture kept as " << p.keep("turned");
    Viewer v;
    v.yaw = 90;
    for (int column : {200, 600}) {  // beside the cube, within the ground's width
        const double lateral = (column - 400) / 400.0 * 1.6 / 1.5 * 812;
        const auto edge = project(v, {512, -230, lateral});
        EXPECT_NEAR(edge.column, column, 1);
        EXPECT_NEAR(groundbegins(p, column, 300), edge.row, 1.5) << "column " << column << "; picture kept as " << p.keep("turned");
    }
}

TEST_F(Running, PitchStopsAtNinetyDegrees)
{
    pointerto(400, 300);
    pause(0.1);
    turn(0, 200);  // would be 200 degrees down without the stop
    Picture p = settled();
    // Straight down: the ground below the viewer at the centre, sky beyond its left edge.
    Viewer down;
    down.pitch = 90;
    const auto leftedge = project(down, {-512, -230, 0});
    EXPECT_TRUE(probe(p, 400, 300, groundcolour));
    EXPECT_TRUE(probe(p, int(leftedge.column) - 5, 300, skycolour));
    EXPECT_TRUE(probe(p, int(leftedge.column) + 5, 300, groundcolour));

    turn(0, -90);  // back to level
    p = settled();
    EXPECT_EQ(groundbegins(p, 400, 0), 468);

    turn(0, -200);  // straight up: nothing but sky
    turn(0, 90);    // level again
    p = settled();
    EXPECT_EQ(groundbegins(p, 400, 0), 468);
}

TEST_F(Running, EscapeEndsWithStatusZeroAndNoOutput)
{
    tap(XK_Escape);
    expectquietend();
}

TEST_F(Running, CloseRequestEndsWithStatusZero)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    expectquietend();
}

TEST_F(Running, TerminationSignalEndsWithStatusZero)
{
    kill(program->id(), SIGTERM);
    expectquietend();
}

// ---- without a usable display

const std::string startupline = "Die SDL konnte nicht initalisiert werden (";

TEST(Failing, X11DriverWithoutDisplay)
{
    Program program({{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
    ASSERT_TRUE(program.ends(5));
    EXPECT_EQ(program.status(), 1);
    EXPECT_EQ(program.output(), startupline + "x11 not available)\n");
}

TEST(Failing, NoDisplayAtAll)
{
    Program program({{"SDL_VIDEODRIVER", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}});
    ASSERT_TRUE(program.ends(5)) << "still running without a display";
    EXPECT_EQ(program.status(), 1);
    const std::string& out = program.output();
    EXPECT_EQ(out.rfind(startupline, 0), 0u) << out;
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    EXPECT_EQ(out.substr(out.size() - 2), ")\n") << out;
}

TEST(Failing, DisplayWithoutOpenGL)
{
    Xvfb server({"-extension", "GLX"});
    ASSERT_FALSE(server.display().empty());
    Program program({{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", server.display().c_str()}});
    ASSERT_TRUE(program.ends(5)) << "still running on a display without GLX";
    EXPECT_EQ(program.status(), 1);
    const std::string& out = program.output();
    EXPECT_EQ(out, "Das OpenGL-Fenster konnte nicht geöffnet werden (GLX is not supported)\n");
}

TEST(Failing, DisplayServerGoesAway)
{
    Xvfb server;
    ASSERT_FALSE(server.display().empty());
    Display* display = connect(server.display().c_str());
    ASSERT_NE(display, nullptr);
    Program program({{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", server.display().c_str()}});
    pause(0.3);
    ASSERT_TRUE(waitfor([&] { return findwindow(display, "Test") != 0; }, 5)) << program.output();
    pause(0.3);
    XCloseDisplay(display);
    server.kill();
    ASSERT_TRUE(program.ends(3)) << "still running after the display went away";
    EXPECT_NE(program.status(), 0);
}

}  // namespace

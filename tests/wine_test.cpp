// The Windows build under Wine: the zip unpacked into a folder of the test's own, the program started
// by Wine from another folder on an Xvfb of the test's own, in the run's private Wine prefix (made
// and ended by CTest fixtures); the installer installed silently, started and uninstalled again.
#include "views.h"
#include "folder.h"
#include "xsupport.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string readfile(const fs::path& p)
{
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Wine, quiet, in the run's prefix, showing on `display` (none: no display at all).
Environment wine(const char* display)
{
    return {{"DISPLAY", display},
            {"WAYLAND_DISPLAY", nullptr},
            {"WINEPREFIX", std::getenv("SCENE_WINEPREFIX")},
            {"WINEDEBUG", "-all"},
            {"WINEDLLOVERRIDES", "mscoree,mshtml="}};
}

// Unpacks the zip into `into`; the program is then into/scene-1.0-win64/scene.exe.
bool unpack(const fs::path& into)
{
    const std::string command = std::string("cd '") + into.string() + "' && '" CMAKE_COMMAND "' -E tar xf '" +
                                SCENE_WINDOWS_BUILD "/scene-1.0-win64.zip'";
    return std::system(command.c_str()) == 0 && fs::exists(into / "scene-1.0-win64" / "scene.exe");
}

class Wine : public ::testing::Test {
protected:
    Folder unpacked, elsewhere;
    std::unique_ptr<Xvfb> server;
    Display* display = nullptr;
    std::unique_ptr<Program> program;
    Window window = 0;

    void SetUp() override
    {
        ASSERT_TRUE(unpack(unpacked.path)) << "the zip did not unpack";
        server = std::make_unique<Xvfb>();
        ASSERT_FALSE(server->display().empty());
        display = opendisplay(server->display());
        ASSERT_NE(display, nullptr);
    }

    void TearDown() override
    {
        program.reset();
        if (display)
            XCloseDisplay(display);
    }

    void launch(const fs::path& exe, const Environment& environment)
    {
        program = std::make_unique<Program>(environment, "wine", std::vector<std::string>{exe.string()},
                                            elsewhere.path.string());
        window = programwindow(*program, display);
        ASSERT_NE(window, 0u) << "no window: " << program->output();
        ASSERT_TRUE(waitfor([&] { return near(picture().at(400, 100), skycolour); }, 30))
            << "no first frame; last picture kept as " << picture().keep("first");
    }

    void launch(const Environment& extra = {})
    {
        Environment environment = wine(server->display().c_str());
        environment.insert(environment.end(), extra.begin(), extra.end());
        launch(unpacked.path / "scene-1.0-win64" / "scene.exe", environment);
    }

    Picture picture() { return capture(display, window); }
    Picture settled() { return ::settled([&] { return picture(); }); }

    // The pointer to the window's centre: a motion there turns nothing.
    void centre()
    {
        int x, y;
        Window child;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 400, 300, &x, &y, &child);
        XTestFakeMotionEvent(display, -1, x, y, 0);
        XSync(display, False);
    }

    // The hand moves `count` times by (right, down), back to back as a hand does: the program measures
    // each move from where the pointer was, wherever Wine has it when the move comes.
    void move(int count, int right, int down)
    {
        for (int i = 0; i < count; ++i) {
            XTestFakeRelativeMotionEvent(display, right, down, 0);
            XSync(display, False);
        }
    }

    void key(KeySym symbol, bool pressed)
    {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, symbol), pressed, 0);
        XFlush(display);
    }

    // Wine takes about 2 s to end a program.
    void expectquietend()
    {
        ASSERT_TRUE(program->ends(30)) << "still running";
        EXPECT_EQ(program->status(), 0);
    }
};

TEST_F(Wine, OpensAn800x600WindowCaptionedTestShowingTheStartView)
{
    launch();
    if (HasFatalFailure())
        return;
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
    expectstartview(settled());
}

TEST_F(Wine, MouseTurnsOneDegreePerUnitAndThePitchStops)
{
    launch();
    if (HasFatalFailure())
        return;
    centre();
    move(36, 10, 0);  // a whole turn
    expectstartview(settled());
    move(1, 0, 200);  // would be 200 degrees down without the stop
    expectlookingdown(settled());
    move(1, 0, -90);  // back to level
    expectstartview(settled());
}

TEST_F(Wine, WalksTowardsWhereTheViewFaces)
{
    launch();
    if (HasFatalFailure())
        return;
    key(XK_w, true);
    waitfor([&] { return groundbegins(picture(), 400, 300) > 480; }, 10);
    key(XK_w, false);
    expectwalkedforward(settled());
}

// The pace follows Windows's clock of the day, which the user or a time service may set: stepped back
// an hour, the program would wait that hour for its next tick and frame; stepped forward, it must not
// stop either. libfaketime, loaded into Wine's process, steps the clock the program reads, and W held
// afterwards must walk.
TEST_F(Wine, ClockSteppedGoesOnTicking)
{
    for (const char* step : {"-3600", "+3600"}) {
        SCOPED_TRACE(std::string("clock stepped by ") + step + " s");
        const fs::path offset = elsewhere.path / "clock-offset";
        std::ofstream(offset) << "+0\n";
        // Only the clock of the day steps, as when it is set; Wine's server keeps the true time.
        launch({{"LD_PRELOAD", SCENE_FAKETIME}, {"FAKETIME_TIMESTAMP_FILE", offset.c_str()},
                {"FAKETIME_NO_CACHE", "1"}, {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
                {"FAKETIME_SKIP_CMDS", "wineserver"}});
        if (HasFatalFailure())
            return;
        std::ofstream(offset) << step << "\n";
        key(XK_w, true);
        EXPECT_TRUE(waitfor([&] { return groundbegins(picture(), 400, 300) > 480; }, 30)) << "no walking after the step";
        key(XK_w, false);
        key(XK_Escape, true);
        key(XK_Escape, false);
        expectquietend();
    }
}

TEST_F(Wine, EscapeEndsWithStatusZero)
{
    launch();
    if (HasFatalFailure())
        return;
    key(XK_Escape, true);
    key(XK_Escape, false);
    expectquietend();
}

TEST_F(Wine, CloseRequestEndsWithStatusZero)
{
    launch();
    if (HasFatalFailure())
        return;
    askclose(display, window);
    expectquietend();
}

// With no display, SDL's start-up glue on Windows sends standard output to stdout.txt beside the
// program, wherever it was started from.
TEST(WineWithoutDisplay, LineLandsInStdoutTxtBesideTheProgram)
{
    Folder unpacked, elsewhere;
    ASSERT_TRUE(unpack(unpacked.path));
    const fs::path dir = unpacked.path / "scene-1.0-win64";
    Program program(wine(nullptr), "wine", {(dir / "scene.exe").string()}, elsewhere.path.string());
    ASSERT_TRUE(program.ends(60)) << "still running without a display";
    EXPECT_EQ(program.status(), 1);
    const std::string line = readfile(dir / "stdout.txt");
    EXPECT_EQ(line.rfind("Die SDL konnte nicht initalisiert werden (", 0), 0u) << "stdout.txt: " << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    EXPECT_EQ(line.substr(line.size() - 3), ")\r\n") << "one line, as Windows ends it: " << line;
    EXPECT_FALSE(fs::exists(elsewhere.path / "stdout.txt")) << "written where it was started from";
}

// The installer, silent: under Program Files with a Start-menu entry; the installed program runs;
// the uninstaller leaves nothing of it behind.
TEST_F(Wine, InstallerInstallsAndUninstallsCleanly)
{
    const fs::path drive = fs::path(std::getenv("SCENE_WINEPREFIX")) / "drive_c";
    const fs::path installed = drive / "Program Files" / "scene";
    const fs::path menu = drive / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "scene";
    Program installer(wine(server->display().c_str()), "wine",
                      {std::string(SCENE_WINDOWS_BUILD "/scene-1.0-win64.exe"), "/S"}, elsewhere.path.string());
    ASSERT_TRUE(installer.ends(120)) << "the installer still runs";
    ASSERT_EQ(installer.status(), 0);
    for (const char* file : {"scene.exe", "SDL.dll", "README.txt", "LICENSE.txt", "SDL-LICENSE.txt", "SDL-SOURCE.txt"})
        EXPECT_TRUE(fs::exists(installed / file)) << file;
    EXPECT_TRUE(fs::exists(menu / "scene.lnk")) << "no Start-menu entry";

    launch(installed / "scene.exe", wine(server->display().c_str()));
    if (HasFatalFailure())
        return;
    expectstartview(settled());
    key(XK_Escape, true);
    key(XK_Escape, false);
    expectquietend();

    Program uninstaller(wine(server->display().c_str()), "wine", {(installed / "Uninstall.exe").string(), "/S"},
                        elsewhere.path.string());
    ASSERT_TRUE(uninstaller.ends(120)) << "the uninstaller still runs";
    // The silent uninstaller copies itself away and goes on from there: wait for what it removes.
    EXPECT_TRUE(waitfor([&] { return !fs::exists(installed) && !fs::exists(menu); }, 60))
        << "left behind: " << (fs::exists(installed) ? installed.string() : menu.string());
}

}  // namespace

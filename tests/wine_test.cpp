// The Windows build under Wine: the zip unpacked into a folder of the test's own, the program started
// by Wine from another folder on an Xvfb of the test's own, in the run's private Wine prefix (made
// and ended by CTest fixtures); the installer installed silently, started and uninstalled again.
#include "clockstep.h"
#include "views.h"
#include "folder.h"
#include "programwindow.h"
#include "record.h"
#include "xsupport.h"

#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <semaphore.h>
#include <sys/mman.h>

namespace {

namespace fs = std::filesystem;

std::string readfile(const fs::path& p)
{
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Each of `dirs` that is still there, with what it holds.
std::string leftbehind(const std::vector<fs::path>& dirs)
{
    std::string told;
    for (const fs::path& dir : dirs) {
        if (!fs::exists(dir))
            continue;
        told += dir.string() + " holding:";
        for (const auto& entry : fs::recursive_directory_iterator(dir))
            told += " " + fs::relative(entry.path(), dir).string();
        told += "; ";
    }
    return told;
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

// Wine's arguments to run `exe` and end with its exit code. Through Windows's own `start /wait`: once
// a process has ended as Windows sees it, Wine's server gives the rest of its exit half a second and
// then kills it (server/process.c), and on a loaded machine the exit of a process that drew with Mesa
// can take that long, so that wine's own status would be 137 for a program that returned 0.
std::vector<std::string> run(const fs::path& exe)
{
    return {"start", "/wait", "/unix", exe.string()};
}

// Unpacks the zip into `into`; the program is then into/scene-1.0-win64/scene.exe.
bool unpack(const fs::path& into)
{
    const std::string command = std::string("cd '") + into.string() + "' && '" CMAKE_COMMAND "' -E tar xf '" +
                                SCENE_WINDOWS_BUILD "/scene-1.0-win64.zip'";
    return std::system(command.c_str()) == 0 && fs::exists(into / "scene-1.0-win64" / "scene.exe");
}

// The running program's record, in the process Wine runs it in. The packed program is the build's,
// stripped: its symbols and where it was linked to start come from the build.
std::unique_ptr<Record> windowsrecord(const fs::path& exe)
{
    return std::make_unique<Record>(0, exe.string(), MINGW_NM, SCENE_WINDOWS_BUILD "/build/scene.exe",
                                    windowslinkbase(SCENE_WINDOWS_BUILD "/build/scene.exe"));
}

// On an Xvfb with no window manager (or under openbox, `managed`); the hand is XTest's there.
class Wine : public ::testing::Test, protected ProgramWindow {
protected:
    Folder unpacked, elsewhere;
    bool managed = false;

    void SetUp() override
    {
        ASSERT_TRUE(unpack(unpacked.path)) << "the zip did not unpack";
        seat = startseat(managed ? "openbox" : "bare");
        ASSERT_EQ(seat->failure(), "");
        display = seat->display();
    }

    void launch(const fs::path& exe, const Environment& environment)
    {
        program = std::make_unique<Program>(environment, "wine", run(exe), elsewhere.path.string());
        record = windowsrecord(exe);
        window = programwindow(*program, display);
        ASSERT_NE(window, 0u) << "no window: " << program->output();
        ASSERT_TRUE(waitfor([&] { return near(picture().at(400, 100), skycolour); }, 30))
            << "no first frame; last picture kept as " << picture().keep("first");
    }

    void launch(const Environment& extra = {})
    {
        Environment environment = wine(seat->displayname().c_str());
        environment.insert(environment.end(), extra.begin(), extra.end());
        launch(unpacked.path / "scene-1.0-win64" / "scene.exe", environment);
    }


    bool held() { return heldbywine(display, window); }

    // Once the program holds the pointer at its window's centre, where a motion turns nothing: it takes
    // the pointer there at its first motion, as it opens, and holds it while the window has the focus.
    // The test does not place it there: Wine reports every move of the X pointer over a window that
    // holds it as raw input, a place too, where Windows reports only the device's.
    void centre()
    {
        EXPECT_TRUE(waitfor([&] { return held(); }, 10)) << "the pointer is not held in the window";
        ASSERT_TRUE(waitfor([&] { return pointerat(400, 300); }, 10))
            << "the pointer is at (" << pointerin(display, window).first << ", " << pointerin(display, window).second
            << ") in the window, not at its centre";
    }

    // The hand moves `count` times by (right, down), each once the program has taken the last one in, so
    // that a failure names the move: after each the hand waits until the program's record shows the
    // turn, and then for one more whole tick after the one that took it in. The X pointer must then be
    // at the centre, where the program holds it, or where the hand left it, where the program holds
    // none.
    void move(int count, int right, int down)
    {
        ASSERT_TRUE(waitfor([&] { return record->found(); }, 30)) << "the program's record was not found";
        const Window root = DefaultRootWindow(display);
        int x, y;
        Window child;
        XTranslateCoordinates(display, window, root, 400, 300, &x, &y, &child);
        const std::pair<int, int> centre{x, y};
        for (int i = 0; i < count; ++i) {
            const auto [pitch, yaw] = record->view();
            const std::pair<int, int> expected{std::clamp(pitch + down, -90, 90), yaw + right};
            const auto from = pointerin(display, root);
            seat->hands().move(right, down);
            seat->hands().rest();
            const std::pair<int, int> moved{from.first + right, from.second + down};
            const bool taken = waitfor([&] { return record->view() == expected; }, 10);
            const int tick = record->ticks();
            const bool ticked = waitfor([&] { return record->ticks() > tick + 1; }, 10);
            const bool settled = waitfor([&] {
                const auto at = pointerin(display, root);
                return at == centre || at == moved;
            }, 10);
            ASSERT_TRUE(taken && ticked && settled)
                << "move " << i << " by (" << right << ", " << down << ") from pitch " << pitch << ", yaw " << yaw
                << ": the program's view is pitch " << record->view().first << ", yaw " << record->view().second
                << " (expected " << expected.first << ", " << expected.second << "), its ticks "
                << (ticked ? "go on" : "stopped") << ", the X pointer is at (" << pointerin(display, root).first << ", "
                << pointerin(display, root).second << "), the centre at (" << x << ", " << y << ")";
        }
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

// A button held changes nothing: the raw input of the hand's moves counts as without it.
TEST_F(Wine, MouseTurnsWithAButtonHeld)
{
    launch();
    if (HasFatalFailure())
        return;
    centre();
    if (HasFatalFailure())
        return;
    seat->hands().button(true);
    move(36, 10, 0);  // a whole turn
    seat->hands().button(false);
    seat->hands().rest();
    if (HasFatalFailure())
        return;
    expectstartview(settled());
}

// The window moved under the resting pointer is no movement of the hand: the view stays, and the
// hand's next moves turn exactly. With no window manager the test moves Wine's window itself, as a
// manager would, and Wine follows it.
TEST_F(Wine, WindowMovedUnderTheRestingPointerTurnsNothing)
{
    launch();
    if (HasFatalFailure())
        return;
    centre();
    ASSERT_TRUE(waitfor([&] { return record->found(); }, 30)) << "the program's record was not found";
    for (const auto& [right, down] : {std::pair{91, 42}, std::pair{-61, -27}}) {  // the window stays on the screen
        SCOPED_TRACE("window moved by (" + std::to_string(right) + ", " + std::to_string(down) + ")");
        const Window root = DefaultRootWindow(display);
        const auto at = pointerin(display, root);
        const auto view = record->view();
        const auto [left, top] = origin();
        seat->movewindow(window, left + right, top + down);
        // The pointer now rests off the window's centre; the program takes it back there.
        const std::pair<int, int> centre{left + right + 400, top + down + 300};
        ASSERT_TRUE(waitfor([&] { return pointerin(display, root) == centre; }, 10))
            << "the X pointer stayed at (" << pointerin(display, root).first << ", "
            << pointerin(display, root).second << "), was at (" << at.first << ", " << at.second
            << "), the moved window's centre is at (" << centre.first << ", " << centre.second << ")";
        const int tick = record->ticks();
        ASSERT_TRUE(waitfor([&] { return record->ticks() > tick + 1; }, 10)) << "the program's ticks stopped";
        EXPECT_EQ(record->view(), view) << "the program's view (pitch, yaw)";
        expectstartview(settled());
        move(36, 10, 0);  // a whole turn
        if (HasFatalFailure())
            return;
        expectstartview(settled());
    }
}

// The Wine bursts: the hand's reports, `count` of `units` right each, 1 ms apart as a 1000 Hz mouse
// sends them: a fast hand, many moves within one update tick that never come near the window's edge,
// then quick flicks that would carry a pointer not held out of the window between two ticks, where
// the window would hear of no movement.
struct Burst {
    const char* name;
    int count, units;
};

const Burst bursts[] = {{"99x3", 99, 3}, {"30x10", 30, 10}, {"20x40", 20, 40}, {"20x80", 20, 80}, {"20x150", 20, 150}};

class WineHand : public Wine, public ::testing::WithParamInterface<Burst> {};

TEST_P(WineHand, BurstTurnsOneDegreePerUnit)
{
    launch();
    if (HasFatalFailure())
        return;
    centre();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitfor([&] { return record->found(); }, 30)) << "the program's record was not found";
    const Burst& burst = GetParam();
    const std::pair<int, int> expected{0, record->view().second + burst.count * burst.units};
    for (int i = 0; i < burst.count; ++i) {
        seat->hands().move(burst.units, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seat->hands().rest();
    const bool turned = waitfor([&] { return record->view() == expected; }, 10);
    // And no more after it.
    const int tick = record->ticks();
    ASSERT_TRUE(waitfor([&] { return record->ticks() > tick + 1; }, 10)) << "the program's ticks stopped";
    EXPECT_TRUE(turned && record->view() == expected)
        << burst.name << ": the program's view is pitch " << record->view().first << ", yaw " << record->view().second
        << " (expected " << expected.first << ", " << expected.second << ")";
    const auto [x, y] = pointerin(display, window);
    EXPECT_TRUE(x >= 0 && x < 800 && y >= 0 && y < 600) << "the pointer left the window, to (" << x << ", " << y << ")";
}

INSTANTIATE_TEST_SUITE_P(Bursts, WineHand, ::testing::ValuesIn(bursts),
                         [](const ::testing::TestParamInfo<Burst>& info) { return std::string(info.param.name); });

// Under openbox, which switches windows by Alt+Tab and gives a new window the focus, with a window of
// the test's own to switch to.
class WineManaged : public Wine {
protected:
    Window other = 0;

    WineManaged() { managed = true; }

    // Another program's window, 400 x 400 with its corner at (x, y) on the screen, once openbox shows it.
    void openother(int x, int y)
    {
        other = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, 400, 400, 0, 0, 0);
        XSizeHints hints{};
        hints.flags = USPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints(display, other, &hints);
        XStoreName(display, other, "Other");
        XMapWindow(display, other);
        XSync(display, False);
        ASSERT_TRUE(waitfor([&] {
            XWindowAttributes a;
            return XGetWindowAttributes(display, other, &a) && a.map_state == IsViewable;
        }, 10)) << "openbox never showed the other window";
    }

    // Alt+Tab to `to`, as a user switches windows. Openbox switches at Alt's release only where it has
    // read the Tab by then, and takes the keyboard as it reads it.
    void alttab(Window to)
    {
        key(XK_Alt_L, true);
        key(XK_Tab, true);
        key(XK_Tab, false);
        seat->hands().rest();
        const bool read = WindowManager::answers(display);
        key(XK_Alt_L, false);
        seat->hands().rest();
        ASSERT_TRUE(read) << "openbox's event loop does not answer";
        ASSERT_TRUE(waitfor([&] { return hasfocus(display, to); }, 10)) << "Alt+Tab never switched";
    }

    // Until the program has taken in three more ticks: whatever it would turn by, it has.
    void threeticks()
    {
        const int tick = record->ticks();
        ASSERT_TRUE(waitfor([&] { return record->ticks() >= tick + 3; }, 10)) << "the program's ticks stopped";
    }
};

// Alt+Tab to another window lets the pointer go: the hand carries it out of the window and that turns
// nothing, nor does Alt+Tab back. Under Wine the hand's moves once the focus is back are not judged
// here: Wine's desktop process, letting go of a hold as the focus moves, can hide the one X window that
// every hold confines the pointer to after the program's new hold has shown it (the request waits in
// its connection: ungrab_clipping_window in dlls/winex11.drv/mouse.c), and the X pointer is then free.
TEST_F(WineManaged, PointerOutAndBackByTheKeyboardTurnsNothing)
{
    openother(0, 0);
    if (HasFatalFailure())
        return;
    launch();
    if (HasFatalFailure())
        return;
    centre();
    if (HasFatalFailure())
        return;
    move(36, 10, 0);  // a whole turn
    if (HasFatalFailure())
        return;
    const auto view = record->view();
    alttab(other);
    if (HasFatalFailure())
        return;
    // Wine lets go of the X pointer as openbox takes the keyboard, before the switch; the program hears
    // of the switch as it reads its events, at a tick, and lets go of the pointer then.
    threeticks();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitfor([&] { return !held(); }, 10)) << "the pointer is still held after Alt+Tab";
    // 600 from the centre, towards the side where the screen has more room: out across the window's edge.
    const int left = origin().first;
    const int way = left > DisplayWidth(display, DefaultScreen(display)) - (left + 800) ? -30 : 30;
    for (int i = 0; i < 20; ++i) {
        seat->hands().move(way, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seat->hands().rest();
    threeticks();
    if (HasFatalFailure())
        return;
    const int x = pointerin(display, window).first;
    EXPECT_TRUE(x < 0 || x >= 800) << "the pointer stayed in the window, at x = " << x;
    EXPECT_EQ(record->view(), view) << "the program's view (pitch, yaw) after the hand moved out; " << record->told();
    alttab(window);
    if (HasFatalFailure())
        return;
    threeticks();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(record->view(), view) << "the program's view (pitch, yaw) after Alt+Tab back; " << record->told();
}

// Another window brought up over the resting pointer takes the focus: the hand's moves over it turn
// nothing, nor does its going. (The moves after it has gone: as after Alt+Tab back.)
TEST_F(WineManaged, MoveOverAnotherWindowTurnsNothing)
{
    launch();
    if (HasFatalFailure())
        return;
    centre();
    if (HasFatalFailure())
        return;
    const auto view = record->view();
    const auto [left, top] = origin();
    openother(left + 200, top + 100);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(waitfor([&] { return !held(); }, 10)) << "the pointer is still held under the other window";
    for (int i = 0; i < 4; ++i) {
        seat->hands().move(10, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    seat->hands().rest();
    threeticks();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(record->view(), view) << "the program's view (pitch, yaw) after moves over the other window; "
                                    << record->told();
    XDestroyWindow(display, other);
    XSync(display, False);
    ASSERT_TRUE(waitfor([&] { return hasfocus(display, window); }, 10)) << "the window did not get the focus back";
    threeticks();
    if (HasFatalFailure())
        return;
    EXPECT_EQ(record->view(), view) << "the program's view (pitch, yaw) with the other window gone; " << record->told();
}

TEST_F(Wine, WalksTowardsWhereTheViewFaces)
{
    launch();
    if (HasFatalFailure())
        return;
    // Let go once the program has taken the first step, as on the desktops.
    key(XK_w, true);
    const bool stepped = waitfor([&] { return record->walked() < 0; }, 10);
    key(XK_w, false);
    ASSERT_TRUE(stepped) << "W never walked; " << record->told();
    EXPECT_EQ(record->view(), std::make_pair(0, 0)) << "the view turned with no move of the hand; " << record->told();
    expectwalkedforward(settled());
}

// libfaketime shares its clock with the processes started under it through a semaphore and memory
// named for the process it loaded into first, which removes them as it exits; Wine's start-up script
// is that process and hands over to Wine by exec, so nothing would remove them from /dev/shm.
void forgetsharedclock(pid_t first)
{
    sem_unlink(("/faketime_sem_" + std::to_string(first)).c_str());
    shm_unlink(("/faketime_shm_" + std::to_string(first)).c_str());
}

// The pace follows Windows's clock of the day, which the user or a time service may set: stepped back
// an hour, the program would wait that hour for its next tick and frame; stepped forward, it must not
// stop either. libfaketime, loaded into Wine's process, steps the clock the program reads, and W held
// afterwards must walk.
TEST_F(Wine, ClockSteppedGoesOnTicking)
{
    for (const char* step : clocksteps) {
        SCOPED_TRACE(std::string("clock stepped by ") + step + " s");
        const std::string offset = (elsewhere.path / "clock-offset").string();
        std::ofstream(offset) << "+0\n";
        Environment environment = clockstepped(offset);
        // Only the program's clock steps; Wine's server keeps the true time.
        environment.emplace_back("FAKETIME_SKIP_CMDS", "wineserver");
        launch(environment);
        if (HasFatalFailure())
            return;
        const pid_t first = program->id();
        EXPECT_TRUE(walksafterstep(offset, step, [&](KeySym k, bool pressed) { key(k, pressed); }, [&] { return picture(); }))
            << "no walking after the step";
        key(XK_Escape, true);
        key(XK_Escape, false);
        expectquietend();
        forgetsharedclock(first);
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
    Program program(wine(nullptr), "wine", run(dir / "scene.exe"), elsewhere.path.string());
    ASSERT_TRUE(program.ends(60)) << "still running without a display";
    EXPECT_EQ(program.status(), 1);
    const std::string line = readfile(dir / "stdout.txt");
    EXPECT_EQ(line.rfind("Die SDL konnte nicht initalisiert werden (", 0), 0u) << "stdout.txt: " << line;
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line: " << line;
    EXPECT_EQ(line.substr(line.size() - 3), ")\r\n") << "one line, as Windows ends it: " << line;
    EXPECT_FALSE(fs::exists(elsewhere.path / "stdout.txt")) << "written where it was started from";
    // Wine's server stays a moment after its last program, with a desktop that has no display: a
    // program started in the prefix meanwhile, by the next test, would get no window.
    Program server(wine(nullptr), "wineserver", {"-w"});
    EXPECT_TRUE(server.ends(60)) << "Wine's server does not end";
}

// The installer, silent: under Program Files with a Start-menu entry; the installed program runs;
// the uninstaller leaves nothing of it behind.
TEST_F(Wine, InstallerInstallsAndUninstallsCleanly)
{
    const fs::path drive = fs::path(std::getenv("SCENE_WINEPREFIX")) / "drive_c";
    const fs::path installed = drive / "Program Files" / "scene";
    const fs::path menu = drive / "ProgramData" / "Microsoft" / "Windows" / "Start Menu" / "Programs" / "scene";
    Program installer(wine(seat->displayname().c_str()), "wine",
                      {std::string(SCENE_WINDOWS_BUILD "/scene-1.0-win64.exe"), "/S"}, elsewhere.path.string());
    ASSERT_TRUE(installer.ends(120)) << "the installer still runs";
    ASSERT_EQ(installer.status(), 0);
    for (const char* file : {"scene.exe", "SDL.dll", "README.txt", "LICENSE.txt", "SDL-LICENSE.txt", "SDL-SOURCE.txt"})
        EXPECT_TRUE(fs::exists(installed / file)) << file;
    EXPECT_TRUE(fs::exists(menu / "scene.lnk")) << "no Start-menu entry";

    launch(installed / "scene.exe", wine(seat->displayname().c_str()));
    if (HasFatalFailure())
        return;
    expectstartview(settled());
    key(XK_Escape, true);
    key(XK_Escape, false);
    expectquietend();

    Program uninstaller(wine(seat->displayname().c_str()), "wine", {(installed / "Uninstall.exe").string(), "/S"},
                        elsewhere.path.string());
    ASSERT_TRUE(uninstaller.ends(120)) << "the uninstaller still runs";
    // The silent uninstaller copies itself away and goes on from there: wait for what it removes.
    EXPECT_TRUE(waitfor([&] { return !fs::exists(installed) && !fs::exists(menu); }, 60))
        << "left behind: " << leftbehind({installed, menu});
}

}  // namespace

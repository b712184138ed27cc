// The page in Chromium and in Firefox, served from its build directory: it loads its own files only
// and cleanly, its first picture is the start view, the locked pointer turns the view as on the
// desktop, a pointer merely passing over the picture turns nothing, W walks, and Escape ends the
// program and the page says so. Pictures are what the browser presents, probed where the scene's
// geometry puts its edges.
#include "page.h"
#include "views.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

namespace {

const std::string holding = "Running. The mouse looks around; Escape gives the pointer back.";
const std::string ended = "The program has ended. Reload the page to start it again.";

class Page : public PageTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        open(GetParam(), [&] { return startbrowser(GetParam()); });
        if (HasFatalFailure())
            return;
        ASSERT_EQ(width, 800);
        ASSERT_EQ(height, 600);
        browser->mouseto(left + 400, top + 300);
    }

    bool locked() { return browser->evaluate("document.pointerLockElement === Module.canvas") == true; }

    Picture picture() { return browser->capture(left, top, 800, 600); }

    Picture settled()
    {
        return ::settled([&] { return picture(); });
    }

    // A click on the picture locks the pointer to it; the page says so once the program knows.
    void lock()
    {
        browser->click();
        ASSERT_TRUE(waitfor([&] { return status() == holding; }, 5)) << "status: " << status();
        EXPECT_TRUE(locked());
    }

    // The hand moves the locked pointer by (right, down) units; on return the program's view shows
    // the turn, the pitch stopping straight down and up, or the failure says what it took in.
    void turn(int right, int down)
    {
        const std::array<int, 2> from = view();
        const std::array<int, 2> expected{std::clamp(from[0] + down, -90, 90), from[1] + right};
        browser->mouseby(right, down);
        ASSERT_TRUE(waitfor([&] { return view() == expected; }, 10))
            << "the hand moved by (" << right << ", " << down << "); the program's view is pitch " << view()[0]
            << ", yaw " << view()[1] << " where it should be pitch " << expected[0] << ", yaw " << expected[1]
            << "; the pointer " << (locked() ? "is" : "is not") << " locked; the line reads \"" << status() << "\"";
    }

    // The hand moves the mouse by (right, down) units; the program has handled it on return.
    void pass(int right, int down)
    {
        browser->mouseby(right, down);
        handled();
    }

    void pressescape()
    {
        browser->key("Escape", true);
        browser->key("Escape", false);
    }
};

TEST_P(Page, LoadsItsOwnFilesOnlyAndNoConsoleError)
{
    EXPECT_EQ(browser->evaluate("document.title"), "Test");
    EXPECT_EQ(browser->evaluate("[Module.canvas.width, Module.canvas.height]"), nlohmann::json({800, 600}));
    const std::string help = browser->evaluate("document.getElementById('help').textContent");
    for (const char* says : {"Click the picture", "W, A, S, D", "Escape"})
        EXPECT_NE(help.find(says), std::string::npos) << "the page does not say \"" << says << "\": " << help;
    EXPECT_EQ(status(), "Running.");
    settled();
    for (const std::string& url : browser->requests())
        EXPECT_EQ(url.rfind(server->address(), 0), 0u) << "loaded from elsewhere: " << url;
    EXPECT_GE(browser->requests().size(), 3u) << "the page, its script and the WebAssembly";
    expectnoerrors();
}

TEST_P(Page, FirstPictureIsTheStartView)
{
    const Picture p = settled();
    ASSERT_EQ(p.width, 800);
    ASSERT_EQ(p.height, 600);
    expectstartview(p, 1);
    EXPECT_TRUE(probe(p, 400, 100, skycolour));
    EXPECT_TRUE(probe(p, 400, 599, groundcolour));
}

TEST_P(Page, LockedPointerTurnsTheViewToTheCube)
{
    lock();
    for (int i = 0; i < 9 && !HasFatalFailure(); ++i)  // one degree per unit, however many moves make up the turn
        turn(10, 0);
    if (HasFatalFailure())
        return;
    // The cube keeps turning, so the picture never settles: wait for the turned view itself.
    waitfor([&] { return facesthecube(picture()); }, 10);
    expectfacingthecube(picture());
    expectnoerrors();
}

// A quick flick, 20 reports of 40, 80 or 150 units about a millisecond apart: the locked pointer has
// no edge to leave the picture by, and each unit turns a degree.
TEST_P(Page, QuickFlickTurnsOneDegreePerUnit)
{
    lock();
    for (const int units : {40, 80, 150}) {
        const std::array<int, 2> from = view();
        for (int i = 0; i < 20; ++i) {
            browser->mouseby(units, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(waitfor([&] { return view()[1] == from[1] + 20 * units; }, 10))
            << "20 reports of " << units << " units right; the program's yaw went from " << from[1] << " to "
            << view()[1] << "; the pointer " << (locked() ? "is" : "is not") << " locked";
    }
}

TEST_P(Page, PitchStopsAtNinetyDegrees)
{
    lock();
    turn(0, 200);  // would be 200 degrees down without the stop
    if (HasFatalFailure())
        return;
    expectlookingdown(settled());
    turn(0, -90);  // back to level
    if (HasFatalFailure())
        return;
    expectstartview(settled(), 1);
}

TEST_P(Page, PointerPassingOverThePictureTurnsNothing)
{
    for (int i = 0; i < 6; ++i)
        pass(i % 2 ? -150 : 75, 40);
    EXPECT_FALSE(locked());
    EXPECT_EQ(view(), (std::array<int, 2>{0, 0})) << "the program's view (pitch, yaw)";
    expectstartview(settled(), 1);
}

TEST_P(Page, WalksTowardsWhereTheViewFaces)
{
    // Held for about ten ticks: the far edge comes closer, still in the picture.
    const int start = ticks();
    browser->key("w", true);
    waitfor([&] { return ticks() >= start + 10; }, 3);
    browser->key("w", false);
    expectwalkedforward(settled());
}

// As browsers do on a desktop, Chromium and Firefox take the first Escape on a locked pointer to
// release it and keep the key from the page; the next Escape reaches the program.
TEST_P(Page, FirstEscapeReleasesThePointerTheNextEndsTheProgram)
{
    lock();
    turn(10, 0);
    pressescape();
    ASSERT_TRUE(waitfor([&] { return status() == "Running."; }, 5)) << "status: " << status();
    EXPECT_FALSE(locked());
    handled();

    pressescape();
    ASSERT_TRUE(waitfor([&] { return status() == ended; }, 5)) << "status: " << status();
    const int last = ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ticks(), last) << "the program goes on ticking";
    expectnoerrors();
}

INSTANTIATE_TEST_SUITE_P(, Page, ::testing::Values("chromium", "firefox"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

class PageWithoutWebGL : public ::testing::TestWithParam<std::string> {};

TEST_P(PageWithoutWebGL, SaysWhyTheProgramCannotStart)
{
    PageServer server(SCENE_WEB_PAGE);
    ASSERT_FALSE(server.address().empty()) << "the page server did not start";
    const std::unique_ptr<Browser> browser = startbrowser(GetParam(), false);
    ASSERT_TRUE(browser->ready()) << GetParam() << " did not start" << browser->startfailure();
    ASSERT_TRUE(browser->open(server.address()));
    expectbrowser(*browser, GetParam());
    EXPECT_EQ(browser->evaluate("document.getElementById('status').textContent"),
              "The program cannot start: this browser offers no WebGL, which it draws with.");
    EXPECT_EQ(browser->evaluate("typeof Module._main"), "undefined") << "the program was loaded";
    for (const std::string& e : browser->errors())
        ADD_FAILURE() << e;
}

INSTANTIATE_TEST_SUITE_P(, PageWithoutWebGL, ::testing::Values("chromium", "firefox"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace

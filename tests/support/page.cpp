/*
 * Reads the program's state by evaluating JavaScript in the page and turning the JSON answers into
 * plain values. open() has to come first: it sets `browser`, which the readers dereference, and it
 * waits for a first tick before it measures the picture. The server is shared by the suite's
 * tests, while the browser belongs to one test.
 */
#include "page.h"

PageServer* PageTest::server = nullptr;

void expectbrowser(Browser& browser, const std::string& name)
{
    const nlohmann::json agent = browser.evaluate("navigator.userAgent");
    ASSERT_TRUE(agent.is_string());
    // Any name but "firefox" is looked for as "Chrome/".
    EXPECT_NE(agent.get<std::string>().find(name == "firefox" ? "Firefox/" : "Chrome/"), std::string::npos) << agent;
}

void PageTest::SetUpTestSuite()
{
    server = new PageServer(SCENE_WEB_PAGE);
}

void PageTest::TearDownTestSuite()
{
    delete server;
    server = nullptr;
}

void PageTest::open(const std::string& name, const std::function<std::unique_ptr<Browser>()>& start)
{
    // A failed ASSERT leaves open() alone, not the test that called it.
    ASSERT_FALSE(server->address().empty()) << "the page server did not start";
    browser = start();
    ASSERT_TRUE(browser->ready()) << name << " did not start" << browser->startfailure();
    ASSERT_TRUE(browser->open(server->address())) << "the page did not load";
    expectbrowser(*browser, name);
    ASSERT_TRUE(waitfor([&] { return ticks() > 0; }, 30)) << "the program never ticked; status: " << status();
    const nlohmann::json box = browser->evaluate(
        "(r => [r.left, r.top, r.width, r.height])(document.getElementById('canvas').getBoundingClientRect())");
    ASSERT_TRUE(box.is_array());
    // The casts drop fractions: a left edge at 8.5 becomes 8.
    left = int(box[0].get<double>());
    top = int(box[1].get<double>());
    width = int(box[2].get<double>());
    height = int(box[3].get<double>());
}

int PageTest::ticks()
{
    // Until the program exports its counter this gives 0, so open() goes on polling.
    const nlohmann::json t = browser->evaluate("typeof Module._sceneticks == 'function' ? Module._sceneticks() : 0");
    return t.is_number() ? t.get<int>() : -1;
}

std::string PageTest::status()
{
    const nlohmann::json s = browser->evaluate("document.getElementById('status').textContent");
    return s.is_string() ? s.get<std::string>() : "?";
}

std::array<int, 2> PageTest::view()
{
    const nlohmann::json v = browser->evaluate("[Module._scenecamera(0), Module._scenecamera(1)]");
    // -999 on both axes stands for an answer that is no array.
    return v.is_array() ? std::array<int, 2>{v[0].get<int>(), v[1].get<int>()} : std::array<int, 2>{-999, -999};
}

std::array<int, 2> PageTest::position()
{
    const nlohmann::json p = browser->evaluate("[Module._sceneposition(0), Module._sceneposition(2)]");
    return p.is_array() ? std::array<int, 2>{p[0].get<int>(), p[1].get<int>()} : std::array<int, 2>{-999, -999};
}

void PageTest::handled()
{
    // From tick 40, for example, this waits for 42.
    const int now = ticks();
    ASSERT_TRUE(waitfor([&] { return ticks() >= now + 2; }, 5)) << "the program stopped ticking";
}

void PageTest::expectnoerrors()
{
    for (const std::string& e : browser->errors())
        ADD_FAILURE() << e;
}

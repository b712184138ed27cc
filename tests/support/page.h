// The page opened anew for each test in a browser of its own, served by one server for the whole test
// process, and what the tests read of it: the program's ticks, view and position, the line under the
// picture, and where the picture lies in the page.
#pragma once

#include "browser.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>

// The browser named is the one that runs the page: a row must not pass in another.
void expectbrowser(Browser& browser, const std::string& name);

class PageTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    // Starts the browser `start` gives, named `name`, opens the page and waits for the first tick.
    void open(const std::string& name, const std::function<std::unique_ptr<Browser>()>& start);

    int ticks();
    std::string status();
    // The view's pitch and yaw in whole degrees, and the viewer's x and z.
    std::array<int, 2> view();
    std::array<int, 2> position();
    // Waits until the program has run two more update ticks: then it has handled every event the
    // browser had taken in before.
    void handled();
    void expectnoerrors();

    static PageServer* server;
    std::unique_ptr<Browser> browser;
    int left = 0, top = 0, width = 0, height = 0;  // the picture in the page, CSS pixels
};

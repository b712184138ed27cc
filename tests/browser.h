// The page in headless Chromium, driven through its DevTools protocol over a pipe: served from its
// build directory on 127.0.0.1, its console and requests watched, input dispatched as the browser's
// own, and pictures taken of what the browser presents. Both processes end with the test process.
#pragma once

#include "picture.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include <sys/types.h>

// A directory served over HTTP on 127.0.0.1, at a port the server picks itself.
class PageServer {
public:
    explicit PageServer(const std::string& directory);
    ~PageServer();
    // http://127.0.0.1:PORT/, or empty when the server did not start.
    const std::string& address() const { return url; }

private:
    pid_t pid = -1;
    std::string url;
};

// One page of a headless Chromium of its own (own profile, software WebGL, no network of its own),
// with `extra` command-line switches.
class Browser {
public:
    explicit Browser(const std::vector<std::string>& extra = {});
    ~Browser();
    bool ready() const { return !session.empty(); }

    // Calls a protocol method on the page; the result, or null where the call failed (the error is
    // reported as a test failure).
    nlohmann::json call(const std::string& method, const nlohmann::json& params = nlohmann::json::object());
    // The value of a JavaScript expression in the page; null where it threw.
    nlohmann::json evaluate(const std::string& expression);
    // Goes to `url` and waits for its load event.
    bool open(const std::string& url);

    // What the page has presented within the rectangle, in CSS pixels (the device's scale is 1).
    Picture capture(int x, int y, int width, int height);
    // The mouse as the hand moves it: to (x, y) in the page, a left click there.
    void mouseto(int x, int y);
    void click(int x, int y);
    // A key by its DOM name ("w", "Escape"), pressed or released.
    void key(const std::string& name, bool pressed);

    // Console errors, uncaught exceptions and failed loads so far.
    const std::vector<std::string>& errors();
    // Every URL the page asked for so far.
    const std::vector<std::string>& requests();

private:
    nlohmann::json receive(double seconds);
    void take(const nlohmann::json& event);
    nlohmann::json send(const std::string& method, const nlohmann::json& params, bool onpage);
    void drain();

    pid_t pid = -1;
    int commands = -1, replies = -1;
    std::string pending;  // bytes read after the last whole message
    int lastid = 0;
    std::string session;
    std::string profile;
    std::vector<std::string> errorlist, requestlist;
    bool loaded = false;  // the page's load event has come since the last open()
};

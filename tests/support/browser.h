// The page in a browser of its own, Chromium or Firefox: served from its build directory on
// 127.0.0.1, driven through the browser's own remote protocol, with the hand's input and pictures of
// what the browser presents. Every process started here ends with the test process.
#pragma once

#include "picture.h"

#include <nlohmann/json.hpp>

#include <memory>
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

// One page of a browser with a profile of its own and WebGL in software.
class Browser {
public:
    virtual ~Browser() = default;
    virtual bool ready() const = 0;
    // Where the browser is not ready, what went wrong as it started.
    virtual std::string startfailure() const { return ""; }

    // The value of a JavaScript expression in the page; null where it threw.
    virtual nlohmann::json evaluate(const std::string& expression) = 0;
    // Goes to `url` and waits for its load event.
    virtual bool open(const std::string& url) = 0;

    // What the page has presented within the rectangle, in CSS pixels (the device's scale is 1).
    virtual Picture capture(int x, int y, int width, int height) = 0;
    // The hand: the mouse to (x, y) in the page, moved by (right, down) units, a left click where it
    // is; a key by its DOM name ("w", "Escape"), pressed or released. Each returns once the page has
    // been given the input.
    virtual void mouseto(int x, int y) = 0;
    virtual void mouseby(int right, int down) = 0;
    virtual void click() = 0;
    virtual void key(const std::string& name, bool pressed) = 0;
    // Fingers on a touch screen, each by a number of the test's own: one lands at (x, y) in the page,
    // goes to (x, y), or lifts. Each returns once the page has been given the touch.
    virtual void fingerdown(int finger, int x, int y) = 0;
    virtual void fingerto(int finger, int x, int y) = 0;
    virtual void fingerup(int finger) = 0;

    // Console errors, uncaught exceptions and failed loads so far.
    virtual std::vector<std::string> errors() = 0;
    // Every URL the page asked for so far.
    virtual std::vector<std::string> requests() = 0;
};

// `webgl` false starts the browser with WebGL switched off.
// Headless Chromium, through its DevTools protocol over a pipe; input dispatched through it. As a
// phone (`phonewidth` > 0): a touch screen and a mobile viewport of phonewidth x phoneheight CSS pixels.
std::unique_ptr<Browser> startchromium(bool webgl, int phonewidth = 0, int phoneheight = 0);
// Firefox ESR on an Xvfb of its own, through Marionette; the hand is XTest's on that display, the
// fingers Marionette's. With `touch`, the page has touch events, as on a touch screen.
std::unique_ptr<Browser> startfirefox(bool webgl, bool touch = false);
// By name: "chromium" or "firefox".
std::unique_ptr<Browser> startbrowser(const std::string& name, bool webgl = true);
// By name, with touch: Chromium as a phone held upright (390 x 844), Firefox with touch events.
std::unique_ptr<Browser> starttouchbrowser(const std::string& name);

// For both browsers: a picture from a PNG in base64, as both protocols send them;
Picture pngpicture(const std::string& base64);
// appends what `fd` has to `pending`, waiting up to `seconds`; false where nothing came or the
// browser is gone;
bool readmore(int fd, std::string& pending, double seconds);
// waits up to `seconds` for the browser to end, then kills it, and removes its profile.
void endbrowser(pid_t pid, double seconds, const std::string& profile);

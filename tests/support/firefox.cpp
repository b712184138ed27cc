#include "browser.h"

#include "child.h"
#include "xsupport.h"

#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// The profile's settings: Marionette on a port Firefox picks (and writes into the profile), the
// page's console on standard output, and nothing of the browser's own on the network. And each
// motion handed to the page as it comes: the page's process merges motions that arrive within one
// frame into one at the last place (dom/ipc/CoalescedMouseData.cpp), and under a locked pointer a
// merged motion ending at the centre is taken for Firefox's own warp back there and kept from the
// page (dom/events/EventStateManager.cpp), so a move of the hand that meets a warp Firefox still
// owed is lost whole.
const char* const preferences = R"(user_pref("marionette.port", 0);
user_pref("dom.events.coalesce.mousemove", false);
user_pref("devtools.console.stdout.content", true);
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("app.normandy.enabled", false);
user_pref("messaging-system.rsexperimentloader.enabled", false);
user_pref("network.captive-portal-service.enabled", false);
user_pref("network.connectivity-service.enabled", false);
)";

// Where a Firefox that crashed at start was: the stack gdb reads from the core it left in `dir`, or
// why there is none.
std::string crashstack(const std::string& dir)
{
    std::string core;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("core", 0) == 0)
            core = entry.path().string();
    std::string told;
    if (core.empty()) {
        std::ifstream pattern("/proc/sys/kernel/core_pattern");
        std::getline(pattern, told);
        return "no core kept (the kernel's core_pattern is " + told + ")";
    }
    const std::string command = "gdb -batch -ex bt '" SCENE_FIREFOX "' '" + core + "' 2>/dev/null | grep '^#' | awk '!seen[$0]++'";
    if (FILE* gdb = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, gdb))
            told += line;
        pclose(gdb);
    }
    std::filesystem::remove(core);
    return told.empty() ? "a core was kept, but gdb read no stack from it" : "its stack:\n" + told;
}

// Counts the input the page has been given, so that the hand can wait until its move arrived (the
// first Escape on a locked pointer reaches the page only as the lock's end); keeps the last inputs,
// for a failure to show.
const char* const inputcounter = R"(window.scenehandseen = 0;
window.scenehandlog = [];
for (const type of ["mousemove", "mousedown", "mouseup", "keydown", "keyup", "pointerlockchange", "touchstart",
                    "touchmove", "touchend"])
  window.addEventListener(type, e => {
    ++window.scenehandseen;
    window.scenehandlog.push(`${performance.now().toFixed(0)} ms ${e.type}` +
                             (e.type == "mousemove" ? ` by (${e.movementX}, ${e.movementY}) to (${e.screenX}, ${e.screenY})` : "") +
                             (document.pointerLockElement ? " locked" : ""));
    window.scenehandlog.splice(0, window.scenehandlog.length - 12);
  }, true);
return true;)";

class Firefox : public Browser {
public:
    Firefox(bool webgl, bool touch);
    ~Firefox() override;
    bool ready() const override { return hand && connection >= 0; }
    std::string startfailure() const override { return failure; }

    json evaluate(const std::string& expression) override;
    bool open(const std::string& url) override;
    Picture capture(int x, int y, int width, int height) override;
    void mouseto(int x, int y) override;
    void mouseby(int right, int down) override;
    void click() override;
    void key(const std::string& name, bool pressed) override;
    void fingerdown(int finger, int x, int y) override;
    void fingerto(int finger, int x, int y) override;
    void fingerup(int finger) override;
    std::vector<std::string> errors() override;
    std::vector<std::string> requests() override;

private:
    // One Marionette command and its result; null where it failed (reported as a test failure
    // unless `quiet`).
    json command(const std::string& name, const json& parameters, bool quiet = false);
    json receive(double seconds);
    // Gives the page the hand's input that `act` sends, and waits until the page has seen it.
    void give(const std::function<void()>& act);
    int seen();
    // WebDriver's actions of one finger, a touch pointer of its own.
    void finger(int finger, const json& actions);

    Xvfb xvfb;
    Display* hand = nullptr;
    pid_t pid = -1;
    std::string profile;
    int connection = -1;
    std::string pending;  // bytes read after the last whole message
    int lastid = 0;
    std::string origin;  // of the page opened last
    int screenx = 0, screeny = 0;  // where the page's (0, 0) is on the screen
    int centrex = 0, centrey = 0;  // the centre of the page's area on the screen
    std::string failure;  // why it did not start
};

Firefox::Firefox(bool webgl, bool touch)
{
    char dir[] = "/tmp/scene-firefox-XXXXXX";
    if (xvfb.display().empty() || !mkdtemp(dir)) {
        failure = ": no Xvfb or profile directory";
        return;
    }
    profile = dir;
    std::ofstream(profile + "/user.js") << preferences
                                        << "user_pref(\"webgl.disabled\", " << (webgl ? "false" : "true") << ");\n";
    if (touch)
        std::ofstream(profile + "/user.js", std::ios::app) << "user_pref(\"dom.w3c_touch_events.enabled\", 1);\n";
    hand = opendisplay(xvfb.display());
    if (!hand)
        return;
    const pid_t self = getpid();
    pid = fork();
    if (pid == 0) {
        endwithparent(SIGKILL, self);
        const int log = ::open((profile + "/output.log").c_str(), O_WRONLY | O_CREAT, 0644);
        dup2(log, 1);
        dup2(log, 2);
        // A crash leaves its core in the profile, where the kernel writes cores into the working
        // directory (Debian's default), for the failure to show where it was.
        const rlimit core{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_CORE, &core);
        if (chdir(profile.c_str()) != 0)
            _exit(127);
        setenv("DISPLAY", xvfb.display().c_str(), 1);
        setenv("MOZ_CRASHREPORTER_DISABLE", "1", 1);
        // GLib's dconf settings run a thread that looks for the session bus, and with none here it
        // tries to start one, fails, and reads the environment for the message's language, while
        // Firefox's main thread is still adding to the environment: now and then that read met the
        // environment mid-change and Firefox died at start by SIGSEGV in getenv. Settings kept in
        // memory start no such thread, and give the same defaults as a fresh user's dconf.
        setenv("GSETTINGS_BACKEND", "memory", 1);
        execute({SCENE_FIREFOX, "--marionette", "--no-remote", "--profile", profile, "-width", "960", "-height",
                 "740", "about:blank"});
    }
    // Marionette names its port in the profile once it listens.
    int port = 0;
    int status = 0;
    bool ended = false;
    waitfor([&] {
        std::ifstream(profile + "/MarionetteActivePort") >> port;
        ended = port <= 0 && waitpid(pid, &status, WNOHANG) == pid;
        return port > 0 || ended;
    }, 60);
    const auto output = [&] {
        std::ifstream log(profile + "/output.log");
        return std::string(std::istreambuf_iterator<char>(log), {});
    };
    if (port <= 0) {
        if (ended)
            pid = -1;
        failure = (ended ? ": Firefox ended (wait status " + std::to_string(status) + ")"
                         : std::string(": Firefox named no Marionette port within 60 s")) +
                  "; its output: " + output();
        if (ended && WIFSIGNALED(status))
            failure += "; killed by signal " + std::to_string(WTERMSIG(status)) + ", " + crashstack(profile);
        return;
    }
    connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        failure = ": Marionette's port " + std::to_string(port) + " took no connection (" + std::strerror(errno) +
                  "); Firefox's output: " + output();
    } else if (const json greeting = receive(60); !greeting.is_object() || greeting.value("marionetteProtocol", 0) != 3) {
        failure = ": Marionette greeted with " + greeting.dump() + "; Firefox's output: " + output();
    } else if (command("WebDriver:NewSession", json::object()).is_null()) {
        failure = ": Marionette started no session; Firefox's output: " + output();
    }
    if (!failure.empty()) {
        close(connection);
        connection = -1;
    }
}

Firefox::~Firefox()
{
    if (connection >= 0)
        close(connection);
    if (pid > 0)
        kill(pid, SIGTERM);
    endbrowser(pid, 10, profile);
    if (hand)
        XCloseDisplay(hand);
}

// One message, "LENGTH:JSON", within `seconds`; null where none came.
json Firefox::receive(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const auto colon = pending.find(':');
        if (colon != std::string::npos) {
            const size_t length = std::stoul(pending.substr(0, colon));
            if (pending.size() >= colon + 1 + length) {
                const std::string message = pending.substr(colon + 1, length);
                pending.erase(0, colon + 1 + length);
                return json::parse(message, nullptr, false);
            }
        }
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (!readmore(connection, pending, std::max(left.count(), 0.0)))
            return nullptr;
    }
}

json Firefox::command(const std::string& name, const json& parameters, bool quiet)
{
    const int id = ++lastid;
    const std::string body = json::array({0, id, name, parameters}).dump();
    const std::string message = std::to_string(body.size()) + ":" + body;
    if (write(connection, message.data(), message.size()) != ssize_t(message.size())) {
        ADD_FAILURE() << name << ": Firefox takes no more commands";
        return nullptr;
    }
    // A reply is [1, id, error, result].
    const json reply = receive(60);
    if (!reply.is_array() || reply.size() != 4 || reply[1] != id) {
        ADD_FAILURE() << name << ": no answer from Firefox";
        return nullptr;
    }
    if (!reply[2].is_null()) {
        if (!quiet)
            ADD_FAILURE() << name << " failed: " << reply[2].dump();
        return nullptr;
    }
    return reply[3];
}

json Firefox::evaluate(const std::string& expression)
{
    const json result =
        command("WebDriver:ExecuteScript", {{"script", "return (" + expression + ");"}, {"args", json::array()}}, true);
    return result.is_object() ? result.value("value", json()) : json();
}

bool Firefox::open(const std::string& url)
{
    origin = url;
    if (command("WebDriver:Navigate", {{"url", url}}).is_null())
        return false;
    command("WebDriver:ExecuteScript", {{"script", inputcounter}, {"args", json::array()}});
    const json area = evaluate("[mozInnerScreenX, mozInnerScreenY, innerWidth, innerHeight]");
    if (!area.is_array())
        return false;
    screenx = int(area[0].get<double>());
    screeny = int(area[1].get<double>());
    centrex = screenx + area[2].get<int>() / 2;
    centrey = screeny + area[3].get<int>() / 2;
    return true;
}

// Firefox's picture is of what it last painted: once two frames have begun, the page's latest
// drawing is in it.
Picture Firefox::capture(int x, int y, int width, int height)
{
    command("WebDriver:ExecuteAsyncScript",
            {{"script", "const done = arguments[arguments.length - 1];"
                        "requestAnimationFrame(() => requestAnimationFrame(() => done(true)));"},
             {"args", json::array()}});
    const json shot = command("WebDriver:TakeScreenshot", {{"full", false}});
    if (shot.is_null())
        return {};
    const Picture page = pngpicture(shot.value("value", ""));
    Picture p;
    p.width = width;
    p.height = height;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column)
            p.pixels.push_back(page.at(column, row));
    return p;
}

int Firefox::seen()
{
    const json n = evaluate("window.scenehandseen");
    return n.is_number() ? n.get<int>() : -1;
}

void Firefox::give(const std::function<void()>& act)
{
    const int before = seen();
    const auto from = pointerin(hand, DefaultRootWindow(hand));
    act();
    XSync(hand, False);
    if (!waitfor([&] { return seen() > before; }, 30)) {
        const auto at = pointerin(hand, DefaultRootWindow(hand));
        ADD_FAILURE() << "the page never saw the hand's input: it had seen " << before << " inputs and now " << seen()
                      << "; the X pointer was at (" << from.first << ", " << from.second << ") and is at (" << at.first
                      << ", " << at.second << "), the page's centre at (" << centrex << ", " << centrey
                      << "); the pointer is " << (evaluate("document.pointerLockElement !== null") == true ? "" : "not ")
                      << "locked; the page's last inputs: " << evaluate("window.scenehandlog").dump();
    }
}

void Firefox::mouseto(int x, int y)
{
    if (pointerin(hand, DefaultRootWindow(hand)) == std::make_pair(screenx + x, screeny + y))
        return;  // no motion, nothing for the page to see
    give([&] { XTestFakeMotionEvent(hand, -1, screenx + x, screeny + y, 0); });
}

// Firefox measures a locked pointer's movement from the centre of the page's area. As the lock
// begins, and after each move, it warps the pointer back there, a moment later. So the hand waits until
// the X server has the pointer there, then for a Shift key, pressed after it, to reach the page
// (Firefox takes input in order): the warp's motion is then behind, and can meet no move of the hand.
// The program ignores Shift. The lock's own motion is no sign: now and then Firefox keeps it from the
// page as one of its warps back.
void Firefox::mouseby(int right, int down)
{
    if (evaluate("document.pointerLockElement !== null") == true) {
        if (!waitfor([&] { return pointerin(hand, DefaultRootWindow(hand)) == std::make_pair(centrex, centrey); }, 30))
            ADD_FAILURE() << "Firefox never brought the locked pointer to the page's centre: the X pointer is at ("
                          << pointerin(hand, DefaultRootWindow(hand)).first << ", "
                          << pointerin(hand, DefaultRootWindow(hand)).second << "), the centre at (" << centrex << ", "
                          << centrey << "); the page's last inputs: " << evaluate("window.scenehandlog").dump();
        key("Shift_L", true);
        key("Shift_L", false);
    }
    give([&] { XTestFakeRelativeMotionEvent(hand, right, down, 0); });
}

void Firefox::click()
{
    give([&] {
        XTestFakeButtonEvent(hand, 1, True, 0);
        XTestFakeButtonEvent(hand, 1, False, 0);
    });
}

void Firefox::key(const std::string& name, bool pressed)
{
    const auto press = [&] { XTestFakeKeyEvent(hand, XKeysymToKeycode(hand, XStringToKeysym(name.c_str())), pressed, 0); };
    // Escape on a locked pointer: Firefox keeps the press from the page and ends the lock on release.
    if (name == "Escape" && pressed && evaluate("document.pointerLockElement !== null") == true) {
        press();
        XSync(hand, False);
    } else {
        give(press);
    }
}

void Firefox::finger(int finger, const json& actions)
{
    const json source = {{"type", "pointer"},
                         {"id", "finger" + std::to_string(finger)},
                         {"parameters", {{"pointerType", "touch"}}},
                         {"actions", actions}};
    give([&] { command("WebDriver:PerformActions", {{"actions", json::array({source})}}); });
}

void Firefox::fingerdown(int id, int x, int y)
{
    finger(id, json::array({{{"type", "pointerMove"}, {"x", x}, {"y", y}, {"origin", "viewport"}, {"duration", 0}},
                            {{"type", "pointerDown"}, {"button", 0}}}));
}

void Firefox::fingerto(int id, int x, int y)
{
    finger(id, json::array({{{"type", "pointerMove"}, {"x", x}, {"y", y}, {"origin", "viewport"}, {"duration", 0}}}));
}

void Firefox::fingerup(int id)
{
    finger(id, json::array({{{"type", "pointerUp"}, {"button", 0}}}));
}

// What Firefox writes of the page: "JavaScript error: URL, line N: ..." for an uncaught exception,
// and the page's console.error calls as `console.error: "text"`; and the page's loads that failed.
std::vector<std::string> Firefox::errors()
{
    std::vector<std::string> found;
    std::ifstream log(profile + "/output.log");
    for (std::string line; std::getline(log, line);)
        if (line.rfind("JavaScript error: " + origin, 0) == 0 || line.rfind("console.error: \"", 0) == 0)
            found.push_back(line);
    const json failed = evaluate(
        "performance.getEntries().filter(e => e.responseStatus >= 400).map(e => e.name + ': ' + e.responseStatus)");
    if (failed.is_array())
        for (const json& f : failed)
            found.push_back("failed load: " + f.get<std::string>());
    return found;
}

std::vector<std::string> Firefox::requests()
{
    const json names =
        evaluate("performance.getEntries().filter(e => e.entryType == 'navigation' || e.entryType == 'resource')"
                 ".map(e => e.name)");
    std::vector<std::string> urls;
    if (names.is_array())
        for (const json& n : names)
            urls.push_back(n.get<std::string>());
    return urls;
}

}  // namespace

std::unique_ptr<Browser> startfirefox(bool webgl, bool touch)
{
    return std::make_unique<Firefox>(webgl, touch);
}

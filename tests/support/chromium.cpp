#include "browser.h"

#include "child.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <map>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// One page of a headless Chromium of its own (own profile, software WebGL, no network of its own).
class Chromium : public Browser {
public:
    Chromium(const std::vector<std::string>& extra, int phonewidth, int phoneheight);
    ~Chromium() override;
    bool ready() const override { return !session.empty(); }

    nlohmann::json evaluate(const std::string& expression) override;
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
    // Calls a protocol method on the page; the result, or null where the call failed (the error is
    // reported as a test failure).
    json call(const std::string& method, const json& params = json::object());
    json receive(double seconds);
    void take(const json& event);
    json send(const std::string& method, const json& params, bool onpage);
    void drain();
    // Every finger down, where it is: each touch event carries them all.
    void touch(const std::string& type);

    pid_t pid = -1;
    int commands = -1, replies = -1;
    std::string pending;  // bytes read after the last whole message
    int lastid = 0;
    std::string session;
    std::string profile;
    std::vector<std::string> errorlist, requestlist;
    bool loaded = false;  // the page's load event has come since the last open()
    int handx = 0, handy = 0;  // where the mouse is, in the page
    std::map<int, std::pair<int, int>> fingers;  // the fingers down, where they are in the page
};

Chromium::Chromium(const std::vector<std::string>& extra, int phonewidth, int phoneheight)
{
    char dir[] = "/tmp/scene-chromium-XXXXXX";
    if (!mkdtemp(dir))
        return;
    profile = dir;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return;
    const pid_t self = getpid();
    pid = fork();
    if (pid == 0) {
        endwithparent(SIGKILL, self);
        // The protocol's pipe: the browser reads commands on 3 and writes replies on 4.
        dup2(in[0], 3);
        dup2(out[1], 4);
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd > 4)
                close(fd);
        const int log = ::open((profile + "/stderr.log").c_str(), O_WRONLY | O_CREAT, 0644);
        dup2(log, 1);
        dup2(log, 2);
        std::vector<std::string> args = {
            "chromium", "--headless", "--remote-debugging-pipe", "--user-data-dir=" + profile,
            // Root has no sandbox; the browser loads nothing but the page under test.
            "--no-sandbox",
            // WebGL in software, as on a machine without a GPU.
            "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
            // Nothing of its own on the network: a closed network refuses it, many times over.
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--window-size=1000,800"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("about:blank");
        execute(args);
    }
    close(in[0]);
    close(out[1]);
    commands = in[1];
    replies = out[0];
    const json targets = send("Target.getTargets", json::object(), false);
    std::string target;
    for (const json& t : targets.value("targetInfos", json::array()))
        if (t.value("type", "") == "page")
            target = t.value("targetId", "");
    if (target.empty())
        return;
    const json attached = send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, false);
    const std::string id = attached.value("sessionId", "");
    if (id.empty())
        return;
    session = id;
    for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable", "Network.enable"})
        call(domain);
    if (phonewidth > 0) {
        call("Emulation.setDeviceMetricsOverride",
             {{"width", phonewidth}, {"height", phoneheight}, {"deviceScaleFactor", 1}, {"mobile", true}});
        call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}});
    }
}

Chromium::~Chromium()
{
    // It ends within moments once asked; one that does not (a page may keep it busy) is killed.
    if (pid > 0 && commands >= 0)
        send("Browser.close", json::object(), false);
    endbrowser(pid, 3, profile);
    for (int fd : {commands, replies})
        if (fd >= 0)
            close(fd);
}

// One message from the browser within `seconds`, or null.
json Chromium::receive(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const auto end = pending.find('\0');
        if (end != std::string::npos) {
            const std::string message = pending.substr(0, end);
            pending.erase(0, end + 1);
            return json::parse(message, nullptr, false);
        }
        const std::chrono::duration<double> left = deadline - std::chrono::steady_clock::now();
        if (!readmore(replies, pending, std::max(left.count(), 0.0)))
            return nullptr;
    }
}

void Chromium::take(const json& event)
{
    const std::string method = event.value("method", "");
    const json& params = event.contains("params") ? event["params"] : json::object();
    if (method == "Page.loadEventFired") {
        loaded = true;
    } else if (method == "Runtime.consoleAPICalled" && params.value("type", "") == "error") {
        std::string text = "console.error:";
        for (const json& arg : params.value("args", json::array()))
            text += " " + (arg.contains("value") ? arg["value"].dump() : arg.value("description", "?"));
        errorlist.push_back(text);
    } else if (method == "Runtime.exceptionThrown") {
        errorlist.push_back("uncaught: " + params["exceptionDetails"].dump());
    } else if (method == "Log.entryAdded" && params["entry"].value("level", "") == "error") {
        errorlist.push_back(params["entry"].value("source", "") + ": " + params["entry"].value("text", "") + " " +
                            params["entry"].value("url", ""));
    } else if (method == "Network.requestWillBeSent") {
        requestlist.push_back(params["request"].value("url", ""));
    }
}

json Chromium::send(const std::string& method, const json& params, bool onpage)
{
    const int id = ++lastid;
    json message = {{"id", id}, {"method", method}, {"params", params}};
    if (onpage)
        message["sessionId"] = session;
    const std::string text = message.dump() + '\0';
    if (write(commands, text.data(), text.size()) != ssize_t(text.size())) {
        ADD_FAILURE() << method << ": the browser takes no more commands";
        return nullptr;
    }
    for (;;) {
        const json reply = receive(60);
        if (reply.is_null()) {
            ADD_FAILURE() << method << ": no answer from the browser";
            return nullptr;
        }
        if (reply.value("id", 0) != id) {
            take(reply);
            continue;
        }
        if (reply.contains("error")) {
            ADD_FAILURE() << method << " failed: " << reply["error"].dump();
            return nullptr;
        }
        return reply.value("result", json::object());
    }
}

json Chromium::call(const std::string& method, const json& params)
{
    return send(method, params, true);
}

// Takes in the events that came meanwhile.
void Chromium::drain()
{
    for (json event = receive(0); !event.is_null(); event = receive(0))
        take(event);
}

json Chromium::evaluate(const std::string& expression)
{
    const json result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (result.is_null() || result.contains("exceptionDetails"))
        return nullptr;
    return result["result"].value("value", json());
}

bool Chromium::open(const std::string& url)
{
    loaded = false;
    if (call("Page.navigate", {{"url", url}}).is_null())
        return false;
    return waitfor([&] {
        drain();
        return loaded;
    }, 30);
}

Picture Chromium::capture(int x, int y, int width, int height)
{
    const json clip = {{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"scale", 1}};
    const json shot = call("Page.captureScreenshot", {{"format", "png"}, {"clip", clip}});
    if (shot.is_null())
        return {};
    return pngpicture(shot.value("data", ""));
}

void Chromium::mouseto(int x, int y)
{
    handx = x;
    handy = y;
    call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}});
}

// The locked pointer's movement is the difference to the last position dispatched.
void Chromium::mouseby(int right, int down)
{
    mouseto(handx + right, handy + down);
}

void Chromium::click()
{
    for (const char* type : {"mousePressed", "mouseReleased"})
        call("Input.dispatchMouseEvent", {{"type", type}, {"x", handx}, {"y", handy}, {"button", "left"},
                                          {"buttons", 1}, {"clickCount", 1}});
}

void Chromium::key(const std::string& name, bool pressed)
{
    // The DOM's key codes, which SDL goes by: letters by their capital, Escape 27.
    const int code = name == "Escape" ? 27 : std::toupper(static_cast<unsigned char>(name[0]));
    const std::string domcode = name == "Escape" ? "Escape" : "Key" + std::string(1, char(code));
    call("Input.dispatchKeyEvent", {{"type", pressed ? "rawKeyDown" : "keyUp"}, {"key", name}, {"code", domcode},
                                    {"windowsVirtualKeyCode", code}, {"nativeVirtualKeyCode", code}});
}

void Chromium::touch(const std::string& type)
{
    json points = json::array();
    for (const auto& [finger, at] : fingers)
        points.push_back({{"x", at.first}, {"y", at.second}, {"id", finger}});
    call("Input.dispatchTouchEvent", {{"type", type}, {"touchPoints", points}});
}

void Chromium::fingerdown(int finger, int x, int y)
{
    fingers[finger] = {x, y};
    touch("touchStart");
}

void Chromium::fingerto(int finger, int x, int y)
{
    fingers[finger] = {x, y};
    touch("touchMove");
}

// A finger left out of the fingers down is lifted; the last one lifts with an end of no fingers.
void Chromium::fingerup(int finger)
{
    fingers.erase(finger);
    touch(fingers.empty() ? "touchEnd" : "touchMove");
}

std::vector<std::string> Chromium::errors()
{
    drain();
    return errorlist;
}

std::vector<std::string> Chromium::requests()
{
    drain();
    return requestlist;
}

}  // namespace

std::unique_ptr<Browser> startchromium(bool webgl, int phonewidth, int phoneheight)
{
    std::vector<std::string> extra;
    if (!webgl)
        extra.push_back("--disable-webgl");
    return std::make_unique<Chromium>(extra, phonewidth, phoneheight);
}

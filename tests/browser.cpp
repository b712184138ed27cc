/*
 * Runs a local HTTP server and a headless Chromium for tests, and drives the browser over its
 * debugging protocol. Commands go out on one pipe as JSON, each ended by a NUL byte; replies and
 * events come back mixed on another. send() numbers a command and reads until the reply with that
 * number arrives, passing what it meets on the way to take(), which keeps errors, requested
 * addresses and the load flag. Events are read only while a command waits or drain() runs, so
 * whatever looks at that state drains first.
 */
#include "browser.h"

#include "child.h"

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <filesystem>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using nlohmann::json;

namespace {

// Debian's Python; another python3 may come first on PATH.
const char* python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Resetting `pid` makes a second call do nothing. The guard matters, as kill() with 0 or -1
// signals a whole group of processes; waitpid() reaps the child so that no zombie stays.
void stop(pid_t& pid)
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// Collects six bits per character and writes a byte whenever eight are there. "TWE=" holds 19, 22
// and 4: after two characters 12 bits give 77, 'M', with 4 left; the third makes 10 and gives 97,
// 'a', and the last 2 bits are dropped.
std::string base64decode(const std::string& text)
{
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        const auto value = alphabet.find(c);
        if (value == std::string::npos)
            continue;  // padding
        bits = (bits << 6) | unsigned(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(char((bits >> count) & 0xff));
        }
    }
    return out;
}

// Whatever the PNG's own format, libpng converts it to three bytes per pixel. Rows are packed
// without gaps, top row first, so pixel (x, y) ends up at y * width + x. Data that can't be
// decoded gives a Picture with nothing filled in.
Picture decodepng(const std::string& data)
{
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return p;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr))
        return p;
    p.width = int(image.width);
    p.height = int(image.height);
    for (size_t i = 0; i + 2 < buffer.size(); i += 3)
        p.pixels.push_back({buffer[i], buffer[i + 1], buffer[i + 2]});
    return p;
}

}  // namespace

// Waits for the server's first line, so the port is known before a test uses `url`. Python's -u is
// needed for that: output to a pipe is otherwise buffered, and the line could stay in the child
// while the parent waits.
PageServer::PageServer(const std::string& directory)
{
    int announce[2];
    if (pipe(announce) != 0)
        return;
    pid = quietchild();
    if (pid == 0) {
        dup2(announce[1], 1);
        close(announce[0]);
        close(announce[1]);
        // Port 0: the system picks a free one, which the server names as it starts.
        execute({python(), "-u", "-m", "http.server", "--bind", "127.0.0.1", "--directory", directory, "0"});
    }
    // With the parent's copy of the write end closed, the read below ends if the server dies
    // without a word; otherwise it would wait for ever.
    close(announce[1]);
    // "Serving HTTP on 127.0.0.1 port 43567 (http://127.0.0.1:43567/) ..."
    std::string line;
    char c;
    while (read(announce[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(announce[0]);
    const auto at = line.find("(http://");
    if (at != std::string::npos)
        url = line.substr(at + 1, line.find(')', at) - at - 1);
}

PageServer::~PageServer()
{
    stop(pid);
}

Browser::Browser(const std::vector<std::string>& extra)
{
    char dir[] = "/tmp/scene-chromium-XXXXXX";
    if (!mkdtemp(dir))
        return;
    profile = dir;
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0)
        return;
    // Taken before the fork, as getpid() in the child would give the child's own id.
    const pid_t self = getpid();
    pid = fork();
    if (pid == 0) {
        endwithparent(SIGKILL, self);
        // The protocol's pipe: the browser reads commands on 3 and writes replies on 4.
        dup2(in[0], 3);
        dup2(out[1], 4);
        // Descriptors 3 and 4 are spared because pipe() may have handed them out itself. With in =
        // 3, 4 and out = 5, 6, dup2 puts 6 over 4, and only 5 and 6 are closed here.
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
    // The child's ends must be closed here too: while the parent held out[1], read() in receive()
    // could not report that the browser had gone.
    close(in[0]);
    close(out[1]);
    commands = in[1];
    replies = out[0];
    // There is no page session yet, so these commands go to the browser as a whole. This first one
    // also waits for the browser to come up.
    const json targets = send("Target.getTargets", json::object(), false);
    std::string target;
    for (const json& t : targets.value("targetInfos", json::array()))
        if (t.value("type", "") == "page")
            target = t.value("targetId", "");
    if (target.empty())
        return;
    // "flatten" lets the page's messages share this pipe, marked by their sessionId, instead of
    // being wrapped inside others.
    const json attached = send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, false);
    const std::string id = attached.value("sessionId", "");
    if (id.empty())
        return;
    session = id;
    // The browser sends a domain's events only once it is enabled; without these, take() would see
    // no loads, errors or requests.
    for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable", "Network.enable"})
        call(domain);
}

Browser::~Browser()
{
    if (pid > 0 && commands >= 0) {
        send("Browser.close", json::object(), false);
        // It ends within moments once asked; one that does not (a page may keep it busy) is killed.
        bool gone = false;
        // waitpid() with WNOHANG returns 0 while the child runs, so this waits at most 300 times
        // 10 ms, about 3 seconds.
        for (int i = 0; i < 300 && !gone; ++i) {
            gone = waitpid(pid, nullptr, WNOHANG) == pid;
            if (!gone)
                usleep(10000);
        }
        if (!gone) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    for (int fd : {commands, replies})
        if (fd >= 0)
            close(fd);
    // Removed only after the browser has been reaped, since a running one still writes here. The
    // error_code form reports a failed removal instead of throwing from the destructor.
    if (!profile.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
    }
}

// One message from the browser within `seconds`, or null.
json Browser::receive(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // One read may bring part of a message or several at once. What follows the first NUL
        // stays in `pending` for the next call.
        const auto end = pending.find('\0');
        if (end != std::string::npos) {
            const std::string message = pending.substr(0, end);
            pending.erase(0, end + 1);
            return json::parse(message, nullptr, false);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{replies, POLLIN, 0};
        // The time left is held at 0 or more because poll() takes a negative timeout as no limit.
        // With `seconds` 0 it still picks up what has already arrived, which drain() relies on.
        if (poll(&p, 1, int(std::max<long long>(left.count(), 0))) <= 0) {
            if (left.count() <= 0)
                return nullptr;
            continue;
        }
        char buffer[65536];
        const ssize_t n = read(replies, buffer, sizeof buffer);
        if (n <= 0)
            return nullptr;  // the browser is gone
        pending.append(buffer, size_t(n));
    }
}

void Browser::take(const json& event)
{
    const std::string method = event.value("method", "");
    // An event without params gets an empty object, since value() works only on objects.
    const json& params = event.contains("params") ? event["params"] : json::object();
    if (method == "Page.loadEventFired") {
        loaded = true;
    } else if (method == "Runtime.consoleAPICalled" && params.value("type", "") == "error") {
        std::string text = "console.error:";
        // Plain values are dumped as JSON, so console.error("x", 5) is kept as: console.error: "x"
        // 5. Objects come without a value and give their description.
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

json Browser::send(const std::string& method, const json& params, bool onpage)
{
    const int id = ++lastid;
    json message = {{"id", id}, {"method", method}, {"params", params}};
    if (onpage)
        message["sessionId"] = session;
    // dump() escapes control characters, so the NUL added here is the only one in the message.
    const std::string text = message.dump() + '\0';
    if (write(commands, text.data(), text.size()) != ssize_t(text.size())) {
        ADD_FAILURE() << method << ": the browser takes no more commands";
        return nullptr;
    }
    for (;;) {
        // The 60 seconds start afresh with each message, so a stream of events can stretch the
        // whole wait.
        const json reply = receive(60);
        if (reply.is_null()) {
            ADD_FAILURE() << method << ": no answer from the browser";
            return nullptr;
        }
        // Events carry no id and read as 0; they are taken in here, so none is lost while a
        // command waits.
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

json Browser::call(const std::string& method, const json& params)
{
    return send(method, params, true);
}

// Takes in the events that came meanwhile.
void Browser::drain()
{
    for (json event = receive(0); !event.is_null(); event = receive(0))
        take(event);
}

// Returns the value itself as JSON, not a handle to it: "1 + 2" gives 3. A failed command, an
// expression that throws and one that yields undefined all give null.
json Browser::evaluate(const std::string& expression)
{
    const json result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
    if (result.is_null() || result.contains("exceptionDetails"))
        return nullptr;
    return result["result"].value("value", json());
}

bool Browser::open(const std::string& url)
{
    // Cleared before navigating, because the load event may arrive while call() still waits for
    // its reply; clearing it afterwards could wipe that out.
    loaded = false;
    if (call("Page.navigate", {{"url", url}}).is_null())
        return false;
    return waitfor([&] {
        drain();
        return loaded;
    }, 30);
}

Picture Browser::capture(int x, int y, int width, int height)
{
    // At scale 1 the clip is neither enlarged nor shrunk.
    const json clip = {{"x", x}, {"y", y}, {"width", width}, {"height", height}, {"scale", 1}};
    const json shot = call("Page.captureScreenshot", {{"format", "png"}, {"clip", clip}});
    if (shot.is_null())
        return {};
    return decodepng(base64decode(shot.value("data", "")));
}

void Browser::mouseto(int x, int y)
{
    call("Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}});
}

void Browser::click(int x, int y)
{
    // Each call waits for its reply, so the press has been answered before the release is sent.
    for (const char* type : {"mousePressed", "mouseReleased"})
        call("Input.dispatchMouseEvent",
             {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}});
}

// Takes Escape or a single letter, never an empty name: "w" gives code 87 and "KeyW".
void Browser::key(const std::string& name, bool pressed)
{
    // The DOM's key codes, which SDL goes by: letters by their capital, Escape 27.
    const int code = name == "Escape" ? 27 : std::toupper(static_cast<unsigned char>(name[0]));
    const std::string domcode = name == "Escape" ? "Escape" : "Key" + std::string(1, char(code));
    call("Input.dispatchKeyEvent", {{"type", pressed ? "rawKeyDown" : "keyUp"}, {"key", name}, {"code", domcode},
                                    {"windowsVirtualKeyCode", code}, {"nativeVirtualKeyCode", code}});
}

// The reference is to the browser's own list, which grows with later calls; copy it to compare
// before and after.
const std::vector<std::string>& Browser::errors()
{
    drain();
    return errorlist;
}

// Addresses are noted as requests set out, so those that fail are listed too.
const std::vector<std::string>& Browser::requests()
{
    drain();
    return requestlist;
}

/*
 * Serves a directory over local HTTP through a Python child process, picks which browser to start,
 * and holds what driving one needs: reading its pipe or socket with a time limit, turning a base64
 * PNG into pixels, and ending its process. Failures show as an empty URL, an empty picture or
 * false, so callers must check for them.
 */
#include "browser.h"

#include "child.h"

#include <png.h>

#include <filesystem>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Debian's Python; another python3 may come first on PATH.
const char* python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// Collects 6 bits per character and emits a byte once 8 are there. "TW" is 19 and 22: 19 * 64 + 22
// = 1238 with 12 bits held, and 1238 >> 4 gives 77, 'M', leaving 4 bits for the next byte.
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

}  // namespace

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
    // With the parent's write end closed, the pipe reaches end of file if the server dies before
    // it prints its line.
    close(announce[1]);
    // "Serving HTTP on 127.0.0.1 port 43567 (http://127.0.0.1:43567/) ..."
    const std::string line = readline(announce[0]);
    const auto at = line.find("(http://");
    if (at != std::string::npos)
        url = line.substr(at + 1, line.find(')', at) - at - 1);
}

PageServer::~PageServer()
{
    endchild(pid);
}

std::unique_ptr<Browser> startbrowser(const std::string& name, bool webgl)
{
    return name == "firefox" ? startfirefox(webgl) : startchromium(webgl);
}

std::unique_ptr<Browser> starttouchbrowser(const std::string& name)
{
    return name == "firefox" ? startfirefox(true, true) : startchromium(true, 390, 844);
}

Picture pngpicture(const std::string& base64)
{
    const std::string data = base64decode(base64);
    Picture p;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size()))
        return p;
    // Set between the two read calls, this makes libpng convert any PNG to 3 bytes a pixel, which
    // the loop below relies on.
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

// False means timeout, error or end of file alike; `pending` is then unchanged. One call may bring
// only part of a message.
bool readmore(int fd, std::string& pending, double seconds)
{
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(seconds * 1000)) <= 0)
        return false;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0)
        return false;
    pending.append(buffer, size_t(n));
    return true;
}

void endbrowser(pid_t pid, double seconds, const std::string& profile)
{
    if (pid > 0 && !waitfor([&] { return waitpid(pid, nullptr, WNOHANG) == pid; }, seconds)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The process is reaped before this, so it can't write to the profile while it is removed.
    if (!profile.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(profile, ignored);
    }
}

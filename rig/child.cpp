/*
 * Starts, watches and ends the processes of a test. A child goes from the fork in quietchild() to
 * execute() and is ended by endchild(), while reapothers() compares lists from children() to find
 * processes whose ids were never handed to the caller.
 */
#include "child.h"

#include "picture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

void endwithparent(int signal, pid_t parent)
{
    prctl(PR_SET_PDEATHSIG, signal);
    // The signal comes only for a parent that dies after the prctl; one already gone shows as a
    // changed getppid().
    if (getppid() != parent)
        _exit(1);
}

void endchild(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

std::string readline(int fd)
{
    std::string line;
    char c;
    // Reading byte by byte returns at the newline even while the writer keeps its end open.
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    close(fd);
    return line;
}

pid_t quietchild()
{
    const pid_t self = getpid();
    const pid_t child = fork();
    if (child == 0) {
        endwithparent(SIGTERM, self);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
    }
    return child;
}

void execute(std::vector<std::string> args)
{
    std::vector<char*> argv;
    // These pointers reach into `args`, which is a copy and lives until the exec.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

std::vector<pid_t> children()
{
    std::ifstream list("/proc/self/task/" + std::to_string(getpid()) + "/children");
    std::vector<pid_t> pids;
    pid_t p;
    while (list >> p)
        pids.push_back(p);
    return pids;
}

bool reapothers(const std::vector<pid_t>& before, double seconds)
{
    std::vector<pid_t> outlived;
    const bool ended = waitfor(
        [&] {
            // Built anew at each try, as orphans may arrive in between; waitpid() gives back `p`
            // only once it has reaped it, and 0 while it runs.
            outlived.clear();
            for (pid_t p : children())
                if (std::find(before.begin(), before.end(), p) == before.end() && waitpid(p, nullptr, WNOHANG) != p)
                    outlived.push_back(p);
            return outlived.empty();
        },
        seconds);
    for (pid_t p : outlived) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
    }
    return ended;
}

std::string threadstates(pid_t pid)
{
    std::string told;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat"), wchan(task.path() / "wchan");
        std::string line, waits;
        std::getline(stat, line);
        std::getline(wchan, waits);
        // The state follows the command's closing parenthesis.
        const auto close = line.rfind(')');
        // The command may hold parentheses itself, hence the last one: "12 (a) b) S 1" gives "S".
        const std::string state = close == std::string::npos ? "?" : line.substr(close + 2, 1);
        told += (told.empty() ? "" : ", ") + task.path().filename().string() + " " + state + " in " +
                (waits.empty() ? "-" : waits);
    }
    return told.empty() ? "none" : told;
}

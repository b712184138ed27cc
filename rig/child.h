// Processes a test starts end with it, however it ends.
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// In a child about to exec: end with the test process (by `signal`), also where that ended before
// this ran.
void endwithparent(int signal, pid_t parent);

// Forks a child that ends with this process and writes nowhere; returns as fork() does.
pid_t quietchild();

// In a child: runs args[0], looked up on PATH, with the rest as its arguments; exits with 127 where
// it cannot.
[[noreturn]] void execute(std::vector<std::string> args);

// Ends a child this process started (by SIGTERM) and reaps it; `pid` then names none (-1). Does
// nothing where it names none already.
void endchild(pid_t& pid);

// The first line a child writes into the pipe `fd`, without its newline, once it is written or the
// pipe closes; closes `fd`.
std::string readline(int fd);

// What each thread of process `pid` is doing, from /proc: its state and the kernel function it waits
// in, for a failure to tell ("none" where the process is gone).
std::string threadstates(pid_t pid);

// The processes whose parent is this one, the orphans of a subreaper among them.
std::vector<pid_t> children();

// Waits up to `seconds` until every child of this process not among `before` has ended, reaping
// each, then kills those left; true when none had to be killed.
bool reapothers(const std::vector<pid_t>& before, double seconds);

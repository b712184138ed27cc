// Sleeping on POSIX systems.
#include "platform.h"

#include <sys/select.h>
#include <time.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace {

long long monotonicmicroseconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

// Linux lets a sleeper wake up to its timer slack late, 50 µs by default: 3 % of a frame's period.
bool tightenslack()
{
#ifdef __linux__
    return prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
#else
    return false;
#endif
}

void tighten()
{
    static const bool tight = tightenslack();
    static_cast<void>(tight);
}

}  // namespace

long sleepfor(long microseconds)
{
    tighten();
    const long long start = monotonicmicroseconds();
    const timespec duration{microseconds / 1000000, microseconds % 1000000 * 1000};
    // A signal wakes it early; the loop then reads the clock and goes on.
    clock_nanosleep(CLOCK_MONOTONIC, 0, &duration, nullptr);
    return long(monotonicmicroseconds() - start);
}

long sleepuntilinput(long microseconds)
{
    const int connection = inputconnection();
    if (connection < 0)
        return sleepfor(microseconds);
    tighten();
    const long long start = monotonicmicroseconds();
    const timespec duration{microseconds / 1000000, microseconds % 1000000 * 1000};
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(connection, &readable);
    if (pselect(connection + 1, &readable, nullptr, nullptr, &duration, nullptr) > 0)
        return -1;
    return long(monotonicmicroseconds() - start);
}

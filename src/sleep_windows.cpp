// Sleeping on Windows. Sleep() wakes on the system's timer tick, 15.6 ms unless raised; a
// high-resolution waitable timer (Windows 10 1803 and later) wakes within about half a millisecond.
// Where there is none, the timer tick is raised to 1 ms for the program's run and Sleep() serves.
#include "platform.h"

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

long long monotonicmicroseconds()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    const LONGLONG f = frequency.QuadPart;
    return count.QuadPart / f * 1000000 + count.QuadPart % f * 1000000 / f;
}

// The high-resolution timer, or null after raising the timer tick for Sleep().
HANDLE opentimer()
{
    if (HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS))
        return timer;
    timeBeginPeriod(1);
    return nullptr;
}

}  // namespace

long sleepfor(long microseconds)
{
    static const HANDLE timer = opentimer();
    const long long start = monotonicmicroseconds();
    if (timer) {
        LARGE_INTEGER due;
        due.QuadPart = -10LL * microseconds;  // negative: relative, in 100 ns units
        if (SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(timer, INFINITE);
    } else if (microseconds >= 1000) {
        Sleep(DWORD(microseconds / 1000));
    }
    return long(monotonicmicroseconds() - start);
}

long sleepuntilinput(long microseconds)
{
    return sleepfor(microseconds);
}

// A model, built for the benchmark and the tests, of a display that syncs buffer swaps to its refresh
// and of a slow GPU, preloaded into an OpenGL program: each swap first takes a set time longer, with
// the processor left free, as a GPU finishing its drawing would; then it returns at the display's next
// refresh unless the program asked for swap interval 0, as GPU drivers do by default. Xvfb has no
// refresh to wait for and Mesa's software OpenGL no GPU, so this stands in for both.
//
// Environment:
//   SYNCDISPLAY_HZ       refresh rate (default 60)
//   SYNCDISPLAY_FORCE    1: sync whatever interval was asked for, as a driver setting can force
//   SYNCDISPLAY_SWAP_US  microseconds every swap takes beyond its own (default 0)
//   SYNCDISPLAY_LOG      file that gets one line per interval asked for: "<function> <interval>"
//
// Like a GPU driver, it names the swap-control extensions from the start; Mesa's software driver names
// them only once a context exists, after SDL has looked. SDL looks GLX functions up with dlsym() on
// its own handle to libGL, or through glXGetProcAddress, which preloading alone does not reach; so
// dlsym() is wrapped too.
#include <dlfcn.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Dlsym = void* (*)(void*, const char*);
using Swap = void (*)(void*, unsigned long);
using GetProcAddress = void* (*)(const unsigned char*);
using QueryExtensions = const char* (*)(void*, int);
using QueryDrawable = void (*)(void*, unsigned long, int, unsigned*);

Dlsym realdlsym()
{
    static Dlsym real = reinterpret_cast<Dlsym>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
    if (!real)
        real = reinterpret_cast<Dlsym>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.2.5"));
    return real;
}

Swap realswap;
GetProcAddress realgetprocaddress;
QueryExtensions realqueryextensions;
QueryDrawable realquerydrawable;
int interval = 1;  // what the display does until asked otherwise

void asked(const char* function, int value)
{
    if (const char* path = std::getenv("SYNCDISPLAY_LOG"))
        if (FILE* log = std::fopen(path, "a")) {
            std::fprintf(log, "%s %d\n", function, value);
            std::fclose(log);
        }
}

int64_t now()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

void sleepuntil(int64_t until)
{
    timespec t{time_t(until / 1000000000), long(until % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

// Sleeps until the refresh after `interval` refreshes have begun, counted on the monotonic clock.
void waitforrefresh()
{
    static const long hz = std::getenv("SYNCDISPLAY_HZ") ? std::atol(std::getenv("SYNCDISPLAY_HZ")) : 60;
    static const bool forced = std::getenv("SYNCDISPLAY_FORCE") && std::atoi(std::getenv("SYNCDISPLAY_FORCE"));
    const int refreshes = forced && interval < 1 ? 1 : interval;
    if (refreshes < 1 || hz <= 0)
        return;
    const int64_t period = 1000000000 / hz;
    sleepuntil((now() / period + refreshes) * period);
}

// Our wrappers call the library's own functions, taken from where the caller looked them up, or
// else from the libraries after this one.
template <typename Lookup>
void remember(const char* name, Lookup lookup)
{
    if (!realswap && std::strcmp(name, "glXSwapBuffers") == 0)
        realswap = reinterpret_cast<Swap>(lookup());
    else if (!realqueryextensions && std::strcmp(name, "glXQueryExtensionsString") == 0)
        realqueryextensions = reinterpret_cast<QueryExtensions>(lookup());
    else if (!realquerydrawable && std::strcmp(name, "glXQueryDrawable") == 0)
        realquerydrawable = reinterpret_cast<QueryDrawable>(lookup());
    else if (!realgetprocaddress && std::strncmp(name, "glXGetProcAddress", 17) == 0)
        realgetprocaddress = reinterpret_cast<GetProcAddress>(lookup());
}

void remembernext(const char* name)
{
    remember(name, [&] { return realdlsym()(RTLD_NEXT, name); });
}

}  // namespace

extern "C" {

void glXSwapBuffers(void* display, unsigned long drawable)
{
    remembernext("glXSwapBuffers");
    static const long cost = std::getenv("SYNCDISPLAY_SWAP_US") ? std::atol(std::getenv("SYNCDISPLAY_SWAP_US")) : 0;
    if (cost > 0)
        sleepuntil(now() + int64_t(cost) * 1000);
    realswap(display, drawable);
    waitforrefresh();
}

void glXSwapIntervalEXT(void*, unsigned long, int value)
{
    asked("glXSwapIntervalEXT", value);
    interval = value;
}

int glXSwapIntervalMESA(unsigned value)
{
    asked("glXSwapIntervalMESA", int(value));
    interval = int(value);
    return 0;
}

int glXGetSwapIntervalMESA() { return interval; }

// As the extension defines it: 0 is not a valid interval here.
int glXSwapIntervalSGI(int value)
{
    asked("glXSwapIntervalSGI", value);
    if (value <= 0)
        return 0x6;  // GLX_BAD_VALUE
    interval = value;
    return 0;
}

const char* glXQueryExtensionsString(void* display, int screen)
{
    remembernext("glXQueryExtensionsString");
    static std::string extended;
    extended = realqueryextensions(display, screen);
    for (const char* name : {"GLX_EXT_swap_control", "GLX_MESA_swap_control", "GLX_SGI_swap_control"})
        if (extended.find(name) == std::string::npos)
            extended = extended + " " + name;
    return extended.c_str();
}

// The interval is the model's to answer; Mesa's software driver cannot.
void glXQueryDrawable(void* display, unsigned long drawable, int attribute, unsigned* value)
{
    const int swapinterval = 0x20F1, maxswapinterval = 0x20F2;  // GLX_EXT_swap_control
    if (attribute == swapinterval || attribute == maxswapinterval) {
        *value = attribute == swapinterval ? unsigned(interval) : 1;
        return;
    }
    remembernext("glXQueryDrawable");
    realquerydrawable(display, drawable, attribute, value);
}

void* ours(const char* name);

void* glXGetProcAddressARB(const unsigned char* name)
{
    remembernext("glXGetProcAddressARB");
    const char* n = reinterpret_cast<const char*>(name);
    if (void* own = ours(n)) {
        remember(n, [&] { return realgetprocaddress(name); });
        return own;
    }
    return realgetprocaddress(name);
}

void* glXGetProcAddress(const unsigned char* name) { return glXGetProcAddressARB(name); }

void* ours(const char* name)
{
    struct Entry {
        const char* name;
        void* function;
    };
    static const Entry table[] = {
        {"glXSwapBuffers", reinterpret_cast<void*>(glXSwapBuffers)},
        {"glXQueryExtensionsString", reinterpret_cast<void*>(glXQueryExtensionsString)},
        {"glXQueryDrawable", reinterpret_cast<void*>(glXQueryDrawable)},
        {"glXSwapIntervalEXT", reinterpret_cast<void*>(glXSwapIntervalEXT)},
        {"glXSwapIntervalMESA", reinterpret_cast<void*>(glXSwapIntervalMESA)},
        {"glXGetSwapIntervalMESA", reinterpret_cast<void*>(glXGetSwapIntervalMESA)},
        {"glXSwapIntervalSGI", reinterpret_cast<void*>(glXSwapIntervalSGI)},
        {"glXGetProcAddressARB", reinterpret_cast<void*>(glXGetProcAddressARB)},
        {"glXGetProcAddress", reinterpret_cast<void*>(glXGetProcAddress)},
    };
    for (const Entry& e : table)
        if (std::strcmp(name, e.name) == 0)
            return e.function;
    return nullptr;
}

void* dlsym(void* handle, const char* name)
{
    if (handle != RTLD_NEXT && handle != RTLD_DEFAULT)
        if (void* own = ours(name)) {
            remember(name, [&] { return realdlsym()(handle, name); });
            return own;
        }
    return realdlsym()(handle, name);
}
}

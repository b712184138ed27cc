// The few platform calls beyond SDL and OpenGL: the display server's kind, and `setenv` for systems
// whose C library names it otherwise.
#pragma once

#include <cstdlib>

// Whether SDL's window is on Xwayland, an X server inside a Wayland session. Ask once, after the
// window has opened: the answer comes from the server SDL is connected to.
bool onxwayland();

#ifdef _WIN32
// POSIX setenv over the Microsoft C runtime's _putenv_s: where overwrite is 0, a set variable stays.
inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name))
        return 0;
    return _putenv_s(name, value);
}
#endif

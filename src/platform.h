// The few platform calls beyond SDL and OpenGL, for systems whose C library names them otherwise.
#pragma once

#include <cstdlib>

#ifdef _WIN32
// POSIX setenv over the Microsoft C runtime's _putenv_s: where overwrite is 0, a set variable stays.
inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name))
        return 0;
    return _putenv_s(name, value);
}
#endif

// The few calls that differ between platforms: the display server's kind, where the window is, the
// hand's movement where positions do not tell it, sleeping, and `setenv` for systems whose C library
// names it otherwise. One file a platform: platform_x11.cpp, platform_windows.cpp, platform_web.cpp
// (the browser, with its entry), platform_other.cpp; CMake picks one, with noxwayland.cpp beside the
// browser's and platform_other.cpp.
#pragma once

#include <cstdlib>

// Whether SDL's window is on Xwayland, an X server inside a Wayland session. Ask once, after the
// window has opened: the answer comes from the server SDL is connected to.
bool onxwayland();

// Where the window's top-left corner lies on the screen now, in pixels; (0, 0) where that cannot be
// asked. A window moved under a resting pointer moves the pointer within the window, not on the screen.
void windoworigin(int& left, int& top);

// The pointer's positions do not tell all of the hand's movement: they stop at the screen's edge while
// the hand goes on, and on Xwayland the X pointer goes wherever the compositor has its own, as it
// places the window or takes hold of the pointer anew, with no move of the hand (there only Xwayland's
// relative pointing device reports the hand). Starts reading all of the hand's movement from the
// pointing devices while the pointer is over SDL's window, places left out (on Windows, from raw input
// while holdpointer() holds the pointer there); false where that cannot be done.
bool watchdevices();

// The hand's movement read since the last call, in screen pixels (on Windows, the mouse's own counts):
// with watchdevices(), all of it over the window; nothing otherwise. One part at a time, each a way up
// or down, for the view to turn by in turn (the pitch stops): false once none is left.
bool devicemovement(int& right, int& down);

// Keeps the pointer in the window between update ticks, whose warps come too late for a quick flick;
// (x, y) is the window's centre, in window pixels. With watchdevices(), puts up barriers at the window's
// edges while the pointer is over it, and brings the pointer back after every movement to a place as
// far from the edge as the movement's direction allows, and again `aftertick`, whose warps to the
// centre undo that. On Windows, holds the pointer at (x, y) while the window has the focus, is not
// minimised and the pointer is over it, and lets go otherwise; with the hand's movement waiting, puts a
// motion at (x, y) into SDL's queue, since SDL reports none of a pointer held still. Nothing in the
// browser or on macOS.
void holdpointer(int x, int y, bool aftertick);

// The window's corner has moved to (left, top) on the screen, pixels: barriers that holdpointer() put
// up move with it. Whether the loop is to bring the pointer back to the centre itself: not where
// holdpointer() holds it at a spot of its own, which it moves with the window.
bool windowmoved(int left, int top);

// The connection on which the motions that holdpointer() answers arrive, for a sleep to wake on; -1
// where there is none.
int inputconnection();

// Asks, before the window opens, that buffer swaps not wait for the display's refresh: a wait would
// hold up update ticks that fall due meanwhile.
void askunsyncedswaps();

// Sleeps for about `microseconds` (> 0), measured as a duration, so a clock of the day set meanwhile
// changes nothing; returns how long it slept, on a clock that only goes forward. It may wake early.
long sleepfor(long microseconds);

// Sleeps as sleepfor() does, but wakes once something arrives on inputconnection(); returns how long it
// slept, or -1 where it woke for that.
long sleepuntilinput(long microseconds);

#ifdef _WIN32
// POSIX setenv over the Microsoft C runtime's _putenv_s: where overwrite is 0, a set variable stays.
inline int setenv(const char* name, const char* value, int overwrite)
{
    if (!overwrite && std::getenv(name))
        return 0;
    return _putenv_s(name, value);
}
#endif

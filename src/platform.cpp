/*
 * Tells whether SDL's window is on Xwayland and where its corner lies on the screen, through one
 * of three sets of bodies chosen at compile time. Each query asks SDL afresh and keeps nothing
 * between calls; where SDL gives no window details, the answer is false or (0, 0). The swap
 * setting must come before the window opens, since SDL reads it while creating the GL context.
 */
#include "platform.h"

#include <SDL.h>
#include <SDL_syswm.h>

// sdl12-compat asks for this itself; the original SDL 1.2 leaves it to the driver, which mostly
// syncs. A user's SDL12COMPAT_SYNC_TO_VBLANK or driver setting still wins.
void askunsyncedswaps()
{
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
}

#if defined(SDL_VIDEO_DRIVER_X11) && !defined(_WIN32) && !defined(__APPLE__)
#include <X11/extensions/Xrandr.h>

#include <cstring>

namespace {

// Xwayland 23.1 and later announce themselves with an extension; earlier ones (Debian 12 has 22.1)
// name their RandR outputs XWAYLAND0, XWAYLAND1, ...
bool isxwayland(Display* display)
{
    int opcode, event, error;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error))
        return true;
    if (!XRRQueryExtension(display, &event, &error))
        return false;
    XRRScreenResources* screen = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!screen)
        return false;
    bool named = false;
    for (int i = 0; i < screen->noutput && !named; ++i) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, screen, screen->outputs[i])) {
            // Only the first eight characters count: XWAYLAND0 and XWAYLAND12 match, HDMI-1 does
            // not.
            named = std::strncmp(output->name, "XWAYLAND", 8) == 0;
            XRRFreeOutputInfo(output);
        }
    }
    XRRFreeScreenResources(screen);
    return named;
}

}  // namespace

bool onxwayland()
{
    SDL_SysWMinfo info;
    // SDL refuses the query unless the version is filled in first.
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return false;
    // SDL's event thread may share this connection, so every Xlib call stays between lock and
    // unlock.
    info.info.x11.lock_func();
    const bool answer = isxwayland(info.info.x11.display);
    info.info.x11.unlock_func();
    return answer;
}

void windoworigin(int& left, int& top)
{
    left = top = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return;
    info.info.x11.lock_func();
    Display* display = info.info.x11.display;
    Window child;
    // Translating (0, 0) to the root holds even where a window manager has put the window inside a
    // frame.
    XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    info.info.x11.unlock_func();
}

#elif defined(_WIN32)
#include <windows.h>

bool onxwayland()
{
    return false;
}

void windoworigin(int& left, int& top)
{
    left = top = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1)
        return;
    // The client area's corner, inside title bar and borders.
    POINT corner{0, 0};
    if (ClientToScreen(info.window, &corner)) {
        left = corner.x;
        top = corner.y;
    }
}

#else

bool onxwayland()
{
    return false;
}

void windoworigin(int& left, int& top)
{
    left = top = 0;
}

#endif

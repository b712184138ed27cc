// Windows; no Xwayland there (noxwayland.cpp).
#include "platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

void windoworigin(int& left, int& top)
{
    left = top = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1)
        return;
    POINT corner{0, 0};
    if (ClientToScreen(info.window, &corner)) {
        left = corner.x;
        top = corner.y;
    }
}

// sdl12-compat asks for this itself; the original SDL 1.2 leaves it to the driver, which mostly
// syncs. A user's SDL12COMPAT_SYNC_TO_VBLANK or driver setting still wins.
void askunsyncedswaps()
{
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
}

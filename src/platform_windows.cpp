// Windows: no Xwayland, and positions tell the hand's movement.
#include "platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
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
    POINT corner{0, 0};
    if (ClientToScreen(info.window, &corner)) {
        left = corner.x;
        top = corner.y;
    }
}

bool watchhand()
{
    return false;
}

void handmovement(int& right, int& down)
{
    right = down = 0;
}

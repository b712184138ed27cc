// Systems where SDL draws through neither X11 nor Windows (macOS): no Xwayland, the window's place is
// not asked, and positions tell the hand's movement.
#include "platform.h"

#include <SDL.h>

bool onxwayland()
{
    return false;
}

void windoworigin(int& left, int& top)
{
    left = top = 0;
}

bool watchhand()
{
    return false;
}

void handmovement(int& right, int& down)
{
    right = down = 0;
}

void askunsyncedswaps()
{
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
}

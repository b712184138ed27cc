// Systems where SDL draws through neither X11 nor Windows (macOS): the window's place is not asked.
// No Xwayland there (noxwayland.cpp).
#include "platform.h"

#include <SDL.h>

void windoworigin(int& left, int& top)
{
    left = top = 0;
}

void askunsyncedswaps()
{
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
}

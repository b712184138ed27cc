// Prints the version of the SDL 1.2 library that is loaded, which tells sdl12-compat (1.2.50 and
// up) from the original 1.2.15.
#include <SDL.h>

#include <cstdio>

int main(int, char**)
{
    const SDL_version* v = SDL_Linked_Version();
    std::printf("%d.%d.%d\n", v->major, v->minor, v->patch);
    return 0;
}

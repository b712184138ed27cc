// SDL 1.2 supplies the main() that calls SDL_main() only on Windows and macOS; elsewhere this is it.
// It registers no atexit(SDL_Quit): when the X server goes away, Xlib exits the process, and an
// SDL_Quit run at exit would wait on the dead display for ever. SDL_main and update() quit SDL
// themselves on every way out that has SDL running.
#include "scene.h"

int main(int argc, char* argv[])
{
    return SDL_main(argc, argv);
}

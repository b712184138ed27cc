// The least an SDL 1.2 OpenGL program does before its first frame: start SDL, open the same window,
// clear, swap. The benchmark sets its time to the first frame beside the scene's.
#include <SDL.h>
#include <SDL_opengl.h>

int main(int, char*[])
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_WM_SetCaption("Test", "Test");
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    if (!SDL_SetVideoMode(800, 600, 32, SDL_OPENGL))
        return 1;
    // Until asked to end (SDL turns SIGTERM into a quit event), so that it is measured like the scene.
    for (;;) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_QUIT) {
                SDL_Quit();
                return 0;
            }
        glClearColor(0.1f, 0.4f, 1.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapBuffers();
        SDL_Delay(10);
    }
}

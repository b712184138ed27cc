// The browser's platform calls and entry. A page may not loop for ever: the browser calls one pass of
// the loop at a time (webpasses.cpp) and presents what the passes drew at its display's rate. The page
// stops the passes when the program exits. No Xwayland here (noxwayland.cpp).
#include "platform.h"
#include "scene.h"
#include "touch.h"
#include "webpasses.h"

#include <emscripten.h>

// Motions here carry only the locked pointer's movement.
void windoworigin(int& left, int& top)
{
    left = top = 0;
}

// A browser never waits on a swap: it presents when the pass returns to it.
void askunsyncedswaps() {}

// For the page: update ticks and frames drawn since start-up.
extern "C" EMSCRIPTEN_KEEPALIVE int sceneticks()
{
    return values ? values->drehen : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int sceneframes()
{
    return values ? values->fps : 0;
}

// For the page's tests: the view's angles (pitch, yaw) and the viewer's position (x, y, z).
extern "C" EMSCRIPTEN_KEEPALIVE int scenecamera(int axis)
{
    return values ? values->camera[axis] : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int sceneposition(int axis)
{
    return values ? values->ppos[axis] : 0;
}

// The page's touches, between passes: see touch.h.
extern "C" EMSCRIPTEN_KEEPALIVE int scenefingerdown(int id, double x, double y, double width)
{
    return values ? int(fingerdown(id, x, y, width)) : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE void scenefingermove(int id, double x, double y)
{
    if (values)
        fingermove(id, x, y);
}

extern "C" EMSCRIPTEN_KEEPALIVE void scenefingerup(int id)
{
    if (values)
        fingerup(id);
}

int main()
{
    if (const int failed = startup())
        return failed;
    // Only the locked pointer's movement reaches the program (the page holds back the rest), and
    // every motion carries the hand's movement, the first one too.
    values->lockedpointer = true;
    startpasses();
    // Returns to the browser with the program still running.
    emscripten_exit_with_live_runtime();
}

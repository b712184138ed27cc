// The browser's platform calls and entry. A page may not loop for ever: the browser calls one pass of
// the loop at a time, as soon as it can after the last, and presents what the passes drew at its
// display's rate. The page stops the passes when the program exits.
#include "platform.h"
#include "values.h"

#include <emscripten.h>

bool onxwayland()
{
    return false;
}

// Motions here carry only the locked pointer's movement.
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

// A browser never waits on a swap: it presents when the pass returns to it.
void askunsyncedswaps() {}

namespace {

void pass()
{
    gettimeofday(&values->timenow, nullptr);
    looppass();
}

}  // namespace

// For the page: update ticks and frames drawn since start-up.
extern "C" EMSCRIPTEN_KEEPALIVE int sceneticks()
{
    return values ? values->drehen : 0;
}

extern "C" EMSCRIPTEN_KEEPALIVE int sceneframes()
{
    return values ? values->fps : 0;
}

int main()
{
    if (const int failed = startup())
        return failed;
    // Only the locked pointer's movement reaches the program (the page holds back the rest), and
    // every motion carries the hand's movement, the first one too.
    values->lockedpointer = true;
    emscripten_set_main_loop(pass, 0, 0);
    // As soon as it can, not once per displayed frame: a tick falls due every 16666 µs, and calls at
    // a 60 Hz display's rate find about a third of them a hair short of due.
    emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
    // Returns to the browser with the program still running.
    emscripten_exit_with_live_runtime();
}

// The page's loop that spins, for the benchmark: a pass as soon as the browser can run one.
#include "webpasses.h"
#include "scene.h"

#include <emscripten.h>

#include <sys/time.h>

namespace {

void pass()
{
    gettimeofday(&values->timenow, nullptr);
    looppass();
}

}  // namespace

void startpasses()
{
    emscripten_set_main_loop(pass, 0, 0);
    emscripten_set_main_loop_timing(EM_TIMING_SETIMMEDIATE, 0);
}

// The browser's platform calls and entry. A page may not loop for ever: the browser calls one pass of
// the loop at a time, and presents what the passes drew at its display's rate. So a pass runs at each
// of the display's frames, and at a timer set for the next update tick; nothing else is due in
// between that the page would show. The page stops the passes when the program exits.
#include "platform.h"
#include "values.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <sys/time.h>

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

namespace {

double timerset;  // emscripten_get_now() when the tick's timer was set, milliseconds
double timerasked;  // the timer's delay, milliseconds

// A pass that never came back ended the program: its exit unwinds to the browser. Nothing may run a
// pass after that.
bool passing = false;

bool pass()
{
    if (passing)
        return false;
    passing = true;
    gettimeofday(&values->timenow, nullptr);
    looppass();
    passing = false;
    return true;
}

void tickpass(void*);

// Timers wake late, by whole milliseconds and more: the timer is set for the tick less how late they
// lately woke, and the rest is waited out a pass at a time through the browser's own queue.
void settickpass()
{
    timeval now;
    gettimeofday(&now, nullptr);
    const long asked = timeleft(now, values->tupdate, tickperiod) - values->wakelate;
    if (asked <= 0) {
        emscripten_set_immediate(tickpass, nullptr);
        return;
    }
    timerset = emscripten_get_now();
    timerasked = asked / 1000.0;
    emscripten_set_timeout(tickpass, timerasked, nullptr);
}

void tickpass(void*)
{
    if (timerasked > 0) {
        const double late = emscripten_get_now() - timerset - timerasked;
        values->wakelate = nextwakelate(values->wakelate, long(late * 1000));
        timerasked = 0;
    }
    if (pass())
        settickpass();
}

void framepass()
{
    pass();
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
    // At the display's frames; the browser shows nothing drawn in between.
    emscripten_set_main_loop(framepass, 0, 0);
    tickpass(nullptr);
    // Returns to the browser with the program still running.
    emscripten_exit_with_live_runtime();
}

// When the browser calls the loop's passes: at each of the display's frames, and at a timer set for the
// next update tick. The browser presents only at its display's frames, so frames are drawn there and
// nowhere else: the timer's pass runs the tick alone.
#include "webpasses.h"
#include "scene.h"

#include <emscripten.h>
#include <emscripten/eventloop.h>

#include <sys/time.h>

namespace {

double timerset;  // emscripten_get_now() when the tick's timer was set, milliseconds
double timerasked;  // the timer's delay, milliseconds

// A pass that never came back ended the program: its exit unwinds to the browser. Nothing may run a
// pass after that.
bool passing = false;

bool beginpass()
{
    if (passing)
        return false;
    passing = true;
    timeval clock;
    gettimeofday(&clock, nullptr);
    values->timenow = pagetime(clock);
    return true;
}

void endpass()
{
    passing = false;
}

void tickpass(void*);

// Timers wake late, by whole milliseconds and more: the timer is set for the tick less how late they
// lately woke, and the rest is waited out a pass at a time through the browser's own queue.
void settickpass()
{
    timeval clock;
    gettimeofday(&clock, nullptr);
    const long asked = ticktimer(pagetime(clock));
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
    if (!beginpass())
        return;
    timerpass();
    endpass();
    settickpass();
}

void framepass()
{
    if (!beginpass())
        return;
    displaypass();
    endpass();
}

}  // namespace

void startpasses()
{
    emscripten_set_main_loop(framepass, 0, 0);
    tickpass(nullptr);
}

// The scene's whole state: one record, allocated at start-up, reached through
// `values` and never freed.
//
// Read from outside the running program, by where the fields of `RecordField` lie, which each build
// publishes in `recordlayout`: the window tests and the Wine tests (tests/support/record.cpp), the
// benchmark's turnlost (through the same reader) and bench.py (the Windows build's pace). The page
// exports its own readers (src/platform_web.cpp). Fields are only ever appended, never reordered.
#pragma once

#include "recordlayout.h"

#include <SDL.h>
#include <sys/time.h>

class Values {
public:
    // ---- the window
    int iWidth;         // window width, pixels: 800
    int iHeight;        // window height, pixels: 600
    // ---- the view and the walk
    float speed;        // speed factor, 0.2; nothing reads it
    int camera[3];      // view angles, whole degrees: [0] pitch -90..90 (positive looks down),
                        // [1] yaw, unbounded (positive turns right), [2] always 0
    int ppos[3];        // viewer position, world units (x, y, z); starts at (-300, 0, 0), y stays 0
    int pmov[3];        // motion per update tick in the viewer's axes, world units, each -10, 0 or 10:
                        // [0] sideways (+ right), [1] vertical (always 0), [2] line of sight (- forward)
    int drehen;         // update ticks since start-up; the cube turns 2 degrees per tick
    // ---- pacing
    timeval timenow;    // time of day at the top of the current loop pass
    timeval tupdate;    // timenow of the pass that ran the last update tick
    int fps;            // frames drawn since start-up; read only from outside: the page, tests, benchmark
    int fps_limit;      // frame-rate cap, frames per second, > 0: 600
    timeval fpsupdate;  // timenow of the pass that drew the last frame
    // ---- the hand
    bool pointerseen;   // whether `pointer` holds where the pointer is: false until a motion arrives, and
                        // again whenever the pointer enters or leaves the window
    int pointer[2];     // where the last motion left the pointer, screen pixels (x, y); the hand's movement
                        // is measured from here, not taken from the library's relative figures
    bool lockedpointer; // in a browser: each motion carries the locked pointer's movement, its position
                        // means nothing
    bool devicemotion;  // on X11 and Xwayland: the hand's movement is read from the pointing devices, not
                        // from positions, which stop at the screen's edge (and on Xwayland go where the
                        // compositor moves its hidden pointer)
    int origin[2];      // with devicemotion: where the window's top-left corner was at the last tick, screen
                        // pixels (x, y)
    // ---- pacing, learned as the program runs
    long wakelate;      // how late sleeps have lately woken, microseconds, 0..2000: the loop stops sleeping
                        // this long before a tick or frame falls due, and reads the clock until it is due
    // ---- touch, on the page
    int lookfinger;     // on a touch screen: the finger that looks around, by the browser's id; -1 for none
    double lookat[2];   // where that finger was last, CSS pixels in the picture (x, y)
    double lookrest[2]; // its turn not yet made, degrees (yaw, pitch), -1..1: the view turns in whole degrees
    int walkfinger;     // the finger that walks, by the browser's id; -1 for none
    double walkfrom[2]; // where that finger landed, CSS pixels in the picture: the stick's centre
    // ---- pacing, learned as the program runs
    long framecost;     // how long a frame lately took to draw and swap, microseconds, 0..tickperiod: a
                        // frame is started only when the next update tick falls due at least this long after
};

extern Values* values;

const long tickperiod = 16666;  // microseconds between update ticks, about 60 per second

// Microseconds from tv2 to tv1.
long gettimevaldiff(timeval tv1, timeval tv2);

// Allocates the record and assigns the start values.
void startvalues();

// Starts SDL and opens the window; 0 on success, otherwise the exit status after the message.
int startup();

// Whether an activity last run at `last` is due again at `now`.
bool due(timeval now, timeval last, long period);

// One pass of the main loop, judged against values->timenow: the update tick when it is due, then a
// frame when one is due and would be done before the next tick.
void looppass();

// The page's passes, which the browser calls (webpasses.cpp); it presents what they drew only at its
// display's frames. At one of the display's frames: the update tick when it is due or falls due
// before the display's next frame, then the frame when one is due.
void displaypass();
// At the tick's timer: the update tick alone, when it is due.
void timerpass();
// Microseconds from `now` to set the tick's timer for: until the tick falls due, less how late timers
// lately woke; 0 or less for at once.
long ticktimer(timeval now);
// The time a page's pass goes by, for the clock of the day at `clock`: a tick run ahead stamps when it
// fell due, and until then that stamp is the time.
timeval pagetime(timeval clock);

// The update tick: the queued events, then the cube's turn and the walk; `stamp` becomes `tupdate`.
void updatetick(timeval stamp);

// Draws a frame at values->timenow and learns from it how long frames take: the drawing and the swap,
// which may wait for the display.
void drawframe();

// Microseconds from `now` until an activity last run at `last` falls due again: 0 when it is due,
// otherwise more than 0 and at most one period, whatever the clock did.
long timeleft(timeval now, timeval last, long period);

// Whether a frame started at values->timenow would be done before the next update tick falls due.
bool framefits();

// Microseconds from values->timenow until the next update tick or frame falls due; 0 when one is due.
// A frame that would not be done before the tick waits for the tick. Never more than one period,
// however the clock of the day was stepped.
long untildue();

// The estimate of how long a frame takes, after one that took `took` microseconds.
long nextframecost(long framecost, long took);

// Gives the processor back for `idle` microseconds less how late sleeps lately woke, or until a motion
// comes for the loop to hold the pointer; the loop reads the clock itself for the rest. Learns from
// each sleep that ran its time how late it woke.
void rest(long idle);

// The estimate of how late sleeps wake, after one that woke `late` microseconds late.
long nextwakelate(long wakelate, long late);

// Advances the cube and walks the viewer by one update tick.
void walk();

// The cube's turn in degrees after `drehen` ticks, as handed to OpenGL.
float cubeangle(int drehen);

// Turns the view by the hand's movement, one degree per unit: right, and down up to the stop at 90°.
void look(int right, int down);

// Handles one event, in the update tick: W, A, S and D set the walk, the mouse turns the view and is
// held at the window's centre, Escape or a close request ends the program.
void update(SDL_Event event);
// Draws the whole scene from the record, presents it and counts the frame.
void paint();

// The program's entry; SDL's start-up glue, or our own where SDL has none, calls it.
extern "C" int SDL_main(int argc, char* argv[]);

// The scene's whole state: one record, allocated at start-up, reached through
// `values` and never freed.
//
// Read from outside the running program by one reader (rig/record.cpp), for the window tests, the
// Wine tests and the benchmark's turnlost and recordpace (the Windows build's pace, for bench.py), by
// where the fields of `RecordField` lie, which each build publishes in `recordlayout`. The page
// exports its own readers (src/platform_web.cpp). Fields are only ever appended, never reordered.
// The program's functions on it: scene.h.
#pragma once

#include "recordlayout.h"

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
    bool devicemotion;  // on X11, Xwayland and Windows (raw input): the hand's movement is read from the
                        // pointing devices, not from positions, which stop at the screen's edge (and on
                        // Xwayland go where the compositor moves its hidden pointer)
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

// A gesture's steps, for the touch tables with and without a browser: a finger lands, goes to a
// place, or lifts. Places are CSS pixels, measured as each table says.
#pragma once

struct Step {
    enum { down, to, up } what;
    int finger;
    double x = 0, y = 0;
};

inline Step down(int finger, double x, double y) { return {Step::down, finger, x, y}; }
inline Step to(int finger, double x, double y) { return {Step::to, finger, x, y}; }
inline Step up(int finger) { return {Step::up, finger}; }

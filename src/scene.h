// The program's functions, all on the one record in values.h: time, the paced main loop and the
// page's passes, input (`update`), drawing (`paint`) and start-up (`SDL_main`); defined in main.cpp.
// The record stands apart, since readers outside the program take its layout, not these.
#pragma once

#include "values.h"

#include <SDL.h>
#include <sys/time.h>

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

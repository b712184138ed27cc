// A walkable scene: a brown ground square and a turning six-coloured cube under a blue sky.
// W, A, S, D walk, the mouse looks around, Escape or closing the window ends it.
#include "scene.h"
#include "platform.h"

#include <SDL_opengl.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

Values* values;

extern "C" const unsigned recordlayout[] = {
    offsetof(Values, iWidth), offsetof(Values, iHeight), offsetof(Values, camera), offsetof(Values, ppos),
    offsetof(Values, drehen), offsetof(Values, tupdate), offsetof(Values, fps), offsetof(Values, fps_limit),
    offsetof(Values, pointerseen), offsetof(Values, pointer), offsetof(Values, devicemotion),
    offsetof(Values, tupdate) + offsetof(timeval, tv_usec)};
static_assert(sizeof recordlayout / sizeof *recordlayout == unsigned(RecordField::count),
              "a place for every field read from outside");

// ---- time

// A difference beyond long's range (35 minutes where long has 32 bits, as on Windows) comes back as
// the nearest long of the same sign rather than overflowing: a clock step is still seen as one.
long gettimevaldiff(timeval tv1, timeval tv2)
{
    const long long seconds = static_cast<long long>(tv1.tv_sec) - static_cast<long long>(tv2.tv_sec);
    const long most = LONG_MAX / 1000000 - 1;  // whole seconds that fit, with any microseconds added
    if (seconds > most)
        return LONG_MAX;
    if (seconds < -most)
        return LONG_MIN;
    return long(seconds) * 1000000 + (long(tv1.tv_usec) - long(tv2.tv_usec));
}

// A clock stepped backwards counts as due at once, so the scene never freezes until the clock
// catches up with the old stamp.
bool due(timeval now, timeval last, long period)
{
    const long elapsed = gettimevaldiff(now, last);
    return elapsed >= period || elapsed < 0;
}

long timeleft(timeval now, timeval last, long period)
{
    return due(now, last, period) ? 0 : period - gettimevaldiff(now, last);
}

// ---- the loop: update ticks, frames and the waits between them

namespace {

const double pi = 3.141592653589793;

// Truncates toward zero; saturates instead of overflowing, which only an absurdly long walk could reach.
int tocoordinate(double d)
{
    return static_cast<int>(std::clamp(d, -double(INT_MAX), double(INT_MAX)));
}

// Past INT_MAX ticks (about 414 days) the count goes on from the same point of the turn: 180 ticks
// are one whole turn.
int nexttick(int drehen)
{
    return drehen == INT_MAX ? INT_MAX % 180 + 1 : drehen + 1;
}

// A window moved under the resting pointer leaves it off the centre, and no motion comes to warp it
// back: a fast hand's burst, taken in at once, could then carry it out of the window before the next
// warp, and the movement out there is the window's no more.
void recentre()
{
    Values& v = *values;
    if (!v.devicemotion)
        return;
    int left, top;
    windoworigin(left, top);
    if (left == v.origin[0] && top == v.origin[1])
        return;
    v.origin[0] = left;
    v.origin[1] = top;
    if (windowmoved(left, top) && (SDL_GetAppState() & SDL_APPMOUSEFOCUS))
        SDL_WarpMouse(Uint16(v.iWidth >> 1), Uint16(v.iHeight >> 1));
}

}  // namespace

void walk()
{
    Values& v = *values;
    v.drehen = nexttick(v.drehen);
    const double a = v.camera[1] * pi / 180;
    v.ppos[0] = tocoordinate(std::cos(a) * v.pmov[0] + std::sin(v.camera[1] * pi / -180) * v.pmov[2] + v.ppos[0]);
    v.ppos[1] = v.ppos[1] + v.pmov[1];
    v.ppos[2] = tocoordinate(std::sin(a) * v.pmov[0] + std::cos(a) * v.pmov[2] + v.ppos[2]);
}

void updatetick(timeval stamp)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        update(event);
        // Each of update()'s warps waits for the display server: a tick with many motions takes long.
        holdpointer(values->iWidth >> 1, values->iHeight >> 1, false);
    }
    recentre();
    holdpointer(values->iWidth >> 1, values->iHeight >> 1, true);
    walk();
    values->tupdate = stamp;
}

void drawframe()
{
    Values& v = *values;
    const auto began = std::chrono::steady_clock::now();
    paint();
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    v.framecost = nextframecost(v.framecost, long(took.count()));
    v.fpsupdate = v.timenow;
}

bool framefits()
{
    const Values& v = *values;
    return timeleft(v.timenow, v.tupdate, tickperiod) >= v.framecost;
}

// At most one tick and one frame per pass; each leaves the pass's own time behind, so late time is
// dropped rather than caught up. A frame that would still be drawing when the next tick falls due
// would make that tick late, and show nothing the frame after the tick would not: it waits for the tick.
void looppass()
{
    Values& v = *values;
    if (due(v.timenow, v.tupdate, tickperiod))
        updatetick(v.timenow);
    if (due(v.timenow, v.fpsupdate, 1000000 / v.fps_limit) && framefits())
        drawframe();
}

long untildue()
{
    const Values& v = *values;
    const long tick = timeleft(v.timenow, v.tupdate, tickperiod);
    const long frame = timeleft(v.timenow, v.fpsupdate, 1000000 / v.fps_limit);
    return frame < tick && tick - frame >= v.framecost ? frame : tick;
}

long nextframecost(long framecost, long took)
{
    // Up by an eighth when a frame took longer than thought, down by a 128th when not: the estimate
    // settles near the slowest frame in sixteen, so that a frame seldom holds up a tick, and a stall
    // lifts it only one step. Where swaps wait for the display, a frame started just after a refresh
    // waits a whole one; the slow fall keeps that in the estimate between such frames. Never more than
    // a tick period, so that no frame waits longer than for the next tick.
    if (took > framecost)
        return std::min(framecost + std::max(framecost / 8, 16L), tickperiod);
    return std::max(framecost - std::max(framecost / 128, 1L), 0L);
}

long nextwakelate(long wakelate, long late)
{
    // A step up when a sleep woke later than the estimate, a smaller one down when not: the estimate
    // settles where about one sleep in nine wakes later, and a stall (the machine busy elsewhere) moves
    // it only one step. Bounded, so that it keeps the loop sleeping on a machine whose sleeps wake
    // coarsely.
    const long most = 2000;
    return late > wakelate ? std::min(wakelate + 8, most) : std::max(wakelate - 1, 0L);
}

void rest(long idle)
{
    Values& v = *values;
    const long asked = idle - v.wakelate;
    if (asked <= 0)
        return;
    // A wake for the pointer tells nothing of how late sleeps wake.
    const long slept = sleepuntilinput(asked);
    if (slept >= 0)
        v.wakelate = nextwakelate(v.wakelate, slept - asked);
}

// ---- the page's passes

namespace {

timeval later(timeval t, long microseconds)
{
    const long usec = t.tv_usec + microseconds;
    t.tv_sec += usec / 1000000;
    t.tv_usec = usec % 1000000;
    return t;
}

}  // namespace

// The browser shows what a pass draws only at its display's next frame, so a tick that falls due before
// that frame runs now, stamped as when it falls due: each of the display's frames shows the last tick
// due before it, the ticks keep their pace, and none waits behind the drawing of a frame. Where the
// display's next frame comes is told by the last one: frames are drawn only here, in every pass.
void displaypass()
{
    Values& v = *values;
    const long untilnextframe = std::min(gettimevaldiff(v.timenow, v.fpsupdate), tickperiod);
    if (due(v.timenow, v.tupdate, tickperiod))
        updatetick(v.timenow);
    else if (timeleft(v.timenow, v.tupdate, tickperiod) < untilnextframe)
        updatetick(later(v.tupdate, tickperiod));
    if (due(v.timenow, v.fpsupdate, 1000000 / v.fps_limit))
        drawframe();
}

void timerpass()
{
    if (due(values->timenow, values->tupdate, tickperiod))
        updatetick(values->timenow);
}

long ticktimer(timeval now)
{
    return timeleft(now, values->tupdate, tickperiod) - values->wakelate;
}

timeval pagetime(timeval clock)
{
    const long ahead = gettimevaldiff(values->tupdate, clock);
    return ahead > 0 && ahead <= tickperiod ? values->tupdate : clock;
}

// ---- input

namespace {

// The yaw is unbounded; once a sum would leave int's range, whole turns are dropped so the view keeps
// its direction instead of overflowing.
int turnyaw(int yaw, int delta)
{
    long long sum = static_cast<long long>(yaw) + delta;
    if (sum > INT_MAX || sum < INT_MIN)
        sum %= 360;
    return static_cast<int>(sum);
}

// sdl12-compat reports the pointer's leaving the window as a motion to the window's edge, right before
// the window loses the pointer. It is no movement of the hand, nor one to bring the pointer back for: the
// hand's movement is read by the platform, which keeps the pointer in, and a pointer placed elsewhere
// (as a remote desktop places it) stays there.
bool leavingmotion(const SDL_MouseMotionEvent& motion)
{
    static const bool madeup = SDL_Linked_Version()->patch >= 50;
    const Values& v = *values;
    SDL_Event next;
    return madeup && (motion.x == 0 || motion.y == 0 || motion.x == v.iWidth - 1 || motion.y == v.iHeight - 1) &&
           SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 1 && next.type == SDL_ACTIVEEVENT &&
           !next.active.gain && (next.active.state & SDL_APPMOUSEFOCUS);
}

// Turns the view by the hand's movement that the platform read itself, part by part.
void lookbydevices()
{
    int right, down;
    while (devicemovement(right, down))
        look(right, down);
}

// The hand's movement that a motion brings, in pixels, where it is not read from the devices; false
// where it brings none.
bool positionmovement(const SDL_MouseMotionEvent& motion, int& right, int& down)
{
    Values& v = *values;
    if (v.lockedpointer) {
        right = motion.xrel;
        down = motion.yrel;
        return true;
    }
    // The movement runs from the last motion's position to this one's, on the screen: sdl12-compat
    // reports none for the first motion after each warp, which a fast hand makes all the time, and a
    // window moved under a resting pointer is no movement of the hand.
    int left, top;
    windoworigin(left, top);
    const int x = left + motion.x;
    const int y = top + motion.y;
    right = x - v.pointer[0];
    down = y - v.pointer[1];
    // The first motion only tells where the pointer is.
    const bool seen = v.pointerseen;
    v.pointerseen = true;
    v.pointer[0] = x;
    v.pointer[1] = y;
    // Nor is the warp's motion back to the centre a movement.
    return seen && (motion.x != v.iWidth >> 1 || motion.y != v.iHeight >> 1);
}

void endprogram()
{
    SDL_Quit();
    std::exit(0);
}

}  // namespace

void look(int right, int down)
{
    Values& v = *values;
    v.camera[1] = turnyaw(v.camera[1], right);
    v.camera[0] = std::clamp(v.camera[0] + down, -90, 90);
}

void update(SDL_Event event)
{
    Values& v = *values;
    switch (event.type) {
    case SDL_ACTIVEEVENT:
        // Where the pointer comes into the window, or goes out, tells nothing of the hand's movement.
        if (event.active.state & SDL_APPMOUSEFOCUS)
            v.pointerseen = false;
        break;
    case SDL_MOUSEMOTION: {
        if (leavingmotion(event.motion))
            break;
        int right, down;
        if (v.devicemotion)
            lookbydevices();
        else if (positionmovement(event.motion, right, down))
            look(right, down);
        // The warp comes back as a motion ending at the centre.
        const int centrex = v.iWidth >> 1;
        const int centrey = v.iHeight >> 1;
        if (event.motion.x != centrex || event.motion.y != centrey)
            SDL_WarpMouse(Uint16(centrex), Uint16(centrey));
        break;
    }
    case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
        case SDLK_ESCAPE: endprogram(); break;
        case SDLK_w: v.pmov[2] = -10; break;
        case SDLK_a: v.pmov[0] = -10; break;
        case SDLK_s: v.pmov[2] = 10; break;
        case SDLK_d: v.pmov[0] = 10; break;
        default: break;
        }
        break;
    case SDL_KEYUP:
        switch (event.key.keysym.sym) {
        case SDLK_w:
        case SDLK_s: v.pmov[2] = 0; break;
        case SDLK_a:
        case SDLK_d: v.pmov[0] = 0; break;
        default: break;
        }
        break;
    case SDL_QUIT:
        endprogram();
        break;
    default:
        break;
    }
}

// ---- drawing

// A float holds every whole degree only below 2^24; beyond that whole turns are dropped, which
// leaves the rotation as it was. Computed wide so that twice the count cannot overflow.
float cubeangle(int drehen)
{
    const long long degrees = 2LL * drehen;
    const long long exact = 1LL << 24;
    return float(degrees < exact && degrees > -exact ? degrees : degrees % 360);
}

void paint()
{
    const Values& v = *values;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The projection matrix stays the identity; the frustum rides on the model-view matrix.
    glFrustum(-1.6, 1.6, -1.2, 1.2, 1.5, 1280);
    glClearColor(0.1f, 0.4f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glRotatef(float(v.camera[0]), 1, 0, 0);
    glRotatef(float(v.camera[1]), 0, 1, 0);
    glTranslatef(float(-v.ppos[0]), float(-v.ppos[1]), float(-v.ppos[2]));

    glBegin(GL_QUADS);
    glColor3f(0.6f, 0.3f, 0.1f);
    glVertex3f(-512, -230, -512);
    glVertex3f(-512, -230, 512);
    glVertex3f(512, -230, 512);
    glVertex3f(512, -230, -512);
    glEnd();

    glPushMatrix();
    glTranslatef(0, 0, -3.5f);
    glRotatef(180, 0, 1, 0);
    glRotatef(60, 1, 1, 0);
    glRotatef(cubeangle(v.drehen), 0.5f, 1, 1.5f);
    glBegin(GL_QUADS);
    glColor3f(0, 1, 0);  // z = -64
    glVertex3f(64, 64, -64);
    glVertex3f(64, -64, -64);
    glVertex3f(-64, -64, -64);
    glVertex3f(-64, 64, -64);
    glColor3f(1, 0, 0);  // z = 64
    glVertex3f(64, 64, 64);
    glVertex3f(-64, 64, 64);
    glVertex3f(-64, -64, 64);
    glVertex3f(64, -64, 64);
    glColor3f(0, 0, 1);  // x = 64
    glVertex3f(64, 64, -64);
    glVertex3f(64, 64, 64);
    glVertex3f(64, -64, 64);
    glVertex3f(64, -64, -64);
    glColor3f(1, 1, 0);  // y = -64
    glVertex3f(64, -64, -64);
    glVertex3f(64, -64, 64);
    glVertex3f(-64, -64, 64);
    glVertex3f(-64, -64, -64);
    glColor3f(0, 0.5f, 1);  // x = -64
    glVertex3f(-64, -64, -64);
    glVertex3f(-64, -64, 64);
    glVertex3f(-64, 64, 64);
    glVertex3f(-64, 64, -64);
    glColor3f(1, 0.1f, 0.8f);  // y = 64
    glVertex3f(64, 64, 64);
    glVertex3f(64, 64, -64);
    glVertex3f(-64, 64, -64);
    glVertex3f(-64, 64, 64);
    glEnd();
    glPopMatrix();

    SDL_GL_SwapBuffers();
    ++values->fps;
}

// ---- start-up

namespace {

// With no display, SDL 2 quietly falls back to drivers that render nowhere; for a program whose only
// output is its picture, that is video that could not be started.
bool showsnowindow()
{
    char name[32];
    if (!SDL_VideoDriverName(name, sizeof name))
        return false;
    if (std::strcmp(name, "offscreen") != 0 && std::strcmp(name, "dummy") != 0)
        return false;
    SDL_SetError("%s video driver shows no window", name);
    return true;
}

// Writes the start-up failure line; shuts SDL down again where it had started. The line comes after
// the shut-down: the original SDL 1.2's text-mode driver writes into the terminal's alternate screen,
// which the terminal throws away when SDL gives it back.
int fail(const char* text, bool sdlstarted)
{
    const std::string error = SDL_GetError();
    if (sdlstarted)
        SDL_Quit();
    std::cout << text << " (" << error << ")" << std::endl;
    return 1;
}

}  // namespace

void startvalues()
{
    values = new Values();
    values->iWidth = 800;
    values->iHeight = 600;
    values->speed = 0.2f;
    for (int i = 0; i < 3; ++i)
        values->camera[i] = values->ppos[i] = values->pmov[i] = 0;
    values->fps = 0;
    values->fps_limit = 600;
    values->drehen = 0;
    values->lookfinger = values->walkfinger = -1;
}

int startup()
{
    startvalues();
    // sdl12-compat draws into an off-screen framebuffer and copies it to the window at every swap, so
    // that windows can be scaled. This one never is, and under software OpenGL the copy costs nearly
    // half the frame rate. A user's own setting wins.
    setenv("SDL12COMPAT_OPENGL_SCALING", "0", 0);
    // Mesa's software OpenGL (llvmpipe) draws with a thread for each core. For a scene this small more
    // threads only make each frame slower and dearer (docs/benchmark.md, "Mesa's drawing threads").
    // Other drivers ignore it.
    setenv("LP_NUM_THREADS", "1", 0);
    const char* const notstarted = "Die SDL konnte nicht initalisiert werden";
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return fail(notstarted, false);
    if (showsnowindow())
        return fail(notstarted, true);
    SDL_WM_SetCaption("Test", "Test");
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    askunsyncedswaps();
    if (!SDL_SetVideoMode(values->iWidth, values->iHeight, 32, SDL_OPENGL))
        return fail("Das OpenGL-Fenster konnte nicht geöffnet werden", true);
    // A Wayland compositor never lets a client move the user's pointer. Xwayland carries out the warp
    // for real only while the pointer is hidden: it then holds it at the centre, and its pointing
    // device reports the hand's movement.
    if (onxwayland())
        SDL_ShowCursor(SDL_DISABLE);
    // The pointer stops at the screen's edge, and leaves the window, while the hand goes on; the device
    // tells all of the hand's movement, where the platform can read it.
    values->devicemotion = watchdevices();
    windoworigin(values->origin[0], values->origin[1]);
    glEnable(GL_DEPTH_TEST);
    gettimeofday(&values->tupdate, nullptr);
    gettimeofday(&values->fpsupdate, nullptr);
    values->ppos[0] = -300;
    return 0;
}

int SDL_main(int, char*[])
{
    if (const int failed = startup())
        return failed;
    // Ends only inside update(), on Escape or a close request.
    for (;;) {
        gettimeofday(&values->timenow, nullptr);
        holdpointer(values->iWidth >> 1, values->iHeight >> 1, false);
        if (const long idle = untildue())
            rest(idle);
        else
            looppass();
    }
}

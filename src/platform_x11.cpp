// Where SDL draws through X11: Linux and the BSDs.
#include "platform.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

namespace {

// Xwayland 23.1 and later announce themselves with an extension; earlier ones (Debian 12 has 22.1)
// name their RandR outputs XWAYLAND0, XWAYLAND1, ...
bool isxwayland(Display* display)
{
    int opcode, event, error;
    if (XQueryExtension(display, "XWAYLAND", &opcode, &event, &error))
        return true;
    if (!XRRQueryExtension(display, &event, &error))
        return false;
    XRRScreenResources* screen = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    if (!screen)
        return false;
    bool named = false;
    for (int i = 0; i < screen->noutput && !named; ++i) {
        if (XRROutputInfo* output = XRRGetOutputInfo(display, screen, screen->outputs[i])) {
            named = std::strncmp(output->name, "XWAYLAND", 8) == 0;
            XRRFreeOutputInfo(output);
        }
    }
    XRRFreeScreenResources(screen);
    return named;
}

// The hand's raw motion and the pointer's crossings of SDL's window come over a connection of the
// program's own: SDL reads every event on its connection itself and passes none of these on, and only
// in update ticks. The crossings come in the order the server saw them among the raw motions, so that
// a movement is known to have been made inside the window or out of it, however late the program
// reads it. Raw motion goes to every client that asks; the window's own motions go only to the first
// kind of client asking (XInput 2 before the core protocol), so asking for those would take them
// from SDL.
struct Hand {
    Display* display = nullptr;
    int opcode = 0;
    Window window = 0;             // SDL's
    int width = 0, height = 0;     // the window's, pixels
    bool inside = false;           // whether the pointer is over the window
    bool counting = false;         // on Xwayland: whether all movement over the window is read from here
    bool carriedout = false;       // whether the hand's own move has taken the pointer out across the
                                   // window's edge, where SDL hears of it no more
    bool moved = false;            // whether the hand moved since the pointer was last held
    bool movedsincetick = false;   // whether the hand moved since the last update tick was held after
    unsigned entries = 0;          // crossings into the window so far
    Time lasttime = 0;             // the last movement: when, server milliseconds
    double lastright = 0, lastdown = 0;  // and how far, pixels
    std::map<int, bool> relative;  // by device: whether it reports movements rather than places
    // Counted and not yet handed out, pixels (right, down): a run a way up or down, since the pitch
    // stops at straight up and down, and a flick that went past the stop and back must come back.
    std::deque<std::pair<double, double>> counted;
    double right = 0, down = 0;    // handed out less than counted, pixels: less than one each
    bool barriers = false;         // whether the server has XFixes' pointer barriers
    PointerBarrier fence[4] = {};  // on Xwayland, while the pointer is over the window: at its edges
};

Hand* openhand()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    info.info.x11.lock_func();
    Display* display = XOpenDisplay(DisplayString(info.info.x11.display));
    info.info.x11.unlock_func();
    if (!display)
        return nullptr;
    // XInput 2.1 or later: an XInput 2.0 client gets no raw motion while the pointer is grabbed, as it
    // is while a button is held, and the hand's moves in a drag would turn nothing.
    int opcode, event, error, major = 2, minor = 1;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error) ||
        XIQueryVersion(display, &major, &minor) != Success) {
        XCloseDisplay(display);
        return nullptr;
    }
    auto* h = new Hand;
    h->display = display;
    h->opcode = opcode;
    int fixesmajor = 5, fixesminor = 0;
    h->barriers = XFixesQueryExtension(display, &event, &error) &&
                  XFixesQueryVersion(display, &fixesmajor, &fixesminor) && fixesmajor >= 5;
    h->window = info.info.x11.window;
    unsigned char raw[XIMaskLen(XI_RawMotion)] = {};
    XISetMask(raw, XI_RawMotion);
    XIEventMask rawmask{XIAllMasterDevices, sizeof raw, raw};
    XISelectEvents(display, DefaultRootWindow(display), &rawmask, 1);
    unsigned char crossing[XIMaskLen(XI_Leave)] = {};
    XISetMask(crossing, XI_Enter);
    XISetMask(crossing, XI_Leave);
    XIEventMask crossingmask{XIAllMasterDevices, sizeof crossing, crossing};
    XISelectEvents(display, h->window, &crossingmask, 1);
    // Where the pointer is now; the crossings from here on are reported.
    Window root, child;
    int rootx, rooty, x, y;
    unsigned buttons;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, h->window, &attributes)) {
        h->width = attributes.width;
        h->height = attributes.height;
    }
    h->inside = XQueryPointer(display, h->window, &root, &child, &rootx, &rooty, &x, &y, &buttons) && x >= 0 &&
                y >= 0 && x < h->width && y < h->height;
    XFlush(display);
    return h;
}

Hand* hand()
{
    static Hand* const opened = openhand();
    return opened;
}

// The raw motion of a device in absolute mode tells where, not how far the hand moved: a tablet's, a
// touch screen's, and that of Xwayland's own absolute pointer for a motion the compositor sent no
// relative movement with.
bool reportsmovement(Hand& h, int device)
{
    if (!h.relative.count(device)) {
        // All devices at once: asking after one that has just gone would be an X error, which ends
        // the program.
        int count = 0;
        if (XIDeviceInfo* devices = XIQueryDevice(h.display, XIAllDevices, &count)) {
            for (const XIDeviceInfo* d = devices; d != devices + count; ++d)
                for (int i = 0; i < d->num_classes; ++i) {
                    const auto* axis = reinterpret_cast<const XIValuatorClassInfo*>(d->classes[i]);
                    if (axis->type == XIValuatorClass && axis->number == 0)
                        h.relative[d->deviceid] = axis->mode == XIModeRelative;
                }
            XIFreeDeviceInfo(devices);
        }
    }
    const auto known = h.relative.find(device);
    return known != h.relative.end() && known->second;
}

// The movement a raw motion reports, in pixels; false where it reports none.
bool movement(Hand& h, const XIRawEvent& motion, double& right, double& down)
{
    if (motion.valuators.mask_len == 0 || !reportsmovement(h, motion.sourceid))
        return false;
    // Only the axes that moved are given, in order; x and y are the first two.
    const double* value = motion.valuators.values;
    right = XIMaskIsSet(motion.valuators.mask, 0) ? *value++ : 0;
    down = XIMaskIsSet(motion.valuators.mask, 1) ? *value : 0;
    return true;
}

// Whether the pointer left the window because the hand's last movement carried it across the edge:
// the crossing comes right after that movement, at the same time, outside the window. A window moved
// or covered under the pointer, or a grab, is no movement; nor is a move whose figures are where it
// left the pointer, which placed it there (XTest's moves to a place, as a remote desktop's are, come
// as raw motion of a device that otherwise reports movements).
bool carriedout(const Hand& h, const XIEnterEvent& leave)
{
    const bool outside = leave.event_x < 0 || leave.event_y < 0 || leave.event_x >= h.width || leave.event_y >= h.height;
    const bool placed = h.lastright == leave.root_x && h.lastdown == leave.root_y;
    return leave.mode == XINotifyNormal && leave.time == h.lasttime && outside && !placed;
}

void takedownfence(Hand& h)
{
    if (!h.fence[0])
        return;
    for (PointerBarrier& barrier : h.fence) {
        XFixesDestroyPointerBarrier(h.display, barrier);
        barrier = 0;
    }
}

// On Xwayland, while the pointer is over the window: barriers at the window's edges, which the X
// pointer crosses inward only. Xwayland moves its pointer by the hand's movement while it holds the
// compositor's, and lets go of that hold as soon as its pointer leaves the window; the barriers keep
// it in for as long as the program takes to bring it back, however quick the flick. The compositor's
// pointer is held all that time and goes nowhere; the raw motion is the hand's, unclipped.
// (left, top): the window's corner on the screen, pixels.
void putupfence(Hand& h, int left, int top)
{
    if (!h.barriers)
        return;
    takedownfence(h);
    const Window root = DefaultRootWindow(h.display);
    // Each lets the pointer by the way in only, and reaches a pixel past the corners.
    const auto barrier = [&](int x1, int y1, int x2, int y2, int wayin) {
        return XFixesCreatePointerBarrier(h.display, root, x1, y1, x2, y2, wayin, 0, nullptr);
    };
    const int right = left + h.width, bottom = top + h.height;
    h.fence[0] = barrier(left, top - 1, left, bottom + 1, BarrierPositiveX);
    h.fence[1] = barrier(right, top - 1, right, bottom + 1, BarrierNegativeX);
    h.fence[2] = barrier(left - 1, top, right + 1, top, BarrierPositiveY);
    h.fence[3] = barrier(left - 1, bottom, right + 1, bottom, BarrierNegativeY);
}

void count(Hand& h, double right, double down)
{
    if (!h.counted.empty() && h.counted.back().second * down >= 0) {
        h.counted.back().first += right;
        h.counted.back().second += down;
    } else {
        h.counted.emplace_back(right, down);
    }
}

// Takes in the events that have come, without waiting for any.
void readhand(Hand& h)
{
    while (XPending(h.display)) {
        XEvent event;
        XNextEvent(h.display, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != h.opcode || !XGetEventData(h.display, &cookie))
            continue;
        double right, down;
        if (cookie.evtype == XI_RawMotion && movement(h, *static_cast<const XIRawEvent*>(cookie.data), right, down)) {
            h.moved = true;
            h.movedsincetick = true;
            h.lasttime = static_cast<const XIRawEvent*>(cookie.data)->time;
            h.lastright = right;
            h.lastdown = down;
            if ((h.counting && h.inside) || h.carriedout)
                count(h, right, down);
        } else if (cookie.evtype == XI_Enter &&
                   static_cast<const XIEnterEvent*>(cookie.data)->mode != XINotifyGrab) {
            // A grab on the window reports the pointer as coming in from wherever it is, over another
            // window too: no crossing of the hand's. SDL 2 grabs for a button it reads as held (its mouse
            // capture), as late as it reads the click.
            h.inside = true;
            h.carriedout = false;
            ++h.entries;
        } else if (cookie.evtype == XI_Leave) {
            h.inside = false;
            takedownfence(h);
            const auto& leave = *static_cast<const XIEnterEvent*>(cookie.data);
            if (carriedout(h, leave)) {
                h.carriedout = true;
                // On X11 SDL reports no motion for the move that crossed the edge (main.cpp leaves out
                // the one sdl12-compat makes up); on Xwayland it was counted, inside.
                if (!h.counting)
                    count(h, h.lastright, h.lastdown);
            }
        }
        XFreeEventData(h.display, &cookie);
    }
}

// Where to hold the pointer on Xwayland, around the window's centre (x, y): back from it against the
// hand's last movement, twice as far as that went and at most three quarters of the way to the edge.
// There the pointer's place tells nothing (the movement is read from the device), and a quick flick
// gets up to seven eighths of the window to cross before the next warp, not a half: a frame drawn in
// software takes 2.2 ms, in which 150 units a report move 450.
std::pair<int, int> holdat(const Hand& h, int x, int y)
{
    return {x - int(std::clamp(2 * h.lastright, -0.75 * x, 0.75 * x)),
            y - int(std::clamp(2 * h.lastdown, -0.75 * y, 0.75 * y))};
}

}  // namespace

bool watchhand()
{
    Hand* h = hand();
    if (!h)
        return false;
    h->counting = true;
    return true;
}

bool handmovement(int& right, int& down)
{
    right = down = 0;
    Hand* h = hand();
    if (!h)
        return false;
    // On X11, asked as SDL tells of the crossing back in: the server has sent that crossing here too.
    if (!h->counting)
        XSync(h->display, False);
    readhand(*h);
    if (h->counted.empty())
        return false;
    h->right += h->counted.front().first;
    h->down += h->counted.front().second;
    h->counted.pop_front();
    // Whole pixels, toward zero: the rest waits for the next movement. Rounded to the nearest, a half
    // left over would turn the view a degree back and forth at every read, with the hand at rest.
    right = int(std::trunc(h->right));
    down = int(std::trunc(h->down));
    h->right -= right;
    h->down -= down;
    return true;
}

void holdpointer(int x, int y, bool aftertick)
{
    Hand* h = hand();
    if (!h)
        return;
    readhand(*h);
    if (h->carriedout) {
        // Back in, the hand's movement reaches SDL again: the crossing in marks where the count ends.
        // Where the centre is covered, nothing comes back in, and the count ends at the warp.
        const unsigned entries = h->entries;
        XWarpPointer(h->display, None, h->window, 0, 0, 0, 0, x, y);
        XSync(h->display, False);
        readhand(*h);
        if (h->entries == entries)
            h->carriedout = false;
    }
    // Up as soon as the pointer is in.
    if (h->counting && h->inside && !h->fence[0]) {
        int left, top;
        Window child;
        if (XTranslateCoordinates(h->display, h->window, DefaultRootWindow(h->display), 0, 0, &left, &top, &child))
            putupfence(*h, left, top);
    }
    // On Xwayland a pointer once out of the window is the compositor's again, which then tells Xwayland
    // no more of the hand: it is brought back after every movement, before it gets there, and again
    // after a tick that took movement in, whose own warps put it back at the centre. Until no motion is
    // left that came while asking where the pointer is: Xlib holds those, where a sleep waiting on the
    // connection would not see them.
    bool again = aftertick && h->movedsincetick;
    if (aftertick)
        h->movedsincetick = false;
    for (; h->counting && h->inside && (h->moved || again); again = false) {
        h->moved = false;
        const auto [tox, toy] = holdat(*h, x, y);
        Window root, child;
        int rootx, rooty, atx, aty;
        unsigned buttons;
        if (XQueryPointer(h->display, h->window, &root, &child, &rootx, &rooty, &atx, &aty, &buttons) &&
            (atx != tox || aty != toy))
            XWarpPointer(h->display, None, h->window, 0, 0, 0, 0, tox, toy);
        readhand(*h);
    }
    XFlush(h->display);
}

void windowmoved(int left, int top)
{
    Hand* h = hand();
    if (h && h->fence[0])
        putupfence(*h, left, top);
}

int inputconnection()
{
    Hand* h = hand();
    return h ? ConnectionNumber(h->display) : -1;
}

bool onxwayland()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return false;
    info.info.x11.lock_func();
    const bool answer = isxwayland(info.info.x11.display);
    info.info.x11.unlock_func();
    return answer;
}

void windoworigin(int& left, int& top)
{
    left = top = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11)
        return;
    info.info.x11.lock_func();
    Display* display = info.info.x11.display;
    Window child;
    XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &left, &top, &child);
    info.info.x11.unlock_func();
}

// sdl12-compat asks for this itself; the original SDL 1.2 leaves it to the driver, which mostly
// syncs. A user's SDL12COMPAT_SYNC_TO_VBLANK or driver setting still wins.
void askunsyncedswaps()
{
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
}

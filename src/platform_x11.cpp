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
#include <optional>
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
// from SDL. The pointing devices' own motions (not the pointer's) reach no one else and come up to the
// root window, where this connection takes them on plain X11 to tell a place from a movement.
struct Devices {
    Display* display = nullptr;
    int opcode = 0;
    Window window = 0;             // SDL's
    int width = 0, height = 0;     // the window's, pixels
    bool inside = false;           // whether the pointer is over the window
    bool counting = false;         // whether all movement over the window is read from here
    bool placing = false;          // on plain X11: whether a raw motion waits for its device's motion,
                                   // which tells whether it placed the pointer (XTest's moves to a place,
                                   // as a remote desktop's are, come as raw motion of a device that
                                   // otherwise reports movements; Xwayland's places come from a device
                                   // of their own)
    bool moved = false;            // whether the hand moved since the pointer was last held
    bool movedsincetick = false;   // whether the hand moved since the last update tick was held after
    double lastright = 0, lastdown = 0;  // the last movement, pixels
    std::map<int, bool> relative;  // by device: whether it reports movements rather than places
    // A raw motion not yet judged, until its device's motion says where it left the pointer.
    struct Raw {
        int device;
        Time time;
        double right, down;
    };
    std::optional<Raw> waiting;
    // Counted and not yet handed out, pixels (right, down): a run a way up or down, since the pitch
    // stops at straight up and down, and a flick that went past the stop and back must come back.
    std::deque<std::pair<double, double>> counted;
    double right = 0, down = 0;    // handed out less than counted, pixels: less than one each
    bool barriers = false;         // whether the server has XFixes' pointer barriers
    bool fenced = false;           // whether the barriers are up, while the pointer is over the window
    PointerBarrier fence[4] = {};  // then: at the window's edges, None for one off the screen
};

Devices* opendevices()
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
    auto* h = new Devices;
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

Devices* devices()
{
    static Devices* const opened = opendevices();
    return opened;
}

// The raw motion of a device in absolute mode tells where, not how far the hand moved: a tablet's, a
// touch screen's, and that of Xwayland's own absolute pointer for a motion the compositor sent no
// relative movement with.
bool reportsmovement(Devices& h, int device)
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
bool movement(Devices& h, const XIRawEvent& motion, double& right, double& down)
{
    if (motion.valuators.mask_len == 0 || !reportsmovement(h, motion.sourceid))
        return false;
    // Only the axes that moved are given, in order; x and y are the first two.
    const double* value = motion.valuators.values;
    right = XIMaskIsSet(motion.valuators.mask, 0) ? *value++ : 0;
    down = XIMaskIsSet(motion.valuators.mask, 1) ? *value : 0;
    return true;
}

void takedownfence(Devices& h)
{
    if (!h.fenced)
        return;
    for (PointerBarrier& barrier : h.fence) {
        if (barrier)
            XFixesDestroyPointerBarrier(h.display, barrier);
        barrier = None;
    }
    h.fenced = false;
}

// While the pointer is over the window: barriers at the window's edges, which the X pointer crosses
// inward only. They keep it in for as long as the program takes to bring it back, however quick the
// flick: on X11, where the hand's movement counts only over the window; on Xwayland, which moves its
// pointer by the hand's movement while it holds the compositor's, and lets go of that hold as soon as
// its pointer leaves the window (the compositor's pointer is held all that time and goes nowhere).
// The raw motion is the hand's, unclipped, at the barriers and at the screen's edge alike.
// (left, top): the window's corner on the screen, pixels.
void putupfence(Devices& h, int left, int top)
{
    if (!h.barriers)
        return;
    takedownfence(h);
    const Window root = DefaultRootWindow(h.display);
    // Each lets the pointer by the way in only, and reaches a pixel past the corners. The server takes
    // no barrier across a line left of or above the screen (an X error, which would end the program):
    // there the screen's edge holds the pointer in.
    const auto barrier = [&](int x1, int y1, int x2, int y2, int wayin) -> PointerBarrier {
        if ((x1 == x2 && x1 < 0) || (y1 == y2 && y1 < 0))
            return None;
        return XFixesCreatePointerBarrier(h.display, root, x1, y1, x2, y2, wayin, 0, nullptr);
    };
    const int right = left + h.width, bottom = top + h.height;
    h.fence[0] = barrier(left, top - 1, left, bottom + 1, BarrierPositiveX);
    h.fence[1] = barrier(right, top - 1, right, bottom + 1, BarrierNegativeX);
    h.fence[2] = barrier(left - 1, top, right + 1, top, BarrierPositiveY);
    h.fence[3] = barrier(left - 1, bottom, right + 1, bottom, BarrierNegativeY);
    h.fenced = true;
}

void count(Devices& h, double right, double down)
{
    if (!h.counted.empty() && h.counted.back().second * down >= 0) {
        h.counted.back().first += right;
        h.counted.back().second += down;
    } else {
        h.counted.emplace_back(right, down);
    }
}

// The hand moved by (right, down) pixels.
void moved(Devices& h, double right, double down)
{
    h.moved = true;
    h.movedsincetick = true;
    h.lastright = right;
    h.lastdown = down;
    if (h.counting && h.inside)
        count(h, right, down);
}

// The raw motion that waits is a movement, unless its device's motion, which comes right after it, says
// it was a place: that the pointer went to where its figures say, and not by them from where it was.
// The device's motion gives where the pointer was (`root_x`, `root_y`: the pointer's motion has not
// been made yet) and where the device has put it (its first two valuators).
void judgewaiting(Devices& h, const XIDeviceEvent* motion = nullptr)
{
    if (!h.waiting)
        return;
    const Devices::Raw raw = *h.waiting;
    h.waiting.reset();
    if (motion && motion->valuators.mask_len > 0 && XIMaskIsSet(motion->valuators.mask, 0) &&
        XIMaskIsSet(motion->valuators.mask, 1)) {
        const double tox = motion->valuators.values[0], toy = motion->valuators.values[1];
        const bool by = tox == motion->root_x + raw.right && toy == motion->root_y + raw.down;
        if (tox == raw.right && toy == raw.down && !by)
            return;
    }
    moved(h, raw.right, raw.down);
}

// Takes in the events that have come, without waiting for any.
void readdevices(Devices& h)
{
    while (XPending(h.display)) {
        XEvent event;
        XNextEvent(h.display, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != h.opcode || !XGetEventData(h.display, &cookie))
            continue;
        double right, down;
        if (cookie.evtype == XI_RawMotion && movement(h, *static_cast<const XIRawEvent*>(cookie.data), right, down)) {
            const auto& raw = *static_cast<const XIRawEvent*>(cookie.data);
            // A device's motion follows its raw motion at once: one still waiting had none to come.
            judgewaiting(h);
            if (h.placing)
                h.waiting = Devices::Raw{raw.sourceid, raw.time, right, down};
            else
                moved(h, right, down);
        } else if (cookie.evtype == XI_Motion) {
            const auto& motion = *static_cast<const XIDeviceEvent*>(cookie.data);
            if (h.waiting && motion.deviceid == h.waiting->device && motion.time == h.waiting->time)
                judgewaiting(h, &motion);
        } else if (cookie.evtype == XI_Enter &&
                   static_cast<const XIEnterEvent*>(cookie.data)->mode != XINotifyGrab) {
            // A grab on the window reports the pointer as coming in from wherever it is, over another
            // window too: no crossing of the hand's. SDL 2 grabs for a button it reads as held (its mouse
            // capture), as late as it reads the click.
            judgewaiting(h);
            h.inside = true;
        } else if (cookie.evtype == XI_Leave) {
            judgewaiting(h);
            h.inside = false;
            takedownfence(h);
        }
        XFreeEventData(h.display, &cookie);
    }
}

// Where to hold the pointer on Xwayland, around the window's centre (x, y): back from it against the
// hand's last movement, twice as far as that went and at most three quarters of the way to the edge.
// There the pointer's place tells nothing (the movement is read from the device), and a quick flick
// gets up to seven eighths of the window to cross before the next warp, not a half: while a frame is
// drawn no warp comes, and 150 units a report move 150 for each millisecond a frame takes (its cost in
// software: docs/benchmark.md, Results).
std::pair<int, int> holdat(const Devices& h, int x, int y)
{
    return {x - int(std::clamp(2 * h.lastright, -0.75 * x, 0.75 * x)),
            y - int(std::clamp(2 * h.lastdown, -0.75 * y, 0.75 * y))};
}

}  // namespace

bool watchdevices()
{
    Devices* h = devices();
    if (!h)
        return false;
    h->counting = true;
    h->placing = !isxwayland(h->display);
    if (!h->placing)
        return true;
    // Each pointing device's own motions, selected device by device: asking for every device's would
    // take the pointer's motions over the root window from the clients that ask for them there.
    unsigned char motion[XIMaskLen(XI_Motion)] = {};
    XISetMask(motion, XI_Motion);
    int count = 0;
    if (XIDeviceInfo* devices = XIQueryDevice(h->display, XIAllDevices, &count)) {
        for (const XIDeviceInfo* d = devices; d != devices + count; ++d) {
            if (d->use != XISlavePointer)
                continue;
            XIEventMask mask{d->deviceid, sizeof motion, motion};
            XISelectEvents(h->display, DefaultRootWindow(h->display), &mask, 1);
        }
        XIFreeDeviceInfo(devices);
    }
    XFlush(h->display);
    return true;
}

bool devicemovement(int& right, int& down)
{
    right = down = 0;
    Devices* h = devices();
    if (!h)
        return false;
    readdevices(*h);
    // The device's motion that tells whether the last raw motion was a place has come once the server
    // has answered: both leave it together.
    if (h->waiting) {
        XSync(h->display, False);
        readdevices(*h);
        judgewaiting(*h);
    }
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
    Devices* h = devices();
    if (!h)
        return;
    readdevices(*h);
    // Up as soon as the pointer is in.
    if (h->counting && h->inside && !h->fenced) {
        int left, top;
        Window child;
        if (XTranslateCoordinates(h->display, h->window, DefaultRootWindow(h->display), 0, 0, &left, &top, &child))
            putupfence(*h, left, top);
    }
    // A pointer once out of the window takes the hand's movement with it (on Xwayland the compositor's
    // pointer is its own again, and tells Xwayland no more of the hand), and one held at a barrier or
    // the screen's edge shows the user nothing moving: it is brought back after every movement, and
    // again after a tick that took movement in, whose own warps put it back at the centre. Until no
    // motion is left that came while asking where the pointer is: Xlib holds those, where a sleep
    // waiting on the connection would not see them.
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
        readdevices(*h);
    }
    XFlush(h->display);
}

bool windowmoved(int left, int top)
{
    Devices* h = devices();
    if (h && h->fenced)
        putupfence(*h, left, top);
    return true;
}

int inputconnection()
{
    Devices* h = devices();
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

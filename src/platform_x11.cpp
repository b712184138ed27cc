// Where SDL draws through X11: Linux and the BSDs.
#include "platform.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>
#include <cstring>
#include <map>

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

// The hand's raw motion comes over a connection of the program's own: SDL reads every event on its
// connection itself and passes none of these on. The pointer's comings into the window and goings out
// come over the same connection, in the order the server saw them, so that the movement counts only
// while the pointer is over the window, however late the program reads it.
struct Hand {
    Display* display = nullptr;
    int opcode = 0;
    Window window = 0;             // SDL's
    bool inside = false;           // whether the pointer is over the window
    std::map<int, bool> relative;  // by device: whether it reports movements rather than places
    double right = 0, down = 0;    // read and not yet handed out, pixels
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
    auto* h = new Hand{display, opcode, info.info.x11.window, false, {}, 0, 0};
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
    h->inside = XQueryPointer(display, h->window, &root, &child, &rootx, &rooty, &x, &y, &buttons) &&
                XGetWindowAttributes(display, h->window, &attributes) && x >= 0 && y >= 0 &&
                x < attributes.width && y < attributes.height;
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

}  // namespace

bool watchhand()
{
    return hand() != nullptr;
}

void handmovement(int& right, int& down)
{
    right = down = 0;
    Hand* h = hand();
    if (!h)
        return;
    while (XPending(h->display)) {
        XEvent event;
        XNextEvent(h->display, &event);
        XGenericEventCookie& cookie = event.xcookie;
        if (cookie.type != GenericEvent || cookie.extension != h->opcode || !XGetEventData(h->display, &cookie))
            continue;
        if (cookie.evtype == XI_Enter || cookie.evtype == XI_Leave)
            h->inside = cookie.evtype == XI_Enter;
        const auto* motion = static_cast<const XIRawEvent*>(cookie.data);
        if (cookie.evtype == XI_RawMotion && h->inside && motion->valuators.mask_len > 0 &&
            reportsmovement(*h, motion->sourceid)) {
            // Only the axes that moved are given, in order; x and y are the first two.
            const double* value = motion->valuators.values;
            if (XIMaskIsSet(motion->valuators.mask, 0))
                h->right += *value++;
            if (XIMaskIsSet(motion->valuators.mask, 1))
                h->down += *value;
        }
        XFreeEventData(h->display, &cookie);
    }
    // Whole pixels; the rest waits for the next movement.
    right = int(std::lround(h->right));
    down = int(std::lround(h->down));
    h->right -= right;
    h->down -= down;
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

/*
 * Feeds pointer, button and key input to a Wayland compositor as one of its clients. The
 * constructor connects and makes a round trip, during which offered() binds the input interfaces
 * the compositor announces; it then builds the virtual pointer and keyboard from them, or
 * introduces itself to KWin's fake input. Afterwards move(), button() and key() prefer the virtual
 * devices and fall back to fake input. They flush their requests without waiting for an answer, so
 * a caller who needs them processed follows with sync().
 */
#include "waylandhand.h"

#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    static_cast<WaylandHand*>(data)->offered(registry, name, interface, version);
}

// Has to exist though it does nothing: libwayland aborts when an event arrives for a null listener
// entry.
void globalremoved(void*, wl_registry*, uint32_t) {}

const wl_registry_listener listener = {global, globalremoved};

// The virtual keyboard must bring its own keymap: a US layout, as a memory file.
int uskeymap(uint32_t& size)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    int fd = -1;
    if (text) {
        // The size counts the terminating NUL, which belongs to the keymap text in the file.
        size = uint32_t(std::strlen(text) + 1);
        fd = memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && write(fd, text, size) != ssize_t(size)) {
            close(fd);
            fd = -1;
        }
        free(text);
    }
    // Both unref calls accept null, so every failure above can fall through to here.
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}

}  // namespace

WaylandHand::WaylandHand(const std::string& socket)
{
    display = wl_display_connect(socket.c_str());
    if (!display)
        return;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, this);
    // The globals arrive during this round trip, in no fixed order, so the devices are created
    // only after it, once both seat and managers are known.
    wl_display_roundtrip(display);
    if (seat && pointers)
        pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers, seat);
    if (seat && keyboards) {
        keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboards, seat);
        uint32_t size = 0;
        const int fd = uskeymap(size);
        if (fd >= 0) {
            // The keymap must go before the first key: the protocol makes a key without one an
            // error.
            zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, size);
            // libwayland duplicates the descriptor as it queues the request, so ours can be closed
            // at once.
            close(fd);
        }
    }
    if (fake)
        org_kde_kwin_fake_input_authenticate(fake, "scene tests", "the tests' hand");
    wl_display_roundtrip(display);
}

WaylandHand::~WaylandHand()
{
    if (display)
        wl_display_disconnect(display);
}

void WaylandHand::offered(wl_registry* registry, unsigned name, const char* interface, unsigned version)
{
    const std::string offered = interface;
    if (offered == wl_seat_interface.name && !seat)
        seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (offered == zwlr_virtual_pointer_manager_v1_interface.name)
        pointers = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (offered == zwp_virtual_keyboard_manager_v1_interface.name)
        keyboards = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (offered == org_kde_kwin_fake_input_interface.name && version >= 4)
        fake = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}

bool WaylandHand::ready() const { return display && ((pointer && keyboard) || fake); }

unsigned WaylandHand::now() const
{
    // Milliseconds cut to 32 bits, so the value wraps after about 49.7 days; it serves as an event
    // timestamp, not as a date.
    return unsigned(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

void WaylandHand::move(double right, double down)
{
    if (pointer) {
        // Wayland's fixed-point numbers have 8 fractional bits: a move of 0.5 goes out as 128, and
        // anything finer than 1/256 is lost.
        zwlr_virtual_pointer_v1_motion(pointer, now(), wl_fixed_from_double(right), wl_fixed_from_double(down));
        // The frame closes the group of events that the compositor is to treat as one.
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (fake) {
        org_kde_kwin_fake_input_pointer_motion(fake, wl_fixed_from_double(right), wl_fixed_from_double(down));
    }
    wl_display_flush(display);
}

bool WaylandHand::place(const std::vector<std::pair<double, double>>& places)
{
    // The virtual pointer is not used for absolute places: without fake input nothing is sent and
    // the caller gets false.
    if (!fake)
        return false;
    for (const auto& [x, y] : places)
        org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(x), wl_fixed_from_double(y));
    wl_display_flush(display);
    return true;
}

void WaylandHand::button(bool pressed)
{
    const uint32_t state = pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED;
    if (pointer) {
        zwlr_virtual_pointer_v1_button(pointer, now(), BTN_LEFT, state);
        zwlr_virtual_pointer_v1_frame(pointer);
    } else if (fake) {
        org_kde_kwin_fake_input_button(fake, BTN_LEFT, state);
    }
    wl_display_flush(display);
}

void WaylandHand::key(unsigned code, bool pressed)
{
    const uint32_t state = pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED;
    // The code is passed on untranslated as an evdev key code, not a keysym or an X key code,
    // which is 8 higher.
    if (keyboard)
        zwp_virtual_keyboard_v1_key(keyboard, now(), code, state);
    else if (fake)
        org_kde_kwin_fake_input_keyboard_key(fake, code, state);
    wl_display_flush(display);
}

// A round trip returns the number of events dispatched, so 0 is success and only -1 a failure.
bool WaylandHand::sync() { return display && wl_display_roundtrip(display) >= 0; }

// A hand scripted through a Wayland compositor's own input protocol: wlroots' virtual pointer and
// keyboard (sway), or KWin's fake input. Moves are relative, as a mouse reports them, in fractions of
// a unit where need be, as libinput's are; KWin's can also place the pointer.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct wl_display;
struct wl_registry;
struct wl_seat;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_manager_v1;
struct zwp_virtual_keyboard_v1;
struct org_kde_kwin_fake_input;

class WaylandHand {
public:
    // Connects to the compositor listening on `socket` (a path) and asks for its input protocol.
    explicit WaylandHand(const std::string& socket);
    ~WaylandHand();
    WaylandHand(const WaylandHand&) = delete;
    WaylandHand& operator=(const WaylandHand&) = delete;
    // Whether the compositor offered a protocol to move the pointer and press keys.
    bool ready() const;
    void move(double right, double down);
    // Puts the pointer at each of `places` (x, y) of the screen in turn with no movement, as a remote
    // desktop does, sent at once so that the compositor takes them in together; false where the
    // protocol has no such request (wlroots' absolute motion moves the pointer there as a movement).
    bool place(const std::vector<std::pair<double, double>>& places);
    void button(bool pressed);      // the left button
    void key(unsigned code, bool pressed);  // a Linux input key code
    // Returns once the compositor has handled every request sent so far.
    bool sync();

    // Registry callback's target.
    void offered(wl_registry* registry, unsigned name, const char* interface, unsigned version);

private:
    unsigned now() const;
    wl_display* display = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers = nullptr;
    zwp_virtual_keyboard_manager_v1* keyboards = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    org_kde_kwin_fake_input* fake = nullptr;
};

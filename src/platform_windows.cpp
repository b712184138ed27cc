// Windows. The hand's movement comes from raw input (WM_INPUT), read in SDL's own window procedure as
// SDL dispatches it: a WM_INPUT's data can be fetched only while its message is being handled, so SDL's
// window-system events, read later from SDL's queue, would come too late for it. The pointer is held
// at the window's centre while the window has the focus and the pointer is over it: without that, Wine
// sends no raw motion once the pointer stops at the window's edge, and on Windows the pointer would
// leave the window while the hand goes on.
#include "platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <deque>
#include <utility>

namespace {

HWND sdlwindow;
WNDPROC sdlprocedure;
bool holding;  // whether the pointer is held in the window
std::deque<std::pair<long, long>> parts;  // the hand's movement not yet handed out, a way up or down each

void count(long right, long down)
{
    if (!right && !down)
        return;
    // A turn of the way up or down starts a new part, so that the pitch stops where the hand turned.
    const long way = parts.empty() ? 0 : parts.back().second;
    if (!parts.empty() && (way <= 0 || down >= 0) && (way >= 0 || down <= 0)) {
        parts.back().first += right;
        parts.back().second += down;
        return;
    }
    parts.emplace_back(right, down);
}

void readrawinput(HRAWINPUT input)
{
    RAWINPUT raw;
    UINT size = sizeof raw;
    if (GetRawInputData(input, RID_INPUT, &raw, &size, sizeof(RAWINPUTHEADER)) == UINT(-1) ||
        raw.header.dwType != RIM_TYPEMOUSE)
        return;
    // Tablets and remote desktops report where the pointer is, not how far the hand went: SDL's
    // positions tell those no worse. Only a mouse that moves relative is the hand.
    if (raw.data.mouse.usFlags & MOUSE_MOVE_ABSOLUTE)
        return;
    count(raw.data.mouse.lLastX, raw.data.mouse.lLastY);
}

void letgo()
{
    if (!holding)
        return;
    holding = false;
    ClipCursor(nullptr);
}

LRESULT CALLBACK watchinput(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // Only what the hand moves while the pointer is held in the window turns the view: movement over
    // another window, or the pointer coming back, is no look round.
    if (message == WM_INPUT && holding && GET_RAWINPUT_CODE_WPARAM(wparam) == RIM_INPUT)
        readrawinput(HRAWINPUT(lparam));
    if (message == WM_DESTROY)
        letgo();
    // Without the focus the window leaves the pointer alone: SDL hears that it has left, and of no
    // motion until the window has the focus again, so that no warp to the centre follows the hand.
    if (message == WM_MOUSEMOVE && GetForegroundWindow() != window)
        return 0;
    const LRESULT result = CallWindowProcW(sdlprocedure, window, message, wparam, lparam);
    if (message == WM_ACTIVATE && (LOWORD(wparam) == WA_INACTIVE || HIWORD(wparam)))
        CallWindowProcW(sdlprocedure, window, WM_MOUSELEAVE, 0, 0);
    return result;
}

// The window's client area on the screen, where the window has the focus, is not minimised, and the
// pointer is over it, uncovered; false otherwise.
bool holdable(RECT& area)
{
    if (GetForegroundWindow() != sdlwindow || IsIconic(sdlwindow) || !GetClientRect(sdlwindow, &area))
        return false;
    MapWindowPoints(sdlwindow, nullptr, reinterpret_cast<POINT*>(&area), 2);
    POINT at;
    return GetCursorPos(&at) && PtInRect(&area, at) && WindowFromPoint(at) == sdlwindow;
}

// Drops the raw input that has come and not been read: while the pointer came in, or was brought to
// the centre, it was no look round.
void dropinput()
{
    MSG message;
    while (PeekMessageW(&message, sdlwindow, WM_INPUT, WM_INPUT, PM_REMOVE))
        DispatchMessageW(&message);
}

// Holds the pointer at `spot`, one pixel. Brought there first and held there, it never moves while
// held: under Wine a warp, or the pointer brought into a smaller hold, comes back as raw input the
// other way (Wine moves its pointer by the X server's raw motion, and sets it again at each of the X
// server's positions, reporting the difference as raw input too).
void hold(const RECT& spot)
{
    // Held again elsewhere (the window moved), the pointer is let go first, so that its way to the
    // new spot is no look round either.
    letgo();
    dropinput();
    SetCursorPos(spot.left, spot.top);
    const bool held = ClipCursor(&spot);
    dropinput();  // before `holding` is set, so that watchinput() reads none of it
    holding = held;
}

// SDL reports no motion of a pointer that does not move: a motion at the centre, which turns nothing
// and asks for no warp, has the loop take the hand's movement in.
void tellloop(int x, int y)
{
    static bool told;  // a motion is waiting in SDL's queue
    if (parts.empty()) {
        told = false;
        return;
    }
    if (told)
        return;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.state = SDL_GetMouseState(nullptr, nullptr);
    motion.motion.x = Uint16(x);
    motion.motion.y = Uint16(y);
    told = SDL_PushEvent(&motion) == 0;
}

}  // namespace

bool onxwayland()
{
    return false;
}

void windoworigin(int& left, int& top)
{
    left = top = 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1)
        return;
    POINT corner{0, 0};
    if (ClientToScreen(info.window, &corner)) {
        left = corner.x;
        top = corner.y;
    }
}

bool watchdevices()
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1)
        return false;
    // Without a flag, raw input comes only while the window has the keyboard focus.
    const RAWINPUTDEVICE mouse{0x01, 0x02, 0, info.window};  // generic desktop controls, mouse
    if (!RegisterRawInputDevices(&mouse, 1, sizeof mouse))
        return false;
    sdlwindow = info.window;
    sdlprocedure = WNDPROC(SetWindowLongPtrW(sdlwindow, GWLP_WNDPROC, LONG_PTR(watchinput)));
    return sdlprocedure != nullptr;
}

bool devicemovement(int& right, int& down)
{
    right = down = 0;
    if (parts.empty())
        return false;
    right = int(parts.front().first);
    down = int(parts.front().second);
    parts.pop_front();
    return true;
}

void holdpointer(int x, int y, bool)
{
    if (!sdlwindow)
        return;
    RECT area;
    if (!holdable(area)) {
        letgo();
        return;
    }
    // Held anew where the window has moved, or where another program (or Wine, as the focus moves
    // about) has set the pointer free.
    const RECT spot{area.left + x, area.top + y, area.left + x + 1, area.top + y + 1};
    RECT now;
    if (!holding || !GetClipCursor(&now) || !EqualRect(&now, &spot))
        hold(spot);
    tellloop(x, y);
}

// holdpointer() reads where the window is every time, and holds the pointer at the new centre itself:
// a warp while it holds would come back as raw input under Wine.
bool windowmoved(int, int)
{
    return false;
}

int inputconnection()
{
    return -1;
}

// sdl12-compat asks for this itself; the original SDL 1.2 leaves it to the driver, which mostly
// syncs. A user's SDL12COMPAT_SYNC_TO_VBLANK or driver setting still wins.
void askunsyncedswaps()
{
    SDL_GL_SetAttribute(SDL_GL_SWAP_CONTROL, 0);
}

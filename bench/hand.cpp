// A hand for the benchmark: moves the X pointer as a mouse reports it, through XTest.
//   hand DISPLAY centre                      the pointer to the centre of the window named "Test"
//   hand DISPLAY burst COUNT RIGHT DOWN GAP  COUNT moves of (RIGHT, DOWN), GAP microseconds apart
// Both return once the pointer rests at the window's centre again, where the program puts it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

Window findtest(Display* d, Window w)
{
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::strcmp(name, "Test") == 0;
        XFree(name);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i)
            found = findtest(d, children[i]);
        if (children)
            XFree(children);
    }
    return found;
}

bool atcentre(Display* d, Window w)
{
    Window root, child;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(d, w, &root, &child, &rx, &ry, &wx, &wy, &mask);
    return wx == 400 && wy == 300;
}

bool waitcentre(Display* d, Window w)
{
    for (int i = 0; i < 500; ++i) {
        if (atcentre(d, w))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    Display* d = argc > 2 ? XOpenDisplay(argv[1]) : nullptr;
    if (!d)
        return 2;
    Window w = 0;
    for (int i = 0; i < 1000 && !w; ++i) {
        w = findtest(d, DefaultRootWindow(d));
        if (!w)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!w)
        return 3;
    if (std::strcmp(argv[2], "centre") == 0) {
        int x, y;
        Window child;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), 400, 300, &x, &y, &child);
        XTestFakeMotionEvent(d, -1, x, y, 0);
        XSync(d, False);
    } else if (std::strcmp(argv[2], "burst") == 0 && argc == 7) {
        const int count = std::atoi(argv[3]), right = std::atoi(argv[4]), down = std::atoi(argv[5]);
        const int gap = std::atoi(argv[6]);
        for (int i = 0; i < count; ++i) {
            XTestFakeRelativeMotionEvent(d, right, down, 0);
            XFlush(d);
            if (gap)
                std::this_thread::sleep_for(std::chrono::microseconds(gap));
        }
        XSync(d, False);
    } else {
        return 2;
    }
    return waitcentre(d, w) ? 0 : 1;
}

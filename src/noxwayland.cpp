// Where SDL does not draw through X11 and the platform reads no device of its own (the browser,
// macOS) there is no Xwayland, the motions SDL reports tell the hand's movement, and the program
// leaves the pointer to SDL between update ticks.
#include "platform.h"

bool onxwayland()
{
    return false;
}

bool watchdevices()
{
    return false;
}

bool devicemovement(int& right, int& down)
{
    right = down = 0;
    return false;
}

void holdpointer(int, int, bool) {}

bool windowmoved(int, int)
{
    return true;
}

int inputconnection()
{
    return -1;
}

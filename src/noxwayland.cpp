// Where SDL does not draw through X11 (Windows, the browser, macOS) there is no Xwayland, and the
// motions SDL reports tell the hand's movement.
#include "platform.h"

bool onxwayland()
{
    return false;
}

bool watchhand()
{
    return false;
}

void handmovement(int& right, int& down)
{
    right = down = 0;
}

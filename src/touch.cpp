#include "touch.h"
#include "scene.h"

#include <cmath>

namespace {

// Turns by a whole number of degrees, keeping the fraction for the finger's next move.
int wholedegrees(double& rest, double pixels)
{
    const double turn = rest + pixels * lookrate;
    const double whole = std::trunc(turn);
    rest = turn - whole;
    return int(whole);
}

// Walks the way the stick leans, in eight directions as W, A, S and D give them: an axis walks where
// the stick points within 67.5 degrees of it. Up the screen walks forward.
void stick(double right, double down)
{
    int* const pmov = values->pmov;
    pmov[0] = pmov[2] = 0;
    const double lean = std::hypot(right, down);
    if (lean < stickdeadzone)
        return;
    const double sin22_5 = 0.38268343236508977;
    if (std::abs(right) > lean * sin22_5)
        pmov[0] = right > 0 ? 10 : -10;
    if (std::abs(down) > lean * sin22_5)
        pmov[2] = down > 0 ? 10 : -10;
}

}  // namespace

Finger fingerdown(int id, double x, double y, double width)
{
    Values& v = *values;
    if (x < width / 2) {
        if (v.walkfinger >= 0)
            return Finger::none;
        v.walkfinger = id;
        v.walkfrom[0] = x;
        v.walkfrom[1] = y;
        return Finger::walk;
    }
    if (v.lookfinger >= 0)
        return Finger::none;
    v.lookfinger = id;
    v.lookat[0] = x;
    v.lookat[1] = y;
    v.lookrest[0] = v.lookrest[1] = 0;
    return Finger::look;
}

void fingermove(int id, double x, double y)
{
    Values& v = *values;
    if (id == v.lookfinger) {
        const int right = wholedegrees(v.lookrest[0], x - v.lookat[0]);
        const int down = wholedegrees(v.lookrest[1], y - v.lookat[1]);
        v.lookat[0] = x;
        v.lookat[1] = y;
        look(right, down);
    } else if (id == v.walkfinger) {
        stick(x - v.walkfrom[0], y - v.walkfrom[1]);
    }
}

void fingerup(int id)
{
    Values& v = *values;
    if (id == v.lookfinger) {
        v.lookfinger = -1;
    } else if (id == v.walkfinger) {
        v.walkfinger = -1;
        v.pmov[0] = v.pmov[2] = 0;
    }
}

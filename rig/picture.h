// Pictures of the scene and pixel probes on them, as read back from a window or a browser's page.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};
std::ostream& operator<<(std::ostream& os, Rgb c);
bool near(Rgb a, Rgb b, int tolerance = 2);

const Rgb skycolour{26, 102, 255};
const Rgb groundcolour{153, 76, 25};
inline bool isscenery(Rgb c) { return near(c, skycolour) || near(c, groundcolour); }

struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    // Outside the picture, or in one that could not be read, a colour that matches none.
    Rgb at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return {-1, -1, -1};
        return pixels[size_t(y) * size_t(width) + size_t(x)];
    }
    // Keeps the picture as pictures/<test>-<what>.ppm beside the test and returns its path.
    std::string keep(const std::string& what) const;
};

// The running test's name, fit for naming a file it keeps.
std::string testfilename();

// The colour at (x, y) within `tolerance` per channel; on failure names the position, expected and
// observed colour, and keeps the picture.
testing::AssertionResult probe(const Picture& picture, int x, int y, Rgb expected, int tolerance = 2);

// First row at or below `from` in `column` that shows ground; -1 where none does.
int groundbegins(const Picture& p, int column, int from);

// Polls `condition` every 10 ms until it holds or `seconds` pass.
bool waitfor(const std::function<bool()>& condition, double seconds);

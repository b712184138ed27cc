/*
 * Checks single pixels of a picture and reports the result as a GoogleTest assertion. probe() and
 * groundbegins() both compare through near(), and a mismatch in probe() has Picture::keep() write
 * the picture under the running test's name, so that the message can give its path. waitfor()
 * stands apart and polls a condition against a deadline.
 */
#include "picture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <sys/stat.h>

std::ostream& operator<<(std::ostream& os, Rgb c)
{
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string testfilename()
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test current_test_info() is null, and the name falls back to "test".
    std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "test";
    // Parameterised tests carry slashes, which a path would take for directories:
    // "Sizes/View.Turns/3" becomes "Sizes_View.Turns_3".
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

std::string Picture::keep(const std::string& what) const
{
    mkdir("pictures", 0755);
    const std::string path = "pictures/" + testfilename() + "-" + what + ".ppm";
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << width << " " << height << "\n255\n";
    for (const Rgb& p : pixels)
        f << char(p.r) << char(p.g) << char(p.b);
    return path;
}

testing::AssertionResult probe(const Picture& picture, int x, int y, Rgb expected, int tolerance)
{
    if (x < 0 || y < 0 || x >= picture.width || y >= picture.height)
        return testing::AssertionFailure() << "probe at (" << x << ", " << y << ") lies outside the "
                                           << picture.width << " x " << picture.height << " picture";
    const Rgb observed = picture.at(x, y);
    if (near(observed, expected, tolerance))
        return testing::AssertionSuccess();
    // The position in the file name keeps failed probes at different places of one test apart.
    return testing::AssertionFailure() << "probe at (" << x << ", " << y << "): expected " << expected << " ±"
                                       << tolerance << ", observed " << observed << "; picture kept as "
                                       << picture.keep(std::to_string(x) + "x" + std::to_string(y));
}

int groundbegins(const Picture& p, int column, int from)
{
    for (int y = from; y < p.height; ++y)
        if (near(p.at(column, y), groundcolour))
            return y;
    return -1;
}

bool waitfor(const std::function<bool()>& condition, double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        // Tested before the clock, so the condition runs at least once even with `seconds` 0, and
        // once more after the last sleep.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

#include "views.h"

#include "geometry.h"

#include <chrono>
#include <cmath>
#include <thread>

using geometry::project;
using geometry::Viewer;

Picture settled(const std::function<Picture()>& capture)
{
    Picture last = capture();
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Picture now = capture();
        if (now.pixels == last.pixels)
            return now;
        last = std::move(now);
    }
    ADD_FAILURE() << "the picture never settled";
    return last;
}

void expectstartview(const Picture& p, int rows)
{
    EXPECT_NEAR(groundbegins(p, 400, 0), 468, rows) << "the ground's far edge straight ahead";
    // Where the ground's left edge crosses z = -480 and z = -330: a degree of yaw moves them 7 columns.
    const Viewer v;
    for (double z : {-480.0, -330.0}) {
        const auto edge = project(v, {-512, -230, z});
        EXPECT_TRUE(probe(p, int(edge.column) - 3, int(edge.row), skycolour)) << "left edge at z = " << z;
        EXPECT_TRUE(probe(p, int(edge.column) + 3, int(edge.row), groundcolour)) << "left edge at z = " << z;
    }
    int others = 0;
    for (const Rgb& c : p.pixels)
        others += !isscenery(c);
    EXPECT_EQ(others, 0) << "the cube is out of view at the start; picture kept as " << p.keep("start");
}

void expectwalkedforward(const Picture& p)
{
    const int edge = groundbegins(p, 400, 300);
    // Forward at yaw 0 is 10 units a tick along -z: find the walk that puts the far edge there.
    Viewer v;
    int walked = -1;
    for (int k = 1; k <= 50 && walked < 0; ++k) {
        v.pos = {-300, 0, -10.0 * k};
        if (std::abs(std::ceil(project(v, {-300, -230, -512}).row) - edge) <= 1)
            walked = 10 * k;
    }
    ASSERT_GT(walked, 0) << "far edge at row " << edge << " fits no whole number of steps; picture kept as "
                         << p.keep("walked");
    // The viewer went straight ahead: the left edge, 212 units to the side, is where it should be. Seen
    // 60 units in from the far corner, or nearer the corner where a longer walk has brought that part
    // of the edge below the picture.
    auto edgepoint = project(v, {-512, -230, -512 + 60.0});
    for (double in = 60; in > 1 && edgepoint.row > p.height - 2; in -= 1)
        edgepoint = project(v, {-512, -230, -512 + in});
    EXPECT_TRUE(probe(p, int(edgepoint.column) - 3, int(edgepoint.row), skycolour)) << "walked " << walked;
    EXPECT_TRUE(probe(p, int(edgepoint.column) + 3, int(edgepoint.row), groundcolour)) << "walked " << walked;
}

namespace {

// Where a quarter turn right puts the ground's far edge (x = 512), beside the cube, in `column`.
geometry::Pixel quarterturnedge(int column)
{
    Viewer v;
    v.yaw = 90;
    const double lateral = (column - 400) / 400.0 * 1.6 / 1.5 * 812;
    return project(v, {512, -230, lateral});
}

}  // namespace

bool facesthecube(const Picture& p)
{
    for (int column : {200, 600})
        if (std::abs(groundbegins(p, column, 300) - quarterturnedge(column).row) > 1.5)
            return false;
    return true;
}

void expectfacingthecube(const Picture& p)
{
    // A face of the cube, in one of its six colours, where the geometry puts the cube's centre.
    bool face = false;
    for (const geometry::Face& f : geometry::faces)
        face = face || near(p.at(400, 300), {f.colour[0], f.colour[1], f.colour[2]}, 3);
    EXPECT_TRUE(face) << "no cube ahead: " << p.at(400, 300) << " at the centre; picture kept as " << p.keep("turned");
    for (int column : {200, 600}) {  // beside the cube, within the ground's width
        const auto edge = quarterturnedge(column);
        EXPECT_NEAR(edge.column, column, 1);
        EXPECT_NEAR(groundbegins(p, column, 300), edge.row, 1.5)
            << "column " << column << "; picture kept as " << p.keep("turned");
    }
}

void expectlookingdown(const Picture& p)
{
    Viewer down;
    down.pitch = 90;
    const auto leftedge = project(down, {-512, -230, 0});
    EXPECT_TRUE(probe(p, 400, 300, groundcolour));
    EXPECT_TRUE(probe(p, int(leftedge.column) - 5, 300, skycolour));
    EXPECT_TRUE(probe(p, int(leftedge.column) + 5, 300, groundcolour));
}

// The scene's geometry worked out independently of the drawing code: where a world point lands in
// the 800 x 600 window for a given viewer, as OpenGL's rotation and frustum define it.
#pragma once

#include <array>
#include <cmath>

namespace geometry {

using Vec = std::array<double, 3>;

inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A point turned by `degrees` about `axis`, counter-clockwise looking down the axis (Rodrigues).
inline Vec rotate(double degrees, Vec axis, const Vec& p)
{
    const double len = std::sqrt(dot(axis, axis));
    for (double& c : axis)
        c /= len;
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a), k = dot(axis, p) * (1 - c);
    const Vec cross = {axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2],
                       axis[0] * p[1] - axis[1] * p[0]};
    return {p[0] * c + cross[0] * s + axis[0] * k, p[1] * c + cross[1] * s + axis[1] * k,
            p[2] * c + cross[2] * s + axis[2] * k};
}

struct Viewer {
    int pitch = 0, yaw = 0;
    Vec pos = {-300, 0, 0};
};

// World point in the viewer's eye space: the world moves by the negated position, then turns
// by the yaw about y, then by the pitch about x.
inline Vec eye(const Viewer& v, const Vec& p)
{
    const Vec rel = {p[0] - v.pos[0], p[1] - v.pos[1], p[2] - v.pos[2]};
    return rotate(v.pitch, {1, 0, 0}, rotate(v.yaw, {0, 1, 0}, rel));
}

struct Pixel {
    double column, row;  // window coordinates, row 0 at the top
    bool infront;        // beyond the near plane
};

// Frustum -1.6..1.6 x -1.2..1.2 at near 1.5, onto an 800 x 600 window.
inline Pixel project(const Viewer& v, const Vec& p)
{
    const Vec e = eye(v, p);
    const double depth = -e[2];
    const double x = 1.5 * e[0] / depth / 1.6, y = 1.5 * e[1] / depth / 1.2;
    return {(x + 1) / 2 * 800, 600 - (y + 1) / 2 * 600, depth > 1.5};
}

// The cube: centre, and each face's outward normal and colour, turned as placed after `drehen` ticks.
const Vec cubecentre = {0, 0, -3.5};

struct Face {
    Vec normal;
    std::array<int, 3> colour;  // 8-bit
};

inline Vec placeoncube(int drehen, Vec p)
{
    p = rotate(2.0 * drehen, {0.5, 1, 1.5}, p);
    p = rotate(60, {1, 1, 0}, p);
    return rotate(180, {0, 1, 0}, p);
}

const std::array<Face, 6> faces = {{
    {{0, 0, -1}, {0, 255, 0}},
    {{0, 0, 1}, {255, 0, 0}},
    {{1, 0, 0}, {0, 0, 255}},
    {{0, -1, 0}, {255, 255, 0}},
    {{-1, 0, 0}, {0, 128, 255}},
    {{0, 1, 0}, {255, 26, 204}},
}};

}  // namespace geometry

// What the whole program shows after a user's moves, checked where the scene's geometry puts the
// edges: shared by the tests in a window and in a browser's page. `rows` is how far a rasteriser may
// put an edge from Mesa's llvmpipe, in rows.
#pragma once

#include "picture.h"

#include <functional>

// The picture once two captures 100 ms apart agree, that is once the view stopped changing.
Picture settled(const std::function<Picture()>& capture);

// The start view: the ground's far edge straight ahead at row 468, its left edge where yaw 0 puts it,
// and no cube.
void expectstartview(const Picture& p, int rows = 0);

// After walking straight ahead from the start: a whole number of steps that puts the far edge where
// it is, and the left edge where that walk puts it.
void expectwalkedforward(const Picture& p);

// A quarter turn right: the cube ahead and the ground's far edge (x = 512) level where it should be.
void expectfacingthecube(const Picture& p);
// Whether the ground's far edge lies where a quarter turn right puts it: the picture to wait for,
// since the turning cube keeps the picture from settling.
bool facesthecube(const Picture& p);

// Straight down: the ground below the viewer at the centre, sky beyond its left edge.
void expectlookingdown(const Picture& p);

// Touch on the page. A finger that lands on the picture's right half looks around: a drag turns the
// view by its movement. One that lands on the left half walks: it is a stick centred where it landed.
// Each keeps its role until it lifts, wherever it goes; fingers beyond those two do nothing.
// Positions are CSS pixels in the picture, as the browser reports them.
#pragma once

enum class Finger { none, look, walk };

// Degrees of turn per CSS pixel dragged: a thumb's sweep across the right half of a phone held
// upright, about 180 pixels, is a quarter turn.
const double lookrate = 0.5;
// CSS pixels from the stick's centre within which it does not walk; the page draws its rim at 50.
const double stickdeadzone = 15;

// Finger `id` landed at (x, y) on a picture `width` pixels wide; the role it took.
Finger fingerdown(int id, double x, double y, double width);
void fingermove(int id, double x, double y);
// A finger lifted, or the browser took it away: what it did stops.
void fingerup(int id);

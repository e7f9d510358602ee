// Pictures of filled ovals that stay where they are from frame to frame (see
// oval_copies.cpp).
#pragma once

#include <cstdint>

#include "framework/glfw/gl_api.h"

namespace backend {

// A filled oval: its centre and radii on the screen, its edges and the
// colour its pixels take.
struct OvalPlace {
    float cx, cy, rx, ry;
    int edges;
    uint32_t rgba;
};

// The picture of an oval drawn at this place on earlier frames, and the
// pixels it covers (x0, y0 to x1, y1, rows from the top): false when there
// is none to use.
struct OvalCopy {
    GLuint texture = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
bool FindOvalCopy(const OvalPlace &place, OvalCopy &copy);
// The oval is drawn by this batch's vertices first to first + count: a place
// seen on the frame before too is worth a picture, made of them.
void NoteOvalDrawn(const OvalPlace &place, int first, int count);

// Once the batch is drawn: the ovals drawn in it that were asked for are
// drawn again into pictures of their own. `drawFan` draws vertices first to
// first + count of the batch as a filled shape, unblended.
void MakeOvalCopies(int width, int height, void (*drawFan)(int first, int count));
void ForgetOvalsToMake(); // the batch was dropped undrawn
void DropOvalCopies();    // everything given back

} // namespace backend

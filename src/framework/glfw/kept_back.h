// What the back buffer still holds of the frame before, when the window is
// shown in a way that leaves it as it was (see present.cpp): the screen
// copy, but for the tiles drawn over it since. See kept_back.cpp.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/glfw/render_batch.h"

namespace backend {

// Whether frames are shown in a way that leaves the back buffer as it was.
void KeepBackBuffer(bool on);
bool BackBufferKept();

// Once the frame is drawn, the back buffer holds `copy` (a screen-sized
// picture at width x height) but for the tiles runs [first, end) draw.
void KeptBackHolds(GLuint copy, int width, int height, const batch::Vertex *vertices,
                   const batch::Run *runs, size_t first, size_t end);
// The back buffer holds nothing known.
void KeptBackLost();

// For a frame that opens from `copy` and then draws runs [first, end): the
// boxes to draw from `copy` first, so that the back buffer holds it
// wherever those runs draw and wherever the frame before drew over it.
// False when the back buffer is not known to hold `copy` elsewhere: then
// the whole copy is drawn.
bool KeptBackPieces(GLuint copy, int width, int height, const batch::Vertex *vertices,
                    const batch::Run *runs, size_t first, size_t end,
                    std::vector<batch::Box> &pieces);

} // namespace backend

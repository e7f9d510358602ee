// What the renderer knows beyond the backend's shared header: where the
// visible part of each picture frame lies, and hooks for the backend's
// benchmarks and pixel checks. No GL, GLFW or OpenAL headers here.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/framework.h"

namespace backend {

// The part of a frame that can show on the screen, in texels from the
// frame's top left corner: every texel outside it is fully transparent, with
// one texel to spare for filtering. x1 == 0 when the whole frame is clear.
struct FrameBounds {
    uint16_t x0, y0, x1, y1;
};
// One entry per frame of the picture, or nullptr when there is no picture.
const FrameBounds *PictureBounds(Image image);

// A large frame cut into a grid of cells, each one clear (nothing shows),
// mixed, or solid (every texel the filter can reach from inside the cell is
// opaque). Cells are cellW x cellH texels; the last column and row may be
// narrower.
struct FrameCells {
    enum : uint8_t { Clear = 0, Mixed = 1, Solid = 2 };
    int cellW = 0, cellH = 0, columns = 0, rows = 0;
    std::vector<uint8_t> kind; // row by row
};
// nullptr when the frame is not cut up (small, or opaque, or no picture).
const FrameCells *PictureCells(Image image, int frame);

// From the next frame on, draws the plain way: every drawing call its own
// draw call, always blended, nothing culled, trimmed or folded into the
// background, the background drawn as a rectangle. The picture must come
// out the same either way.
void SetPlainRendering(bool on);

} // namespace backend

// The pictures: decoded files and pictures of the backend's own making,
// each a texture with what is known about its frames (which are opaque,
// where their ink lies, which cells of a large one show). Nothing here
// draws; the renderer reads these facts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/framework.h"
#include "framework/glfw/gl_api.h"

namespace backend {

struct Picture {
    GLuint texture = 0;
    int width = 0, height = 0; // texels
    int frameW = 0, frameH = 0, frameCount = 0, columns = 1;
    bool midHandle = false;
    std::vector<uint8_t> opaqueFrame; // 1 when every texel of the frame is fully opaque
    GLint filter = 0;                 // the filter now set on the texture
};
// The picture of a handle, or nullptr. A picture LoadPicture gave out while
// it was still being decoded is waited for here, the first time it is
// looked for: on the way to the screen, not in the update that loaded it.
const Picture *FindPicture(Image image);
// Whether the handle is one LoadPicture gave out and nobody released yet,
// its picture there or still coming; never waits.
bool HoldsPicture(Image image);
void SetPictureFilter(Image image, GLint filter);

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

// A picture from a file in the data folder (decoded ahead if it was asked
// for ahead), or 0 with the reason said on stderr. One that a worker is
// still decoding is waited for only briefly: its handle is given out once
// its header has passed the checks, and the picture comes to it later (see
// FindPicture). The caller makes sure no queued drawing still needs a
// texture that may be reused.
Image LoadPicture(const std::string &path, int frameWidth, int frameHeight, int frameCount,
                  bool midHandle);
// A picture of the backend's own making: premultiplied B, G, R, A texels,
// rows from the top. Its handle is never given to the game.
Image MakePicture(const uint8_t *bgra, int w, int h, int frameW, int frameH, int frameCount,
                  bool midHandle);
// A picture's texels as uploaded, read back from its texture.
bool ReadPicture(Image image, std::vector<uint8_t> &bgra);
// Gives a picture's texture back for reuse and its handle up. The caller
// draws whatever is queued with it first.
void ReleasePicture(Image image);
// Counts up whenever any picture's texels change (one is made or given up,
// or its texels are rewritten in place).
uint32_t PictureGeneration();
void PictureTexelsChanged(); // a picture's texels were rewritten in place

// Where frame `frame` lies in a picture cut into frames of fw x fh, left to
// right and row by row. False when the frame is outside the picture.
struct FrameRect {
    int x, y;
};
bool FrameOrigin(int pictureWidth, int frameWidth, int frameHeight, int frame, FrameRect &out);
// Whether a picture of w x h holds `count` frames of fw x fh.
bool FramesFit(int w, int h, int fw, int fh, int count);

// A texture of w x h texels in the pictures' layout, clamped at its edges,
// bound, its texels not yet given.
GLuint NewTexture(int w, int h);

void ShutdownImages(); // worker threads stopped, textures released

} // namespace backend

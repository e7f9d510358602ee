// The fill shortcuts: ways of drawing a shape or a picture frame that fill
// fewer pixels, or fill them more cheaply, with the same result. See
// fill.cpp.
#pragma once

#include "framework/glfw/images.h"
#include "framework/glfw/render_batch.h"

namespace backend::fill {

// A frame of a picture as DrawImage places it on the screen.
struct PlacedFrame {
    Image image = 0;
    const Picture *pic = nullptr;
    int frame = 0;
    float x = 0, y = 0;           // where the handle lands
    float scaleX = 1, scaleY = 1; // negative mirrors
    float c = 1, s = 0;           // the turn's cosine and sine
    bool turned = false;
    float fw = 0, fh = 0, hx = 0, hy = 0; // the frame's size and its handle, in texels
    float cornerX = 0, cornerY = 0;       // the top left of the frame's bounds on the screen
    bool exact = false;                   // lands pixel for pixel: sampled texel for texel
    // Where the frame lies in its texture, and over how many texels the
    // filter spans it.
    float u0 = 0, u1 = 0, v0 = 0, v1 = 0, spanX = 0, spanY = 0, inset = 0;
    GLint filter = 0;

    // Where a point of the frame (in texels from its handle) lands.
    void Place(float lx, float ly, float &px, float &py) const {
        lx *= scaleX;
        ly *= scaleY;
        px = x + lx * c + ly * s;
        py = y - lx * s + ly * c;
    }
    // The whole frame's corners on the screen, in order around the edge.
    void Corners(float *xs, float *ys) const;
    // The share of the way across the frame at which texel column `tx` (or
    // row) lies, on the same map from the screen to the texture as the whole
    // frame's, so that any piece of the frame samples as the whole would.
    float AcrossX(float tx) const {
        return spanX > 0 ? batch::Clamp((tx - inset) / spanX, 0, 1) : 0;
    }
    float AcrossY(float ty) const {
        return spanY > 0 ? batch::Clamp((ty - inset) / spanY, 0, 1) : 0;
    }
    // The piece between two such shares on each axis, unless it lies off
    // the screen.
    void Piece(float ax, float bx, float ay, float by, uint32_t rgba) const;
};

// The frame has just been cleared: nothing has been drawn over the clear
// colour yet.
void Cleared();

// Shapes, in the current colour, over the box `b` they cover.
void FillRect(const batch::Box &b);
void FillLine(const float *xs, const float *ys, const batch::Box &b);
// An oval of `edges` edges around (cx, cy).
void FillOval(float cx, float cy, float rx, float ry, int edges);

// Frames, in the current colour; each strategy says whether it drew the
// frame (or found nothing of it to draw).
// A solid frame in white at part alpha over the clear colour alone.
bool DrawVeiled(const PlacedFrame &f);
// A large frame drawn large, cell by cell.
bool DrawByCells(const PlacedFrame &f);
// Any frame: the part of it that holds ink.
void DrawInkedPart(const PlacedFrame &f);

} // namespace backend::fill

// What the renderer's files share: the frame's batch of vertices and runs,
// the current colour, and the calls that append to the batch. render.cpp
// owns all of it and draws it; the drawing calls and the fill shortcuts add
// to it, and the screen copy reads it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/framework.h"
#include "framework/glfw/gl_api.h"

namespace backend::batch {

struct Vertex {
    float x, y, u, v;
    uint32_t rgba; // premultiplied, bytes in R, G, B, A order
};

// The shaders. A software rasterizer has a fast path for pictures drawn
// as they are and for plain colours, which is why those two get shaders
// of their own; tinted pictures take the general one.
enum Program : uint8_t {
    kTinted,    // picture times vertex colour
    kPicture,   // picture alone: the vertex colour is opaque white
    kShape,     // vertex colour alone
    kOverClear, // tinted, then laid over the clear colour and written unblended
    kPrograms
};

// One draw call: a run of vertices with the same texture and state.
struct Run {
    Image image; // 0 for the white texture of the shapes and the screen copy
    GLuint texture;
    GLint filter;
    bool blend;
    Program program;
    int first, count;
    // Holds a triangle that is not half of an upright rectangle: a turned
    // frame, a slanted line, an oval's fan.
    bool slanted = false;
};

struct Box {
    float minX, minY, maxX, maxY;
};

// The colour the next draws are in, as the vertices carry it.
struct Pen {
    uint32_t rgba = 0xffffffff; // premultiplied; alpha 0 when adding
    bool opaque = true;         // alpha 1 and alpha blending: may draw unblended
    int blendMode = 0;          // 0 alpha, 1 additive
    float red = 255, green = 255, blue = 255, alpha = 1;
};

// This frame's batch, the screen it is drawn for and how.
struct Frame {
    std::vector<Vertex> vertices; // sized to capacity; `used` are this frame's
    int used = 0;
    std::vector<Run> runs;
    int width = 0, height = 0;
    bool plain = false;          // every call its own blended draw, nothing trimmed
    GLuint white = 0;            // the texture of the shapes
    bool stillCopies = true;     // what holds still may come from copies
    uint32_t number = 0;         // counts the frames begun
    uint8_t back[3] = {0, 0, 0}; // the bytes the last clear left, for colours laid over it
    float slantedArea = 0;       // the bounds of this frame's slanted triangles, summed
    Pen pen;
};
extern Frame frame;

// The pen brought up to date with SetColor, SetAlpha and SetBlend.
const Pen &CurrentPen();

// The run the next vertices belong to: the last one if it matches.
void Want(Image image, GLuint texture, GLint filter, bool blend, Program program);
void Grow(int more); // room for `more` vertices

inline void EnsureRoom(int more) {
    if (frame.used + more > int(frame.vertices.size()))
        Grow(more);
}

inline void Emit(float x, float y, float u, float v, uint32_t rgba) {
    frame.vertices[size_t(frame.used++)] = {x, y, u, v, rgba};
    ++frame.runs.back().count;
}

// Plain comparisons: the library's fmin and fmax are calls, for NaN's sake.
inline float Min(float a, float b) {
    return a < b ? a : b;
}
inline float Max(float a, float b) {
    return a > b ? a : b;
}

// Whether a quad's corners, in order around the edge, make a rectangle
// with upright sides.
inline bool Upright(const float *xs, const float *ys) {
    return (ys[0] == ys[1] && xs[1] == xs[2] && ys[2] == ys[3] && xs[3] == xs[0]) ||
           (xs[0] == xs[1] && ys[1] == ys[2] && xs[2] == xs[3] && ys[3] == ys[0]);
}

// A quad as two triangles; corners in order around the edge.
inline void Quad(const float *xs, const float *ys, const float *us, const float *vs,
                 uint32_t rgba) {
    EnsureRoom(6);
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int k : kOrder)
        Emit(xs[k], ys[k], us[k], vs[k], rgba);
    if (!Upright(xs, ys)) {
        frame.runs.back().slanted = true;
        const float w =
            Max(Max(xs[0], xs[1]), Max(xs[2], xs[3])) - Min(Min(xs[0], xs[1]), Min(xs[2], xs[3]));
        const float h =
            Max(Max(ys[0], ys[1]), Max(ys[2], ys[3])) - Min(Min(ys[0], ys[1]), Min(ys[2], ys[3]));
        frame.slantedArea += w * h;
    }
}

inline float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

inline bool OffScreen(const Box &b) {
    return !frame.plain && (b.maxX <= 0 || b.maxY <= 0 || b.minX >= float(frame.width) ||
                            b.minY >= float(frame.height));
}

Box BoundsOf(const float *xs, const float *ys); // of a quad's four corners

// A colour of all zero bytes adds nothing in either blend mode, textured or
// not: whatever it draws leaves the screen as it was.
inline bool Invisible(const Pen &p) {
    return p.rgba == 0 && !frame.plain;
}

// Everything queued so far is dropped and the screen is cleared to the
// current colour, which must be opaque.
void ClearScreen();

} // namespace backend::batch

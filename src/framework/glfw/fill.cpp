// The fill shortcuts. On a software rasterizer every pixel filled is paid
// for on the CPU, and a blended pixel costs about twice an unblended one, so
// shapes and picture frames are drawn filling as little as can be without
// changing the picture:
// - after a clear, whatever is drawn where nothing has been drawn yet is
//   blended with the clear colour right away and written unblended: shapes
//   by working out their colour here, tinted pictures by a shader that knows
//   the clear colour;
// - opaque pictures under an opaque colour are drawn unblended;
// - a picture frame is drawn only over the part of it that holds ink, and a
//   large one cell by cell.
#include "framework/glfw/fill.h"
#include "framework/glfw/oval_copies.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace backend::batch;

// Boxes drawn into since the clear that are remembered, at most; past that
// nothing more is taken to lie over the clear colour alone.
constexpr int kMaxDrawnBoxes = 24;
// A frame cut into cells is drawn cell by cell once it is this large on the
// screen (pixels on each side); smaller, the cells would cost more triangles
// than they save pixels.
constexpr float kCutPixels = 96;

// Since the frame's clear: where drawing has been (the rest of the screen
// still holds the clear colour), unless too much has been drawn to tell.
struct SinceClear {
    uint32_t frame = 0; // the frame it was cleared on; no other frame is
    Box drawn[kMaxDrawnBoxes];
    int drawnCount = 0;
    bool overflow = false;
};
SinceClear since;

// Whether anything drawn can be told from the clear colour alone.
bool Tracking() {
    return since.frame == frame.number && frame.number != 0 && !since.overflow && !frame.plain;
}

bool Overlap(const Box &a, const Box &b) {
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

// Whether `b` lies where only the clear colour is.
bool LiesOverClear(const Box &b) {
    bool clean = Tracking();
    for (int i = 0; clean && i < since.drawnCount; ++i)
        clean = !Overlap(b, since.drawn[i]);
    return clean;
}

void MarkDrawn(const Box &b) {
    if (since.drawnCount < kMaxDrawnBoxes)
        since.drawn[since.drawnCount++] = b;
    else
        since.overflow = true;
}

// Whether `b` lies over the clear colour alone; it is drawn into either way.
bool TakeOverClear(const Box &b) {
    const bool clean = LiesOverClear(b);
    MarkDrawn(b);
    return clean;
}

// The colour of `rgba` laid over the clear colour, as the blend would give.
uint32_t OverClear(uint32_t rgba) {
    uint32_t a = rgba >> 24, out = 0xff000000u;
    for (int c = 0; c < 3; ++c) {
        uint32_t v = (rgba >> (8 * c) & 0xff) + (frame.back[c] * (255 - a) + 127) / 255;
        out |= (v > 255 ? 255 : v) << (8 * c);
    }
    return out;
}

void ShapeQuad(const float *xs, const float *ys, bool overClear) {
    static const float kUV[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    const Pen &pen = frame.pen;
    uint32_t rgba = overClear ? OverClear(pen.rgba) : pen.rgba;
    Want(0, frame.white, GL_NEAREST, !(pen.opaque || overClear), kShape);
    Quad(xs, ys, kUV, kUV, rgba);
}

// A blended rectangle: the parts of it that lie over the clear colour alone
// are written unblended in their blended colour, the rest is blended.
void BlendedRect(const Box &b) {
    // Everything drawn so far that this rectangle overlaps lies inside `d`.
    const bool usable = Tracking();
    int hits = 0;
    Box d = {0, 0, 0, 0};
    for (int i = 0; usable && i < since.drawnCount; ++i)
        if (Overlap(b, since.drawn[i])) {
            const Box &e = since.drawn[i];
            d = hits++ == 0 ? e
                            : Box{Min(d.minX, e.minX), Min(d.minY, e.minY), Max(d.maxX, e.maxX),
                                  Max(d.maxY, e.maxY)};
        }
    auto piece = [](float x0, float y0, float x1, float y1, bool overClear) {
        if (x1 <= x0 || y1 <= y0)
            return;
        float xs[4] = {x0, x1, x1, x0};
        float ys[4] = {y0, y0, y1, y1};
        ShapeQuad(xs, ys, overClear);
    };
    if (!usable) {
        piece(b.minX, b.minY, b.maxX, b.maxY, false);
    } else {
        // Clipped to the screen first, so that no piece is spent on what
        // is not shown; the pieces share their edges, so every pixel is
        // drawn once.
        Box c = {Max(b.minX, 0.0f), Max(b.minY, 0.0f), Min(b.maxX, float(frame.width)),
                 Min(b.maxY, float(frame.height))};
        if (hits == 0) {
            piece(c.minX, c.minY, c.maxX, c.maxY, true);
        } else {
            float y0 = Max(c.minY, d.minY), y1 = Min(c.maxY, d.maxY);
            float x0 = Max(c.minX, d.minX), x1 = Min(c.maxX, d.maxX);
            piece(c.minX, c.minY, c.maxX, y0, true);
            piece(c.minX, y1, c.maxX, c.maxY, true);
            piece(c.minX, y0, x0, y1, true);
            piece(x1, y0, c.maxX, y1, true);
            piece(x0, y0, x1, y1, false);
        }
    }
    MarkDrawn(b);
}

// The shader for a picture in the current colour; `overClear` where it
// lies over the clear colour alone. A picture in opaque white is drawn as
// it is even there, blended: its fast path costs less than the fold.
Program PictureProgram(bool overClear) {
    if (frame.pen.rgba == 0xffffffffu)
        return kPicture;
    return overClear ? kOverClear : kTinted;
}

// An opaque frame in an opaque colour needs no blending.
bool OpaqueFrame(const backend::fill::PlacedFrame &f) {
    return frame.pen.opaque && f.pic->opaqueFrame[size_t(f.frame)];
}

} // namespace

namespace backend::fill {

void PlacedFrame::Corners(float *xs, float *ys) const {
    Place(-hx, -hy, xs[0], ys[0]);
    Place(fw - hx, -hy, xs[1], ys[1]);
    Place(fw - hx, fh - hy, xs[2], ys[2]);
    Place(-hx, fh - hy, xs[3], ys[3]);
}

void PlacedFrame::Piece(float ax, float bx, float ay, float by, uint32_t rgba) const {
    const float lx0 = -hx + ax * fw, lx1 = -hx + bx * fw;
    const float ly0 = -hy + ay * fh, ly1 = -hy + by * fh;
    float xs[4], ys[4];
    Place(lx0, ly0, xs[0], ys[0]);
    Place(lx1, ly0, xs[1], ys[1]);
    Place(lx1, ly1, xs[2], ys[2]);
    Place(lx0, ly1, xs[3], ys[3]);
    if (OffScreen(BoundsOf(xs, ys)))
        return;
    const float ua = u0 + ax * (u1 - u0), ub = u0 + bx * (u1 - u0);
    const float va = v0 + ay * (v1 - v0), vb = v0 + by * (v1 - v0);
    float us[4] = {ua, ub, ub, ua};
    float vs[4] = {va, va, vb, vb};
    Quad(xs, ys, us, vs, rgba);
}

void Cleared() {
    since.frame = frame.number;
    since.drawnCount = 0;
    since.overflow = false;
}

void FillRect(const Box &b) {
    if (frame.pen.opaque) {
        float xs[4] = {b.minX, b.maxX, b.maxX, b.minX};
        float ys[4] = {b.minY, b.minY, b.maxY, b.maxY};
        TakeOverClear(b);
        ShapeQuad(xs, ys, false);
        return;
    }
    BlendedRect(b);
}

void FillLine(const float *xs, const float *ys, const Box &b) {
    const bool overClear = TakeOverClear(b) && !frame.pen.opaque;
    ShapeQuad(xs, ys, overClear);
}

// A blended oval over something drawn since the clear is cut along its
// edges: the slices that lie over the clear colour alone are written
// unblended in their blended colour, only the rest is blended. The slices
// share their edges, so every pixel is drawn once either way.
void FillOval(float cx, float cy, float rx, float ry, int n) {
    const Pen &pen = frame.pen;
    const Box b = {cx - rx, cy - ry, cx + rx, cy + ry};
    const bool usable = !pen.opaque && Tracking();
    bool anyHit = false;
    for (int i = 0; usable && !anyHit && i < since.drawnCount; ++i)
        anyHit = Overlap(b, since.drawn[i]);
    const bool overClear = TakeOverClear(b) && !pen.opaque;
    const bool split = usable && anyHit;
    const int drawnBefore = since.drawnCount - (since.overflow ? 0 : 1);
    EnsureRoom(3 * n);
    const float kPi = 3.14159265358979f;
    float c = std::cos(2 * kPi / float(n)), s = std::sin(2 * kPi / float(n));
    // In one piece and held still, it may come from a picture of its own.
    const bool whole = !split && !frame.plain && frame.stillCopies;
    const backend::OvalPlace place = {cx, cy, rx,
                                      ry, n,  overClear ? OverClear(pen.rgba) : pen.rgba};
    if (whole) {
        backend::OvalCopy copy;
        if (backend::FindOvalCopy(place, copy)) {
            const float qx[4] = {float(copy.x0), float(copy.x1), float(copy.x1), float(copy.x0)};
            const float qy[4] = {float(copy.y0), float(copy.y0), float(copy.y1), float(copy.y1)};
            static const float kU[4] = {0, 1, 1, 0}, kV[4] = {1, 1, 0, 0}; // rows from the bottom
            Want(0, copy.texture, GL_NEAREST, true, kPicture);
            Quad(qx, qy, kU, kV, 0xffffffffu);
            return;
        }
    }
    const int first = frame.used;
    for (int pass = 0; pass < (split ? 2 : 1); ++pass) {
        // Without a split, one pass; with one, the slices over the clear
        // colour first, then the blended ones.
        const bool sliceOverClear = split ? pass == 0 : overClear;
        const uint32_t rgba = sliceOverClear ? OverClear(pen.rgba) : pen.rgba;
        bool wanted = false;
        float dx = 1, dy = 0; // unit vector, turned one edge at a time
        for (int i = 0; i < n; ++i) {
            float ndx = dx * c - dy * s, ndy = dx * s + dy * c;
            if (i == n - 1) {
                ndx = 1;
                ndy = 0;
            }
            const float ax = cx + rx * dx, ay = cy + ry * dy;
            const float bx = cx + rx * ndx, by = cy + ry * ndy;
            if (split) {
                const Box t = {Min(cx, Min(ax, bx)), Min(cy, Min(ay, by)), Max(cx, Max(ax, bx)),
                               Max(cy, Max(ay, by))};
                bool clean = true;
                for (int k = 0; clean && k < drawnBefore; ++k)
                    clean = !Overlap(t, since.drawn[k]);
                if (clean != sliceOverClear) {
                    dx = ndx;
                    dy = ndy;
                    continue;
                }
            }
            if (!wanted) {
                Want(0, frame.white, GL_NEAREST, !(pen.opaque || sliceOverClear), kShape);
                frame.runs.back().slanted = true;
                if (pass == 0)
                    frame.slantedArea += 4 * rx * ry;
                wanted = true;
            }
            Emit(cx, cy, 0.5f, 0.5f, rgba);
            Emit(ax, ay, 0.5f, 0.5f, rgba);
            Emit(bx, by, 0.5f, 0.5f, rgba);
            dx = ndx;
            dy = ndy;
        }
    }
    if (whole)
        backend::NoteOvalDrawn(place, first, frame.used - first);
}

// The frame is drawn as it is, with the clear colour laid over it at the
// rest of the alpha: the same pixels, and both draws take the rasterizer's
// fast path, where the blend with the clear colour would not.
bool DrawVeiled(const PlacedFrame &f) {
    const Pen &pen = frame.pen;
    const uint32_t partAlpha = pen.rgba >> 24;
    const bool whiteAtPartAlpha =
        pen.blendMode == 0 && partAlpha < 255 && (pen.rgba & 0xffffffu) == partAlpha * 0x010101u;
    if (!whiteAtPartAlpha || frame.plain || !f.pic->opaqueFrame[size_t(f.frame)])
        return false;
    float xs[4], ys[4];
    f.Corners(xs, ys);
    const Box whole = BoundsOf(xs, ys);
    if (OffScreen(whole))
        return true;
    if (!LiesOverClear(whole))
        return false;
    MarkDrawn(whole);
    const float us[4] = {f.u0, f.u1, f.u1, f.u0}, vs[4] = {f.v0, f.v0, f.v1, f.v1};
    Want(f.image, f.pic->texture, f.filter, false, kPicture);
    Quad(xs, ys, us, vs, 0xffffffffu);
    const uint32_t rest = 255 - partAlpha;
    uint32_t veil = rest << 24;
    for (int k = 0; k < 3; ++k)
        veil |= ((frame.back[k] * rest + 127) / 255) << (8 * k);
    static const float kUV[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    Want(0, frame.white, GL_NEAREST, true, kShape);
    Quad(xs, ys, kUV, kUV, veil);
    return true;
}

// Clear cells are not drawn at all, solid ones unblended, the rest blended.
// Cells next to each other in a row and alike are drawn as one piece. Not
// for a turned frame: where a piece's corner lies on the edge of a piece in
// the row above, a turned edge can miss the pixel whose centre lies on it,
// and the background shows through a crack.
bool DrawByCells(const PlacedFrame &f) {
    const FrameCells *grid =
        frame.plain || f.turned || OpaqueFrame(f) ? nullptr : PictureCells(f.image, f.frame);
    if (grid == nullptr || f.fw * std::fabs(f.scaleX) < kCutPixels ||
        f.fh * std::fabs(f.scaleY) < kCutPixels)
        return false;
    float xs[4], ys[4];
    f.Corners(xs, ys);
    const Box whole = BoundsOf(xs, ys);
    if (OffScreen(whole))
        return true;
    const Pen &pen = frame.pen;
    const bool overClear = TakeOverClear(whole) && pen.rgba != 0xffffffffu;
    const Program program = PictureProgram(overClear);
    const Picture &pic = *f.pic;
    for (int pass = 0; pass < 2; ++pass) {
        // First the solid cells, unblended where the colour is opaque;
        // then the rest.
        const bool solidPass = pass == 0;
        if (solidPass && !pen.opaque && !overClear)
            continue;
        Want(f.image, pic.texture, f.filter, !solidPass && !overClear, program);
        auto mine = [&](uint8_t k) {
            if (k == FrameCells::Clear)
                return false;
            const bool solid = k == FrameCells::Solid && (pen.opaque || overClear);
            return solid == solidPass;
        };
        for (int row = 0; row < grid->rows; ++row) {
            const uint8_t *kinds = &grid->kind[size_t(row) * grid->columns];
            const float ay = f.AcrossY(float(row * grid->cellH));
            const float by = f.AcrossY(float(std::min(pic.frameH, (row + 1) * grid->cellH)));
            for (int col = 0; col < grid->columns;) {
                if (!mine(kinds[col])) {
                    ++col;
                    continue;
                }
                int end = col + 1;
                while (end < grid->columns && mine(kinds[end]))
                    ++end;
                const float ax = f.AcrossX(float(col * grid->cellW));
                const float bx = f.AcrossX(float(std::min(pic.frameW, end * grid->cellW)));
                f.Piece(ax, bx, ay, by, pen.rgba);
                col = end;
            }
        }
    }
    return true;
}

// The rest of the frame is clear and would leave the screen as it is.
void DrawInkedPart(const PlacedFrame &f) {
    float t0x = 0, t1x = 1, t0y = 0, t1y = 1;
    if (!frame.plain) {
        if (const FrameBounds *fb = PictureBounds(f.image)) {
            const FrameBounds &b = fb[f.frame];
            if (b.x1 == 0)
                return; // nothing in the frame shows
            t0x = f.AcrossX(float(b.x0));
            t1x = f.AcrossX(float(b.x1));
            t0y = f.AcrossY(float(b.y0));
            t1y = f.AcrossY(float(b.y1));
        }
    }
    const float lx0 = -f.hx + t0x * f.fw, lx1 = -f.hx + t1x * f.fw;
    const float ly0 = -f.hy + t0y * f.fh, ly1 = -f.hy + t1y * f.fh;
    float xs[4], ys[4];
    f.Place(lx0, ly0, xs[0], ys[0]);
    f.Place(lx1, ly0, xs[1], ys[1]);
    f.Place(lx1, ly1, xs[2], ys[2]);
    f.Place(lx0, ly1, xs[3], ys[3]);
    const Box box = BoundsOf(xs, ys);
    if (OffScreen(box))
        return;
    const float ua = f.u0 + t0x * (f.u1 - f.u0), ub = f.u0 + t1x * (f.u1 - f.u0);
    const float va = f.v0 + t0y * (f.v1 - f.v0), vb = f.v0 + t1y * (f.v1 - f.v0);
    float us[4] = {ua, ub, ub, ua};
    float vs[4] = {va, va, vb, vb};
    const bool opaque = OpaqueFrame(f);
    const uint32_t rgba = frame.pen.rgba;
    const bool overClear = TakeOverClear(box) && !opaque && rgba != 0xffffffffu;
    Want(f.image, f.pic->texture, f.filter, !(opaque || overClear), PictureProgram(overClear));
    Quad(xs, ys, us, vs, rgba);
}

} // namespace backend::fill

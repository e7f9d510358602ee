// The framework's drawing calls: where each shape and picture frame lands
// on the screen, what can be skipped (anything wholly off the screen, or in
// a colour that adds nothing), and which way of drawing it to take.
#include "framework/glfw/fill.h"
#include "framework/glfw/images.h"
#include "framework/glfw/render_batch.h"
#include "framework/glfw/scaled.h"
#include "framework/glfw/window.h"

#include <cmath>

namespace {

using namespace backend::batch;
using backend::fill::PlacedFrame;

constexpr float kPi = 3.14159265358979f;

// Where frame `frame` of `image` lands; false when there is no such frame.
bool PlaceFrame(Image image, float x, float y, float rotation, float scaleX, float scaleY,
                int frame, PlacedFrame &f) {
    const backend::Picture *pic = backend::FindPicture(image);
    if (pic == nullptr || frame < 0 || frame >= pic->frameCount)
        return false;
    f.image = image;
    f.pic = pic;
    f.frame = frame;
    f.x = x;
    f.y = y;
    f.scaleX = scaleX;
    f.scaleY = scaleY;
    f.fw = float(pic->frameW);
    f.fh = float(pic->frameH);
    f.hx = pic->midHandle ? f.fw * 0.5f : 0;
    f.hy = pic->midHandle ? f.fh * 0.5f : 0;
    // Positive angles turn counter-clockwise on a screen whose y grows down.
    const float turn = rotation == 0 ? 0.0f : std::fmod(rotation, 360.0f);
    f.turned = turn != 0;
    if (f.turned) {
        const float rad = turn * kPi / 180;
        f.c = std::cos(rad);
        f.s = std::sin(rad);
    }
    // The frame's top left corner on the screen decides whether it lands
    // pixel for pixel (a turned frame never does).
    f.Place(-f.hx, -f.hy, f.cornerX, f.cornerY);
    if ((scaleX < 0 || scaleY < 0) && !f.turned) {
        float xs[4], ys[4];
        f.Corners(xs, ys);
        const Box whole = BoundsOf(xs, ys);
        f.cornerX = whole.minX;
        f.cornerY = whole.minY;
    }
    // A frame landing pixel for pixel is sampled texel for texel; anything
    // scaled or turned is filtered, with the edge half a texel in so that the
    // neighbouring frame never leaks in.
    f.exact = !f.turned && std::fabs(std::fabs(scaleX) - 1) < 1e-5f &&
              std::fabs(std::fabs(scaleY) - 1) < 1e-5f &&
              std::fabs(f.cornerX - std::round(f.cornerX)) < 1e-3f &&
              std::fabs(f.cornerY - std::round(f.cornerY)) < 1e-3f;
    f.inset = f.exact ? 0.0f : 0.5f;
    f.filter = f.exact ? GL_NEAREST : GL_LINEAR;
    backend::FrameRect fr{0, 0};
    backend::FrameOrigin(pic->width, pic->frameW, pic->frameH, frame, fr);
    const float tw = float(pic->width), th = float(pic->height);
    f.u0 = (float(fr.x) + f.inset) / tw;
    f.u1 = (float(fr.x) + f.fw - f.inset) / tw;
    f.v0 = (float(fr.y) + f.inset) / th;
    f.v1 = (float(fr.y) + f.fh - f.inset) / th;
    f.spanX = f.fw - 2 * f.inset;
    f.spanY = f.fh - 2 * f.inset;
    return true;
}

// A frame drawn smaller and unturned: a copy of the picture resampled to
// that size gives the same pixels drawn texel for texel, for far less fill.
bool DrawScaledCopy(PlacedFrame &f) {
    if (f.exact || f.turned || frame.plain)
        return false;
    float atX = 0, atY = 0;
    const backend::ScaledPlace place = {f.image, f.frame, f.cornerX, f.cornerY, f.scaleX, f.scaleY};
    if (const Image copy = backend::ScaledCopy(place, frame.stillCopies, atX, atY)) {
        DrawImage(copy, atX, atY, 0, 1, 1, f.frame);
        return true;
    }
    f.pic = backend::FindPicture(f.image); // the pictures may have moved
    return false;
}

} // namespace

void DrawRect(float x, float y, float w, float h) {
    if (!backend::InRender() || !std::isfinite(x + y + w + h))
        return;
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    const Box b = {x, y, x + w, y + h};
    if (w == 0 || h == 0 || OffScreen(b))
        return;
    const Pen &pen = CurrentPen();
    if (Invisible(pen))
        return;
    if (!frame.plain && pen.opaque && x <= 0 && y <= 0 && x + w >= float(frame.width) &&
        y + h >= float(frame.height)) {
        // An opaque rectangle over the whole screen hides everything drawn so
        // far: forget that and clear instead.
        ClearScreen();
        backend::fill::Cleared();
        return;
    }
    backend::fill::FillRect(b);
}

void DrawOval(float x, float y, float w, float h) {
    if (!backend::InRender() || !std::isfinite(x + y + w + h))
        return;
    float rx = std::fabs(w) * 0.5f, ry = std::fabs(h) * 0.5f;
    float cx = x + w * 0.5f, cy = y + h * 0.5f;
    const Box b = {cx - rx, cy - ry, cx + rx, cy + ry};
    if (rx <= 0 || ry <= 0 || OffScreen(b))
        return;
    if (Invisible(CurrentPen()))
        return;
    // Enough edges that no chord strays more than a quarter pixel from the curve.
    float radius = rx > ry ? rx : ry;
    int n = 8;
    if (radius > 0.5f) {
        float step = std::acos(1 - 0.25f / radius);
        n = int(std::ceil(kPi / step));
        n = n < 8 ? 8 : (n > 256 ? 256 : n);
    }
    backend::fill::FillOval(cx, cy, rx, ry, n);
}

void DrawLine(float x1, float y1, float x2, float y2) {
    if (!backend::InRender() || !std::isfinite(x1 + y1 + x2 + y2))
        return;
    float dx = x2 - x1, dy = y2 - y1;
    float len = std::sqrt(dx * dx + dy * dy);
    // One pixel wide, as a thin quad along the line.
    float nx, ny, ex, ey;
    if (len < 1e-4f) {
        nx = 0;
        ny = 0.5f;
        ex = 0.5f;
        ey = 0;
    } else {
        nx = -dy / len * 0.5f;
        ny = dx / len * 0.5f;
        ex = ey = 0;
    }
    float xs[4] = {x1 - ex + nx, x2 + ex + nx, x2 + ex - nx, x1 - ex - nx};
    float ys[4] = {y1 - ey + ny, y2 + ey + ny, y2 + ey - ny, y1 - ey - ny};
    const Box b = BoundsOf(xs, ys);
    if (OffScreen(b))
        return;
    if (Invisible(CurrentPen()))
        return;
    backend::fill::FillLine(xs, ys, b);
}

void DrawImage(Image image, float x, float y, float rotation, float scaleX, float scaleY,
               int frame) {
    if (!backend::InRender() || !std::isfinite(x + y + rotation + scaleX + scaleY))
        return;
    PlacedFrame f;
    if (!PlaceFrame(image, x, y, rotation, scaleX, scaleY, frame, f) || DrawScaledCopy(f))
        return;
    if (Invisible(CurrentPen()))
        return;
    if (backend::fill::DrawVeiled(f) || backend::fill::DrawByCells(f))
        return;
    backend::fill::DrawInkedPart(f);
}

/*
 * Turns a recorded frame's flat command list into drawing operations in device pixels, so that a
 * renderer needs no knowledge of the list's layout. ToDevice puts the background first, then walks
 * the commands in order, scaling positions and sizes by one common factor. OvalEdges and
 * FrameCorner stand apart from it and keep no state: they work out how finely to cut a curve and
 * where a frame lies in its picture.
 */
#include "replay_ops.h"

#include <cmath>

namespace bench {

namespace {

enum : int {
    kKind = 0,
    kX = 1,
    kY = 2,
    kRot = 3,
    kSizeX = 4,
    kSizeY = 5,
    kFrame = 6,
    kAlpha = 7,
    kRed = 10,
    kGreen = 11,
    kBlue = 12,
    kBlend = 13,
};
constexpr float kKindRect = -3717.0f, kKindOval = -3716.0f, kKindLine = -3715.0f;
constexpr float kDesignW = 640, kDesignH = 480;

uint8_t Byte(float v) {
    v = v < 0 ? 0 : (v > 255 ? 255 : v);
    return uint8_t(v + 0.5f);
}
uint8_t AlphaByte(float a) {
    // NaN passes through both comparisons in Byte, and converting it to an integer is undefined.
    if (std::isnan(a))
        a = 0;
    return Byte(a * 255);
}
int Trunc(float v) {
    if (std::isnan(v))
        return 0;
    // Saturates, since converting an out-of-range float to int is undefined; 2147483647.0f itself
    // rounds up to 2^31.
    return v >= 2147483647.0f ? 2147483647 : (v <= -2147483648.0f ? -2147483647 - 1 : int(v));
}

} // namespace

int OvalEdges(float radius) {
    constexpr float kPi = 3.14159265358979f;
    if (radius <= 0.5f)
        return 8;
    // A chord of n edges strays radius * (1 - cos(pi / n)) from the curve; solved for a quarter
    // pixel, radius 100 gives 45 edges.
    int n = int(std::ceil(kPi / std::acos(1 - 0.25f / radius)));
    return n < 8 ? 8 : (n > 256 ? 256 : n);
}

void FrameCorner(int pictureW, int frameW, int frameH, int frame, int &x, int &y) {
    int columns = frameW > 0 ? pictureW / frameW : 1;
    if (columns <= 0)
        columns = 1;
    // Frames run left to right, then down: with four columns, frame 5 is at column 1, row 1.
    x = (frame % columns) * frameW;
    y = (frame / columns) * frameH;
}

DeviceFrame ToDevice(const RecordedFrame &f, int width, int height) {
    DeviceFrame d;
    const float W = float(width), H = float(height);
    Op back;
    back.kind = Op::Rect;
    back.x = -1;
    back.y = -1;
    back.w = W + 2;
    back.h = H + 2;
    back.r = Byte(f.background[0]);
    back.g = Byte(f.background[1]);
    back.b = Byte(f.background[2]);
    back.a = AlphaByte(f.background[3]);
    d.opaqueBackground = back.a == 255;
    d.back[0] = back.r;
    d.back[1] = back.g;
    d.back[2] = back.b;
    d.ops.push_back(back);

    // The fit of the virtual screen, as the game's render does it.
    const float o = f.overscan;
    const float sx = (W - 2 * o) / kDesignW, sy = (H - 2 * o) / kDesignH;
    // The larger scale fills the window and lets the other axis run over: 1920x1080 without
    // overscan gives 3 and 2.25, so 3, and 480 design rows span 1440 pixels.
    const float s = sy > sx ? sy : sx;
    const float x0 = o, y0 = o * H / W;
    for (int c = 0; c < f.CommandCount(); ++c) {
        const float *e = &f.commands[size_t(c) * 15];
        Op op;
        op.r = Byte(e[kRed]);
        op.g = Byte(e[kGreen]);
        op.b = Byte(e[kBlue]);
        op.a = AlphaByte(e[kAlpha]);
        op.additive = e[kBlend] == 3.0f;
        const float kind = e[kKind];
        if (kind == kKindRect) {
            op.kind = Op::Rect;
            op.x = x0 + s * e[kX];
            op.y = y0 + s * e[kY];
            op.w = s * e[kSizeX];
            op.h = s * e[kSizeY];
        } else if (kind == kKindOval) {
            op.kind = Op::Oval;
            // Ovals are recorded as centre and radii, and become a top left corner and full size.
            const float cx = x0 + s * e[kX], cy = y0 + s * e[kY];
            op.x = cx - s * e[kSizeX];
            op.y = cy - s * e[kSizeY];
            op.w = 2 * s * e[kSizeX];
            op.h = 2 * s * e[kSizeY];
        } else if (kind == kKindLine) {
            op.kind = Op::Line;
            op.x = x0 + s * e[kX];
            op.y = y0 + s * e[kY];
            // A line's size fields hold its end point, so they take the offset too.
            op.w = x0 + s * e[kSizeX];
            op.h = y0 + s * e[kSizeY];
        } else if (kind > -1.0f && Trunc(kind) < 100) {
            // Fractions above -1 truncate to slot 0; NaN fails the first test.
            op.kind = Op::Image;
            op.slot = Trunc(kind);
            op.x = x0 + s * e[kX];
            op.y = y0 + s * e[kY];
            op.rotation = e[kRot];
            op.scaleX = s * e[kSizeX] * f.assetScaleInv;
            op.scaleY = s * e[kSizeY] * f.assetScaleInv;
            op.frame = Trunc(e[kFrame]);
        } else {
            continue;
        }
        d.ops.push_back(op);
    }
    return d;
}

} // namespace bench

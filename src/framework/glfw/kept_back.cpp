// A frame that opens from the screen copy draws the whole copy, a pass over
// every pixel, before what changed: on a software rasterizer at 1920 x 1080
// that pass alone took 39 % of a core at 60 frames a second (the credits),
// against 25 % for the rest of the frame. When the window is shown in a way
// that leaves the back buffer as it was, the back buffer still holds the
// copy but where the frame before drew over it. Those tiles, and the ones
// this frame draws over, are all that needs the copy again. A tile is the
// rasterizer's: 64 pixels square.
#include "framework/glfw/kept_back.h"

#include <cmath>

namespace {

using backend::batch::Max;
using backend::batch::Min;
using backend::batch::Run;
using backend::batch::Vertex;

constexpr int kTile = 64;

struct State {
    bool on = false;
    bool holds = false; // the fields below say what the back buffer holds
    GLuint copy = 0;
    int width = 0, height = 0;
    std::vector<uint8_t> over; // per tile, rows from the top: drawn over the copy
    std::vector<uint8_t> scratch;
} s;

int Columns(int width) {
    return (width + kTile - 1) / kTile;
}
int Rows(int height) {
    return (height + kTile - 1) / kTile;
}

// The pixel edges of a span [lo, hi] on a screen `limit` pixels across: the
// first pixel whose centre it may cover, and one past the last.
void PixelSpan(float lo, float hi, int limit, int &first, int &end) {
    first = lo <= 0 ? 0 : (lo >= float(limit) ? limit : int(std::floor(lo)));
    end = hi <= 0 ? 0 : (hi >= float(limit) ? limit : int(std::ceil(hi)));
}

// Marks every tile a triangle of runs [first, end) may draw in.
void Mark(std::vector<uint8_t> &tiles, int width, int height, const Vertex *vertices,
          const Run *runs, size_t first, size_t end) {
    const int cols = Columns(width);
    for (size_t i = first; i < end; ++i) {
        const Run &run = runs[i];
        for (int k = 0; k + 2 < run.count; k += 3) {
            const Vertex *t = vertices + run.first + k;
            int x0 = 0, x1 = width, y0 = 0, y1 = height;
            // A corner that is not a finite number may draw anywhere.
            if (std::isfinite(t[0].x + t[1].x + t[2].x + t[0].y + t[1].y + t[2].y)) {
                PixelSpan(Min(t[0].x, Min(t[1].x, t[2].x)), Max(t[0].x, Max(t[1].x, t[2].x)), width,
                          x0, x1);
                PixelSpan(Min(t[0].y, Min(t[1].y, t[2].y)), Max(t[0].y, Max(t[1].y, t[2].y)),
                          height, y0, y1);
            }
            if (x0 >= x1 || y0 >= y1)
                continue;
            for (int ty = y0 / kTile; ty <= (y1 - 1) / kTile; ++ty)
                for (int tx = x0 / kTile; tx <= (x1 - 1) / kTile; ++tx)
                    tiles[size_t(ty * cols + tx)] = 1;
        }
    }
}

} // namespace

namespace backend {

void KeepBackBuffer(bool on) {
    s.on = on;
    s.holds = false;
}

bool BackBufferKept() {
    return s.on;
}

void KeptBackHolds(GLuint copy, int width, int height, const batch::Vertex *vertices,
                   const batch::Run *runs, size_t first, size_t end) {
    if (!s.on || width <= 0 || height <= 0) {
        s.holds = false;
        return;
    }
    s.holds = true;
    s.copy = copy;
    s.width = width;
    s.height = height;
    s.over.assign(size_t(Columns(width) * Rows(height)), 0);
    Mark(s.over, width, height, vertices, runs, first, end);
}

void KeptBackLost() {
    s.holds = false;
}

bool KeptBackPieces(GLuint copy, int width, int height, const batch::Vertex *vertices,
                    const batch::Run *runs, size_t first, size_t end,
                    std::vector<batch::Box> &pieces) {
    pieces.clear();
    if (!s.on || !s.holds || copy != s.copy || width != s.width || height != s.height)
        return false;
    s.scratch = s.over;
    Mark(s.scratch, width, height, vertices, runs, first, end);
    // Each row of tiles in as few boxes as its marked tiles run.
    const int cols = Columns(width), rows = Rows(height);
    for (int ty = 0; ty < rows; ++ty) {
        const uint8_t *row = &s.scratch[size_t(ty * cols)];
        for (int tx = 0; tx < cols;) {
            if (row[tx] == 0) {
                ++tx;
                continue;
            }
            const int from = tx;
            while (tx < cols && row[tx] != 0)
                ++tx;
            const float x1 = float(tx * kTile < width ? tx * kTile : width);
            const float y1 = float((ty + 1) * kTile < height ? (ty + 1) * kTile : height);
            pieces.push_back({float(from * kTile), float(ty * kTile), x1, y1});
        }
    }
    return true;
}

} // namespace backend

// The draws that open a frame (the track's tiles, a menu under a panel), as
// far as they are the same as last frame's, are drawn from a copy of the
// screen they left then: one picture for hundreds of triangles.
//
// A frame's runs since its clear are kept to its end. They are compared
// with two frames' runs kept whole, vertices and all: the ones the copy
// holds, and last frame's. As far as the frame opens with the runs the copy
// holds (the same screen size, clear colour and pictures too), the copy is
// drawn in their place. As far as it repeats last frame's, and past what the
// copy holds, the screen is copied once those runs are drawn: a screen that
// holds still for two frames is drawn once more and then comes from the
// copy. A whole frame repeated is worth a copy from fewer vertices than a
// repeated opening, which is still drawn over.
//
// Runs that are last frame's again are first moved ahead of the changed runs
// before them that they do not overlap: two runs that share no pixel leave
// the same screen in either order, and so the copy can hold what repeats
// even where something changes in between (the credits' buttons beside the
// scrolling text).
#include "framework/glfw/screen_copy.h"
#include "framework/glfw/images.h"
#include "framework/glfw/test_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using backend::batch::Box;
using backend::batch::Run;
using backend::batch::Vertex;

// Repeated opening draws of fewer vertices than this are not worth a copy
// of the screen: drawing the copy fills the whole screen, which costs more
// than a clear and a few shapes, and what follows is still drawn over it.
constexpr int kOpeningMinVertices = 6 * 256;
// A whole frame repeated needs less: the copy is then all there is to draw,
// against a clear and everything drawn after it.
constexpr int kWholeMinVertices = 6 * 16;

// A frame's runs since its clear and what they were drawn over.
struct Drawn {
    bool known = false;
    int width = 0, height = 0;
    uint8_t back[3] = {0, 0, 0};
    uint32_t generation = 0; // the pictures' at the clear
    std::vector<Run> runs;
    std::vector<Vertex> vertices; // the runs' vertices, from the first on

    void Keep(const Drawn &over, const Vertex *v, const Run *r, size_t count) {
        known = true;
        width = over.width;
        height = over.height;
        std::memcpy(back, over.back, sizeof back);
        generation = over.generation;
        // Each run's vertices one after another: runs moved ahead of others
        // no longer draw them in the order they were given.
        runs.assign(r, r + count);
        vertices.clear();
        for (Run &k : runs) {
            const Vertex *from = v + k.first;
            k.first = int(vertices.size());
            vertices.insert(vertices.end(), from, from + k.count);
        }
    }
};

struct Copy {
    GLuint texture = 0;
    int w = 0, h = 0;
    Drawn held; // what the copy holds
    Drawn last; // last frame's
    Drawn now;  // this frame's clear (its runs are the renderer's)
} copy;

bool SameRun(const Run &a, const Run &b, const Vertex *vertices, const Vertex *kept) {
    return a.image == b.image && a.texture == b.texture && a.filter == b.filter &&
           a.blend == b.blend && a.program == b.program && a.count == b.count &&
           std::memcmp(vertices + a.first, kept + b.first, size_t(a.count) * sizeof(Vertex)) == 0;
}

// `d` was drawn over the same clear, at the same size, with the same pictures.
bool SameClear(const Drawn &d) {
    const Drawn &now = copy.now;
    return d.known && d.width == now.width && d.height == now.height &&
           std::memcmp(d.back, now.back, sizeof d.back) == 0 && d.generation == now.generation;
}

// How many of the frame's opening runs are `d`'s, over the same clear.
size_t SameOpening(const Drawn &d, const Vertex *vertices, const Run *runs, size_t count) {
    if (!SameClear(d))
        return 0;
    size_t same = 0;
    while (same < count && same < d.runs.size() &&
           SameRun(runs[same], d.runs[same], vertices, d.vertices.data()))
        ++same;
    return same;
}

struct Placed {
    Run run;
    Box box;      // of its vertices
    bool repeats; // one of last frame's runs
};

// The box round a run's vertices: empty for none, everything for a vertex
// that is not a number, whose triangles nobody can place.
Box BoxOf(const Vertex *v, int n) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    Box b = {kInf, kInf, -kInf, -kInf};
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y))
            return {-kInf, -kInf, kInf, kInf};
        b.minX = std::min(b.minX, v[i].x);
        b.maxX = std::max(b.maxX, v[i].x);
        b.minY = std::min(b.minY, v[i].y);
        b.maxY = std::max(b.maxY, v[i].y);
    }
    return b;
}

// No pixel is in both (boxes that touch count as overlapping; so does NaN).
bool Apart(const Box &a, const Box &b) {
    return a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY;
}

// The runs that are last frame's again moved ahead of the changed runs
// before them that they do not overlap, in their own order.
void PutRepeatsFirst(const Vertex *vertices, Run *runs, size_t count) {
    if (count < 2 || !SameClear(copy.last))
        return;
    static std::vector<Placed> placed; // kept: no allocation once grown
    placed.clear();
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        Placed p{runs[i], BoxOf(vertices + runs[i].first, runs[i].count), false};
        for (const Run &k : copy.last.runs)
            if (SameRun(runs[i], k, vertices, copy.last.vertices.data())) {
                p.repeats = true;
                break;
            }
        any = any || (i > 0 && p.repeats);
        placed.push_back(p);
    }
    if (!any)
        return;
    for (size_t i = 1; i < count; ++i) {
        if (!placed[i].repeats)
            continue;
        for (size_t at = i;
             at > 0 && !placed[at - 1].repeats && Apart(placed[at - 1].box, placed[at].box); --at)
            std::swap(placed[at - 1], placed[at]);
    }
    for (size_t i = 0; i < count; ++i)
        runs[i] = placed[i].run;
}

// The copy's texture, made or remade at the screen's size.
GLuint Texture() {
    if (copy.texture == 0 || copy.w != copy.now.width || copy.h != copy.now.height) {
        if (copy.texture != 0)
            glDeleteTextures(1, &copy.texture);
        copy.texture = backend::NewTexture(copy.now.width, copy.now.height);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        copy.w = copy.now.width;
        copy.h = copy.now.height;
    }
    return copy.texture;
}

} // namespace

namespace backend {

void ScreenCopyCleared(int width, int height, const uint8_t back[3]) {
    copy.now.width = width;
    copy.now.height = height;
    std::memcpy(copy.now.back, back, sizeof copy.now.back);
    copy.now.generation = PictureGeneration();
}

ScreenCopyUse ScreenCopyFor(const batch::Vertex *vertices, batch::Run *runs, size_t count) {
    ScreenCopyUse use;
    if (PictureGeneration() != copy.now.generation) {
        // A picture was made or given up during the frame: its runs may
        // have drawn other texels than the same runs did before.
        copy.last.known = false;
        return use;
    }
    PutRepeatsFirst(vertices, runs, count);
    const size_t held = copy.held.runs.size();
    if (held > 0 && SameOpening(copy.held, vertices, runs, count) == held)
        use.from = held;
    const size_t same = SameOpening(copy.last, vertices, runs, count);
    const int least = same == count ? kWholeMinVertices : kOpeningMinVertices;
    int sameVertices = 0;
    for (size_t i = 0; i < same; ++i)
        sameVertices += runs[i].count;
    if (same > use.from && sameVertices >= least) {
        use.copyAt = same;
        copy.held.Keep(copy.now, vertices, runs, same);
    }
    if (use.from > 0 || use.copyAt > 0)
        use.texture = Texture();
    // Last frame's runs stay as they are when this frame repeated them all.
    if (!(same == count && copy.last.runs.size() == count))
        copy.last.Keep(copy.now, vertices, runs, count);
    return use;
}

int ScreenCopyHeldRuns() {
    return int(copy.held.runs.size());
}

void ForgetScreenCopyFrame() {
    copy.last.known = false;
}

void DropScreenCopy() {
    if (copy.texture != 0)
        glDeleteTextures(1, &copy.texture);
    copy = Copy();
}

} // namespace backend

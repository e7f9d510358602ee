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
#include "framework/glfw/screen_copy.h"
#include "framework/glfw/images.h"

#include <cstring>

namespace {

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
        runs.assign(r, r + count);
        vertices.assign(v, v + (count > 0 ? r[count - 1].first + r[count - 1].count : 0));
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
           a.blend == b.blend && a.program == b.program && a.first == b.first &&
           a.count == b.count &&
           std::memcmp(vertices + a.first, kept + b.first, size_t(a.count) * sizeof(Vertex)) == 0;
}

// How many of the frame's opening runs are `d`'s, over the same clear.
size_t SameOpening(const Drawn &d, const Vertex *vertices, const Run *runs, size_t count) {
    const Drawn &now = copy.now;
    if (!d.known || d.width != now.width || d.height != now.height ||
        std::memcmp(d.back, now.back, sizeof d.back) != 0 || d.generation != now.generation)
        return 0;
    size_t same = 0;
    while (same < count && same < d.runs.size() &&
           SameRun(runs[same], d.runs[same], vertices, d.vertices.data()))
        ++same;
    return same;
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

ScreenCopyUse ScreenCopyFor(const batch::Vertex *vertices, const batch::Run *runs, size_t count) {
    ScreenCopyUse use;
    if (PictureGeneration() != copy.now.generation) {
        // A picture was made or given up during the frame: its runs may
        // have drawn other texels than the same runs did before.
        copy.last.known = false;
        return use;
    }
    const size_t held = copy.held.runs.size();
    if (held > 0 && SameOpening(copy.held, vertices, runs, count) == held)
        use.from = held;
    const size_t same = SameOpening(copy.last, vertices, runs, count);
    const int least = same == count ? kWholeMinVertices : kOpeningMinVertices;
    if (same > use.from && runs[same - 1].first + runs[same - 1].count >= least) {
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

void ForgetScreenCopyFrame() {
    copy.last.known = false;
}

void DropScreenCopy() {
    if (copy.texture != 0)
        glDeleteTextures(1, &copy.texture);
    copy = Copy();
}

} // namespace backend

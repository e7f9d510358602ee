// A filled oval is many thin triangles round its centre, and the software
// rasterizer takes its slow path for every tile of the screen such a
// triangle touches, whatever else is drawn there: the credits' four round
// buttons, drawn over the screen copy, cost more than the whole rest of the
// frame. An oval drawn at the same place, size and colour on two frames in a
// row is drawn a third time, after its frame, into a screen-sized picture of
// the same size as the screen, at the same place, so that the rasterizer
// covers exactly the same pixels; those pixels, and nothing around them,
// are copied into a picture of its own. From then on it is drawn as that
// picture, texel for texel: a rectangle, which the fast path takes.
#include "framework/glfw/oval_copies.h"
#include "framework/glfw/images.h"
#include "framework/glfw/render_batch.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using backend::gl;

constexpr size_t kMaxCopies = 16;
constexpr size_t kMaxMadePerBatch = 4;
// Smaller ovals touch a tile or two; a picture would not pay for itself.
constexpr float kLeastRadius = 12;

struct Entry {
    backend::OvalPlace place;
    backend::OvalCopy copy; // texture 0 until made
    uint32_t lastSeen = 0;  // the frame it was last drawn on
};

struct ToMake {
    size_t entry;
    int first, count;
};

struct State {
    std::vector<Entry> entries;
    std::vector<ToMake> toMake;
    GLuint fbo = 0, target = 0; // the screen-sized picture ovals are drawn into
    int targetW = 0, targetH = 0;
} s;

uint32_t Now() {
    return backend::batch::frame.number;
}

bool SamePlace(const backend::OvalPlace &a, const backend::OvalPlace &b) {
    return a.cx == b.cx && a.cy == b.cy && a.rx == b.rx && a.ry == b.ry && a.edges == b.edges &&
           a.rgba == b.rgba;
}

Entry *Find(const backend::OvalPlace &place) {
    for (Entry &e : s.entries)
        if (SamePlace(e.place, place))
            return &e;
    return nullptr;
}

void Release(Entry &e) {
    if (e.copy.texture != 0) {
        glDeleteTextures(1, &e.copy.texture);
        // A screen copy may hold runs drawn from it, and a new texture may
        // be given its name.
        backend::PictureTexelsChanged();
    }
}

// The pixels whose centres the oval can reach, a pixel to spare, on screen.
void Cover(const backend::OvalPlace &p, int width, int height, backend::OvalCopy &c) {
    c.x0 = std::max(0, int(std::floor(p.cx - p.rx)) - 1);
    c.y0 = std::max(0, int(std::floor(p.cy - p.ry)) - 1);
    c.x1 = std::min(width, int(std::ceil(p.cx + p.rx)) + 1);
    c.y1 = std::min(height, int(std::ceil(p.cy + p.ry)) + 1);
}

bool Target(int width, int height) {
    if (gl.GenFramebuffers == nullptr)
        return false;
    if (s.fbo != 0 && s.targetW == width && s.targetH == height)
        return true;
    if (s.fbo == 0)
        gl.GenFramebuffers(1, &s.fbo);
    if (s.target != 0)
        glDeleteTextures(1, &s.target);
    s.target = backend::NewTexture(width, height);
    s.targetW = width;
    s.targetH = height;
    gl.BindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s.target, 0);
    const bool ok = gl.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!ok) {
        gl.GenFramebuffers = nullptr; // not again
        return false;
    }
    return true;
}

} // namespace

namespace backend {

bool FindOvalCopy(const OvalPlace &place, OvalCopy &copy) {
    if (place.rx < kLeastRadius || place.ry < kLeastRadius || gl.GenFramebuffers == nullptr)
        return false;
    Entry *e = Find(place);
    if (e == nullptr || e->copy.texture == 0)
        return false;
    e->lastSeen = Now();
    copy = e->copy;
    return true;
}

void NoteOvalDrawn(const OvalPlace &place, int first, int count) {
    if (place.rx < kLeastRadius || place.ry < kLeastRadius || gl.GenFramebuffers == nullptr)
        return;
    Entry *e = Find(place);
    if (e == nullptr) {
        Entry fresh;
        fresh.place = place;
        fresh.lastSeen = Now();
        if (s.entries.size() < kMaxCopies) {
            s.entries.push_back(fresh);
            return;
        }
        // The place unseen for longest gives way, unless it was drawn on this
        // frame or the one before (and may be waiting to be made).
        Entry *oldest = &s.entries[0];
        for (Entry &c : s.entries)
            if (c.lastSeen < oldest->lastSeen)
                oldest = &c;
        if (oldest->lastSeen + 1 >= Now())
            return;
        Release(*oldest);
        *oldest = fresh;
        return;
    }
    // Drawn on the frame before as well: it holds still.
    if (e->lastSeen + 1 >= Now() && e->copy.texture == 0 && s.toMake.size() < kMaxMadePerBatch)
        s.toMake.push_back({size_t(e - s.entries.data()), first, count});
    e->lastSeen = Now();
}

void MakeOvalCopies(int width, int height, void (*drawFan)(int first, int count)) {
    if (s.toMake.empty())
        return;
    if (!Target(width, height)) {
        s.toMake.clear();
        return;
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, s.fbo);
    glEnable(GL_SCISSOR_TEST);
    for (const ToMake &m : s.toMake) {
        Entry &e = s.entries[m.entry];
        OvalCopy c;
        Cover(e.place, width, height, c);
        const int w = c.x1 - c.x0, h = c.y1 - c.y0;
        if (w <= 0 || h <= 0)
            continue;
        // Rows count from the bottom in GL.
        const int glY = height - c.y1;
        glScissor(c.x0, glY, w, h);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        drawFan(m.first, m.count);
        c.texture = NewTexture(w, h);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.x0, glY, w, h);
        e.copy = c;
    }
    glDisable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    s.toMake.clear();
}

int OvalCopyCount() {
    int n = 0;
    for (const Entry &e : s.entries)
        n += e.copy.texture != 0;
    return n;
}

void ForgetOvalsToMake() {
    s.toMake.clear();
}

void DropOvalCopies() {
    for (Entry &e : s.entries)
        Release(e);
    if (s.target != 0)
        glDeleteTextures(1, &s.target);
    if (s.fbo != 0 && gl.DeleteFramebuffers != nullptr)
        gl.DeleteFramebuffers(1, &s.fbo);
    s = State();
}

} // namespace backend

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
//
// A small run the copy held that then changed (the credits' frame rate,
// counted anew as the frames come) would go into the copy again as soon as
// it repeated, and at its next change have the whole screen drawn again.
// Where that happens twice, the place is remembered as restless for as
// long as what is drawn there keeps changing, and a minute after: what
// repeats there is left out of the copy and drawn over it, which costs
// only its own pixels. (Once is the screen moving on: the race
// stopping under the pause menu.)
#include "framework/glfw/screen_copy.h"
#include "framework/glfw/images.h"
#include "framework/glfw/test_hooks.h"

#include <algorithm>
#include <array>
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
// How long a change of a run the copy held is remembered at its place, and
// a restless place after its last change: a minute at 60 frames a second.
// The credits' frame rate can hold for many seconds and then change; each
// time it went back into the copy, it took two changes and four whole
// screens to learn again. Only runs this small mark their place: a change
// of most of the screen (the race going on under its pause menu) is the
// screen moving on, not a counter ticking.
constexpr uint32_t kRestlessFrames = 3600;
constexpr float kRestlessShare = 1.0f / 16;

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

// Where runs the copy held changed, how often, and until which frame that
// is remembered.
struct Restless {
    Box box;
    int changes = 0;
    uint32_t until = 0;
};

struct Copy {
    GLuint texture = 0;
    int w = 0, h = 0;
    Drawn held; // what the copy holds
    Drawn last; // last frame's
    Drawn now;  // this frame's clear (its runs are the renderer's)
    uint32_t frame = 0;
    std::array<Restless, 8> restless{};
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
    bool repeats; // one of last frame's runs, and not in a restless place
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

// Within a restless place, a few pixels to spare (a counter's digits are
// not all as wide). What only overlaps one, such as the picture the counter
// is drawn on, may still go into the copy.
Restless *RestlessPlaceOf(const Box &b) {
    constexpr float kSpare = 4;
    for (Restless &r : copy.restless)
        if (r.until > copy.frame && r.changes >= 2 && b.minX >= r.box.minX - kSpare &&
            b.maxX <= r.box.maxX + kSpare && b.minY >= r.box.minY - kSpare &&
            b.maxY <= r.box.maxY + kSpare)
            return &r;
    return nullptr;
}

// The frame no longer opens with what the copy holds, from held run `from`
// on. Each small one of those that the frame does not draw at all has
// changed (the others are drawn in another order, or after a change). Its
// place is noted, in a place noted before that it overlaps or else in the
// slot that frees first, unless a held run after it was drawn over it: left
// out of the copy, it would keep that one out too (the pause menu over what
// changed beneath it).
void NoteRestless(size_t from, const Vertex *vertices, const Run *runs, size_t count) {
    const Drawn &held = copy.held;
    const float small = kRestlessShare * float(held.width) * float(held.height);
    for (size_t i = from; i < held.runs.size(); ++i) {
        const Run &run = held.runs[i];
        bool drawn = false;
        for (size_t k = 0; k < count && !drawn; ++k)
            drawn = SameRun(runs[k], run, vertices, held.vertices.data());
        const Box b = BoxOf(held.vertices.data() + run.first, run.count);
        if (drawn || !((b.maxX - b.minX) * (b.maxY - b.minY) <= small))
            continue;
        bool under = false;
        for (size_t k = i + 1; k < held.runs.size() && !under; ++k)
            under = !Apart(b, BoxOf(held.vertices.data() + held.runs[k].first, held.runs[k].count));
        if (under)
            continue;
        Restless *slot = nullptr;
        for (Restless &r : copy.restless)
            if (r.until > copy.frame && !Apart(r.box, b))
                slot = &r;
        if (slot != nullptr) {
            slot->box = {std::min(slot->box.minX, b.minX), std::min(slot->box.minY, b.minY),
                         std::max(slot->box.maxX, b.maxX), std::max(slot->box.maxY, b.maxY)};
            ++slot->changes;
        } else {
            slot = &copy.restless[0];
            for (Restless &r : copy.restless)
                if (r.until < slot->until)
                    slot = &r;
            *slot = {b, 1, 0};
        }
        slot->until = copy.frame + kRestlessFrames;
    }
}

// The runs that are last frame's again (outside restless places) moved
// ahead of the changed runs before them that they do not overlap, in their
// own order. Returns how many such runs then open the frame.
size_t PutRepeatsFirst(const Vertex *vertices, Run *runs, size_t count) {
    if (count == 0 || !SameClear(copy.last))
        return 0;
    static std::vector<Placed> placed; // kept: no allocation once grown
    placed.clear();
    bool any = false;
    for (size_t i = 0; i < count; ++i) {
        Placed p{runs[i], BoxOf(vertices + runs[i].first, runs[i].count), false};
        bool again = false;
        for (const Run &k : copy.last.runs)
            if (SameRun(runs[i], k, vertices, copy.last.vertices.data())) {
                again = true;
                break;
            }
        Restless *restless = RestlessPlaceOf(p.box);
        p.repeats = again && restless == nullptr;
        // A place stays restless while what is drawn there keeps changing.
        // Kept out of the copy, its changes no longer give the copy up to
        // note them, and at the end of its time the counter would go into
        // the copy again and be learnt anew, two whole screens at a time.
        if (!again && restless != nullptr)
            restless->until = copy.frame + kRestlessFrames;
        any = any || (i > 0 && p.repeats);
        placed.push_back(p);
    }
    if (any) {
        for (size_t i = 1; i < count; ++i) {
            if (!placed[i].repeats)
                continue;
            for (size_t at = i;
                 at > 0 && !placed[at - 1].repeats && Apart(placed[at - 1].box, placed[at].box);
                 --at)
                std::swap(placed[at - 1], placed[at]);
        }
        for (size_t i = 0; i < count; ++i)
            runs[i] = placed[i].run;
    }
    size_t lead = 0;
    while (lead < count && placed[lead].repeats)
        ++lead;
    return lead;
}

// Where the frame's runs differ from last frame's, run for run: the box
// round both forms of every run that changed. Elsewhere the same runs draw
// in the same order over the same clear, and so leave the same pixels: the
// loading screen's dots turn under pictures that hold still over them,
// and nothing that holds still can come from a copy drawn before them.
bool ChangedSinceLast(const Vertex *vertices, const Run *runs, size_t count, Box &changed) {
    const Drawn &last = copy.last;
    if (!SameClear(last) || last.runs.size() != count)
        return false;
    constexpr float kInf = std::numeric_limits<float>::infinity();
    changed = {kInf, kInf, -kInf, -kInf};
    for (size_t i = 0; i < count; ++i) {
        if (SameRun(runs[i], last.runs[i], vertices, last.vertices.data()))
            continue;
        for (const Box &b :
             {BoxOf(vertices + runs[i].first, runs[i].count),
              BoxOf(last.vertices.data() + last.runs[i].first, last.runs[i].count)}) {
            changed.minX = std::min(changed.minX, b.minX);
            changed.minY = std::min(changed.minY, b.minY);
            changed.maxX = std::max(changed.maxX, b.maxX);
            changed.maxY = std::max(changed.maxY, b.maxY);
        }
    }
    return true;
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
    ++copy.frame;
    const size_t lead = PutRepeatsFirst(vertices, runs, count);
    const size_t held = copy.held.runs.size();
    if (held > 0) {
        const size_t opening = SameOpening(copy.held, vertices, runs, count);
        if (opening == held) {
            use.from = held;
        } else {
            if (SameClear(copy.held))
                NoteRestless(opening, vertices, runs, count);
            // Given up, so that its change is noted once.
            copy.held.known = false;
            copy.held.runs.clear();
        }
    }
    const size_t same = SameOpening(copy.last, vertices, runs, count);
    const size_t copied = std::min(same, lead);
    const int least = copied == count ? kWholeMinVertices : kOpeningMinVertices;
    int copiedVertices = 0;
    for (size_t i = 0; i < copied; ++i)
        copiedVertices += runs[i].count;
    if (copied > use.from && copiedVertices >= least) {
        use.copyAt = copied;
        copy.held.Keep(copy.now, vertices, runs, copied);
    }
    if (use.from > 0 || use.copyAt > 0)
        use.texture = Texture();
    // Only a frame that takes nothing from the copy is drawn where it changed.
    if (use.from == 0 && use.copyAt == 0)
        use.changedKnown = ChangedSinceLast(vertices, runs, count, use.changed);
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

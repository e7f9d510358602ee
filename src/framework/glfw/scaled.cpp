// Frames drawn smaller than they are stored cost a software rasterizer a
// filtered fill, several times what a fill texel for texel costs. Where such
// a frame is drawn unturned, a whole number of pixels wide and high, at a
// size and sub-pixel place already drawn on the frame before (the track's
// tiles, the loading screen's logo), the frames of its picture are resampled
// here once, just as the filter samples them there, into a picture of their
// own that is then drawn texel for texel: the same pixels for far less work.
// At most one copy is made a frame (a large picture takes milliseconds), and
// past a budget the copies used longest ago are dropped.
#include "framework/glfw/scaled.h"
#include "framework/glfw/images.h"
#include "framework/glfw/render.h"
#include "framework/glfw/test_hooks.h"
#include "framework/glfw/window.h"

#include <cmath>

namespace {

constexpr size_t kMaxCopyBytes = 32u << 20;
constexpr size_t kMaxEntries = 32; // copies and places seen once, together
// Larger pictures are not read back: that alone would stall a frame.
constexpr size_t kMaxSourceBytes = 16u << 20;
// A frame whose sizes are this near whole pixels is taken to be whole.
constexpr float kWhole = 1e-3f;
// A pixel centre this near the frame's edge is left to the rasterizer's own
// rule for edges.
constexpr float kNearEdge = 2e-3f;
// Sub-pixel places nearer to each other than this are taken to be one.
constexpr float kSamePlace = 1e-4f;

struct Entry {
    Image source = 0, copy = 0; // copy 0 while the place has only been seen
    int drawW = 0, drawH = 0;
    float phaseX = 0, phaseY = 0;     // first pixel centre, in from the frame's edge
    uint32_t since = 0, lastSeen = 0; // frames it has been drawn on without a break
    size_t bytes = 0;
    bool refused = false; // no copy could be made
};

std::vector<Entry> entries;
// The last answer given this frame and what it was asked: the tiles of a
// track come one after another at one size and sub-pixel place.
struct Last {
    Image image = 0, copy = 0; // copy 0: there was none to use
    float scaleX = 0, scaleY = 0, phaseX = 0, phaseY = 0;
    int drawW = 0, drawH = 0;
    bool midHandle = false;
    uint32_t frame = 0;
};
Last last;
uint32_t frameNumber = 1;
bool madeThisFrame = false;
size_t copyBytes = 0;

void Release(Entry &e) {
    last = Last();
    if (e.copy != 0) {
        if (backend::InRender())
            backend::FlushDrawing(); // queued drawing may still use the copy
        backend::ReleasePicture(e.copy);
    }
    copyBytes -= e.bytes;
    e = entries.back();
    entries.pop_back();
}

// Where the texel filter samples for each pixel along one side: the texel
// from the frame's edge and the weight of the one after it. The renderer maps
// the frame's first texel centre to its first edge and its last texel centre
// to its far edge, so that no neighbouring frame leaks in.
struct Tap {
    int texel;
    float next;
};

void Taps(int frameSide, int drawSide, float phase, std::vector<Tap> &taps) {
    taps.resize(size_t(drawSide));
    for (int k = 0; k < drawSide; ++k) {
        const double at = (k + double(phase)) * (frameSide - 1) / drawSide;
        int texel = int(std::floor(at));
        float next = float(at - texel);
        if (texel >= frameSide - 1) {
            texel = frameSide - 1;
            next = 0;
        }
        taps[size_t(k)] = {texel, next};
    }
}

// Every frame of `pic` (texels `src`) resampled to drawW x drawH, laid out as
// in the picture.
void Resample(const backend::Picture &pic, const std::vector<uint8_t> &src, const Entry &e,
              int outW, std::vector<uint8_t> &out) {
    std::vector<Tap> xs, ys;
    Taps(pic.frameW, e.drawW, e.phaseX, xs);
    Taps(pic.frameH, e.drawH, e.phaseY, ys);
    const size_t rowBytes = size_t(pic.width) * 4;
    for (int f = 0; f < pic.frameCount; ++f) {
        backend::FrameRect from{0, 0}, to{0, 0};
        backend::FrameOrigin(pic.width, pic.frameW, pic.frameH, f, from);
        backend::FrameOrigin(outW, e.drawW, e.drawH, f, to);
        for (int l = 0; l < e.drawH; ++l) {
            const Tap ty = ys[size_t(l)];
            const uint8_t *row0 = &src[size_t(from.y + ty.texel) * rowBytes + size_t(from.x) * 4];
            const uint8_t *row1 = ty.texel + 1 < pic.frameH ? row0 + rowBytes : row0;
            uint8_t *o = &out[(size_t(to.y + l) * outW + size_t(to.x)) * 4];
            for (int k = 0; k < e.drawW; ++k, o += 4) {
                const Tap tx = xs[size_t(k)];
                const size_t a = size_t(tx.texel) * 4;
                const size_t b = tx.texel + 1 < pic.frameW ? a + 4 : a;
                for (int c = 0; c < 4; ++c) {
                    const float top = row0[a + c] + (row0[b + c] - row0[a + c]) * tx.next;
                    const float bottom = row1[a + c] + (row1[b + c] - row1[a + c]) * tx.next;
                    o[c] = uint8_t(top + (bottom - top) * ty.next + 0.5f);
                }
            }
        }
    }
}

// Makes room for `bytes` more by dropping copies not drawn this frame, the
// longest unused first.
bool MakeRoom(size_t bytes) {
    while (copyBytes + bytes > kMaxCopyBytes) {
        Entry *oldest = nullptr;
        for (Entry &e : entries)
            if (e.copy != 0 && e.lastSeen != frameNumber &&
                (oldest == nullptr || e.lastSeen < oldest->lastSeen))
                oldest = &e;
        if (oldest == nullptr)
            return false;
        Release(*oldest);
    }
    return true;
}

// Makes the copy for `e`, a copy of an entry: dropping others to make room
// moves the entries about.
bool Make(Entry &e) {
    const backend::Picture *pic = backend::FindPicture(e.source);
    if (pic == nullptr || size_t(pic->width) * pic->height * 4 > kMaxSourceBytes)
        return false;
    const int rows = (pic->frameCount + pic->columns - 1) / pic->columns;
    const int w = pic->columns * e.drawW, h = rows * e.drawH;
    const size_t bytes = size_t(w) * h * 4;
    if (!MakeRoom(bytes))
        return false;
    std::vector<uint8_t> src;
    if (!backend::ReadPicture(e.source, src))
        return false;
    std::vector<uint8_t> out(bytes, 0);
    Resample(*pic, src, e, w, out);
    e.copy =
        backend::MakePicture(out.data(), w, h, e.drawW, e.drawH, pic->frameCount, pic->midHandle);
    if (e.copy == 0)
        return false;
    e.bytes = bytes;
    copyBytes += bytes;
    return true;
}

bool WholePixels(float size, int &whole) {
    const float r = std::round(size);
    if (!(std::fabs(size - r) <= kWhole) || r < 1 || r > 65535)
        return false;
    whole = int(r);
    return true;
}

// The first pixel whose centre lies inside an edge at `corner`, and how far in.
bool FirstCentre(float corner, float &pixel, float &phase) {
    pixel = std::ceil(corner - 0.5f);
    phase = pixel + 0.5f - corner;
    return phase >= kNearEdge && phase <= 1 - kNearEdge;
}

Entry *Find(Image source, int drawW, int drawH, float phaseX, float phaseY) {
    for (Entry &e : entries)
        if (e.source == source && e.drawW == drawW && e.drawH == drawH &&
            std::fabs(e.phaseX - phaseX) < kSamePlace && std::fabs(e.phaseY - phaseY) < kSamePlace)
            return &e;
    return nullptr;
}

} // namespace

namespace backend {

Image ScaledCopy(Image image, float cornerX, float cornerY, float scaleX, float scaleY, float &x,
                 float &y) {
    if (!(scaleX > 0 && scaleY > 0 && scaleX <= 1 && scaleY <= 1) || (scaleX == 1 && scaleY == 1))
        return 0;
    float left = 0, top = 0, phaseX = 0, phaseY = 0;
    if (!FirstCentre(cornerX, left, phaseX) || !FirstCentre(cornerY, top, phaseY))
        return 0;
    if (last.frame == frameNumber && last.image == image && last.scaleX == scaleX &&
        last.scaleY == scaleY && std::fabs(last.phaseX - phaseX) < kSamePlace &&
        std::fabs(last.phaseY - phaseY) < kSamePlace) {
        x = left + (last.midHandle ? float(last.drawW) * 0.5f : 0);
        y = top + (last.midHandle ? float(last.drawH) * 0.5f : 0);
        return last.copy;
    }
    last = {image, 0, scaleX, scaleY, phaseX, phaseY, 0, 0, false, frameNumber};
    const Picture *pic = FindPicture(image);
    if (pic == nullptr)
        return 0;
    int drawW = 0, drawH = 0;
    if (!WholePixels(float(pic->frameW) * scaleX, drawW) ||
        !WholePixels(float(pic->frameH) * scaleY, drawH))
        return 0;

    Entry *e = Find(image, drawW, drawH, phaseX, phaseY);
    if (e == nullptr) {
        // A place seen for the first time; one not seen for longest gives way.
        if (entries.size() >= kMaxEntries) {
            Entry *oldest = nullptr;
            for (Entry &c : entries)
                if (c.lastSeen != frameNumber &&
                    (oldest == nullptr || c.lastSeen < oldest->lastSeen))
                    oldest = &c;
            if (oldest == nullptr)
                return 0;
            Release(*oldest);
        }
        Entry fresh;
        fresh.source = image;
        fresh.drawW = drawW;
        fresh.drawH = drawH;
        fresh.phaseX = phaseX;
        fresh.phaseY = phaseY;
        fresh.since = fresh.lastSeen = frameNumber;
        entries.push_back(fresh);
        return 0;
    }
    if (e->lastSeen != frameNumber) {
        if (e->lastSeen + 1 != frameNumber)
            e->since = frameNumber;
        e->lastSeen = frameNumber;
    }
    const bool midHandle = pic->midHandle; // making a picture may move `pic`
    if (e->copy == 0) {
        // Only a place that holds still is worth a copy.
        if (e->refused || e->since == frameNumber || madeThisFrame)
            return 0;
        madeThisFrame = true;
        Entry made = *e;
        const bool ok = Make(made);
        e = Find(image, drawW, drawH, phaseX, phaseY);
        if (!ok) {
            e->refused = true;
            return 0;
        }
        e->copy = made.copy;
        e->bytes = made.bytes;
    }
    last = {image, e->copy, scaleX, scaleY, phaseX, phaseY, drawW, drawH, midHandle, frameNumber};
    x = left + (midHandle ? float(drawW) * 0.5f : 0);
    y = top + (midHandle ? float(drawH) * 0.5f : 0);
    return e->copy;
}

void NextScaledCopyFrame() {
    ++frameNumber;
    madeThisFrame = false;
}

int ScaledCopyCount() {
    int n = 0;
    for (const Entry &e : entries)
        n += e.copy != 0;
    return n;
}

void DropScaledCopies(Image source) {
    for (size_t i = entries.size(); i-- > 0;)
        if (source == 0 || entries[i].source == source)
            Release(entries[i]);
}

} // namespace backend

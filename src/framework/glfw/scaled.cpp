// Frames drawn smaller than they are stored cost a software rasterizer a
// filtered fill, several times what a fill texel for texel costs. Where such
// a frame is drawn unturned, a whole number of pixels wide and high, at a
// size and sub-pixel place already drawn on the frame before (the track's
// tiles, the loading screen's logo), the frames of its picture are resampled
// here once, just as the filter samples them there, into a picture of their
// own that is then drawn texel for texel: the same pixels for far less work.
// At most one copy is made a frame (a large picture takes milliseconds), and
// past a budget the copies used longest ago are dropped.
//
// Under a camera that follows the kart the tiles' sub-pixel place changes
// every frame, and no place holds still. The opaque frames of such a picture
// get one more copy, whose frames are resampled one by one to the place
// they are drawn at this frame: each tile frame is drawn dozens of times a
// frame, so resampling it once costs far less than filtering every tile.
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
// Texels resampled into moving copies in one frame, at most: the main
// thread's share of a frame stays small whatever is drawn.
constexpr int kMaxMovingTexels = 256 * 1024;

struct Entry {
    Image source = 0, copy = 0; // copy 0 while the place has only been seen
    int drawW = 0, drawH = 0;
    float phaseX = 0, phaseY = 0;     // first pixel centre, in from the frame's edge
    uint32_t since = 0, lastSeen = 0; // frames it has been drawn on without a break
    size_t bytes = 0;
    bool refused = false; // no copy could be made
};

std::vector<Entry> entries;

// A picture's opaque frames drawn smaller at a place that moves: one copy at
// the drawn size, each frame of it resampled to the place it was last drawn
// at. Frames that are not opaque are never drawn from it.
struct Moving {
    Image source = 0, copy = 0;
    int drawW = 0, drawH = 0;
    size_t bytes = 0;
    uint32_t lastSeen = 0;
    std::vector<uint8_t> src; // the source's texels, read back once
    struct Frame {
        float phaseX = -1, phaseY = -1; // where its texels are resampled for
        uint32_t drawnOn = 0;           // the frame its texels were last drawn on
        uint32_t resampledOn = 0;
        uint32_t countedOn = 0; // the frame `uses` counts the draws of
        int uses = 0, usesBefore = 0;
    };
    std::vector<Frame> frames;
};
std::vector<Moving> movings;
int movingTexelsThisFrame = 0;
int resampledFrames = 0; // moving copies' frames resampled, ever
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

// Gives up `e`'s copy and its bytes of the budget, and `e` with them (the
// last of `list` takes its place).
template <typename T> void Release(std::vector<T> &list, T &e) {
    last = Last();
    if (e.copy != 0) {
        if (backend::InRender())
            backend::FlushDrawing(); // queued drawing may still use the copy
        backend::ReleasePicture(e.copy);
    }
    copyBytes -= e.bytes;
    e = std::move(list.back());
    list.pop_back();
}
void Release(Entry &e) {
    Release(entries, e);
}
void Release(Moving &m) {
    Release(movings, m);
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

// Frame `f` of `pic` (texels `src`) resampled to drawW x drawH along the taps,
// into `out` at (toX, toY), `outW` texels a row.
void ResampleFrame(const backend::Picture &pic, const std::vector<uint8_t> &src, int f,
                   const std::vector<Tap> &xs, const std::vector<Tap> &ys, uint8_t *out, int outW,
                   int toX, int toY) {
    const size_t rowBytes = size_t(pic.width) * 4;
    backend::FrameRect from{0, 0};
    backend::FrameOrigin(pic.width, pic.frameW, pic.frameH, f, from);
    for (size_t l = 0; l < ys.size(); ++l) {
        const Tap ty = ys[l];
        const uint8_t *row0 = &src[size_t(from.y + ty.texel) * rowBytes + size_t(from.x) * 4];
        const uint8_t *row1 = ty.texel + 1 < pic.frameH ? row0 + rowBytes : row0;
        uint8_t *o = &out[(size_t(toY) + l) * size_t(outW) * 4 + size_t(toX) * 4];
        // Weights in 1/256ths, as the rasterizer's own filter takes them.
        const int wy = int(ty.next * 256 + 0.5f);
        for (const Tap &tx : xs) {
            const size_t a = size_t(tx.texel) * 4;
            const size_t b = tx.texel + 1 < pic.frameW ? a + 4 : a;
            const int wx = int(tx.next * 256 + 0.5f);
            for (int c = 0; c < 4; ++c) {
                const int top = row0[a + c] * 256 + (row0[b + c] - row0[a + c]) * wx;
                const int bottom = row1[a + c] * 256 + (row1[b + c] - row1[a + c]) * wx;
                o[c] = uint8_t((top * 256 + (bottom - top) * wy + 32768) >> 16);
            }
            o += 4;
        }
    }
}

// Every frame of `pic` (texels `src`) resampled to drawW x drawH, laid out as
// in the picture.
void Resample(const backend::Picture &pic, const std::vector<uint8_t> &src, const Entry &e,
              int outW, std::vector<uint8_t> &out) {
    std::vector<Tap> xs, ys;
    Taps(pic.frameW, e.drawW, e.phaseX, xs);
    Taps(pic.frameH, e.drawH, e.phaseY, ys);
    for (int f = 0; f < pic.frameCount; ++f) {
        backend::FrameRect to{0, 0};
        backend::FrameOrigin(outW, e.drawW, e.drawH, f, to);
        ResampleFrame(pic, src, f, xs, ys, out.data(), outW, to.x, to.y);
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
        Moving *oldestMoving = nullptr;
        for (Moving &m : movings)
            if (m.lastSeen != frameNumber &&
                (oldestMoving == nullptr || m.lastSeen < oldestMoving->lastSeen))
                oldestMoving = &m;
        if (oldestMoving != nullptr &&
            (oldest == nullptr || oldestMoving->lastSeen < oldest->lastSeen))
            Release(*oldestMoving);
        else if (oldest != nullptr)
            Release(*oldest);
        else
            return false;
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

Moving *FindMoving(Image source, int drawW, int drawH) {
    for (Moving &m : movings)
        if (m.source == source && m.drawW == drawW && m.drawH == drawH)
            return &m;
    return nullptr;
}

// The moving copy of `source` at drawW x drawH, made if need be: opaque
// frames hold opaque black until they are first resampled, so that what is
// known of the copy's frames (opaque, inked all over) holds from the start.
Moving *MakeMoving(Image source, int drawW, int drawH) {
    const backend::Picture *pic = backend::FindPicture(source);
    if (pic == nullptr || size_t(pic->width) * pic->height * 4 > kMaxSourceBytes)
        return nullptr;
    const int rows = (pic->frameCount + pic->columns - 1) / pic->columns;
    const int w = pic->columns * drawW, h = rows * drawH;
    const size_t bytes = size_t(w) * h * 4;
    if (!MakeRoom(bytes))
        return nullptr;
    pic = backend::FindPicture(source); // making room may move the pictures
    Moving m;
    m.source = source;
    m.drawW = drawW;
    m.drawH = drawH;
    if (!backend::ReadPicture(source, m.src))
        return nullptr;
    std::vector<uint8_t> out(bytes, 0);
    for (int f = 0; f < pic->frameCount; ++f) {
        if (!pic->opaqueFrame[size_t(f)])
            continue;
        backend::FrameRect to{0, 0};
        backend::FrameOrigin(w, drawW, drawH, f, to);
        for (int l = 0; l < drawH; ++l)
            for (int k = 0; k < drawW; ++k)
                out[(size_t(to.y + l) * w + size_t(to.x + k)) * 4 + 3] = 255;
    }
    const int frameCount = pic->frameCount;
    m.copy = backend::MakePicture(out.data(), w, h, drawW, drawH, frameCount, pic->midHandle);
    if (m.copy == 0)
        return nullptr;
    m.bytes = bytes;
    m.frames.resize(size_t(frameCount));
    copyBytes += bytes;
    movings.push_back(std::move(m));
    return &movings.back();
}

// Frame `f` of the moving copy at this frame's place, or 0 to draw it the
// usual way. `fresh`: texels resampled on an earlier frame do not count.
Image MovingCopy(Image source, int f, int drawW, int drawH, float phaseX, float phaseY,
                 bool fresh) {
    const backend::Picture *pic = backend::FindPicture(source);
    if (pic == nullptr || f < 0 || f >= pic->frameCount || !pic->opaqueFrame[size_t(f)])
        return 0;
    Moving *m = FindMoving(source, drawW, drawH);
    if (m == nullptr) {
        // Made once the picture's opaque frames are drawn at this size twice
        // in one frame.
        static struct {
            Image source;
            int drawW, drawH;
            uint32_t frame;
        } seen = {0, 0, 0, 0};
        if (seen.source == source && seen.drawW == drawW && seen.drawH == drawH &&
            seen.frame == frameNumber)
            m = MakeMoving(source, drawW, drawH);
        seen = {source, drawW, drawH, frameNumber};
        if (m == nullptr)
            return 0;
        pic = backend::FindPicture(source);
    }
    Moving::Frame *slot = &m->frames[size_t(f)];
    if (slot->countedOn != frameNumber) {
        slot->usesBefore = slot->countedOn + 1 == frameNumber ? slot->uses : 0;
        slot->uses = 0;
        slot->countedOn = frameNumber;
    }
    ++slot->uses;
    const bool here = std::fabs(slot->phaseX - phaseX) < kSamePlace &&
                      std::fabs(slot->phaseY - phaseY) < kSamePlace;
    if (here && (!fresh || slot->resampledOn == frameNumber)) {
        slot->drawnOn = m->lastSeen = frameNumber;
        return m->copy;
    }
    // Its texels are drawn this frame at another place.
    if (slot->drawnOn == frameNumber)
        return 0;
    // A frame drawn once a frame costs less filtered than resampled.
    if (slot->uses < 2 && slot->usesBefore < 2)
        return 0;
    if (movingTexelsThisFrame + drawW * drawH > kMaxMovingTexels)
        return 0;
    const backend::Picture *copyPic = backend::FindPicture(m->copy);
    if (copyPic == nullptr)
        return 0;
    // Kept from call to call: no allocation in the render once they are grown.
    static std::vector<Tap> xs, ys;
    Taps(pic->frameW, drawW, phaseX, xs);
    Taps(pic->frameH, drawH, phaseY, ys);
    static std::vector<uint8_t> texels;
    texels.resize(size_t(drawW) * drawH * 4);
    ResampleFrame(*pic, m->src, f, xs, ys, texels.data(), drawW, 0, 0);
    backend::FrameRect to{0, 0};
    backend::FrameOrigin(copyPic->width, drawW, drawH, f, to);
    glBindTexture(GL_TEXTURE_2D, copyPic->texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, to.x, to.y, drawW, drawH, GL_BGRA, GL_UNSIGNED_BYTE,
                    texels.data());
    backend::PictureTexelsChanged();
    movingTexelsThisFrame += drawW * drawH;
    ++resampledFrames;
    slot->phaseX = phaseX;
    slot->phaseY = phaseY;
    slot->resampledOn = slot->drawnOn = m->lastSeen = frameNumber;
    return m->copy;
}

// Notes what was asked of this frame: the picture's frame size drawn at
// this scale (0 when not whole pixels) and the copy held for the place.
void Remember(Image image, float scaleX, float scaleY, float phaseX, float phaseY, Image copy) {
    last = {image, copy, scaleX, scaleY, phaseX, phaseY, 0, 0, false, frameNumber};
    const backend::Picture *pic = backend::FindPicture(image);
    if (pic == nullptr || !WholePixels(float(pic->frameW) * scaleX, last.drawW) ||
        !WholePixels(float(pic->frameH) * scaleY, last.drawH)) {
        last.drawW = last.drawH = 0;
        return;
    }
    last.midHandle = pic->midHandle;
}

// The copy of the whole picture for a place that holds still, or 0.
Image StillCopy(Image image, float scaleX, float scaleY, float phaseX, float phaseY) {
    Remember(image, scaleX, scaleY, phaseX, phaseY, 0);
    const int drawW = last.drawW, drawH = last.drawH;
    if (drawW == 0)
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
            Remember(image, scaleX, scaleY, phaseX, phaseY, 0);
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
    if (e->copy == 0) {
        // Only a place that holds still is worth a copy.
        if (e->refused || e->since == frameNumber || madeThisFrame)
            return 0;
        madeThisFrame = true;
        Entry made = *e;
        const bool ok = Make(made);
        e = Find(image, drawW, drawH, phaseX, phaseY);
        Remember(image, scaleX, scaleY, phaseX, phaseY, 0);
        if (!ok) {
            e->refused = true;
            return 0;
        }
        e->copy = made.copy;
        e->bytes = made.bytes;
    }
    last.copy = e->copy;
    return e->copy;
}

} // namespace

namespace backend {

Image ScaledCopy(const ScaledPlace &place, bool still, float &x, float &y) {
    const float scaleX = place.scaleX, scaleY = place.scaleY;
    if (!(scaleX > 0 && scaleY > 0 && scaleX <= 1 && scaleY <= 1) || (scaleX == 1 && scaleY == 1))
        return 0;
    float left = 0, top = 0, phaseX = 0, phaseY = 0;
    if (!FirstCentre(place.cornerX, left, phaseX) || !FirstCentre(place.cornerY, top, phaseY))
        return 0;
    const bool asked = last.frame == frameNumber && last.image == place.image &&
                       last.scaleX == scaleX && last.scaleY == scaleY &&
                       std::fabs(last.phaseX - phaseX) < kSamePlace &&
                       std::fabs(last.phaseY - phaseY) < kSamePlace;
    Image copy =
        asked ? last.copy : (still ? StillCopy(place.image, scaleX, scaleY, phaseX, phaseY) : 0);
    if (!asked && !still)
        Remember(place.image, scaleX, scaleY, phaseX, phaseY, 0);
    if (copy == 0 && last.drawW > 0)
        copy = MovingCopy(place.image, place.frame, last.drawW, last.drawH, phaseX, phaseY, !still);
    if (copy == 0)
        return 0;
    x = left + (last.midHandle ? float(last.drawW) * 0.5f : 0);
    y = top + (last.midHandle ? float(last.drawH) * 0.5f : 0);
    return copy;
}

void NextScaledCopyFrame() {
    ++frameNumber;
    madeThisFrame = false;
    movingTexelsThisFrame = 0;
}

int ScaledCopyCount() {
    int n = 0;
    for (const Entry &e : entries)
        n += e.copy != 0;
    return n;
}

int ResampledFrameCount() {
    return resampledFrames;
}

void DropScaledCopies(Image source) {
    for (size_t i = entries.size(); i-- > 0;)
        if (source == 0 || entries[i].source == source)
            Release(entries[i]);
    for (size_t i = movings.size(); i-- > 0;)
        if (source == 0 || movings[i].source == source)
            Release(movings[i]);
}

} // namespace backend

// Pictures: textures with what is known of their frames, under the handles
// the game is given. Files come decoded (ahead of time when the game said
// which come next, see decode_ahead.h); a handle given out while its file
// was still being decoded gets its picture when it is first looked for.
// Textures given up are kept for reuse by the next picture of the same size.
#include "framework/glfw/images.h"
#include "framework/glfw/decode_ahead.h"
#include "framework/glfw/files.h"
#include "framework/glfw/window.h"

#include <cstring>
#include <map>
#include <set>

namespace {

using backend::Decoded;
using backend::DecodeJobPtr;
using backend::Picture;

// Released textures kept for the next picture of the same size, at most.
constexpr size_t kMaxSpareBytes = 128u << 20;

// --- textures and handles ------------------------------------------------------------

struct Spare {
    GLuint texture;
    int w, h;
};

std::vector<Picture> pictures; // handle h is pictures[h - 1]
uint32_t generation = 0;       // see PictureGeneration
std::vector<int> freeHandles;
std::vector<Spare> spares;
size_t spareBytes = 0;
GLint maxTextureSize = 0;

GLuint TakeTexture(int w, int h) {
    for (size_t i = 0; i < spares.size(); ++i)
        if (spares[i].w == w && spares[i].h == h) {
            GLuint t = spares[i].texture;
            spareBytes -= size_t(w) * h * 4;
            spares.erase(spares.begin() + long(i));
            return t;
        }
    return backend::NewTexture(w, h);
}

void GiveBackTexture(GLuint t, int w, int h) {
    size_t bytes = size_t(w) * h * 4;
    while (!spares.empty() && spareBytes + bytes > kMaxSpareBytes) {
        backend::DeleteTexture(spares.front().texture);
        spareBytes -= size_t(spares.front().w) * spares.front().h * 4;
        spares.erase(spares.begin());
    }
    if (bytes > kMaxSpareBytes) {
        backend::DeleteTexture(t);
        return;
    }
    spares.push_back({t, w, h});
    spareBytes += bytes;
}

// Per handle, like `pictures`; `cells` is empty for pictures not cut up.
std::vector<std::vector<backend::FrameBounds>> bounds;
std::vector<std::vector<backend::FrameCells>> cells;

Picture *Get(Image image) {
    if (image <= 0 || size_t(image) > pictures.size())
        return nullptr;
    Picture &p = pictures[size_t(image) - 1];
    return p.texture != 0 ? &p : nullptr;
}

// A texture made ahead takes the place of a spare of its size, which the
// picture would have been given otherwise: the spares hold no more than
// they did.
void RetireSpare(int w, int h) {
    for (size_t i = 0; i < spares.size(); ++i)
        if (spares[i].w == w && spares[i].h == h) {
            backend::DeleteTexture(spares[i].texture);
            spareBytes -= size_t(w) * h * 4;
            spares.erase(spares.begin() + long(i));
            return;
        }
}

// A handle no picture holds yet.
Image Reserve() {
    if (!freeHandles.empty()) {
        const int h = freeHandles.back();
        freeHandles.pop_back();
        return h;
    }
    pictures.emplace_back();
    bounds.emplace_back();
    cells.emplace_back();
    return int(pictures.size());
}

// Decoded texels, uploaded (here unless that was done ahead), with their
// frames summarised, under handle `into` or a new one.
Image Register(Decoded &d, int frameWidth, int frameHeight, int frameCount, bool midHandle,
               Image into = 0) {
    ++generation;
    if (!d.summarised)
        backend::Summarise(d, {frameWidth, frameHeight, frameCount});
    Picture pic;
    pic.width = d.w;
    pic.height = d.h;
    pic.frameW = frameWidth;
    pic.frameH = frameHeight;
    pic.frameCount = frameCount;
    pic.columns = d.w / frameWidth;
    pic.midHandle = midHandle;
    pic.opaqueFrame = std::move(d.facts.opaque);
    if (d.texture != 0) {
        pic.texture = d.texture;
        d.texture = 0;
        RetireSpare(d.w, d.h);
        glBindTexture(GL_TEXTURE_2D, pic.texture);
    } else {
        pic.texture = TakeTexture(d.w, d.h);
        glBindTexture(GL_TEXTURE_2D, pic.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.w, d.h, GL_BGRA, GL_UNSIGNED_BYTE, d.rgba.get());
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    pic.filter = GL_LINEAR;

    const Image h = into != 0 ? into : Reserve();
    pictures[size_t(h) - 1] = std::move(pic);
    bounds[size_t(h) - 1] = std::move(d.facts.bounds);
    cells[size_t(h) - 1] = std::move(d.facts.cells);
    return h;
}

// Said once per file: the game asks again on every reload.
std::set<std::string> warned;

// Whether decoded texels fit their frames and this OpenGL's textures; if
// not, the reason is said (once per file for what the file itself gets wrong).
bool Usable(const std::string &path, int w, int h, int frameWidth, int frameHeight,
            int frameCount) {
    if (!backend::FramesFit(w, h, frameWidth, frameHeight, frameCount)) {
        if (warned.insert(path).second)
            backend::Warn(path + ": Image frame outside surface (" + std::to_string(frameCount) +
                          " frames of " + std::to_string(frameWidth) + "x" +
                          std::to_string(frameHeight) + " in " + std::to_string(w) + "x" +
                          std::to_string(h) + ")");
        return false;
    }
    if (maxTextureSize == 0)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (w > maxTextureSize || h > maxTextureSize) {
        backend::Warn(path + ": picture larger than this OpenGL's largest texture");
        return false;
    }
    return true;
}

// A handle given out before its picture was decoded, with what LoadImage
// was asked.
struct Coming {
    DecodeJobPtr job;
    std::string path;
    int frameWidth, frameHeight, frameCount;
    bool midHandle;
};
std::map<Image, Coming> coming;
// Handles whose picture never came (its file turned out damaged): empty
// until FreeImage gives them up.
std::set<Image> neverCame;

// A coming picture whose job is done takes its handle.
void Arrive(std::map<Image, Coming>::iterator c) {
    const Image image = c->first;
    Coming what = std::move(c->second);
    coming.erase(c);
    Decoded &d = backend::JobResult(what.job);
    if (!d.Loaded()) {
        if (!d.error.empty() && warned.insert(what.path).second)
            backend::Warn(what.path + ": " + d.error);
        neverCame.insert(image);
        return;
    }
    if (!Usable(what.path, d.w, d.h, what.frameWidth, what.frameHeight, what.frameCount)) {
        if (d.texture != 0)
            backend::DeleteTexture(d.texture);
        neverCame.insert(image);
        return;
    }
    Register(d, what.frameWidth, what.frameHeight, what.frameCount, what.midHandle, image);
}

// Every coming picture whose job is done, without waiting for the others.
void ArriveDone() {
    for (auto c = coming.begin(); c != coming.end();) {
        auto next = std::next(c);
        if (backend::JobDone(c->second.job))
            Arrive(c);
        c = next;
    }
}

// The picture of a handle, waiting for it when it is still coming.
Picture *Arrived(Image image) {
    auto c = coming.find(image);
    if (c != coming.end()) {
        backend::WaitForJob(c->second.job);
        Arrive(c);
    }
    return Get(image);
}

} // namespace

namespace backend {

bool FramesFit(int w, int h, int fw, int fh, int count) {
    if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0 || count <= 0)
        return false;
    long long columns = w / fw, rows = h / fh;
    return columns * rows >= count;
}

bool FrameOrigin(int pictureWidth, int frameWidth, int frameHeight, int frame, FrameRect &out) {
    if (frameWidth <= 0 || frameHeight <= 0 || frame < 0)
        return false;
    int columns = pictureWidth / frameWidth;
    if (columns <= 0)
        return false;
    out.x = (frame % columns) * frameWidth;
    out.y = (frame / columns) * frameHeight;
    return true;
}

const Picture *FindPicture(Image image) {
    return Arrived(image);
}

bool HoldsPicture(Image image) {
    return Get(image) != nullptr || coming.count(image) != 0 || neverCame.count(image) != 0;
}

const FrameBounds *PictureBounds(Image image) {
    if (Get(image) == nullptr || size_t(image) > bounds.size())
        return nullptr;
    return bounds[size_t(image) - 1].data();
}

const FrameCells *PictureCells(Image image, int frame) {
    if (Get(image) == nullptr || size_t(image) > cells.size())
        return nullptr;
    const std::vector<FrameCells> &frames = cells[size_t(image) - 1];
    if (frame < 0 || size_t(frame) >= frames.size() || frames[size_t(frame)].columns == 0)
        return nullptr;
    return &frames[size_t(frame)];
}

GLuint NewTexture(int w, int h) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The unsized format lets the driver keep the texels as they come (see DecodeChecked).
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    return t;
}

Image MakePicture(const uint8_t *bgra, int w, int h, int frameW, int frameH, int frameCount,
                  bool midHandle) {
    if (Window() == nullptr || bgra == nullptr || !FramesFit(w, h, frameW, frameH, frameCount))
        return 0;
    Decoded d;
    d.rgba = Pixels(static_cast<unsigned char *>(std::malloc(size_t(w) * h * 4)), std::free);
    if (!d.rgba)
        return 0;
    d.w = w;
    d.h = h;
    std::memcpy(d.rgba.get(), bgra, d.Bytes());
    backend::StartSummary(d);
    for (int y = 0; y < h; ++y)
        backend::SummariseRow(d, y);
    return Register(d, frameW, frameH, frameCount, midHandle);
}

bool ReadPicture(Image image, std::vector<uint8_t> &bgra) {
    const Picture *p = Arrived(image);
    if (p == nullptr)
        return false;
    bgra.resize(size_t(p->width) * p->height * 4);
    glBindTexture(GL_TEXTURE_2D, p->texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    return true;
}

void ReleasePicture(Image image) {
    auto c = coming.find(image);
    if (c != coming.end()) {
        GiveUpJob(c->second.job);
        coming.erase(c);
        freeHandles.push_back(image);
        return;
    }
    if (neverCame.erase(image) != 0) {
        freeHandles.push_back(image);
        return;
    }
    Picture *p = Get(image);
    if (p == nullptr)
        return;
    GiveBackTexture(p->texture, p->width, p->height);
    *p = Picture();
    freeHandles.push_back(image);
    ++generation;
}

Image LoadPicture(const std::string &path, int frameWidth, int frameHeight, int frameCount,
                  bool midHandle) {
    if (path.empty() || Window() == nullptr)
        return 0;
    MakeUploadContext();
    DeleteUnclaimedTextures();
    ArriveDone();
    Taken taken = TakeDecoded(DataPath(path), {frameWidth, frameHeight, frameCount});
    if (taken.coming) {
        // Checked by its header, whose size the decoded texels will have.
        const PngSize size = DeclaredSize(taken.coming);
        if (!Usable(path, size.width, size.height, frameWidth, frameHeight, frameCount)) {
            GiveUpJob(taken.coming);
            return 0;
        }
        const Image image = Reserve();
        coming[image] = {taken.coming, path, frameWidth, frameHeight, frameCount, midHandle};
        return image;
    }
    Decoded &d = taken.now;
    if (!d.Loaded()) {
        if (!d.error.empty() && warned.insert(path).second)
            Warn(path + ": " + d.error);
        return 0;
    }
    if (!Usable(path, d.w, d.h, frameWidth, frameHeight, frameCount)) {
        if (d.texture != 0)
            DeleteTexture(d.texture); // made ahead for nothing
        return 0;
    }
    return Register(d, frameWidth, frameHeight, frameCount, midHandle);
}

uint32_t PictureGeneration() {
    return generation;
}

void PictureTexelsChanged() {
    ++generation;
}

void SetPictureFilter(Image image, GLint filter) {
    if (Picture *p = Get(image))
        p->filter = filter;
}

void ShutdownImages() {
    for (auto &c : coming)
        GiveUpJob(c.second.job);
    coming.clear();
    neverCame.clear();
    ShutdownDecodeAhead();
    if (Window() == nullptr)
        return;
    for (Picture &p : pictures)
        if (p.texture != 0)
            glDeleteTextures(1, &p.texture);
    for (Spare &s : spares)
        glDeleteTextures(1, &s.texture);
    pictures.clear();
    bounds.clear();
    cells.clear();
    freeHandles.clear();
    spares.clear();
    spareBytes = 0;
}

} // namespace backend

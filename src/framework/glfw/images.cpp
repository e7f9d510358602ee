// Pictures: PNG files decoded by stb_image, ahead of time on two worker
// threads when the game says which files come next, then uploaded into
// textures that are kept for reuse by the next picture of the same size.
#include "framework/glfw/images.h"
#include "framework/glfw/files.h"
#include "framework/glfw/png_check.h"
#include "framework/glfw/window.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <thread>

extern "C" {
unsigned char *stbi_load_from_memory(unsigned char const *buffer, int len, int *x, int *y,
                                     int *channels_in_file, int desired_channels);
void stbi_image_free(void *retval_from_stbi_load);
const char *stbi_failure_reason(void);
}

namespace {

using backend::Picture;

constexpr int kDecodeThreads = 2;
constexpr size_t kMaxFileBytes = 64u << 20;
constexpr int kMaxSide = 8192;
// Decoded pictures waiting for their LoadImage, at most (oldest dropped).
constexpr size_t kMaxWaitingBytes = 256u << 20;
constexpr size_t kMaxQueued = 64;
// Released textures kept for the next picture of the same size, at most.
constexpr size_t kMaxSpareBytes = 128u << 20;
constexpr int kBlock = 8; // opacity is summarised per block of 8 x 8 texels

// Texels from stb_image, or from the backend's own making.
using Pixels = std::unique_ptr<unsigned char, void (*)(void *)>;

// One decoded file: premultiplied RGBA, which 8 x 8 blocks are opaque and
// which hold any texel that is not fully transparent.
struct Decoded {
    Pixels rgba{nullptr, std::free};
    int w = 0, h = 0;
    bool allOpaque = false;
    std::vector<uint8_t> opaqueBlock;
    std::vector<uint8_t> inkBlock;
    std::string error; // what is wrong with the file; "" when it is missing or fine
    size_t Bytes() const { return size_t(w) * size_t(h) * 4; }
};

void StartSummary(Decoded &d) {
    const int bw = (d.w + kBlock - 1) / kBlock, bh = (d.h + kBlock - 1) / kBlock;
    d.opaqueBlock.assign(size_t(bw) * bh, 1);
    d.inkBlock.assign(size_t(bw) * bh, 0);
    d.allOpaque = true;
}

// Notes which blocks row `y` (premultiplied) leaves less than opaque and
// which it inks.
void SummariseRow(Decoded &d, int y) {
    const int bw = (d.w + kBlock - 1) / kBlock;
    uint8_t *blockRow = &d.opaqueBlock[size_t(y / kBlock) * bw];
    uint8_t *inkRow = &d.inkBlock[size_t(y / kBlock) * bw];
    const unsigned char *p = d.rgba.get() + size_t(y) * d.w * 4;
    for (int x = 0; x < d.w; ++x, p += 4) {
        if (p[3] != 0)
            inkRow[x / kBlock] = 1;
        if (p[3] != 255) {
            blockRow[x / kBlock] = 0;
            d.allOpaque = false;
        }
    }
}

// The frames a picture is cut into, which bound the size worth decoding.
struct Frames {
    int w = 0, h = 0, count = 0;
    bool operator==(const Frames &o) const { return w == o.w && h == o.h && count == o.count; }
};

Decoded DecodeFile(const std::string &path, const Frames &frames) {
    Decoded d;
    std::string bytes;
    if (!backend::ReadFileLimited(path, kMaxFileBytes, bytes)) {
        // A missing picture leaves its slot empty without a word; one that
        // is there and cannot be read is a damaged install.
        const int why = errno;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            d.error = errno == ENOENT ? "" : std::strerror(errno);
        else
            d.error = S_ISREG(st.st_mode) ? std::strerror(why) : "not a regular file";
        if (!d.error.empty())
            d.error = "cannot read the picture (" + d.error + ")";
        return d;
    }
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    // The header first: what it declares decides whether decoding is worth
    // the memory.
    backend::PngSize declared;
    d.error = backend::CheckPng(data, bytes.size(), declared);
    if (d.error.empty())
        d.error = backend::PictureBudgetProblem(declared.width, declared.height, frames.w, frames.h,
                                                frames.count);
    if (d.error.empty() && (declared.width > kMaxSide || declared.height > kMaxSide))
        d.error = "declares " + std::to_string(declared.width) + "x" +
                  std::to_string(declared.height) + ", more than the " + std::to_string(kMaxSide) +
                  " pixels a side the game decodes";
    if (!d.error.empty())
        return d;
    int w = 0, h = 0, comp = 0;
    d.rgba =
        Pixels(stbi_load_from_memory(data, int(bytes.size()), &w, &h, &comp, 4), stbi_image_free);
    if (!d.rgba) {
        const char *reason = stbi_failure_reason(); // kept per thread
        d.error = std::string("damaged PNG picture (") + (reason ? reason : "undecodable") + ")";
        return d;
    }
    d.w = w;
    d.h = h;
    // Premultiplied alpha: additive and alpha blending then share one blend
    // function, and scaled edges do not pick up the colour of clear texels.
    // The texels are kept in B, G, R, A order: the layout a software
    // rasterizer samples on its fast path and most GPUs take unconverted.
    StartSummary(d);
    for (int y = 0; y < h; ++y) {
        unsigned char *p = d.rgba.get() + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x, p += 4) {
            const unsigned a = p[3], red = p[0];
            if (a == 255) {
                p[0] = p[2];
                p[2] = uint8_t(red);
                continue;
            }
            p[0] = uint8_t((p[2] * a + 127) / 255);
            p[1] = uint8_t((p[1] * a + 127) / 255);
            p[2] = uint8_t((red * a + 127) / 255);
        }
        SummariseRow(d, y);
    }
    return d;
}

// --- the decode-ahead pool --------------------------------------------------------

struct Job {
    enum State { Queued, Decoding, Done } state = Queued;
    Frames frames;
    Decoded result;
};

struct Pool {
    std::mutex mu;
    std::condition_variable work, done;
    std::map<std::string, std::shared_ptr<Job>> jobs; // by full path
    std::deque<std::string> queue;                    // paths not yet started
    std::deque<std::string> finished;                 // paths done, oldest first
    size_t waitingBytes = 0;
    std::vector<std::thread> threads;
    bool stopping = false;
};

Pool pool;

void DropOldestFinished() {
    while (pool.waitingBytes > kMaxWaitingBytes && !pool.finished.empty()) {
        auto it = pool.jobs.find(pool.finished.front());
        pool.finished.pop_front();
        if (it != pool.jobs.end() && it->second->state == Job::Done) {
            pool.waitingBytes -= it->second->result.Bytes();
            pool.jobs.erase(it);
        }
    }
}

void Worker() {
    std::unique_lock<std::mutex> lock(pool.mu);
    for (;;) {
        pool.work.wait(lock, [] { return pool.stopping || !pool.queue.empty(); });
        if (pool.stopping)
            return;
        std::string path = pool.queue.front();
        pool.queue.pop_front();
        auto it = pool.jobs.find(path);
        if (it == pool.jobs.end())
            continue;
        std::shared_ptr<Job> job = it->second;
        job->state = Job::Decoding;
        lock.unlock();
        Decoded d = DecodeFile(path, job->frames);
        lock.lock();
        job->result = std::move(d);
        job->state = Job::Done;
        if (pool.jobs.count(path) != 0) {
            pool.waitingBytes += job->result.Bytes();
            pool.finished.push_back(path);
            DropOldestFinished();
        }
        pool.done.notify_all();
    }
}

// The decoded file: from the pool when it was asked for ahead with the
// same frames (waiting for it if a worker is on it), else decoded here and now.
Decoded TakeDecoded(const std::string &path, const Frames &frames) {
    std::unique_lock<std::mutex> lock(pool.mu);
    auto it = pool.jobs.find(path);
    if (it == pool.jobs.end()) {
        lock.unlock();
        return DecodeFile(path, frames);
    }
    std::shared_ptr<Job> job = it->second;
    pool.jobs.erase(it);
    if (job->state == Job::Queued) {
        // Not started yet: doing it here beats waiting behind the others.
        for (auto q = pool.queue.begin(); q != pool.queue.end(); ++q)
            if (*q == path) {
                pool.queue.erase(q);
                break;
            }
        lock.unlock();
        return DecodeFile(path, frames);
    }
    pool.done.wait(lock, [&] { return job->state == Job::Done; });
    if (job->state == Job::Done) {
        for (auto f = pool.finished.begin(); f != pool.finished.end(); ++f)
            if (*f == path) {
                pool.finished.erase(f);
                pool.waitingBytes -= job->result.Bytes();
                break;
            }
    }
    if (!(job->frames == frames)) {
        lock.unlock();
        return DecodeFile(path, frames); // decoded ahead for other frames: not to be trusted
    }
    return std::move(job->result);
}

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
        glDeleteTextures(1, &spares.front().texture);
        spareBytes -= size_t(spares.front().w) * spares.front().h * 4;
        spares.erase(spares.begin());
    }
    if (bytes > kMaxSpareBytes) {
        glDeleteTextures(1, &t);
        return;
    }
    spares.push_back({t, w, h});
    spareBytes += bytes;
}

bool FrameOpaque(const Decoded &d, int x, int y, int fw, int fh) {
    if (d.allOpaque)
        return true;
    if (x % kBlock == 0 && y % kBlock == 0 && fw % kBlock == 0 && fh % kBlock == 0) {
        int bw = (d.w + kBlock - 1) / kBlock;
        for (int by = y / kBlock; by < (y + fh) / kBlock; ++by)
            for (int bx = x / kBlock; bx < (x + fw) / kBlock; ++bx)
                if (!d.opaqueBlock[size_t(by) * bw + bx])
                    return false;
        return true;
    }
    for (int row = y; row < y + fh; ++row) {
        const unsigned char *p = d.rgba.get() + (size_t(row) * d.w + x) * 4;
        for (int col = 0; col < fw; ++col)
            if (p[col * 4 + 3] != 255)
                return false;
    }
    return true;
}

// The blocks of the frame that hold ink, as texels from the frame's corner,
// widened by one texel for the filter's reach and kept inside the frame.
// Frames not cut on block lines are not trimmed.
backend::FrameBounds Bounds(const Decoded &d, int x, int y, int fw, int fh) {
    const backend::FrameBounds whole = {0, 0, uint16_t(fw), uint16_t(fh)};
    if (d.allOpaque || x % kBlock != 0 || y % kBlock != 0 || fw % kBlock != 0 || fh % kBlock != 0 ||
        fw > 65535 || fh > 65535)
        return whole;
    int bw = (d.w + kBlock - 1) / kBlock;
    int bx0 = fw / kBlock, by0 = fh / kBlock, bx1 = -1, by1 = -1;
    for (int by = 0; by < fh / kBlock; ++by)
        for (int bx = 0; bx < fw / kBlock; ++bx)
            if (d.inkBlock[size_t(y / kBlock + by) * bw + x / kBlock + bx]) {
                bx0 = std::min(bx0, bx);
                by0 = std::min(by0, by);
                bx1 = std::max(bx1, bx);
                by1 = std::max(by1, by);
            }
    if (bx1 < 0)
        return {0, 0, 0, 0};
    return {uint16_t(std::max(0, bx0 * kBlock - 1)), uint16_t(std::max(0, by0 * kBlock - 1)),
            uint16_t(std::min(fw, (bx1 + 1) * kBlock + 1)),
            uint16_t(std::min(fh, (by1 + 1) * kBlock + 1))};
}

// Frames at least this large (texels on each side) are cut into cells, at
// most this many to a side.
constexpr int kCutFrom = 128;
constexpr int kMostCells = 16;

// The cells of a large frame, from the block summaries; a cell's reach is
// widened by one texel for the filter, which the neighbouring blocks cover.
backend::FrameCells Cells(const Decoded &d, int x, int y, int fw, int fh) {
    backend::FrameCells c;
    if (d.allOpaque || fw < kCutFrom || fh < kCutFrom || x % kBlock != 0 || y % kBlock != 0 ||
        fw % kBlock != 0 || fh % kBlock != 0)
        return c;
    auto cellSide = [](int side) {
        int s = (side / kMostCells + kBlock - 1) / kBlock * kBlock;
        return s < kBlock ? kBlock : s;
    };
    c.cellW = cellSide(fw);
    c.cellH = cellSide(fh);
    c.columns = (fw + c.cellW - 1) / c.cellW;
    c.rows = (fh + c.cellH - 1) / c.cellH;
    c.kind.resize(size_t(c.columns) * c.rows);
    const int bw = (d.w + kBlock - 1) / kBlock;
    const int frameBlocksX = fw / kBlock, frameBlocksY = fh / kBlock;
    for (int row = 0; row < c.rows; ++row)
        for (int col = 0; col < c.columns; ++col) {
            const int x0 = col * c.cellW, x1 = std::min(fw, x0 + c.cellW);
            const int y0 = row * c.cellH, y1 = std::min(fh, y0 + c.cellH);
            const int bx0 = std::max(0, (x0 - 1) / kBlock),
                      bx1 = std::min(frameBlocksX - 1, x1 / kBlock);
            const int by0 = std::max(0, (y0 - 1) / kBlock),
                      by1 = std::min(frameBlocksY - 1, y1 / kBlock);
            bool ink = false, solid = true;
            for (int by = by0; by <= by1; ++by)
                for (int bx = bx0; bx <= bx1; ++bx) {
                    const size_t b = size_t(y / kBlock + by) * bw + x / kBlock + bx;
                    ink = ink || d.inkBlock[b];
                    solid = solid && d.opaqueBlock[b];
                }
            c.kind[size_t(row) * c.columns + col] =
                !ink ? backend::FrameCells::Clear
                     : (solid ? backend::FrameCells::Solid : backend::FrameCells::Mixed);
        }
    return c;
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

// A handle for decoded texels, uploaded, with their frames summarised.
Image Register(const Decoded &d, int frameWidth, int frameHeight, int frameCount, bool midHandle) {
    ++generation;
    Picture pic;
    pic.width = d.w;
    pic.height = d.h;
    pic.frameW = frameWidth;
    pic.frameH = frameHeight;
    pic.frameCount = frameCount;
    pic.columns = d.w / frameWidth;
    pic.midHandle = midHandle;
    pic.opaqueFrame.resize(size_t(frameCount));
    std::vector<backend::FrameBounds> frameBounds(static_cast<size_t>(frameCount));
    std::vector<backend::FrameCells> frameCells;
    for (int f = 0; f < frameCount; ++f) {
        backend::FrameRect r{0, 0};
        backend::FrameOrigin(d.w, frameWidth, frameHeight, f, r);
        pic.opaqueFrame[size_t(f)] = FrameOpaque(d, r.x, r.y, frameWidth, frameHeight) ? 1 : 0;
        frameBounds[size_t(f)] = Bounds(d, r.x, r.y, frameWidth, frameHeight);
        if (frameWidth >= kCutFrom && frameHeight >= kCutFrom) {
            frameCells.resize(static_cast<size_t>(frameCount));
            frameCells[size_t(f)] = Cells(d, r.x, r.y, frameWidth, frameHeight);
        }
    }
    pic.texture = TakeTexture(d.w, d.h);
    glBindTexture(GL_TEXTURE_2D, pic.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, d.w, d.h, GL_BGRA, GL_UNSIGNED_BYTE, d.rgba.get());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    pic.filter = GL_LINEAR;

    if (!freeHandles.empty()) {
        int h = freeHandles.back();
        freeHandles.pop_back();
        pictures[size_t(h) - 1] = std::move(pic);
        bounds[size_t(h) - 1] = std::move(frameBounds);
        cells[size_t(h) - 1] = std::move(frameCells);
        return h;
    }
    pictures.push_back(std::move(pic));
    bounds.push_back(std::move(frameBounds));
    cells.push_back(std::move(frameCells));
    return int(pictures.size());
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
    return Get(image);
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
    // The unsized format lets the driver keep the texels as they come (see DecodeFile).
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
    StartSummary(d);
    for (int y = 0; y < h; ++y)
        SummariseRow(d, y);
    return Register(d, frameW, frameH, frameCount, midHandle);
}

bool ReadPicture(Image image, std::vector<uint8_t> &bgra) {
    const Picture *p = Get(image);
    if (p == nullptr)
        return false;
    bgra.resize(size_t(p->width) * p->height * 4);
    glBindTexture(GL_TEXTURE_2D, p->texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra.data());
    return true;
}

void ReleasePicture(Image image) {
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
    Decoded d = TakeDecoded(DataPath(path), {frameWidth, frameHeight, frameCount});
    // Said once per file: the game asks again on every reload.
    static std::set<std::string> warned;
    if (!d.rgba) {
        if (!d.error.empty() && warned.insert(path).second)
            Warn(path + ": " + d.error);
        return 0;
    }
    if (!FramesFit(d.w, d.h, frameWidth, frameHeight, frameCount)) {
        if (warned.insert(path).second)
            Warn(path + ": Image frame outside surface (" + std::to_string(frameCount) +
                 " frames of " + std::to_string(frameWidth) + "x" + std::to_string(frameHeight) +
                 " in " + std::to_string(d.w) + "x" + std::to_string(d.h) + ")");
        return 0;
    }
    if (maxTextureSize == 0)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    if (d.w > maxTextureSize || d.h > maxTextureSize) {
        Warn(path + ": picture larger than this OpenGL's largest texture");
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
    {
        std::lock_guard<std::mutex> lock(pool.mu);
        pool.stopping = true;
    }
    pool.work.notify_all();
    for (std::thread &t : pool.threads)
        t.join();
    pool.threads.clear();
    pool.jobs.clear();
    pool.queue.clear();
    pool.finished.clear();
    pool.waitingBytes = 0;
    pool.stopping = false;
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

// --- the framework --------------------------------------------------------------

void PrefetchImage(std::string_view path, int frameWidth, int frameHeight, int frameCount) {
    if (path.empty() || backend::Window() == nullptr)
        return;
    std::string full = backend::DataPath(path);
    std::lock_guard<std::mutex> lock(pool.mu);
    if (pool.jobs.count(full) != 0 || pool.queue.size() >= kMaxQueued)
        return;
    auto job = std::make_shared<Job>();
    job->frames = {frameWidth, frameHeight, frameCount};
    pool.jobs[full] = job;
    pool.queue.push_back(full);
    if (pool.threads.empty())
        for (int i = 0; i < kDecodeThreads; ++i)
            pool.threads.emplace_back(Worker);
    pool.work.notify_one();
}

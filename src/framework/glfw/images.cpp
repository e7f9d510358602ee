// Pictures: PNG files decoded by stb_image, ahead of time on worker threads
// when the game says which files come next, their frames summarised there
// too, and made into textures by an upload thread on a context that shares
// the window's: a large picture then costs the game's thread no more than
// taking the finished texture. Textures given up are kept for reuse by the
// next picture of the same size.
#include "framework/glfw/images.h"
#include "framework/glfw/files.h"
#include "framework/glfw/png_check.h"
#include "framework/glfw/test_hooks.h"
#include "framework/glfw/window.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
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

// Decode threads: one per core the game may run on, one left for the game's
// own thread and the rasterizer, never fewer than two; more than this many
// would only wait for the same few files.
constexpr int kFewestDecodeThreads = 2;
constexpr int kMostDecodeThreads = 6;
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

// What the renderer is told about each frame of a picture (see images.h).
struct FrameFacts {
    std::vector<uint8_t> opaque;
    std::vector<backend::FrameBounds> bounds;
    std::vector<backend::FrameCells> cells; // empty when the frames are not cut up
};

// One decoded file: premultiplied RGBA, which 8 x 8 blocks are opaque and
// which hold any texel that is not fully transparent. Decoded ahead, it may
// come with its frames summarised and its texels already in a texture (and
// then no longer here).
struct Decoded {
    Pixels rgba{nullptr, std::free};
    int w = 0, h = 0;
    bool allOpaque = false;
    std::vector<uint8_t> opaqueBlock;
    std::vector<uint8_t> inkBlock;
    std::string error; // what is wrong with the file; "" when it is missing or fine
    bool summarised = false;
    FrameFacts facts;
    GLuint texture = 0;
    bool Loaded() const { return rgba != nullptr || texture != 0; }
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

// Reads a picture file and checks what its header declares before any of
// it is decoded: false, with `error` saying why ("" for a missing file),
// when it is not to be decoded.
bool ReadChecked(const std::string &path, const Frames &frames, std::string &bytes,
                 backend::PngSize &declared, std::string &error) {
    error.clear();
    if (!backend::ReadFileLimited(path, kMaxFileBytes, bytes)) {
        // A missing picture leaves its slot empty without a word; one that
        // is there and cannot be read is a damaged install.
        const int why = errno;
        struct stat st;
        if (stat(path.c_str(), &st) != 0)
            error = errno == ENOENT ? "" : std::strerror(errno);
        else
            error = S_ISREG(st.st_mode) ? std::strerror(why) : "not a regular file";
        if (!error.empty())
            error = "cannot read the picture (" + error + ")";
        return false;
    }
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    // The header first: what it declares decides whether decoding is worth
    // the memory.
    error = backend::CheckPng(data, bytes.size(), declared);
    if (error.empty())
        error = backend::PictureBudgetProblem(declared.width, declared.height, frames.w, frames.h,
                                              frames.count);
    if (error.empty() && (declared.width > kMaxSide || declared.height > kMaxSide))
        error = "declares " + std::to_string(declared.width) + "x" +
                std::to_string(declared.height) + ", more than the " + std::to_string(kMaxSide) +
                " pixels a side the game decodes";
    return error.empty();
}

// The texels of a file that passed ReadChecked.
Decoded DecodeChecked(const std::string &bytes) {
    Decoded d;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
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

Decoded DecodeFile(const std::string &path, const Frames &frames) {
    std::string bytes;
    backend::PngSize declared;
    std::string error;
    if (!ReadChecked(path, frames, bytes, declared, error)) {
        Decoded d;
        d.error = error;
        return d;
    }
    return DecodeChecked(bytes);
}

// --- the decode-ahead pool --------------------------------------------------------

// Fills in d.facts for frames that fit the picture (defined with the
// textures below).
void Summarise(Decoded &d, const Frames &frames);

// How long LoadImage waits for a file a worker is on before it gives out a
// handle whose picture comes later: far less than an update lasts.
constexpr auto kBriefWait = std::chrono::milliseconds(3);

struct Job {
    // Decoded files wait for the upload thread when there is one.
    enum State { Queued, Decoding, Uploading, Done } state = Queued;
    std::string path;
    Frames frames;
    uint64_t batch = 0;   // the files asked for together: the PrefetchImage calls between two loads
    bool claimed = false; // a LoadImage took it, and no longer waits for it
    bool checked = false; // its header passed the checks, so it is being decoded
    backend::PngSize declared; // then the size it declares
    std::string bytes;         // the file, when the game's thread read and checked it first
    Decoded result;
};
using JobPtr = std::shared_ptr<Job>;

struct Pool {
    std::mutex mu;
    std::condition_variable work, done, upload;
    std::map<std::string, JobPtr> jobs; // not yet taken, by full path
    std::deque<JobPtr> queue;           // not yet started, those most wanted first
    std::deque<std::string> finished;   // paths done and not yet taken, oldest first
    std::deque<JobPtr> uploads;         // decoded, for the upload thread
    std::vector<GLuint>
        dropped; // textures of pictures nobody took, for the game's thread to delete
    size_t waitingBytes = 0;
    uint64_t batch = 0;
    bool batchOpen = false; // the next PrefetchImage adds to the latest batch
    std::vector<std::thread> threads;
    bool stopping = false;
    bool holding = false; // see HoldDecodingAfterChecks
    // The upload thread's context, shared with the window's; nullptr when
    // none could be made (the game's thread uploads then).
    GLFWwindow *helper = nullptr;
    bool helperTried = false;
    GLint helperMaxTexture = 0;
};

Pool pool;

int DecodeThreads() {
    cpu_set_t set;
    int cores = int(std::thread::hardware_concurrency());
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        cores = CPU_COUNT(&set);
    return std::clamp(cores - 1, kFewestDecodeThreads, kMostDecodeThreads);
}

void DropOldestFinished() {
    while (pool.waitingBytes > kMaxWaitingBytes && !pool.finished.empty()) {
        auto it = pool.jobs.find(pool.finished.front());
        pool.finished.pop_front();
        if (it != pool.jobs.end() && it->second->state == Job::Done) {
            pool.waitingBytes -= it->second->result.Bytes();
            if (it->second->result.texture != 0)
                pool.dropped.push_back(it->second->result.texture);
            pool.jobs.erase(it);
        }
    }
}

// With the lock held: the job's result is there for its LoadImage.
void Finish(const JobPtr &job) {
    job->state = Job::Done;
    auto it = pool.jobs.find(job->path);
    if (it != pool.jobs.end() && it->second == job) {
        pool.waitingBytes += job->result.Bytes();
        pool.finished.push_back(job->path);
        DropOldestFinished();
    }
    pool.done.notify_all();
}

void Worker() {
    std::unique_lock<std::mutex> lock(pool.mu);
    for (;;) {
        pool.work.wait(lock, [] { return pool.stopping || !pool.queue.empty(); });
        if (pool.stopping)
            return;
        JobPtr job = pool.queue.front();
        pool.queue.pop_front();
        job->state = Job::Decoding;
        std::string bytes = std::move(job->bytes);
        bool checked = job->checked;
        lock.unlock();
        Decoded d;
        if (!checked) {
            backend::PngSize declared;
            checked = ReadChecked(job->path, job->frames, bytes, declared, d.error);
            lock.lock();
            job->checked = checked;
            job->declared = declared;
            pool.done.notify_all(); // a LoadImage may be waiting to know
            pool.work.wait(lock, [] { return !pool.holding || pool.stopping; });
            lock.unlock();
        }
        if (checked) {
            d = DecodeChecked(bytes);
            if (d.rgba &&
                backend::FramesFit(d.w, d.h, job->frames.w, job->frames.h, job->frames.count))
                Summarise(d, job->frames);
        }
        lock.lock();
        job->result = std::move(d);
        const bool upload = pool.helper != nullptr && job->result.summarised &&
                            job->result.w <= pool.helperMaxTexture &&
                            job->result.h <= pool.helperMaxTexture;
        if (upload) {
            job->state = Job::Uploading;
            pool.uploads.push_back(job);
            pool.upload.notify_one();
        } else {
            Finish(job);
        }
    }
}

// The texels of a decoded file in a texture of their own, made and filled
// on the upload thread's context; the texels are let go once there.
GLuint Upload(Decoded &d) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, d.w, d.h, 0, GL_BGRA, GL_UNSIGNED_BYTE, d.rgba.get());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Whole before the window's context may sample it.
    glFinish();
    d.rgba.reset();
    return t;
}

void Uploader() {
    glfwMakeContextCurrent(pool.helper);
    std::unique_lock<std::mutex> lock(pool.mu);
    for (;;) {
        pool.upload.wait(lock, [] { return pool.stopping || !pool.uploads.empty(); });
        if (pool.stopping)
            break;
        JobPtr job = pool.uploads.front();
        pool.uploads.pop_front();
        lock.unlock();
        const GLuint t = Upload(job->result);
        lock.lock();
        job->result.texture = t;
        Finish(job);
    }
    lock.unlock();
    glfwMakeContextCurrent(nullptr);
}

// The upload thread's context: a hidden window's, sharing the textures of
// the game's window. Made on the game's thread, as windows must be, when
// the first picture is asked for.
void MakeHelperContext() {
    if (pool.helperTried)
        return;
    pool.helperTried = true;
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    GLFWwindow *helper = glfwCreateWindow(1, 1, "Tarvolo pictures", nullptr, backend::Window());
    glfwDefaultWindowHints();
    if (helper == nullptr)
        return;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest); // the same driver's, on the window's context
    std::lock_guard<std::mutex> lock(pool.mu);
    pool.helper = helper;
    pool.helperMaxTexture = largest;
}

// With the lock held: files asked for in batches before `job`'s and not
// started yet were passed over (the game asked for others since, as when a
// new window size starts the loading over), so the workers need not spend
// time on them.
void DropPassedOver(const Job &job) {
    for (auto q = pool.queue.begin(); q != pool.queue.end();) {
        const JobPtr &other = *q;
        if (!other->claimed && other->batch < job.batch) {
            auto it = pool.jobs.find(other->path);
            if (it != pool.jobs.end() && it->second == other)
                pool.jobs.erase(it);
            q = pool.queue.erase(q);
        } else {
            ++q;
        }
    }
}

void Unqueue(const JobPtr &job) {
    auto q = std::find(pool.queue.begin(), pool.queue.end(), job);
    if (q != pool.queue.end())
        pool.queue.erase(q);
}

// What LoadImage gets for a file: its decoded texels, or the job that is
// bringing them (its header checked, so a picture will most likely come).
struct Taken {
    Decoded now;
    JobPtr coming;
};

// A job nobody waits for any more: its texture goes once it is done.
std::vector<JobPtr> abandoned; // the game's thread's

// The decoded file: from the pool when it was asked for ahead with the
// same frames, else decoded here and now. One a worker is still on is
// waited for briefly, then left coming; one not started yet is checked here
// and put first in the queue.
Taken TakeDecoded(const std::string &path, const Frames &frames) {
    std::unique_lock<std::mutex> lock(pool.mu);
    pool.batchOpen = false;
    auto it = pool.jobs.find(path);
    if (it == pool.jobs.end()) {
        lock.unlock();
        return {DecodeFile(path, frames), nullptr};
    }
    JobPtr job = it->second;
    pool.jobs.erase(it);
    DropPassedOver(*job);
    job->claimed = true;
    if (!(job->frames == frames)) {
        // Asked for ahead with other frames: not to be trusted.
        if (job->state == Job::Queued)
            Unqueue(job);
        else
            abandoned.push_back(job);
        lock.unlock();
        return {DecodeFile(path, frames), nullptr};
    }
    if (job->state == Job::Queued) {
        Unqueue(job);
        lock.unlock();
        Taken taken;
        std::string bytes;
        if (!ReadChecked(path, frames, bytes, job->declared, taken.now.error))
            return taken;
        lock.lock();
        job->bytes = std::move(bytes);
        job->checked = true;
        pool.queue.push_front(job);
        pool.work.notify_one();
        taken.coming = job;
        return taken;
    }
    pool.done.wait_for(lock, kBriefWait, [&] { return job->state == Job::Done; });
    if (job->state != Job::Done && !job->checked) {
        // The worker is still reading it: checking it here is quicker than
        // waiting for a worker that may be kept off its core.
        lock.unlock();
        Taken taken;
        std::string bytes;
        backend::PngSize declared;
        const bool fine = ReadChecked(path, frames, bytes, declared, taken.now.error);
        lock.lock();
        if (job->state != Job::Done) {
            if (!fine) {
                abandoned.push_back(job);
                return taken;
            }
            job->declared = declared;
            job->checked = true;
        }
    }
    if (job->state != Job::Done)
        return {Decoded(), job};
    for (auto f = pool.finished.begin(); f != pool.finished.end(); ++f)
        if (*f == path) {
            pool.finished.erase(f);
            pool.waitingBytes -= job->result.Bytes();
            break;
        }
    return {std::move(job->result), nullptr};
}

// On the game's thread: the textures of pictures decoded ahead that nobody took.
void DeleteDropped() {
    std::vector<GLuint> textures;
    {
        std::lock_guard<std::mutex> lock(pool.mu);
        for (auto j = abandoned.begin(); j != abandoned.end();) {
            if ((*j)->state == Job::Done) {
                if ((*j)->result.texture != 0)
                    pool.dropped.push_back((*j)->result.texture);
                j = abandoned.erase(j);
            } else {
                ++j;
            }
        }
        textures.swap(pool.dropped);
    }
    if (!textures.empty())
        glDeleteTextures(GLsizei(textures.size()), textures.data());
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

void Summarise(Decoded &d, const Frames &frames) {
    FrameFacts &f = d.facts;
    const size_t count = size_t(frames.count);
    f.opaque.assign(count, 0);
    f.bounds.assign(count, backend::FrameBounds{0, 0, 0, 0});
    f.cells.clear();
    if (frames.w >= kCutFrom && frames.h >= kCutFrom)
        f.cells.resize(count);
    for (int i = 0; i < frames.count; ++i) {
        backend::FrameRect r{0, 0};
        backend::FrameOrigin(d.w, frames.w, frames.h, i, r);
        f.opaque[size_t(i)] = FrameOpaque(d, r.x, r.y, frames.w, frames.h) ? 1 : 0;
        f.bounds[size_t(i)] = Bounds(d, r.x, r.y, frames.w, frames.h);
        if (!f.cells.empty())
            f.cells[size_t(i)] = Cells(d, r.x, r.y, frames.w, frames.h);
    }
    d.summarised = true;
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
            glDeleteTextures(1, &spares[i].texture);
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
        Summarise(d, {frameWidth, frameHeight, frameCount});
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
    JobPtr job;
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
    Decoded &d = what.job->result;
    if (!d.Loaded()) {
        if (!d.error.empty() && warned.insert(what.path).second)
            backend::Warn(what.path + ": " + d.error);
        neverCame.insert(image);
        return;
    }
    if (!Usable(what.path, d.w, d.h, what.frameWidth, what.frameHeight, what.frameCount)) {
        if (d.texture != 0)
            glDeleteTextures(1, &d.texture);
        neverCame.insert(image);
        return;
    }
    Register(d, what.frameWidth, what.frameHeight, what.frameCount, what.midHandle, image);
}

bool JobDone(const JobPtr &job) {
    std::lock_guard<std::mutex> lock(pool.mu);
    return job->state == Job::Done;
}

// Every coming picture whose job is done, without waiting for the others.
void ArriveDone() {
    for (auto c = coming.begin(); c != coming.end();) {
        auto next = std::next(c);
        if (JobDone(c->second.job))
            Arrive(c);
        c = next;
    }
}

// The picture of a handle, waiting for it when it is still coming.
Picture *Arrived(Image image) {
    auto c = coming.find(image);
    if (c != coming.end()) {
        {
            std::unique_lock<std::mutex> lock(pool.mu);
            const JobPtr &job = c->second.job;
            pool.done.wait(lock, [&] { return job->state == Job::Done; });
        }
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
        {
            // Not started yet: nobody needs it decoded any more.
            std::lock_guard<std::mutex> lock(pool.mu);
            if (c->second.job->state == Job::Queued)
                Unqueue(c->second.job);
            else
                abandoned.push_back(c->second.job);
        }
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
    MakeHelperContext();
    DeleteDropped();
    ArriveDone();
    Taken taken = TakeDecoded(DataPath(path), {frameWidth, frameHeight, frameCount});
    if (taken.coming) {
        // Checked by its header, whose size the decoded texels will have.
        const PngSize size = taken.coming->declared;
        if (!Usable(path, size.width, size.height, frameWidth, frameHeight, frameCount)) {
            abandoned.push_back(taken.coming);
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
            glDeleteTextures(1, &d.texture); // made ahead for nothing
        return 0;
    }
    return Register(d, frameWidth, frameHeight, frameCount, midHandle);
}

void HoldDecodingAfterChecks(bool hold) {
    {
        std::lock_guard<std::mutex> lock(pool.mu);
        pool.holding = hold;
    }
    pool.work.notify_all();
}

uint32_t PictureGeneration() {
    return generation;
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
    pool.upload.notify_all();
    for (std::thread &t : pool.threads)
        t.join();
    pool.threads.clear();
    for (auto &job : pool.jobs)
        if (job.second->result.texture != 0)
            pool.dropped.push_back(job.second->result.texture);
    for (auto &c : coming)
        if (c.second.job->result.texture != 0)
            pool.dropped.push_back(c.second.job->result.texture);
    for (JobPtr &job : abandoned)
        if (job->result.texture != 0)
            pool.dropped.push_back(job->result.texture);
    coming.clear();
    neverCame.clear();
    abandoned.clear();
    pool.jobs.clear();
    pool.queue.clear();
    pool.finished.clear();
    pool.uploads.clear();
    pool.waitingBytes = 0;
    pool.stopping = false;
    if (Window() == nullptr)
        return;
    {
        std::vector<GLuint> textures;
        textures.swap(pool.dropped);
        if (!textures.empty())
            glDeleteTextures(GLsizei(textures.size()), textures.data());
    }
    if (pool.helper != nullptr)
        glfwDestroyWindow(pool.helper);
    pool.helper = nullptr;
    pool.helperTried = false;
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
    MakeHelperContext();
    std::string full = backend::DataPath(path);
    std::lock_guard<std::mutex> lock(pool.mu);
    if (!pool.batchOpen) {
        ++pool.batch;
        pool.batchOpen = true;
    }
    auto known = pool.jobs.find(full);
    if (known != pool.jobs.end()) {
        // Asked for again: it joins the latest batch, behind the files asked
        // for before it when it has not been started yet.
        const JobPtr job = known->second;
        job->batch = pool.batch;
        auto q = std::find(pool.queue.begin(), pool.queue.end(), job);
        if (q != pool.queue.end()) {
            pool.queue.erase(q);
            pool.queue.push_back(job);
        }
        return;
    }
    if (pool.queue.size() >= kMaxQueued)
        return;
    auto job = std::make_shared<Job>();
    job->path = full;
    job->frames = {frameWidth, frameHeight, frameCount};
    job->batch = pool.batch;
    pool.jobs[full] = job;
    pool.queue.push_back(job);
    if (pool.threads.empty()) {
        for (int i = DecodeThreads(); i > 0; --i)
            pool.threads.emplace_back(Worker);
        if (pool.helper != nullptr)
            pool.threads.emplace_back(Uploader);
    }
    pool.work.notify_one();
}

// The decode-ahead pool (see decode_ahead.h): a worker per core, less one,
// and the upload thread.
#include "framework/glfw/decode_ahead.h"
#include "framework/glfw/files.h"
#include "framework/glfw/test_hooks.h"
#include "framework/glfw/window.h"

#include <GLFW/glfw3.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace backend {

struct DecodeJob {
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

namespace {

// Decode threads: one per core the game may run on, one left for the game's
// own thread and the rasterizer, never fewer than two; more than this many
// would only wait for the same few files.
constexpr int kFewestDecodeThreads = 2;
constexpr int kMostDecodeThreads = 6;
// Decoded pictures waiting for their LoadImage, at most (oldest dropped).
constexpr size_t kMaxWaitingBytes = 256u << 20;
constexpr size_t kMaxQueued = 64;
// How long LoadImage waits for a file a worker is on before it gives out a
// handle whose picture comes later: far less than an update lasts.
constexpr auto kBriefWait = std::chrono::milliseconds(3);

struct Pool {
    std::mutex mu;
    std::condition_variable work, done, upload;
    std::map<std::string, DecodeJobPtr> jobs; // not yet taken, by full path
    std::deque<DecodeJobPtr> queue;           // not yet started, those most wanted first
    std::deque<std::string> finished;         // paths done and not yet taken, oldest first
    std::deque<DecodeJobPtr> uploads;         // decoded, for the upload thread
    std::vector<GLuint> dropped;         // textures nobody took, for the game's thread to delete
    std::vector<DecodeJobPtr> abandoned; // jobs nobody waits for: their textures go when done
    size_t waitingBytes = 0;
    uint64_t batch = 0;
    bool batchOpen = false; // the next PrefetchImage adds to the latest batch
    std::vector<std::thread> threads;
    bool stopping = false;
    bool holding = false; // see HoldDecodingAfterChecks
    // The upload thread's context, shared with the window's; nullptr when
    // none could be made (the game's thread uploads then).
    GLFWwindow *helper = nullptr;
    bool uploading = false; // the upload thread runs, and deletes textures too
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
        if (it != pool.jobs.end() && it->second->state == DecodeJob::Done) {
            pool.waitingBytes -= it->second->result.Bytes();
            if (it->second->result.texture != 0) {
                pool.dropped.push_back(it->second->result.texture);
                pool.upload.notify_one();
            }
            pool.jobs.erase(it);
        }
    }
}

// With the lock held: the job's result is there for its LoadImage.
void Finish(const DecodeJobPtr &job) {
    job->state = DecodeJob::Done;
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
        DecodeJobPtr job = pool.queue.front();
        pool.queue.pop_front();
        job->state = DecodeJob::Decoding;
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
            job->state = DecodeJob::Uploading;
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
        pool.upload.wait(
            lock, [] { return pool.stopping || !pool.uploads.empty() || !pool.dropped.empty(); });
        if (pool.stopping)
            break;
        if (!pool.dropped.empty()) {
            std::vector<GLuint> textures;
            textures.swap(pool.dropped);
            lock.unlock();
            glDeleteTextures(GLsizei(textures.size()), textures.data());
            lock.lock();
            continue;
        }
        DecodeJobPtr job = pool.uploads.front();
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

// With the lock held: files asked for in batches before `job`'s and not
// started yet were passed over (the game asked for others since, as when a
// new window size starts the loading over), so the workers need not spend
// time on them.
void DropPassedOver(const DecodeJob &job) {
    for (auto q = pool.queue.begin(); q != pool.queue.end();) {
        const DecodeJobPtr &other = *q;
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

void Unqueue(const DecodeJobPtr &job) {
    auto q = std::find(pool.queue.begin(), pool.queue.end(), job);
    if (q != pool.queue.end())
        pool.queue.erase(q);
}

} // namespace

void MakeUploadContext() {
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
    GLFWwindow *helper = glfwCreateWindow(1, 1, "Tarvolo pictures", nullptr, Window());
    glfwDefaultWindowHints();
    if (helper == nullptr)
        return;
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest); // the same driver's, on the window's context
    std::lock_guard<std::mutex> lock(pool.mu);
    pool.helper = helper;
    pool.helperMaxTexture = largest;
}

Taken TakeDecoded(const std::string &path, const Frames &frames) {
    std::unique_lock<std::mutex> lock(pool.mu);
    pool.batchOpen = false;
    auto it = pool.jobs.find(path);
    if (it == pool.jobs.end()) {
        lock.unlock();
        return {DecodeFile(path, frames), nullptr};
    }
    DecodeJobPtr job = it->second;
    pool.jobs.erase(it);
    DropPassedOver(*job);
    job->claimed = true;
    if (!(job->frames == frames)) {
        // Asked for ahead with other frames: not to be trusted.
        if (job->state == DecodeJob::Queued)
            Unqueue(job);
        else
            pool.abandoned.push_back(job);
        lock.unlock();
        return {DecodeFile(path, frames), nullptr};
    }
    if (job->state == DecodeJob::Queued) {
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
    pool.done.wait_for(lock, kBriefWait, [&] { return job->state == DecodeJob::Done; });
    if (job->state != DecodeJob::Done && !job->checked) {
        // The worker is still reading it: checking it here is quicker than
        // waiting for a worker that may be kept off its core.
        lock.unlock();
        Taken taken;
        std::string bytes;
        backend::PngSize declared;
        const bool fine = ReadChecked(path, frames, bytes, declared, taken.now.error);
        lock.lock();
        if (job->state != DecodeJob::Done) {
            if (!fine) {
                pool.abandoned.push_back(job);
                return taken;
            }
            job->declared = declared;
            job->checked = true;
        }
    }
    if (job->state != DecodeJob::Done)
        return {Decoded(), job};
    for (auto f = pool.finished.begin(); f != pool.finished.end(); ++f)
        if (*f == path) {
            pool.finished.erase(f);
            pool.waitingBytes -= job->result.Bytes();
            break;
        }
    return {std::move(job->result), nullptr};
}

void DeleteUnclaimedTextures() {
    std::vector<GLuint> textures;
    {
        std::lock_guard<std::mutex> lock(pool.mu);
        for (auto j = pool.abandoned.begin(); j != pool.abandoned.end();) {
            if ((*j)->state == DecodeJob::Done) {
                if ((*j)->result.texture != 0)
                    pool.dropped.push_back((*j)->result.texture);
                j = pool.abandoned.erase(j);
            } else {
                ++j;
            }
        }
        if (pool.uploading) {
            pool.upload.notify_one();
            return;
        }
        textures.swap(pool.dropped);
    }
    if (!textures.empty())
        glDeleteTextures(GLsizei(textures.size()), textures.data());
}

void DeleteTexture(GLuint texture) {
    {
        std::lock_guard<std::mutex> lock(pool.mu);
        if (pool.uploading) {
            pool.dropped.push_back(texture);
            pool.upload.notify_one();
            return;
        }
    }
    glDeleteTextures(1, &texture);
}

PngSize DeclaredSize(const DecodeJobPtr &job) {
    std::lock_guard<std::mutex> lock(pool.mu);
    return job->declared;
}

bool JobDone(const DecodeJobPtr &job) {
    std::lock_guard<std::mutex> lock(pool.mu);
    return job->state == DecodeJob::Done;
}

void WaitForJob(const DecodeJobPtr &job) {
    std::unique_lock<std::mutex> lock(pool.mu);
    pool.done.wait(lock, [&] { return job->state == DecodeJob::Done; });
}

Decoded &JobResult(const DecodeJobPtr &job) {
    return job->result; // no thread touches a job's result once it is done
}

void GiveUpJob(const DecodeJobPtr &job) {
    std::lock_guard<std::mutex> lock(pool.mu);
    if (job->state == DecodeJob::Queued)
        Unqueue(job);
    else
        pool.abandoned.push_back(job);
}

void HoldDecodingAfterChecks(bool hold) {
    {
        std::lock_guard<std::mutex> lock(pool.mu);
        pool.holding = hold;
    }
    pool.work.notify_all();
}

void ShutdownDecodeAhead() {
    {
        std::lock_guard<std::mutex> lock(pool.mu);
        pool.stopping = true;
    }
    pool.work.notify_all();
    pool.upload.notify_all();
    for (std::thread &t : pool.threads)
        t.join();
    pool.threads.clear();
    pool.uploading = false;
    for (auto &job : pool.jobs)
        if (job.second->result.texture != 0)
            pool.dropped.push_back(job.second->result.texture);
    for (DecodeJobPtr &job : pool.abandoned)
        if (job->result.texture != 0)
            pool.dropped.push_back(job->result.texture);
    pool.abandoned.clear();
    pool.jobs.clear();
    pool.queue.clear();
    pool.finished.clear();
    pool.uploads.clear();
    pool.waitingBytes = 0;
    pool.stopping = false;
    if (Window() == nullptr)
        return;
    if (!pool.dropped.empty())
        glDeleteTextures(GLsizei(pool.dropped.size()), pool.dropped.data());
    pool.dropped.clear();
    if (pool.helper != nullptr)
        glfwDestroyWindow(pool.helper);
    pool.helper = nullptr;
    pool.helperTried = false;
}

namespace {

void AskAhead(std::string_view path, int frameWidth, int frameHeight, int frameCount) {
    MakeUploadContext();
    std::string full = DataPath(path);
    std::lock_guard<std::mutex> lock(pool.mu);
    if (!pool.batchOpen) {
        ++pool.batch;
        pool.batchOpen = true;
    }
    auto known = pool.jobs.find(full);
    if (known != pool.jobs.end()) {
        // Asked for again: it joins the latest batch, behind the files asked
        // for before it when it has not been started yet.
        const DecodeJobPtr job = known->second;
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
    auto job = std::make_shared<DecodeJob>();
    job->path = full;
    job->frames = {frameWidth, frameHeight, frameCount};
    job->batch = pool.batch;
    pool.jobs[full] = job;
    pool.queue.push_back(job);
    if (pool.threads.empty()) {
        for (int i = DecodeThreads(); i > 0; --i)
            pool.threads.emplace_back(Worker);
        if (pool.helper != nullptr) {
            pool.threads.emplace_back(Uploader);
            pool.uploading = true;
        }
    }
    pool.work.notify_one();
}

} // namespace

} // namespace backend

// --- the framework --------------------------------------------------------------

void PrefetchImage(std::string_view path, int frameWidth, int frameHeight, int frameCount) {
    if (path.empty() || backend::Window() == nullptr)
        return;
    backend::AskAhead(path, frameWidth, frameHeight, frameCount);
}

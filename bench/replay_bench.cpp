// The recorded frames replayed through the game's own desktop backend: a
// game object is given the recorded draw list and the pictures of its image
// slots, and its render runs in a real window with vsync off.
//
//   replay_bench --data-dir DIR [--size WxH] [--frames N] [--warmup N] FRAME.txt...
//       times N renders of each frame: RESULT lines as the peers print them
//       (impl=ours_moving: again with the copies of what holds still off),
//       and BUILD lines with the cost of the game's render on the main thread
//       (the drawing calls that fill the vertex data, before anything is drawn)
//   replay_bench --check [--out DIR] --data-dir DIR [--size WxH] FRAME.txt...
//       draws each frame the renderer's usual way, again with the copies of
//       what holds still off, and the plain way, and compares the pixels;
//       exit status 1 when they differ, 77 with no display
//   replay_bench --data-dir DIR [--size WxH] [--passes N] SEQUENCE.seq...
//       plays each sequence in order, once untimed and N times timed (more
//       for a short one, to time at least 240 frames): a SEQRESULT line as
//       the peers print it
//   replay_bench --check ... SEQUENCE.seq|FOLDER...
//       plays each sequence in order and compares every 40th frame (and the
//       last), drawn the usual way, with the same frame drawn the plain way
//   replay_bench --callgrind N --data-dir DIR FRAME.txt...
//       N renders of each frame with callgrind collecting only the game's
//       render (run under valgrind --tool=callgrind --collect-atstart=no)
#include <GLFW/glfw3.h>
#ifdef TARVOLO_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "alloc_count.h"
#include "app/c_MyApp.h"
#include "bench_clock.h"
#include "frame_file.h"
#include "framework/glfw/glfw_backend.h"
#include "framework/glfw/present.h"
#include "framework/glfw/render.h"
#include "framework/glfw/test_hooks.h"
#include "framework/glfw/window.h"

namespace {

constexpr int kSkip = 77;
// Renders before a check or a count: both back buffers drawn, and the
// renderer's copies of pictures drawn smaller made (one a frame).
constexpr int kSettle = 12;

enum class Mode { Bench, Check, Callgrind };

struct Args {
    Mode mode = Mode::Bench;
    std::string dataDir, outDir;
    int width = 640, height = 480;
    int frames = 200, warmup = 20;
    int passes = 2;
    // The rasterizer's fast path filters scaled pictures in 8-bit steps, so
    // their edges may land a few levels off the general path's.
    int tolerance = 3;
    std::vector<std::string> files;
};

bool ParseArgs(int argc, char **argv, Args &a) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--check") {
            a.mode = Mode::Check;
        } else if (arg == "--callgrind") {
            a.mode = Mode::Callgrind;
            a.frames = std::atoi(value().c_str());
        } else if (arg == "--data-dir") {
            a.dataDir = value();
        } else if (arg == "--out") {
            a.outDir = value();
        } else if (arg == "--size") {
            if (std::sscanf(value().c_str(), "%dx%d", &a.width, &a.height) != 2)
                return false;
        } else if (arg == "--frames") {
            a.frames = std::atoi(value().c_str());
        } else if (arg == "--warmup") {
            a.warmup = std::atoi(value().c_str());
        } else if (arg == "--passes") {
            a.passes = std::atoi(value().c_str());
        } else if (arg == "--tolerance") {
            a.tolerance = std::atoi(value().c_str());
        } else if (!arg.empty() && arg[0] == '-') {
            return false;
        } else {
            a.files.push_back(arg);
        }
    }
    return !a.dataDir.empty() && !a.files.empty() && a.frames > 0 && a.passes > 0 && a.width > 0 &&
           a.height > 0;
}

// Frames of a sequence compared with the plain way: every this many, and the last.
constexpr int kCheckEvery = 40;

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int exitStatus = 0;

class ReplayApp : public c_App {
public:
    explicit ReplayApp(Args args) : args_(std::move(args)), game_(std::make_unique<c_MyApp>()) {}

    int p_OnCreate() override {
        glfwSwapInterval(0);
        const DesktopMode desktop = GetGlfwDesktopMode();
        if (desktop.width < args_.width || desktop.height < args_.height) {
            std::fprintf(stderr, "replay_bench: the screen (%dx%d) is smaller than %dx%d\n",
                         desktop.width, desktop.height, args_.width, args_.height);
            exitStatus = kSkip;
            EndApp();
            return 0;
        }
        if (args_.width != DeviceWidth() || args_.height != DeviceHeight())
            SetGlfwWindow(args_.width, args_.height, 8, 8, 8, 0, 0, 0, false);
        return 0;
    }

    int p_OnUpdate() override {
        // The window manager (if any) and the X server take a moment to resize.
        if (++updates_ > 600 && !Sized()) {
            std::fprintf(stderr, "replay_bench: the window stayed %dx%d\n", DeviceWidth(),
                         DeviceHeight());
            exitStatus = 1;
            EndApp();
        }
        return 0;
    }

    int p_OnRender() override {
        if (done_ || !Sized())
            return 0;
        done_ = true;
        // The game puts the rasterizer's threads on one core while its paced
        // frames are light; frames drawn as fast as they come, as the peers
        // draw theirs, get every core.
        backend::FreeRasterizerThreads();
        // Every frame is checked even after one fails, so that the report
        // shows them all.
        for (const std::string &path : Files()) {
            if (!RunFile(path)) {
                exitStatus = 1;
                if (args_.mode != Mode::Check)
                    break;
            }
        }
        EndApp();
        return 0;
    }

private:
    // The files named, a folder standing for the sequences in it at this size.
    std::vector<std::string> Files() const {
        std::vector<std::string> files;
        const std::string suffix =
            "-" + std::to_string(args_.width) + "x" + std::to_string(args_.height) + ".seq";
        for (const std::string &path : args_.files) {
            std::error_code error;
            if (!std::filesystem::is_directory(path, error)) {
                files.push_back(path);
                continue;
            }
            std::vector<std::string> found;
            for (const auto &entry : std::filesystem::directory_iterator(path, error)) {
                const std::string name = entry.path().string();
                if (name.size() > suffix.size() &&
                    name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                    found.push_back(name);
            }
            std::sort(found.begin(), found.end());
            files.insert(files.end(), found.begin(), found.end());
        }
        return files;
    }

    bool Sized() const { return DeviceWidth() == args_.width && DeviceHeight() == args_.height; }

    // The game object as the recorded update left it, as far as its render
    // can tell: draw list, background, pictures in their slots.
    bool LoadFrame(const std::string &path) {
        std::string error;
        if (!bench::ReadFrame(path, rec_, error)) {
            std::fprintf(stderr, "replay_bench: %s\n", error.c_str());
            return false;
        }
        c_MyApp &g = *game_;
        for (Image &img : g.images)
            if (img != 0) {
                FreeImage(img);
                img = 0;
            }
        for (const bench::SlotFile &s : rec_.slots) {
            g.images[size_t(s.slot)] = LoadImage(s.file, s.frameW, s.frameH, s.frames, s.flags);
            if (g.images[size_t(s.slot)] == 0) {
                std::fprintf(stderr, "replay_bench: cannot load %s\n", s.file.c_str());
                return false;
            }
        }
        GiveDrawList(rec_);
        return true;
    }

    // One whole frame: the game's render fills the vertex data, the backend
    // draws it and the window shows it.
    void DrawOnce() {
        game_->p_OnRender();
        backend::EndFrame();
        backend::Present(backend::Window(), DeviceWidth(), DeviceHeight());
        glfwPollEvents();
        backend::BeginFrame(DeviceWidth(), DeviceHeight());
    }

    bool RunFile(const std::string &path) {
        if (bench::IsSequencePath(path))
            return RunSequence(path);
        if (!LoadFrame(path))
            return false;
        switch (args_.mode) {
        case Mode::Bench:
            return Bench();
        case Mode::Check:
            return Check();
        case Mode::Callgrind:
            for (int k = 0; k < kSettle; ++k)
                DrawOnce();
            for (int k = 0; k < args_.frames; ++k) {
                CALLGRIND_TOGGLE_COLLECT;
                game_->p_OnRender();
                CALLGRIND_TOGGLE_COLLECT;
                backend::EndFrame();
                backend::Present(backend::Window(), DeviceWidth(), DeviceHeight());
                backend::BeginFrame(DeviceWidth(), DeviceHeight());
            }
            std::printf("CALLGRIND frame=%s size=%dx%d renders=%d\n", rec_.name.c_str(),
                        args_.width, args_.height, args_.frames);
            return true;
        }
        return false;
    }

    // The pictures of every frame of a sequence, loaded once. The game
    // object's slots are then set frame by frame.
    bool LoadSequence(const std::string &path) {
        std::string error;
        std::vector<bench::SlotFile> slots;
        if (!bench::ReadSequence(path, seq_, error) || !bench::SequenceSlots(seq_, slots, error)) {
            std::fprintf(stderr, "replay_bench: %s\n", error.c_str());
            return false;
        }
        for (auto &p : seqImages_)
            FreeImage(p.second);
        seqImages_.clear();
        for (const bench::SlotFile &s : slots) {
            const Image image = LoadImage(s.file, s.frameW, s.frameH, s.frames, s.flags);
            if (image == 0) {
                std::fprintf(stderr, "replay_bench: cannot load %s\n", s.file.c_str());
                return false;
            }
            seqImages_[s.slot] = image;
        }
        return true;
    }

    // The game object as frame `k` of the sequence found it.
    void SetSequenceFrame(size_t k) {
        const bench::RecordedFrame &f = seq_[k];
        c_MyApp &g = *game_;
        std::fill(std::begin(g.images), std::end(g.images), 0);
        for (const bench::SlotFile &s : f.slots)
            g.images[size_t(s.slot)] = seqImages_[s.slot];
        GiveDrawList(f);
    }

    // The game object as the recorded frame left it for its render, but for
    // its image slots.
    void GiveDrawList(const bench::RecordedFrame &f) {
        c_MyApp &g = *game_;
        bb_Quib_overscan = f.overscan;
        g.assetScaleInv = f.assetScaleInv;
        g.backRed = f.background[0];
        g.backGreen = f.background[1];
        g.backBlue = f.background[2];
        g.backAlpha = f.background[3];
        std::copy(f.commands.begin(), f.commands.end(), g.drawList.begin());
        g.drawCount = int(f.commands.size());
    }

    bool RunSequence(const std::string &path) {
        // The slots hold a single frame's pictures, freed here, or the last
        // sequence's, which loading the next one frees. Emptied first: a
        // freed handle is given to the next picture loaded, and a slot
        // emptied after the load would free the new sequence's picture.
        for (Image &img : game_->images) {
            bool sequences = false;
            for (const auto &p : seqImages_)
                sequences = sequences || p.second == img;
            if (img != 0 && !sequences)
                FreeImage(img);
            img = 0;
        }
        if (!LoadSequence(path))
            return false;
        rec_ = seq_[0];
        if (args_.mode == Mode::Check)
            return CheckSequence();
        auto pass = [&] {
            for (size_t k = 0; k < seq_.size(); ++k) {
                SetSequenceFrame(k);
                DrawOnce();
            }
        };
        pass();
        const int passes = bench::SequencePasses(args_.passes, seq_.size());
        const bench::Clocks start = bench::Clocks::Now();
        for (int k = 0; k < passes; ++k)
            pass();
        const bench::Clocks end = bench::Clocks::Now();
        bench::PrintSequenceResult("ours", seq_[0].name.c_str(), DeviceWidth(), DeviceHeight(),
                                   int(seq_.size()) * passes, start, end);
        return true;
    }

    // The sequence in order, as it is drawn in play; at the checked frames
    // the same frame again the plain way.
    bool CheckSequence() {
        bool ok = true;
        for (size_t k = 0; k < seq_.size(); ++k) {
            SetSequenceFrame(k);
            if (k % kCheckEvery != kCheckEvery - 1 && k + 1 != seq_.size()) {
                DrawOnce();
                continue;
            }
            std::vector<uint8_t> usual, plain;
            int w = 0, h = 0, pw = 0, ph = 0;
            Shoot(usual, w, h);
            backend::SetPlainRendering(true);
            backend::BeginFrame(DeviceWidth(), DeviceHeight());
            Shoot(plain, pw, ph);
            backend::SetPlainRendering(false);
            backend::BeginFrame(DeviceWidth(), DeviceHeight());
            rec_.name = seq_[0].name + "-" + std::to_string(k);
            rec_.commands = seq_[k].commands;
            if (!Compare("usual", usual, w, h, plain, pw, ph)) {
                Save("usual", usual, w, h);
                Save("plain", plain, pw, ph);
                ok = false;
            }
        }
        return ok;
    }

    // Warm-up renders, then the timed ones, as a RESULT line for `impl`.
    void TimeRenders(const char *impl) {
        for (int k = 0; k < args_.warmup; ++k)
            DrawOnce();
        const bench::Clocks start = bench::Clocks::Now();
        for (int k = 0; k < args_.frames; ++k)
            DrawOnce();
        const bench::Clocks end = bench::Clocks::Now();
        bench::PrintResult(impl, rec_.name.c_str(), DeviceWidth(), DeviceHeight(), args_.frames,
                           start, end);
    }

    bool Bench() {
        TimeRenders("ours");
        // The same without the copies of what holds still: what the frame
        // costs in play when everything in it moves (the race while the
        // camera follows the kart), since here every render repeats the last.
        backend::KeepStillFrameCopies(false);
        TimeRenders("ours_moving");
        backend::KeepStillFrameCopies(true);
        for (int k = 0; k < kSettle; ++k)
            DrawOnce();
        const int w = DeviceWidth(), h = DeviceHeight();

        // The game's render alone: the drawing calls that fill the vertex
        // data, timed one by one (the drawing itself follows untimed).
        std::vector<double> build(static_cast<size_t>(args_.frames));
        long buildAllocs = 0, frameAllocs = 0;
        for (int k = 0; k < args_.frames; ++k) {
            long a0 = bench::Allocations();
            double t0 = Seconds();
            game_->p_OnRender();
            double t1 = Seconds();
            long a1 = bench::Allocations();
            backend::EndFrame();
            backend::Present(backend::Window(), w, h);
            glfwPollEvents();
            backend::BeginFrame(w, h);
            build[size_t(k)] = (t1 - t0) * 1e6;
            buildAllocs += a1 - a0;
            frameAllocs += bench::Allocations() - a0;
        }
        std::sort(build.begin(), build.end());
        std::printf("BUILD frame=%s size=%dx%d commands=%d median_us=%.1f worst_us=%.1f "
                    "allocs_per_build=%.2f allocs_per_frame=%.2f\n",
                    rec_.name.c_str(), w, h, rec_.CommandCount(), build[build.size() / 2],
                    build.back(), double(buildAllocs) / args_.frames,
                    double(frameAllocs) / args_.frames);
        std::fflush(stdout);
        return true;
    }

    // One frame drawn into `pixels` (RGBA rows from the top).
    void Shoot(std::vector<uint8_t> &pixels, int &w, int &h) {
        backend::CaptureNextFrame(&pixels, &w, &h);
        DrawOnce();
    }

    void Save(const std::string &what, const std::vector<uint8_t> &px, int w, int h) {
        if (args_.outDir.empty())
            return;
        std::string path = args_.outDir + "/" + rec_.name + "-" + std::to_string(w) + "x" +
                           std::to_string(h) + "-" + what + ".png";
        stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4);
    }

    bool Check() {
        for (int k = 0; k < kSettle; ++k)
            DrawOnce();
        std::vector<uint8_t> usual, moving, plain;
        int w = 0, h = 0, mw = 0, mh = 0, pw = 0, ph = 0;
        Shoot(usual, w, h);
        // Without the copies of what holds still, as a frame in motion is drawn.
        backend::KeepStillFrameCopies(false);
        for (int k = 0; k < 2; ++k)
            DrawOnce();
        Shoot(moving, mw, mh);
        backend::KeepStillFrameCopies(true);
        backend::SetPlainRendering(true);
        backend::BeginFrame(DeviceWidth(), DeviceHeight());
        for (int k = 0; k < 2; ++k)
            DrawOnce();
        Shoot(plain, pw, ph);
        backend::SetPlainRendering(false);
        backend::BeginFrame(DeviceWidth(), DeviceHeight());
        Save("usual", usual, w, h);
        Save("moving", moving, mw, mh);
        Save("plain", plain, pw, ph);
        const bool usualOk = Compare("usual", usual, w, h, plain, pw, ph);
        return Compare("moving", moving, mw, mh, plain, pw, ph) && usualOk;
    }

    // One way of drawing against the plain way, pixel by pixel.
    bool Compare(const char *way, const std::vector<uint8_t> &px, int w, int h,
                 const std::vector<uint8_t> &plain, int pw, int ph) {
        if (w != pw || h != ph || px.size() != plain.size() || px.empty()) {
            std::printf("CHECK frame=%s way=%s FAILED: frames of %dx%d and %dx%d\n",
                        rec_.name.c_str(), way, w, h, pw, ph);
            return false;
        }
        long over = 0;
        int worst = 0;
        std::vector<uint8_t> diff(px.size(), 0);
        for (size_t i = 0; i < px.size(); i += 4) {
            int d = 0;
            for (int c = 0; c < 3; ++c)
                d = std::max(d, std::abs(int(px[i + c]) - int(plain[i + c])));
            worst = std::max(worst, d);
            if (d > args_.tolerance) {
                ++over;
                diff[i] = diff[i + 1] = diff[i + 2] = 255;
            }
            diff[i + 3] = 255;
        }
        std::printf("CHECK frame=%s size=%dx%d way=%s commands=%d worst_difference=%d "
                    "pixels_over=%ld %s\n",
                    rec_.name.c_str(), w, h, way, rec_.CommandCount(), worst, over,
                    over == 0 ? "ok" : "FAILED");
        std::fflush(stdout);
        if (over != 0)
            Save(std::string(way) + "-difference", diff, w, h);
        return over == 0;
    }

    Args args_;
    std::unique_ptr<c_MyApp> game_;
    bench::RecordedFrame rec_;
    std::vector<bench::RecordedFrame> seq_;
    std::map<int, Image> seqImages_; // by slot
    int updates_ = 0;
    bool done_ = false;
};

} // namespace

int main(int argc, char **argv) {
    Args args;
    if (!ParseArgs(argc, argv, args)) {
        std::fprintf(stderr,
                     "usage: replay_bench [--check [--out DIR] | --callgrind N] --data-dir DIR "
                     "[--size WxH] [--frames N] [--warmup N] FRAME.txt...\n");
        return 2;
    }
    const char *display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::fprintf(stderr, "replay_bench: no display\n");
        return kSkip;
    }
    bbInit();
    backend::Config config;
    config.dataDir = args.dataDir;
    // The window opens at the size measured, as a game started in full screen
    // would (the backend sizes some of its set-up by it).
    config.windowWidth = args.width;
    config.windowHeight = args.height;
    // A state file of its own (the game object never saves here, but the
    // backend reads one at start).
    char dir[] = "/tmp/tarvolo-bench-replay-XXXXXX";
    if (mkdtemp(dir) != nullptr)
        config.stateFile = std::string(dir) + "/state.txt";
    backend::Configure(config);
    auto app = std::make_unique<ReplayApp>(args);
    const int ran = RunApp(*app);
    std::remove(config.stateFile.c_str());
    std::remove(dir);
    if (ran != 0)
        return args.mode == Mode::Check ? kSkip : 1;
    return exitStatus;
}

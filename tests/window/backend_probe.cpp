// Drives the real desktop backend and checks what it really did.
//
//   backend_probe render OUTDIR   draws a known picture, reads it back and checks
//                                 pixels; switches to full screen and back
//   backend_probe coming OUTDIR   loads large pictures while their decoding is
//                                 held back and checks them when they come
//   backend_probe scaled OUTDIR   draws pictures smaller than they are stored
//                                 and checks them against the plain way
//   backend_probe layer OUTDIR    the same for many opaque frames opening
//                                 each frame
//   backend_probe repeats OUTDIR  the same with a change between them and
//                                 what repeats after
//   backend_probe counter OUTDIR  the same with a small square after them
//                                 that changes every fourth frame
//   backend_probe counter-still OUTDIR  the same, the square then holding
//                                 still for twelve seconds before it changes
//   backend_probe input           reports the key codes, presses, typed
//                                 characters, pointer and focus changes it is
//                                 given; F4 ends it
//   backend_probe sound OUTDIR    plays an effect through OpenAL Soft's wave-file
//                                 device and checks the mix
//   backend_probe music OUTDIR    the same with a streamed Ogg Vorbis tune
//   backend_probe no-device       no sound device: one message, no crash
//
// Exit status 0 when every check holds, 1 otherwise, 77 when the checks
// cannot run here (no display).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <stb/stb_image_write.h>

#include "ogg_tone.h"
#include "support/test_files.h"

#include "framework/framework.h"
#include "framework/glfw/audio.h"
#include "framework/glfw/files.h"
#include "framework/glfw/glfw_backend.h"
#include "framework/glfw/render.h"
#include "framework/glfw/test_hooks.h"
#include "framework/glfw/wav.h"

namespace {

constexpr int kSkip = 77;
int failures = 0;

void Fail(const std::string &what) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    ++failures;
}

using test_files::CountLines;
using test_files::ReadFile;

// The probe cannot go on without its folder and files.
std::string MakeTempDir() {
    std::string dir = test_files::MakeTempDir("tarvolo-probe");
    if (dir.empty()) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    return dir;
}

void WriteFile(const std::string &path, const std::string &bytes) {
    if (!test_files::WriteFile(path, bytes)) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// Runs `body` with stderr sent to a file and returns what it wrote.
template <typename F> std::string CaptureStderr(const std::string &dir, F body) {
    std::string path = dir + "/stderr.txt";
    std::fflush(stderr);
    int saved = dup(2);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    close(fd);
    body();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return ReadFile(path);
}

// --- pictures ---------------------------------------------------------------------

struct Rgba {
    uint8_t r, g, b, a;
};

void WritePng(const std::string &path, int w, int h, const std::vector<Rgba> &px) {
    if (!stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

void WriteSolid(const std::string &path, int w, int h, Rgba c) {
    WritePng(path, w, h, std::vector<Rgba>(size_t(w) * h, c));
}

const Rgba kRed = {255, 0, 0, 255}, kGreen = {0, 255, 0, 255}, kBlue = {0, 0, 255, 255},
           kWhite = {255, 255, 255, 255};
const Rgba kBack = {10, 20, 30, 255};

void WritePictures(const std::string &dir) {
    // Four 16 x 16 frames: red, green / blue, white.
    std::vector<Rgba> frames(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            frames[size_t(y) * 32 + x] =
                y < 16 ? (x < 16 ? kRed : kGreen) : (x < 16 ? kBlue : kWhite);
    WritePng(dir + "/frames.png", 32, 32, frames);
    // An arrow: its tail (left half) red, its head (right half) green.
    std::vector<Rgba> arrow(32 * 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x)
            arrow[size_t(y) * 32 + x] = x < 16 ? kRed : kGreen;
    WritePng(dir + "/arrow.png", 32, 8, arrow);
    WriteSolid(dir + "/half.png", 16, 16, {255, 0, 0, 128});
    WriteSolid(dir + "/swap_a.png", 8, 8, {255, 255, 0, 255});
    WriteSolid(dir + "/swap_b.png", 8, 8, {0, 255, 255, 255});
    WriteSolid(dir + "/small.png", 16, 16, kWhite);
    std::string whole = ReadFile(dir + "/frames.png");
    WriteFile(dir + "/truncated.png", whole.substr(0, whole.size() / 2));
    WriteFile(dir + "/garbage.png", std::string(300, 'x'));
    WriteFile(dir + "/empty.png", "");
    mkdir((dir + "/folder.png").c_str(), 0700);
    // A small file whose header declares 8192 x 8192.
    std::string bomb = whole;
    const char side[4] = {0, 0, 0x20, 0};
    bomb.replace(16, 4, side, 4);
    bomb.replace(20, 4, side, 4);
    WriteFile(dir + "/bomb.png", bomb);
}

struct Shot {
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    Rgba At(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return {0, 0, 0, 0};
        const uint8_t *p = &px[(size_t(y) * w + x) * 4];
        return {p[0], p[1], p[2], 255};
    }
};

std::string Show(Rgba c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

bool Near(Rgba a, Rgba b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

void ExpectPixel(const Shot &s, const char *what, int x, int y, Rgba want, int tolerance = 2) {
    Rgba got = s.At(x, y);
    if (!Near(got, want, tolerance))
        Fail(std::string(what) + ": pixel (" + std::to_string(x) + "," + std::to_string(y) +
             ") is " + Show(got) + ", expected " + Show(want));
}

// Every pixel of the box is `want`.
void ExpectBox(const Shot &s, const char *what, int x0, int y0, int x1, int y1, Rgba want,
               int tolerance = 3) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (!Near(s.At(x, y), want, tolerance)) {
                Fail(std::string(what) + ": pixel (" + std::to_string(x) + "," + std::to_string(y) +
                     ") is " + Show(s.At(x, y)) + ", expected " + Show(want));
                return;
            }
}

class RenderProbe : public c_App {
public:
    RenderProbe(std::string dataDir, std::string outDir)
        : data_(std::move(dataDir)), out_(std::move(outDir)) {}

    int p_OnCreate() override {
        SetUpdateRate(60);
        PrefetchImage("frames.png", 16, 16, 4);
        PrefetchImage("arrow.png", 32, 8, 1);
        PrefetchImage("bomb.png", 16, 16, 4); // refused by a worker, said once by the load
        // Pictures that give no image: a missing one quietly, every other
        // one in one line naming it.
        const struct {
            const char *file;
            int frames;
            const char *says; // nullptr: nothing
        } refused[] = {
            {"missing.png", 1, nullptr},
            {"truncated.png", 4, "PNG picture cut short"},
            {"garbage.png", 1, "not a PNG picture"},
            {"empty.png", 1, "not a PNG picture (the file is empty)"},
            {"folder.png", 1, "cannot read the picture (not a regular file)"},
            {"small.png", 4, "Image frame outside surface (4 frames of 16x16 in 16x16)"},
            {"bomb.png", 4, "declares 8192x8192, far more than its 4 frames of 16x16 can use"},
        };
        for (const auto &r : refused)
            for (int round = 0; round < 2; ++round) { // the second time in silence
                std::string err = CaptureStderr(out_, [&] {
                    if (LoadImage(r.file, 16, 16, r.frames, 0) != 0)
                        Fail(std::string(r.file) + " gave an image");
                });
                bool says = r.says != nullptr && round == 0;
                if (says ? CountLines(err) != 1 ||
                               err.find(std::string(r.file) + ": ") == std::string::npos ||
                               err.find(r.says) == std::string::npos
                         : !err.empty())
                    Fail(std::string(r.file) + " should give " +
                         (says ? "one line: " + std::string(r.says) : "no line") + ", got: " + err);
            }

        frames_ = LoadImage("frames.png", 16, 16, 4, 0);
        framesMid_ = LoadImage("frames.png", 16, 16, 4, IMAGE_MIDHANDLE);
        arrow_ = LoadImage("arrow.png", 32, 8, 1, IMAGE_MIDHANDLE);
        half_ = LoadImage("half.png", 16, 16, 1, 0);
        // A freed texture is handed to the next picture of its size: that
        // picture must show its own pixels.
        Image a = LoadImage("swap_a.png", 8, 8, 1, 0);
        FreeImage(a);
        swap_ = LoadImage("swap_b.png", 8, 8, 1, 0);
        if (!frames_ || !framesMid_ || !arrow_ || !half_ || !swap_)
            Fail("a good picture did not load");
        if (frames_ == framesMid_)
            Fail("two loads of one file share a handle");
        return 0;
    }

    int p_OnUpdate() override {
        ++updates_;
        if (updates_ > 900) {
            Fail("the probe timed out in phase " + std::to_string(phase_));
            EndApp();
            return 0;
        }
        if (waiting_) {
            if (shot_.w == 0)
                return 0;
            waiting_ = false;
            CheckShot();
            ++phase_;
        }
        DesktopMode desk = GetGlfwDesktopMode();
        switch (phase_) {
        case 0: // windowed, as opened
            if (DeviceWidth() != 640 || DeviceHeight() != 480)
                Fail("the window opened at " + std::to_string(DeviceWidth()) + "x" +
                     std::to_string(DeviceHeight()));
            Capture();
            break;
        case 1:
            if (!switched_) {
                SetGlfwWindow(desk.width, desk.height, desk.redBits, desk.greenBits, desk.blueBits,
                              0, 0, 0, true);
                switched_ = true;
            }
            if (DeviceWidth() == desk.width && DeviceHeight() == desk.height) {
                switched_ = false;
                Capture();
            }
            break;
        case 2:
            if (!switched_) {
                SetGlfwWindow(640, 480, 8, 8, 8, 0, 0, 0, false);
                switched_ = true;
            }
            if (DeviceWidth() == 640 && DeviceHeight() == 480)
                Capture();
            break;
        default:
            EndApp();
        }
        return 0;
    }

    int p_OnRender() override {
        float W = float(DeviceWidth()), H = float(DeviceHeight());
        SetBlend(0);
        SetColor(kBack.r, kBack.g, kBack.b);
        SetAlpha(1);
        DrawRect(-1, -1, W + 2, H + 2);
        SetColor(255, 255, 255);

        for (int f = 0; f < 4; ++f)
            DrawImage(frames_, 20.0f + f * 20, 20, 0, 1, 1, f);
        DrawImage(framesMid_, 120, 28, 0, 1, 1, 1);
        // Scaled to a fractional place: filtered, and no neighbour may leak in.
        DrawImage(frames_, 200.37f, 10.61f, 0, 4, 4, 1);
        DrawImage(arrow_, 320, 60, 90, 1, 1, 0);
        // Tiles at 0.75 from fractional places must meet without seams.
        for (int i = 0; i < 10; ++i)
            DrawImage(frames_, 400.3f + 12 * i, 160.3f, 0, 0.75f, 0.75f, 0);

        SetColor(255, 0, 0);
        SetAlpha(0.5f);
        DrawRect(20, 100, 40, 40);
        SetColor(100, 100, 100);
        SetBlend(1);
        DrawRect(80, 100, 40, 40);
        SetColor(0, 100, 0);
        SetAlpha(1);
        DrawImage(frames_, 140, 100, 0, 2, 2, 3);
        SetBlend(0);
        SetColor(255, 255, 255);
        DrawImage(half_, 200, 100, 0, 1, 1, 0);
        DrawOval(260, 100, 60, 30);
        DrawLine(20, 160.5f, 120, 160.5f);
        DrawImage(swap_, 20, 200, 0, 1, 1, 0);
        // An opaque frame (drawn unblended) and then a see-through rectangle
        // over it: the order must hold across the change of blending.
        DrawImage(frames_, 400, 20, 0, 2, 2, 0);
        SetColor(0, 0, 255);
        SetAlpha(0.5f);
        DrawRect(400, 20, 16, 32);
        // Wholly off the screen: nothing to see, nothing to break.
        SetAlpha(1);
        DrawImage(frames_, -500, -500, 30, 2, 2, 0);
        DrawRect(W + 10, 0, 50, 50);
        DrawOval(-100, H + 5, 50, 50);
        DrawImage(frames_, 10, 10, 0, 1, 1, 4); // no such frame
        DrawImage(9999, 10, 10, 0, 1, 1, 0);    // no such image
        return 0;
    }

private:
    void Capture() {
        shot_ = Shot();
        backend::CaptureNextFrame(&shot_.px, &shot_.w, &shot_.h);
        waiting_ = true;
    }

    void CheckShot() {
        const Shot &s = shot_;
        ExpectPixel(s, "background", 5, 5, kBack, 0);
        const Rgba order[4] = {kRed, kGreen, kBlue, kWhite};
        for (int f = 0; f < 4; ++f)
            ExpectBox(s, "frames left to right, row by row", 20 + f * 20, 20, 35 + f * 20, 35,
                      order[f], 0);
        ExpectPixel(s, "frame just right of the last", 36 + 3 * 20, 28, kBack, 0);
        ExpectBox(s, "handle at the frame centre", 112, 20, 127, 35, kGreen, 0);
        ExpectPixel(s, "handle at the frame centre", 111, 28, kBack, 0);
        ExpectPixel(s, "handle at the frame centre", 128, 28, kBack, 0);
        ExpectBox(s, "scaled frame without bleeding", 201, 12, 263, 74, kGreen);
        ExpectBox(s, "turned +90: the head points up", 318, 46, 321, 58, kGreen);
        ExpectBox(s, "turned +90: the tail points down", 318, 62, 321, 74, kRed);
        ExpectBox(s, "seamless tiles", 401, 161, 519, 171, kRed);
        ExpectPixel(s, "alpha blending", 40, 120, {133, 10, 15, 255});
        ExpectPixel(s, "additive blending", 100, 120, {60, 70, 80, 255});
        ExpectPixel(s, "additive picture tinted green", 156, 116, {10, 120, 30, 255});
        ExpectPixel(s, "half-transparent picture", 208, 108, {133, 10, 15, 255}, 3);
        ExpectPixel(s, "oval centre", 290, 115, kWhite, 0);
        ExpectPixel(s, "oval leaves its box's corner", 262, 102, kBack, 0);
        ExpectPixel(s, "oval reaches its box's side", 318, 115, kWhite, 0);
        ExpectPixel(s, "line", 70, 160, kWhite, 0);
        ExpectPixel(s, "line is thin", 70, 162, kBack, 0);
        ExpectBox(s, "a reused texture shows the new picture", 20, 200, 27, 207, {0, 255, 255, 255},
                  0);
        ExpectPixel(s, "see-through over an unblended frame", 408, 28, {128, 0, 128, 255});
        ExpectPixel(s, "unblended frame", 424, 28, kRed, 0);
        if (failures > 0) {
            std::string path = out_ + "/render-phase" + std::to_string(phase_) + ".png";
            stbi_write_png(path.c_str(), s.w, s.h, 4, s.px.data(), s.w * 4);
            std::fprintf(stderr, "picture kept in %s\n", path.c_str());
        }
    }

    std::string data_, out_;
    Image frames_ = 0, framesMid_ = 0, arrow_ = 0, half_ = 0, swap_ = 0;
    int updates_ = 0, phase_ = 0;
    bool waiting_ = false, switched_ = false;
    Shot shot_;
};

// A fresh data folder with the pictures `write` puts there, the backend
// pointed at it; false when there is no display to draw on.
bool PrepareDrawing(void (*write)(const std::string &), std::string &data) {
    if (std::getenv("DISPLAY") == nullptr)
        return false;
    data = MakeTempDir();
    write(data);
    backend::Config config;
    config.dataDir = data;
    config.stateFile = data + "/state.txt";
    backend::Configure(config);
    return true;
}

int RunRender(const std::string &outDir) {
    std::string data;
    if (!PrepareDrawing(WritePictures, data))
        return kSkip;
    RenderProbe probe(data, outDir);
    int status = RunApp(probe);
    if (status != 0)
        Fail("RunApp returned " + std::to_string(status));
    return failures ? 1 : 0;
}

// --- pictures still coming ------------------------------------------------------------

// A large picture of four 1024 x 1024 frames (red, green / blue, white),
// the same under a second name, and one whose header and chunks are whole
// but whose texels stop halfway: only decoding it tells.
void WriteLargePictures(const std::string &dir) {
    std::vector<Rgba> quarters(2048 * 2048);
    for (int y = 0; y < 2048; ++y)
        for (int x = 0; x < 2048; ++x)
            quarters[size_t(y) * 2048 + x] =
                y < 1024 ? (x < 1024 ? kRed : kGreen) : (x < 1024 ? kBlue : kWhite);
    WritePng(dir + "/large.png", 2048, 2048, quarters);
    WritePng(dir + "/large2.png", 2048, 2048, quarters);
    std::vector<Rgba> noise(512 * 512);
    uint32_t seed = 7;
    for (Rgba &c : noise) {
        seed = seed * 1664525u + 1013904223u;
        c = {uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8), 255};
    }
    WritePng(dir + "/whole.png", 512, 512, noise);
    // One IDAT chunk from stb_image_write: keep half of its data, with the
    // chunk's length told right (the CRC is not checked).
    std::string png = ReadFile(dir + "/whole.png");
    const size_t idat = png.find("IDAT") - 4;
    const uint32_t length = uint32_t(uint8_t(png[idat])) << 24 |
                            uint32_t(uint8_t(png[idat + 1])) << 16 |
                            uint32_t(uint8_t(png[idat + 2])) << 8 | uint8_t(png[idat + 3]);
    const uint32_t half = length / 2;
    std::string cut = png.substr(0, idat);
    const char be[4] = {char(half >> 24), char(half >> 16), char(half >> 8), char(half)};
    cut.append(be, 4);
    cut += png.substr(idat + 4, 4 + half);
    cut += std::string(4, '\0');        // CRC
    cut += png.substr(png.size() - 12); // IEND
    WriteFile(dir + "/broken.png", cut);
}

// Pictures asked for ahead and loaded while their decoding is held back:
// the first frame that draws them shows them whole, the damaged one is
// named once and shows nothing, and one given up before it came is no
// trouble to a later load of the same file.
class ComingProbe : public c_App {
public:
    explicit ComingProbe(std::string outDir) : out_(std::move(outDir)) {}

    int p_OnCreate() override {
        SetUpdateRate(60);
        backend::HoldDecodingAfterChecks(true);
        PrefetchImage("large.png", 1024, 1024, 4);
        PrefetchImage("broken.png", 128, 128, 16);
        PrefetchImage("large2.png", 1024, 1024, 4);
        said_ += CaptureStderr(out_, [&] {
            large_ = LoadImage("large.png", 1024, 1024, 4, 0);
            broken_ = LoadImage("broken.png", 128, 128, 16, 0);
            Image early = LoadImage("large2.png", 1024, 1024, 4, 0);
            FreeImage(early);
        });
        if (large_ == 0)
            Fail("a good picture still being decoded gave no image");
        return 0;
    }

    int p_OnUpdate() override {
        backend::HoldDecodingAfterChecks(false);
        if (++updates_ > 60 * 60) {
            Fail("the probe timed out in phase " + std::to_string(phase_));
            EndApp();
            return 0;
        }
        if (waiting_) {
            if (shot_.w == 0)
                return 0;
            waiting_ = false;
            Check();
            ++phase_;
        }
        if (phase_ == 1 && large2_ == 0) {
            said_ += CaptureStderr(out_, [&] {
                PrefetchImage("large2.png", 1024, 1024, 4);
                large2_ = LoadImage("large2.png", 1024, 1024, 4, 0);
                FreeImage(broken_);
                PrefetchImage("broken.png", 128, 128, 16);
                broken_ = LoadImage("broken.png", 128, 128, 16, 0);
            });
        }
        if (phase_ >= 2) {
            const std::string want = "broken.png: damaged PNG picture (";
            if (CountLines(said_) != 1 || said_.find(want) == std::string::npos)
                Fail("expected one line naming broken.png, got: " + said_);
            EndApp();
            return 0;
        }
        shot_ = Shot();
        backend::CaptureNextFrame(&shot_.px, &shot_.w, &shot_.h);
        waiting_ = true;
        return 0;
    }

    int p_OnRender() override {
        said_ += CaptureStderr(out_, [&] {
            SetBlend(0);
            SetColor(kBack.r, kBack.g, kBack.b);
            SetAlpha(1);
            DrawRect(-1, -1, float(DeviceWidth()) + 2, float(DeviceHeight()) + 2);
            SetColor(255, 255, 255);
            for (int f = 0; f < 4; ++f) {
                DrawImage(large_, 20.0f + 80 * f, 20, 0, 1.0f / 16, 1.0f / 16, f);
                if (large2_ != 0)
                    DrawImage(large2_, 20.0f + 80 * f, 120, 0, 1.0f / 16, 1.0f / 16, f);
            }
            DrawImage(broken_, 400, 220, 0, 1, 1, 0);
        });
        return 0;
    }

private:
    void Check() {
        const Rgba order[4] = {kRed, kGreen, kBlue, kWhite};
        for (int f = 0; f < 4; ++f) {
            ExpectBox(shot_, "a picture that came after its load", 24 + 80 * f, 24, 79 + 80 * f, 79,
                      order[f]);
            if (phase_ == 1)
                ExpectBox(shot_, "a picture loaded again after one given up", 24 + 80 * f, 124,
                          79 + 80 * f, 179, order[f]);
        }
        ExpectBox(shot_, "a damaged picture shows nothing", 400, 220, 527, 347, kBack, 0);
        if (failures > 0) {
            std::string path = out_ + "/coming-phase" + std::to_string(phase_) + ".png";
            stbi_write_png(path.c_str(), shot_.w, shot_.h, 4, shot_.px.data(), shot_.w * 4);
            std::fprintf(stderr, "picture kept in %s\n", path.c_str());
        }
    }

    std::string out_, said_;
    Image large_ = 0, large2_ = 0, broken_ = 0;
    int updates_ = 0, phase_ = 0;
    bool waiting_ = false;
    Shot shot_;
};

int RunComing(const std::string &outDir) {
    std::string data;
    if (!PrepareDrawing(WriteLargePictures, data))
        return kSkip;
    ComingProbe probe(outDir);
    int status = RunApp(probe);
    if (status != 0)
        Fail("RunApp returned " + std::to_string(status));
    return failures ? 1 : 0;
}

// --- pictures drawn smaller ---------------------------------------------------------

// A checkerboard of single texels shows any sampling a fraction of a texel
// off: four 64 x 64 frames, the last one clear around a solid middle.
void WriteCheckers(const std::string &dir) {
    std::vector<Rgba> px(128 * 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            const bool odd = (x + y) % 2 != 0;
            Rgba c = x < 64 ? (odd ? kRed : kBlue) : (odd ? kWhite : Rgba{0, 0, 0, 255});
            if (y >= 64 && x >= 64) {
                const bool middle = x >= 80 && x < 112 && y >= 80 && y < 112;
                c = middle ? (odd ? kGreen : Rgba{0, 0, 0, 255}) : Rgba{0, 0, 0, 0};
            } else if (y >= 64) {
                c.a = uint8_t(odd ? 255 : 96);
            }
            px[size_t(y) * 128 + x] = c;
        }
    WritePng(dir + "/checkers.png", 128, 128, px);
    WriteSolid(dir + "/green.png", 128, 128, kGreen);
}

// The checkers in frames of side x side, `count` of them; the probe fails
// when they do not load.
Image LoadCheckers(int side, int count, int flags = 0) {
    const Image image = LoadImage("checkers.png", side, side, count, flags);
    if (!image)
        Fail("the checkers did not load");
    return image;
}

// Steps of twelve frames each (what the renderer keeps from frame to frame
// is made by then: copies of pictures one a frame), the last frame of each
// step read back. Frames drawn are counted, not updates: on a busy machine
// several updates go by for each frame drawn. Step 0 is drawn the usual way and step 1 the plain
// way, and the two are compared; then Finish has the frame of each step.
class StepProbe : public c_App {
public:
    // `tag` names the pictures kept of a failed step, `what` the comparison.
    StepProbe(std::string outDir, int steps, std::string tag, std::string what)
        : out_(std::move(outDir)), tag_(std::move(tag)), what_(std::move(what)), steps_(steps) {}

    int p_OnUpdate() override {
        if (++updates_ > 60 * 60) {
            Fail("the probe timed out in step " + std::to_string(step_));
            EndApp();
            return 0;
        }
        if (framesInStep_ < 12)
            return 0;
        if (waiting_) {
            if (shot_.w == 0)
                return 0;
            waiting_ = false;
            if (step_ == 0) {
                usual_ = shot_;
                CheckUsual();
                backend::SetPlainRendering(true);
            } else if (step_ == 1) {
                backend::SetPlainRendering(false);
                Compare(usual_, shot_);
            }
            Finish();
            if (failures > 0) {
                std::string path = out_ + "/" + tag_ + "-step" + std::to_string(step_) + ".png";
                stbi_write_png(path.c_str(), shot_.w, shot_.h, 4, shot_.px.data(), shot_.w * 4);
            }
            ++step_;
            framesInStep_ = 0;
            return 0;
        }
        if (step_ >= steps_) {
            EndApp();
            return 0;
        }
        shot_ = Shot();
        backend::CaptureNextFrame(&shot_.px, &shot_.w, &shot_.h);
        waiting_ = true;
        return 0;
    }

    int p_OnRender() override {
        ++framesInStep_;
        return Draw();
    }

protected:
    virtual int Draw() = 0;        // the step's frame
    virtual void CheckUsual() = 0; // step 0, drawn the usual way, is in shot_
    virtual void Finish() = 0;     // step_ is the step just read back into shot_

    // The background over the whole screen, then opaque white to draw in.
    static void ClearToBack() {
        SetBlend(0);
        SetAlpha(1);
        SetColor(kBack.r, kBack.g, kBack.b);
        DrawRect(-1, -1, float(DeviceWidth()) + 2, float(DeviceHeight()) + 2);
        SetColor(255, 255, 255);
    }

    // Fails unless the two frames agree within the pixel checks' tolerance.
    void Compare(const Shot &usual, const Shot &plain) const {
        if (usual.w != plain.w || usual.h != plain.h) {
            Fail(what_ + ": the two frames differ in size");
            return;
        }
        int worst = 0, wx = 0, wy = 0;
        for (int y = 0; y < usual.h; ++y)
            for (int x = 0; x < usual.w; ++x) {
                const Rgba a = usual.At(x, y), b = plain.At(x, y);
                const int d =
                    std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                if (d > worst) {
                    worst = d;
                    wx = x;
                    wy = y;
                }
            }
        if (worst > 3)
            Fail(what_ + ": pixel (" + std::to_string(wx) + "," + std::to_string(wy) + ") is " +
                 Show(usual.At(wx, wy)) + ", the plain way " + Show(plain.At(wx, wy)));
    }

    std::string out_, tag_, what_;
    int steps_, updates_ = 0, step_ = 0, framesInStep_ = 0;
    bool waiting_ = false;
    Shot shot_, usual_;
};

// Draws the same frames the usual way and the plain way and compares them;
// then frees a picture that has copies and checks that the next picture in
// its handle shows its own pixels.
class ScaledProbe : public StepProbe {
public:
    explicit ScaledProbe(std::string outDir)
        : StepProbe(std::move(outDir), 3, "scaled", "drawn from copies") {}

    int p_OnCreate() override {
        SetUpdateRate(60);
        checkers_ = LoadCheckers(64, 4);
        checkersMid_ = LoadCheckers(64, 4, IMAGE_MIDHANDLE);
        whole_ = LoadCheckers(128, 1);
        return 0;
    }

    int Draw() override {
        ClearToBack();
        if (step_ == 2) {
            DrawImage(checkers_, 20, 20, 0, 0.375f, 0.375f, 0);
            return 0;
        }
        // Tiles at whole pixels, as the track lies.
        for (int f = 0; f < 4; ++f)
            DrawImage(checkers_, 20.0f + 24 * f, 20, 0, 0.375f, 0.375f, f);
        // Between pixels, handles in the middle, squeezed on one side.
        DrawImage(checkersMid_, 160.4f, 40.9f, 0, 0.375f, 0.375f, 1);
        DrawImage(checkers_, 200.25f, 20.7f, 0, 0.5f, 0.25f, 3);
        // Tinted, see-through and added.
        SetColor(255, 200, 100);
        SetAlpha(0.6f);
        DrawImage(checkers_, 20.3f, 80.6f, 0, 0.75f, 0.75f, 2);
        SetBlend(1);
        DrawImage(checkers_, 80, 80, 0, 0.75f, 0.75f, 3);
        SetBlend(0);
        SetAlpha(1);
        SetColor(255, 255, 255);
        // Large enough to be cut into cells, and a size that is not whole pixels.
        DrawImage(whole_, 140.3f, 80.2f, 0, 0.875f, 0.875f, 0);
        DrawImage(checkers_, 280.1f, 80.1f, 0, 0.3f, 0.3f, 0);
        // Drawn larger, flipped and turned: never from a copy.
        DrawImage(checkers_, 300, 20, 0, -0.5f, 0.5f, 1);
        DrawImage(checkers_, 360, 20, 10, 0.5f, 0.5f, 1);
        return 0;
    }

private:
    void CheckUsual() override {
        // Six of the frames drawn smaller hold still at whole pixel sizes.
        if (backend::ScaledCopyCount() != 6)
            Fail("expected 6 copies of pictures drawn smaller, found " +
                 std::to_string(backend::ScaledCopyCount()));
    }

    void Finish() override {
        switch (step_) {
        case 1: {
            // A freed picture takes its copies with it, and the next picture
            // given its handle is drawn with its own texels.
            const int before = backend::ScaledCopyCount();
            FreeImage(checkers_);
            if (backend::ScaledCopyCount() >= before)
                Fail("freeing a picture kept its copies");
            Image green = LoadImage("green.png", 64, 64, 4, 0);
            if (green != checkers_)
                Fail("the freed handle was not given to the next picture");
            checkers_ = green;
            break;
        }
        case 2:
            ExpectBox(shot_, "a new picture in a freed handle", 20, 20, 43, 43, kGreen, 0);
            break;
        default:
            break;
        }
    }

    Image checkers_ = 0, checkersMid_ = 0, whole_ = 0;
};

// Opaque frames drawn smaller at a place that moves every frame, many times
// each, as the track's tiles under a camera that follows the kart: they come
// from a copy resampled for each frame's place. The frame read back is drawn
// at a place of its own, so the copy holds a place it was never drawn at
// before; one tile at a second place in the same frame must still be right.
class MovingProbe : public StepProbe {
public:
    explicit MovingProbe(std::string outDir)
        : StepProbe(std::move(outDir), 2, "moving", "drawn from copies resampled as they move") {}

    int p_OnCreate() override {
        SetUpdateRate(60);
        checkers_ = LoadCheckers(64, 4);
        return 0;
    }

    int Draw() override {
        ClearToBack();
        const float at = waiting_ ? 0.37f : 0.05f + 0.09f * float(framesInStep_ % 9);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 8; ++col)
                DrawImage(checkers_, 20 + at + 24.0f * col, 20 + at * 0.5f + 24.0f * row, 0, 0.375f,
                          0.375f, (row + col) % 2);
        DrawImage(checkers_, 240.5f + at, 20.25f, 0, 0.375f, 0.375f, 0);
        return 0;
    }

private:
    void CheckUsual() override {
        // Both frames, on nearly every frame of the step.
        if (backend::ResampledFrameCount() < 10)
            Fail("expected the moving frames to be resampled, " +
                 std::to_string(backend::ResampledFrameCount()) + " were");
    }
    void Finish() override {}

    Image checkers_ = 0;
};

// Filled ovals that hold still, as the credits' round buttons do: opaque,
// see-through, added, over the clear colour alone and over a picture, one
// between pixels. After a few frames they come from pictures of their own,
// and must look as they did.
class OvalProbe : public StepProbe {
public:
    explicit OvalProbe(std::string outDir)
        : StepProbe(std::move(outDir), 2, "ovals", "filled ovals drawn from pictures") {}

    int p_OnCreate() override {
        SetUpdateRate(60);
        checkers_ = LoadCheckers(128, 1);
        return 0;
    }

    int Draw() override {
        ClearToBack();
        DrawImage(checkers_, 10, 10, 0, 1, 1, 0);
        DrawOval(20, 20, 120, 90); // opaque, over the picture
        SetColor(40, 200, 90);
        DrawOval(230.4f, 30.7f, 70.5f, 70.5f); // over the clear colour, between pixels
        SetAlpha(0.5f);
        DrawOval(100, 100, 90, 60); // see-through, over the picture and the clear
        SetBlend(1);
        SetColor(200, 60, 60);
        DrawOval(230, 110, 60, 60); // added
        SetBlend(0);
        SetAlpha(1);
        SetColor(255, 255, 255);
        return 0;
    }

private:
    void CheckUsual() override {
        // The see-through one lies partly over the picture: it is cut along
        // what lies under it, and drawn the usual way.
        if (backend::OvalCopyCount() < 3)
            Fail("expected the ovals that held still to come from pictures, " +
                 std::to_string(backend::OvalCopyCount()) + " did");
    }
    void Finish() override {}

    Image checkers_ = 0;
};

// A step probe that opens each frame with a grid of 20 x 16 opaque frames
// of 16 pixels, drawn texel for texel, as the track's tiles are.
class FramesProbe : public StepProbe {
public:
    using StepProbe::StepProbe;

    int p_OnCreate() override {
        SetUpdateRate(60);
        frames_ = LoadImage("frames.png", 16, 16, 4, 0);
        if (!frames_)
            Fail("the frames did not load");
        return 0;
    }

protected:
    // Frame `first + (x + y) % 3` in every cell; the top left one `shift`
    // pixels to the right.
    void DrawGrid(int first, float shift) {
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 20; ++x)
                DrawImage(frames_, 16.0f * x + (y == 0 && x == 0 ? shift : 0), 16.0f * y, 0, 1, 1,
                          first + (x + y) % 3);
    }

    // In the update (a frame ends after its render): counts the frames of
    // step 0 after its eighth that were not drawn as `drawnSo` says the
    // probe expects.
    void NoteLastFrame(bool drawnSo) {
        if (step_ == 0 && framesInStep_ != checked_ && framesInStep_ > 8 && !drawnSo)
            ++missed_;
        checked_ = framesInStep_;
    }

    Image frames_ = 0;
    int missed_ = 0, checked_ = 0;
};

// Many opaque frames drawn texel for texel open each frame, as the track's
// tiles do, then something blended: once they repeat, the frame comes from
// a copy of the screen. The picture must stay the plain way's, and a change
// (a tile moved, a picture given up and another put in its place) must show
// at once. Last, a square drawn after them that changes place every frame:
// the copy may hold only what comes before it.
class LayerProbe : public FramesProbe {
public:
    explicit LayerProbe(std::string outDir)
        : FramesProbe(std::move(outDir), 5, "layer", "opening frames from a copy of the screen") {}

    int Draw() override {
        ClearToBack();
        DrawGrid(0, moved_);
        // In the last step another colour: the copy held until then no
        // longer applies, and a new one is made while the square moves.
        SetColor(0, step_ == 4 ? 255 : 0, 255);
        SetAlpha(0.5f);
        DrawRect(8, 8, 32, 32);
        if (step_ == 4) {
            // The first frame rendered once a read-back is asked for is the
            // one read back.
            const bool odd = ++renders_ % 2 != 0;
            if (waiting_ && !noted_) {
                shotOdd_ = odd;
                noted_ = true;
            }
            SetColor(0, 0, 0);
            SetAlpha(1);
            DrawRect(odd ? 360 : 400, 300, 16, 16);
        }
        return 0;
    }

private:
    void CheckUsual() override {
        if (!backend::DrawnFromScreenCopy())
            Fail("the opening frames were not drawn from a copy of the screen");
    }

    void Finish() override {
        switch (step_) {
        case 1:
            moved_ = 400; // the first tile leaves its place: (0, 0) shows the background
            break;
        case 2:
            ExpectBox(shot_, "a tile moved away", 0, 0, 7, 7, kBack, 0);
            ExpectBox(shot_, "a tile moved there", 400, 0, 415, 7, kRed, 0);
            // Another picture in the same handle and texture, drawn by the
            // same vertices: only its texels tell.
            FreeImage(frames_);
            frames_ = LoadImage("swapped.png", 16, 16, 4, 0);
            break;
        case 3:
            ExpectBox(shot_, "a new picture in place of the old", 16, 0, 31, 7, kBlue, 0);
            break;
        case 4: {
            if (!backend::DrawnFromScreenCopy())
                Fail("the frames before a square that moves were not drawn from the copy");
            // Where frames are shown leaving the back buffer as it was, the
            // copy is drawn only where the squares are and were.
            if (backend::BackBufferKept() && !backend::DrawnOverKeptBack())
                Fail("the whole copy was drawn though the back buffer held it");
            const Rgba black = {0, 0, 0, 255};
            ExpectBox(shot_, "the square where it is now", shotOdd_ ? 360 : 400, 300,
                      shotOdd_ ? 375 : 415, 315, black, 0);
            ExpectBox(shot_, "the square gone from where it was", shotOdd_ ? 400 : 360, 300,
                      shotOdd_ ? 415 : 375, 315, kBack, 0);
            break;
        }
        default:
            break;
        }
    }

    float moved_ = 0;
    int renders_ = 0;
    bool noted_ = false, shotOdd_ = false;
};

// Opaque frames open each frame, then a square that moves every frame; a
// frame that holds still far from it, and an opaque square that holds still
// over it. The far one is drawn with the opening from the copy of the
// screen; the one over the moving square must stay over it.
class RepeatsProbe : public FramesProbe {
public:
    explicit RepeatsProbe(std::string outDir)
        : FramesProbe(std::move(outDir), 2, "repeats", "what repeats beside a change") {}

    int Draw() override {
        ClearToBack();
        DrawGrid(1, 0);
        SetColor(255, 255, 0);
        SetAlpha(0.5f);
        DrawRect(200.0f + float(framesInStep_ % 2) * 4, 200, 40, 40);
        SetColor(255, 255, 255);
        SetAlpha(1);
        DrawImage(frames_, 400, 300, 0, 1, 1, 0); // far from the square
        SetColor(0, 0, 0);
        DrawRect(212, 212, 16, 16); // over it
        SetColor(255, 255, 255);
        return 0;
    }

private:
    void CheckUsual() override {
        if (!backend::DrawnFromScreenCopy())
            Fail("the opening frames were not drawn from a copy of the screen");
        if (backend::ScreenCopyHeldRuns() < 2)
            Fail("expected the frame far from the moving square to come from the copy, " +
                 std::to_string(backend::ScreenCopyHeldRuns()) + " runs did");
    }

    void Finish() override {
        if (step_ != 0)
            return;
        ExpectBox(shot_, "the frame far from the square", 400, 300, 415, 315, kRed, 0);
        const Rgba black = {0, 0, 0, 255};
        ExpectBox(shot_, "the square over the moving one", 212, 212, 227, 227, black, 0);
    }
};

// Opaque frames open each frame, then a small square whose colour changes
// every fourth frame, as a counter does. Once it has changed twice in the
// copy of the screen it is drawn over the copy: every frame after that still
// opens from the copy, and the square shows its colour of the moment.
// With `stillFrames`, after its first changes it holds still that long and
// then changes once more, as the credits' frame rate does: it must still be
// drawn over the copy, not have gone back into it and give it up again.
class CounterProbe : public FramesProbe {
public:
    explicit CounterProbe(std::string outDir, int stillFrames = 0)
        : FramesProbe(std::move(outDir), 2, "counter", "a counter over the copy"),
          stillFrames_(stillFrames) {}

    int p_OnUpdate() override {
        // Once the counter has changed twice, every frame opens from the copy.
        NoteLastFrame(backend::DrawnFromScreenCopy());
        if (step_ == 0 && stillFrames_ > 0 && framesInStep_ < kLearnt + stillFrames_ + 8)
            return 0; // the still while and a few frames after its change
        return FramesProbe::p_OnUpdate();
    }

    int Draw() override {
        ClearToBack();
        DrawGrid(1, 0);
        SetColor(Lit() ? 255 : 0, 255, 0);
        DrawRect(300, 100, 16, 16);
        SetColor(255, 255, 255);
        return 0;
    }

private:
    static constexpr int kLearnt = 16; // frames of its first changes

    // Frames 4 to 7, 12 to 15 ... of a step: the one read back (the 13th) too.
    // Held, unlit from frame 16 until the still while is over, then lit.
    bool Lit() const {
        if (stillFrames_ == 0 || framesInStep_ < kLearnt)
            return framesInStep_ / 4 % 2 != 0;
        return framesInStep_ >= kLearnt + stillFrames_;
    }

    void CheckUsual() override {
        if (missed_ > 0)
            Fail(std::to_string(missed_) +
                 " frames after the counter had changed were drawn without the copy");
    }

    void Finish() override {
        if (step_ != 0)
            return;
        ExpectBox(shot_, "the counter's colour of the moment", 300, 100, 315, 115,
                  {255, 255, 0, 255}, 0);
    }

    int stillFrames_;
};

// Twelve seconds of frames at 60 a second: the credits' frame rate holds
// that long between changes, longer than a place's first ten seconds.
constexpr int kCounterStill = 720;

// As on the loading screen: small things that change every frame, one of
// them under a blended oval that holds still, so that nothing that holds
// still comes before them and the screen copy has nothing to give. Where
// the back buffer is kept, a frame is drawn only where it differs from
// the one before; the picture must stay the plain way's, and the places
// the squares have left must show what is under them.
class ChangedProbe : public FramesProbe {
public:
    explicit ChangedProbe(std::string outDir)
        : FramesProbe(std::move(outDir), 2, "changed", "drawn only where it changed") {}

    int p_OnUpdate() override {
        NoteLastFrame(!backend::BackBufferKept() || backend::DrawnWhereChanged());
        return FramesProbe::p_OnUpdate();
    }

    int Draw() override {
        ClearToBack();
        const float phase = float(framesInStep_ % 4);
        SetColor(255, 0, 0);
        DrawRect(100 + 20 * phase, 100, 12, 12);
        SetColor(0, 0, 255);
        SetAlpha(0.5f);
        DrawOval(160, 110, 50, 40);
        SetAlpha(1);
        SetColor(255, 255, 255);
        DrawImage(frames_, 300, 200, 0, 1, 1, 0);
        SetColor(0, 255, 0);
        DrawRect(400 + 4 * phase, 300, 8, 8);
        SetColor(255, 255, 255);
        return 0;
    }

private:
    void CheckUsual() override {
        if (missed_ > 0)
            Fail(std::to_string(missed_) + " frames were drawn whole over the one before");
    }

    void Finish() override {
        // The 13th frame of the step is the one read back: phase 1.
        ExpectBox(shot_, "the square gone from where it was", 100, 100, 105, 111, kBack, 0);
        ExpectBox(shot_, "the far square where it is", 404, 300, 411, 307, kGreen, 0);
        ExpectBox(shot_, "the far square gone from where it was", 400, 300, 403, 307, kBack, 0);
    }
};

// The probe's frames and the same picture with its frames the other way round.
void WriteLayerPictures(const std::string &dir) {
    WritePictures(dir);
    std::vector<Rgba> frames(32 * 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            frames[size_t(y) * 32 + x] =
                y < 16 ? (x < 16 ? kWhite : kBlue) : (x < 16 ? kGreen : kRed);
    WritePng(dir + "/swapped.png", 32, 32, frames);
}

// A drawing probe of steps on the pictures `write` puts in a data folder.
template <typename Probe, typename... Args>
int RunSteps(void (*write)(const std::string &), const std::string &outDir, Args... args) {
    std::string data;
    if (!PrepareDrawing(write, data))
        return kSkip;
    Probe probe(outDir, args...);
    if (RunApp(probe) != 0)
        Fail("RunApp failed");
    return failures ? 1 : 0;
}

// --- the rasterizer's cores -----------------------------------------------------------

// Light frames keep the software rasterizer's two threads (the test asks for
// two) on one core, from the first frame the game times; frames that take
// the whole time between updates spread them over every core at once, and
// light frames bring them back.
class CoresProbe : public c_App {
public:
    int p_OnCreate() override {
        SetUpdateRate(60);
        checkers_ = LoadCheckers(64, 4);
        return 0;
    }

    int p_OnUpdate() override {
        if (++updates_ > 60 * 120) {
            Fail(std::string("timed out waiting for the threads to ") +
                 (phase_ == Phase::Heavy ? "spread" : "share one core"));
            EndApp();
            return 0;
        }
        if (updates_ == 10 && backend::RasterizerThreadCount() < 2) {
            cpu_set_t cores;
            CPU_ZERO(&cores);
            if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) < 2) {
                std::printf("one core: nothing to place\n");
                skipped_ = true;
            } else {
                Fail("expected the rasterizer's threads to be found, found " +
                     std::to_string(backend::RasterizerThreadCount()));
            }
            EndApp();
            return 0;
        }
        const bool together = backend::RasterizerThreadsTogether();
        if (phase_ == Phase::Light && together && updates_ > 10)
            phase_ = Phase::Heavy;
        else if (phase_ == Phase::Heavy && !together)
            phase_ = Phase::LightAgain;
        else if (phase_ == Phase::LightAgain && together)
            EndApp();
        return 0;
    }

    int p_OnRender() override {
        // One frame has been drawn and timed before the second: too few for
        // long frames to have spread them, however busy the machine.
        if (++renders_ == 2 && backend::RasterizerThreadCount() >= 2 &&
            !backend::RasterizerThreadsTogether())
            Fail("the threads did not share one core from the first timed frame");
        SetBlend(0);
        SetColor(40, 40, 60);
        DrawRect(0, 0, float(DeviceWidth()), float(DeviceHeight()));
        SetColor(255, 255, 255);
        if (phase_ != Phase::Heavy) {
            DrawImage(checkers_, 20, 20, 0, 1, 1, 0);
            return 0;
        }
        // Turned and blended, each over the whole window: the rasterizer's
        // slowest fill, many times over, and turning further every frame so
        // that no frame repeats the one before.
        SetBlend(1);
        ++turn_;
        const float cover = 2.5f * float(std::max(DeviceWidth(), DeviceHeight())) / 64;
        for (int k = 0; k < 80; ++k)
            DrawImage(checkers_, float(DeviceWidth()) / 2, float(DeviceHeight()) / 2,
                      float(k * 17 + turn_), cover, cover, 2);
        return 0;
    }

    bool skipped_ = false;

private:
    enum class Phase { Light, Heavy, LightAgain };
    Phase phase_ = Phase::Light;
    Image checkers_ = 0;
    int updates_ = 0, renders_ = 0, turn_ = 0;
};

int RunCores() {
    std::string data;
    if (!PrepareDrawing(WriteCheckers, data))
        return kSkip;
    CoresProbe probe;
    if (RunApp(probe) != 0)
        Fail("RunApp failed");
    return failures ? 1 : probe.skipped_ ? kSkip : 0;
}

// --- input ------------------------------------------------------------------------

class InputProbe : public c_App {
public:
    int p_OnCreate() override {
        SetUpdateRate(60);
        EnableKeyboard();
        std::printf("ready\n");
        std::fflush(stdout);
        return 0;
    }
    int p_OnSuspend() override {
        std::printf("suspend\n");
        std::fflush(stdout);
        return 0;
    }
    int p_OnResume() override {
        // Keys held when the focus went are not held any more.
        std::printf("resume up-held %d\n", KeyDown(KEY_UP));
        std::fflush(stdout);
        return 0;
    }
    int p_OnUpdate() override {
        for (int code = 0; code < KEY_CODE_COUNT; ++code)
            if (int n = KeyHit(code))
                std::printf("hit %d %d\n", code, n);
        if (KeyHit(KEY_MOUSE1))
            std::printf("mouse %d %d touch %d %d %d\n", int(MouseX()), int(MouseY()),
                        KeyHit(KEY_TOUCH0), int(TouchX(0)), int(TouchY(0)));
        while (int ch = GetChar())
            std::printf("char %d\n", ch);
        if (KeyHit(KEY_F4)) {
            std::printf("held");
            for (int code = 0; code < KEY_CODE_COUNT; ++code)
                if (KeyDown(code))
                    std::printf(" %d", code);
            std::printf("\n");
            EndApp();
        }
        std::fflush(stdout);
        return 0;
    }
};

int RunInput() {
    if (std::getenv("DISPLAY") == nullptr)
        return kSkip;
    InputProbe probe;
    return RunApp(probe);
}

// --- sound ------------------------------------------------------------------------

std::string Le16(int v) {
    return std::string{char(v & 0xff), char((v >> 8) & 0xff)};
}
std::string Le32(uint32_t v) {
    return Le16(int(v & 0xffff)) + Le16(int(v >> 16));
}

// A mono 16-bit tone of `seconds`.
std::string ToneWav(double seconds, int rate) {
    std::string samples;
    int n = int(seconds * rate);
    for (int i = 0; i < n; ++i)
        samples += Le16(int(12000 * std::sin(2 * M_PI * 440 * i / rate)));
    return "RIFF" + Le32(uint32_t(36 + samples.size())) + "WAVEfmt " + Le32(16) + Le16(1) +
           Le16(1) + Le32(uint32_t(rate)) + Le32(uint32_t(rate * 2)) + Le16(2) + Le16(16) + "data" +
           Le32(uint32_t(samples.size())) + samples;
}

// Sends the mix to a WAV file through OpenAL Soft's wave-file device.
std::string UseWaveDevice(const std::string &dir) {
    std::string wav = dir + "/mix.wav";
    WriteFile(dir + "/alsoft.conf", "[general]\ndrivers = wave\nchannels = stereo\n"
                                    "sample-type = int16\nfrequency = 44100\n"
                                    "[wave]\nfile = " +
                                        wav + "\n");
    setenv("ALSOFT_CONF", (dir + "/alsoft.conf").c_str(), 1);
    unsetenv("ALSOFT_DRIVERS");
    return wav;
}

struct Loudness {
    double left = 0, right = 0;
    bool ok = false;
};

Loudness Measure(const std::string &wavPath) {
    Loudness l;
    std::string bytes = ReadFile(wavPath);
    backend::WavData mix;
    std::string why;
    if (!backend::ParseWav(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), mix,
                           &why)) {
        Fail("the mixed file " + wavPath + " is not a finished WAV: " + why);
        return l;
    }
    if (mix.channels != 2 || mix.bitsPerSample != 16) {
        Fail("the mix is not 16-bit stereo");
        return l;
    }
    size_t frames = mix.samples.size() / 4;
    for (size_t i = 0; i < frames; ++i) {
        auto at = [&](size_t k) {
            return double(int16_t(mix.samples[k] | mix.samples[k + 1] << 8));
        };
        l.left += at(i * 4) * at(i * 4);
        l.right += at(i * 4 + 2) * at(i * 4 + 2);
    }
    l.left = std::sqrt(l.left / double(frames ? frames : 1));
    l.right = std::sqrt(l.right / double(frames ? frames : 1));
    l.ok = true;
    return l;
}

// The wave device mixes in real time and writes as it goes (16-bit stereo
// at 44.1 kHz): waits until `seconds` more of the mix are in the file, which
// on a busy machine can take longer than the seconds themselves.
void MixFor(const std::string &wav, double seconds) {
    auto size = [&wav] {
        struct stat st;
        return stat(wav.c_str(), &st) == 0 ? double(st.st_size) : 0.0;
    };
    const double want = size() + seconds * 44100 * 4;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (size() < want && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

int RunSound(const std::string &outDir) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/tone.wav", ToneWav(0.4, 22050));
    WriteFile(dir + "/empty.wav", "");
    std::string wav = UseWaveDevice(outDir);
    backend::Config config;
    config.dataDir = dir;
    backend::Configure(config);

    if (LoadSound("empty.wav") != 0 || LoadSound("missing.wav") != 0)
        Fail("a bad sound file gave a sound");
    Sound tone = LoadSound("tone.wav");
    if (tone == 0) {
        Fail("the tone did not load");
        return 1;
    }
    // Hard left: the right speaker should hear little of it.
    SetChannelPan(3, -1);
    SetChannelVolume(3, 1);
    SetChannelRate(3, 1);
    PlaySound(tone, 3, 0);
    PlaySound(tone, 99, 0); // no such channel
    MixFor(wav, 0.7);
    StopChannel(3);
    FreeSound(tone);
    backend::ShutdownAudio();

    Loudness l = Measure(wav);
    if (l.ok) {
        std::printf("left %.0f right %.0f (rms)\n", l.left, l.right);
        if (l.left < 300)
            Fail("the effect was not heard in the mix");
        if (l.right * 3 > l.left)
            Fail("a channel panned to the left was not louder on the left");
    }
    return failures ? 1 : 0;
}

int RunMusic(const std::string &outDir) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/tune.ogg", tonetest::EncodeTone(3.0, 44100, 2, 1));
    WriteFile(dir + "/bad.ogg", std::string(5000, 'O'));
    std::string wav = UseWaveDevice(outDir);
    backend::Config config;
    config.dataDir = dir;
    backend::Configure(config);

    std::string err = CaptureStderr(outDir, [] { PlayMusic("bad.ogg", 0); });
    if (err.find("bad.ogg") == std::string::npos)
        Fail("a damaged tune should be reported, got: " + err);
    PlayMusic("tune.ogg", 1);
    MixFor(wav, 0.6);
    PauseMusic();
    MixFor(wav, 0.2);
    ResumeMusic();
    MixFor(wav, 0.6);
    StopMusic();
    backend::ShutdownAudio();
    Loudness l = Measure(wav);
    if (l.ok) {
        std::printf("left %.0f right %.0f (rms)\n", l.left, l.right);
        if (l.left < 300 || l.right < 300)
            Fail("the tune was not heard in the mix");
    }
    return failures ? 1 : 0;
}

int RunNoDevice() {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/tone.wav", ToneWav(0.1, 22050));
    unsetenv("ALSOFT_CONF");
    setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
    backend::Config config;
    config.dataDir = dir;
    backend::Configure(config);
    std::string err = CaptureStderr(dir, [] {
        Sound s = LoadSound("tone.wav");
        // Sounds still load, so the game behaves the same, only silently.
        if (s == 0)
            Fail("without a device a good sound should still load");
        PlaySound(s, 0, 1);
        SetChannelPan(0, 0.5f);
        SetChannelVolume(0, 0.5f);
        SetChannelRate(0, 2);
        StopChannel(0);
        PlayMusic("tune.ogg", 0);
        PauseMusic();
        ResumeMusic();
        StopMusic();
        FreeSound(s);
        LoadSound("tone.wav");
        backend::ShutdownAudio();
    });
    int ours = 0;
    size_t pos = 0;
    while ((pos = err.find("tarvolo:", pos)) != std::string::npos) {
        ++ours;
        ++pos;
    }
    if (ours != 1 || err.find("sound") == std::string::npos)
        Fail("expected one message about the missing sound device, got: " + err);
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    std::string out = argc > 2 ? argv[2] : "/tmp";
    if (mode == "render")
        return RunRender(out);
    if (mode == "coming")
        return RunComing(out);
    if (mode == "scaled")
        return RunSteps<ScaledProbe>(WriteCheckers, out);
    if (mode == "moving")
        return RunSteps<MovingProbe>(WriteCheckers, out);
    if (mode == "ovals")
        return RunSteps<OvalProbe>(WriteCheckers, out);
    if (mode == "layer")
        return RunSteps<LayerProbe>(WriteLayerPictures, out);
    if (mode == "repeats")
        return RunSteps<RepeatsProbe>(WriteLayerPictures, out);
    if (mode == "counter")
        return RunSteps<CounterProbe>(WriteLayerPictures, out);
    if (mode == "counter-still")
        return RunSteps<CounterProbe>(WriteLayerPictures, out, kCounterStill);
    if (mode == "changed")
        return RunSteps<ChangedProbe>(WriteLayerPictures, out);
    if (mode == "cores")
        return RunCores();
    if (mode == "input")
        return RunInput();
    if (mode == "sound")
        return RunSound(out);
    if (mode == "music")
        return RunMusic(out);
    if (mode == "no-device")
        return RunNoDevice();
    std::fprintf(stderr,
                 "usage: backend_probe "
                 "render|coming|scaled|moving|ovals|layer|repeats|counter|counter-still|changed|"
                 "cores|input|sound|music|no-device [OUTDIR]\n");
    return 2;
}

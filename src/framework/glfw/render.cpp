// The renderer's batching and GL state. Every drawing call of a frame
// appends two or more triangles to one vertex array; consecutive calls that
// share a texture, a filter, a shader and blending on/off form one run, and
// each run is one draw call when the frame ends. Colours are premultiplied
// by alpha (and so are the textures), which lets alpha blending and additive
// blending share one blend function: an additive vertex simply carries
// alpha 0.
//
// On a software rasterizer every pixel filled is paid for on the CPU, so
// what is drawn is drawn cheaply (fill.cpp), pictures drawn smaller come
// from copies resampled to their size (scaled.cpp), and the draws that open
// a frame, where they repeat last frame's, from a copy of the screen
// (screen_copy.cpp). Pictures drawn as they are (in opaque white) and plain
// colours have shaders of their own, which a software rasterizer runs on a
// fast path.
#include "framework/glfw/render.h"
#include "framework/glfw/images.h"
#include "framework/glfw/kept_back.h"
#include "framework/glfw/oval_copies.h"
#include "framework/glfw/render_batch.h"
#include "framework/glfw/scaled.h"
#include "framework/glfw/screen_copy.h"
#include "framework/glfw/test_hooks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace backend::batch {

Frame frame;

} // namespace backend::batch

namespace {

using backend::gl;
using namespace backend::batch;

constexpr int kInitialVertices = 1 << 16;

struct Renderer {
    GLuint programs[kPrograms] = {};
    GLint uScale[kPrograms] = {-1, -1, -1, -1};
    GLint uBack = -1;
    GLuint vbo = 0;
    int gpuCapacity = 0;
    int viewW = 0, viewH = 0; // what the viewport and the shaders' scale are set for
    bool plainNext = false;   // the plain way, for pixel checks
    bool clearPending = false;
    float clearR = 0, clearG = 0, clearB = 0;
    bool colourStale = true;
    bool blendEnabled = true; // GL's current state
    GLuint boundProgram = 0;
    // The frame has been cleared and not flushed since: the screen copy
    // hears of its runs at its end.
    bool copyOpen = false;
    bool drawnFromCopy = false; // this frame opened with the screen copy
    bool slantedSeen = false;   // a slanted run has been drawn this frame
    // This frame drew the copy only where the back buffer did not hold it.
    bool drawnOverKept = false;
    std::vector<Box> pieces;
    // What the screen shows is the screen copy, and nothing has disturbed
    // it since; `repeated`: the frame just ended was that again, not drawn.
    bool shownIsCopy = false, repeated = false;
    // The back buffer holds the last frame as the screen copy heard of it,
    // drawn whole; `drawnInChanged`: the frame just ended was drawn only
    // where it differed from that one.
    bool backHoldsLast = false, drawnInChanged = false;
    // A frame read back once drawn (tests, screenshots).
    std::vector<uint8_t> *capturePixels = nullptr;
    int *captureW = nullptr, *captureH = nullptr;
};

Renderer r;

const char *kVertexShader = R"(#version 120
attribute vec2 aPos;
attribute vec2 aUV;
attribute vec4 aColour;
uniform vec2 uScale;
varying vec2 vUV;
varying vec4 vColour;
void main() {
    gl_Position = vec4(aPos * uScale + vec2(-1.0, 1.0), 0.0, 1.0);
    vUV = aUV;
    vColour = aColour;
}
)";

// The texture coordinate goes through `uUVScale` (always 1): Mesa 22's
// llvmpipe takes `texture * colour` on B, G, R, A textures for its fast
// path and drops the colour there, and a scaled coordinate keeps the
// shader on the general path, which draws it right.
const char *kTintedShader = R"(#version 120
uniform sampler2D uTexture;
uniform float uUVScale;
varying vec2 vUV;
varying vec4 vColour;
void main() {
    gl_FragColor = texture2D(uTexture, vUV * uUVScale) * vColour;
}
)";

const char *kPictureShader = R"(#version 120
uniform sampler2D uTexture;
varying vec2 vUV;
void main() {
    gl_FragColor = texture2D(uTexture, vUV);
}
)";

const char *kShapeShader = R"(#version 120
varying vec4 vColour;
void main() {
    gl_FragColor = vColour;
}
)";

// The blend with the clear colour, done here so that the pixel is written
// without reading the screen back.
const char *kOverClearShader = R"(#version 120
uniform sampler2D uTexture;
uniform float uUVScale;
uniform vec3 uBack;
varying vec2 vUV;
varying vec4 vColour;
void main() {
    vec4 c = texture2D(uTexture, vUV * uUVScale) * vColour;
    gl_FragColor = vec4(c.rgb + (1.0 - c.a) * uBack, 1.0);
}
)";

GLuint Compile(GLenum kind, const char *source, std::string &error) {
    GLuint s = gl.CreateShader(kind);
    gl.ShaderSource(s, 1, &source, nullptr);
    gl.CompileShader(s);
    GLint ok = 0;
    gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        gl.GetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        error = log;
        gl.DeleteShader(s);
        return 0;
    }
    return s;
}

GLuint Link(const char *fragmentSource, std::string &error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (vs == 0)
        return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (fs == 0) {
        gl.DeleteShader(vs);
        return 0;
    }
    GLuint program = gl.CreateProgram();
    gl.AttachShader(program, vs);
    gl.AttachShader(program, fs);
    gl.BindAttribLocation(program, 0, "aPos");
    gl.BindAttribLocation(program, 1, "aUV");
    gl.BindAttribLocation(program, 2, "aColour");
    gl.LinkProgram(program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        gl.GetProgramInfoLog(program, sizeof log - 1, nullptr, log);
        error = log;
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

void SetBlending(bool on) {
    if (on == r.blendEnabled)
        return;
    if (on)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    r.blendEnabled = on;
}

void UseProgram(GLuint program) {
    if (program != r.boundProgram) {
        gl.UseProgram(program);
        r.boundProgram = program;
    }
}

void Capture() {
    int w = frame.width, h = frame.height;
    r.capturePixels->resize(size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, r.capturePixels->data());
    // GL's rows run bottom-up; pictures run top-down.
    std::vector<uint8_t> row(size_t(w) * 4);
    for (int y = 0; y < h / 2; ++y) {
        uint8_t *a = r.capturePixels->data() + size_t(y) * w * 4;
        uint8_t *b = r.capturePixels->data() + size_t(h - 1 - y) * w * 4;
        std::copy(a, a + row.size(), row.begin());
        std::copy(b, b + row.size(), a);
        std::copy(row.begin(), row.end(), b);
    }
    if (r.captureW != nullptr)
        *r.captureW = w;
    if (r.captureH != nullptr)
        *r.captureH = h;
    r.capturePixels = nullptr;
}

} // namespace

namespace backend::batch {

const Pen &CurrentPen() {
    Pen &p = frame.pen;
    if (!r.colourStale)
        return p;
    r.colourStale = false;
    float a = Clamp(p.alpha, 0, 1);
    auto byte = [](float v) { return uint32_t(v + 0.5f); };
    uint32_t cr = byte(Clamp(p.red, 0, 255) * a);
    uint32_t cg = byte(Clamp(p.green, 0, 255) * a);
    uint32_t cb = byte(Clamp(p.blue, 0, 255) * a);
    uint32_t ca = p.blendMode == 1 ? 0 : byte(a * 255);
    p.rgba = cr | cg << 8 | cb << 16 | ca << 24;
    p.opaque = p.blendMode != 1 && ca == 255;
    return p;
}

// The plain way draws everything blended with the one general shader.
void Want(Image image, GLuint texture, GLint filter, bool blend, Program program) {
    if (frame.plain) {
        frame.runs.push_back({image, texture, filter, true, kTinted, frame.used, 0});
        return;
    }
    if (!frame.runs.empty()) {
        const Run &last = frame.runs.back();
        if (last.texture == texture && last.filter == filter && last.blend == blend &&
            last.program == program && last.first + last.count == frame.used)
            return;
    }
    frame.runs.push_back({image, texture, filter, blend, program, frame.used, 0});
}

void Grow(int more) {
    size_t want = frame.vertices.size() * 2;
    while (want < size_t(frame.used + more))
        want *= 2;
    frame.vertices.resize(want);
}

Box BoundsOf(const float *xs, const float *ys) {
    Box b = {xs[0], ys[0], xs[0], ys[0]};
    for (int k = 1; k < 4; ++k) {
        b.minX = Min(b.minX, xs[k]);
        b.maxX = Max(b.maxX, xs[k]);
        b.minY = Min(b.minY, ys[k]);
        b.maxY = Max(b.maxY, ys[k]);
    }
    return b;
}

void ClearScreen() {
    const Pen &p = CurrentPen();
    frame.used = 0;
    frame.runs.clear();
    ForgetOvalsToMake();
    r.clearPending = true;
    r.clearR = Clamp(p.red, 0, 255) / 255;
    r.clearG = Clamp(p.green, 0, 255) / 255;
    r.clearB = Clamp(p.blue, 0, 255) / 255;
    // The bytes the clear leaves in the frame, for colours laid over it.
    frame.back[0] = uint8_t(p.rgba & 0xff);
    frame.back[1] = uint8_t(p.rgba >> 8 & 0xff);
    frame.back[2] = uint8_t(p.rgba >> 16 & 0xff);
    if (frame.stillCopies) {
        ScreenCopyCleared(frame.width, frame.height, frame.back);
        r.copyOpen = true;
    }
}

} // namespace backend::batch

namespace backend {

bool InitRenderer(std::string &error) {
    static const char *const kSources[kPrograms] = {kTintedShader, kPictureShader, kShapeShader,
                                                    kOverClearShader};
    for (int p = 0; p < kPrograms; ++p) {
        r.programs[p] = Link(kSources[p], error);
        if (r.programs[p] == 0) {
            ShutdownRenderer();
            return false;
        }
        const GLuint program = r.programs[p];
        gl.UseProgram(program);
        r.uScale[p] = gl.GetUniformLocation(program, "uScale");
        const GLint texture = gl.GetUniformLocation(program, "uTexture");
        if (texture >= 0)
            gl.Uniform1i(texture, 0);
        const GLint uvScale = gl.GetUniformLocation(program, "uUVScale");
        if (uvScale >= 0)
            gl.Uniform1f(uvScale, 1.0f);
    }
    r.uBack = gl.GetUniformLocation(r.programs[kOverClear], "uBack");
    gl.UseProgram(r.programs[kTinted]);
    r.boundProgram = r.programs[kTinted];
    gl.ActiveTexture(GL_TEXTURE0);

    static const uint32_t kWhite = 0xffffffff;
    glGenTextures(1, &frame.white);
    glBindTexture(GL_TEXTURE_2D, frame.white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &kWhite);

    // The first copy of the screen has the driver build the code it copies
    // with, which takes tens of milliseconds on a software rasterizer: done
    // here, before anything is shown, and not in the middle of play.
    const GLuint warm = backend::NewTexture(1, 1);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1);
    glDeleteTextures(1, &warm);

    frame.vertices.resize(kInitialVertices);
    frame.runs.reserve(4096);
    gl.GenBuffers(1, &r.vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, r.vbo);
    r.gpuCapacity = 0;

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    r.blendEnabled = true;
    r.viewW = r.viewH = 0;
    r.colourStale = true;
    return true;
}

void ShutdownRenderer() {
    for (GLuint &program : r.programs) {
        if (program != 0)
            gl.DeleteProgram(program);
        program = 0;
    }
    if (r.vbo != 0)
        gl.DeleteBuffers(1, &r.vbo);
    if (frame.white != 0)
        glDeleteTextures(1, &frame.white);
    DropScreenCopy();
    KeptBackLost();
    r.backHoldsLast = false;
    DropScaledCopies(0); // their pictures went with the rest
    DropOvalCopies();
    r.copyOpen = false;
    r.vbo = frame.white = 0;
    r.boundProgram = 0;
    r.viewW = r.viewH = 0;
}

void SetPlainRendering(bool on) {
    r.plainNext = on;
}

void BeginFrame(int width, int height) {
    NextScaledCopyFrame();
    ++frame.number;
    frame.plain = r.plainNext;
    frame.width = width;
    frame.height = height;
    frame.used = 0;
    frame.runs.clear();
    r.clearPending = false;
    r.copyOpen = false;
    r.drawnFromCopy = false;
    r.slantedSeen = false;
    frame.slantedArea = 0;
    r.repeated = false;
    if (width != r.viewW || height != r.viewH) {
        r.viewW = width;
        r.viewH = height;
        glViewport(0, 0, width, height);
        for (int p = 0; p < kPrograms; ++p) {
            UseProgram(r.programs[p]);
            gl.Uniform2f(r.uScale[p], 2.0f / float(width), -2.0f / float(height));
        }
        UseProgram(r.programs[kTinted]);
    }
}

namespace {

void ClearIfPending() {
    if (r.clearPending) {
        glClearColor(r.clearR, r.clearG, r.clearB, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        r.clearPending = false;
    }
}

// The pending clear as a quad in the bytes it would leave, put past the
// frame's runs (where the runs drawn first go), on a large screen. The
// software rasterizer clears the screen one short row of a tile at a time,
// which costs more than filling it as a shape: a moving race at
// 1920 x 1080 with two rasterizer threads took 14.2 ms of CPU a frame with
// the clear, 12.7 with the quad. At 640 x 480 the quad cost more than the
// clear (the heaviest race stage 5.7 against 6.2 ms a frame), so smaller
// screens keep the clear. So does the plain way, so that the pixel checks
// hold the two against each other.
constexpr long kQuadClearPixels = 1000000;

// A run of unblended quads from the screen-sized picture `texture`, whose
// rows run from the bottom as the screen's do, each at its own place.
void PutScreenPieces(GLuint texture, Program program, uint32_t rgba, const Box *boxes,
                     size_t count) {
    const float w = float(frame.width), h = float(frame.height);
    frame.runs.push_back({0, texture, GL_NEAREST, false, program, frame.used, 0});
    for (size_t i = 0; i < count; ++i) {
        const Box &b = boxes[i];
        const float xs[4] = {b.minX, b.maxX, b.maxX, b.minX};
        const float ys[4] = {b.minY, b.minY, b.maxY, b.maxY};
        const float u0 = b.minX / w, u1 = b.maxX / w;
        const float v0 = 1 - b.minY / h, v1 = 1 - b.maxY / h;
        const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
        Quad(xs, ys, us, vs, rgba);
    }
}

void PutWholeScreen(GLuint texture, Program program, uint32_t rgba) {
    const Box whole = {0, 0, float(frame.width), float(frame.height)};
    PutScreenPieces(texture, program, rgba, &whole, 1);
}

void PutClearAsQuad() {
    if (!r.clearPending || frame.plain || long(frame.width) * frame.height < kQuadClearPixels)
        return;
    const uint32_t rgba = 0xff000000u | uint32_t(frame.back[2]) << 16 |
                          uint32_t(frame.back[1]) << 8 | uint32_t(frame.back[0]);
    PutWholeScreen(frame.white, kShape, rgba);
    r.clearPending = false;
}

// This frame's vertices, into the buffer the runs draw from.
void Upload() {
    gl.BindBuffer(GL_ARRAY_BUFFER, r.vbo);
    if (r.gpuCapacity < int(frame.vertices.size())) {
        r.gpuCapacity = int(frame.vertices.size());
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(frame.vertices.size() * sizeof(Vertex)), nullptr,
                      GL_STREAM_DRAW);
        const auto stride = GLsizei(sizeof(Vertex));
        gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                               reinterpret_cast<void *>(offsetof(Vertex, x)));
        gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                               reinterpret_cast<void *>(offsetof(Vertex, u)));
        gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                               reinterpret_cast<void *>(offsetof(Vertex, rgba)));
        for (GLuint a = 0; a < 3; ++a)
            gl.EnableVertexAttribArray(a);
    }
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size_t(frame.used) * sizeof(Vertex)),
                     frame.vertices.data());
}

// A run is drawn a few quads at a time. The software rasterizer fills a
// draw of a few unturned quads as rectangles, and a long draw of the same
// quads as triangles: in a moving race at 1920 x 1080 with no rasterizer
// threads, 4 quads a draw took the frame from 12 to 8 ms of CPU, and 1 or 16
// quads a draw gained less. (Measured; see bench/RESULTS.md.)
constexpr int kVerticesPerDraw = 4 * 6;

// Slanted triangles whose bounds add up to this share of the screen or more
// get a batch of their own, handed over before them. A batch costs the
// rasterizer too: the stage results at 1920 x 1080, paced at 60, whose
// slanted triangles cover a thousand pixels, took 38-39 % of a core
// without the flush and 45-46 % with it. The heaviest race stage's spinner
// tips cover about 30 % of the screen (a replay at 1920 x 1080: 28-30 ms a
// frame without, 23-24 with), the loading screen's dots about 21 %
// (11.4-12.1 against 11.6-13.6 ms).
constexpr float kSlantedShare = 0.125f;

// Runs [begin, end) of the uploaded ones. `backSet`: the clear colour has
// been given to the fold's shader in this flush.
void DrawRuns(size_t begin, size_t end, bool &backSet) {
    GLuint bound = 0;
    for (size_t i = begin; i < end; ++i) {
        const Run &run = frame.runs[i];
        if (run.count == 0)
            continue;
        if (run.texture != bound) {
            glBindTexture(GL_TEXTURE_2D, run.texture);
            bound = run.texture;
        }
        if (run.image != 0) {
            const Picture *pic = FindPicture(run.image);
            if (pic != nullptr && pic->filter != run.filter) {
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, run.filter);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, run.filter);
                SetPictureFilter(run.image, run.filter);
            }
        }
        UseProgram(r.programs[run.program]);
        if (run.program == kOverClear && !backSet) {
            gl.Uniform3f(r.uBack, float(frame.back[0]) / 255, float(frame.back[1]) / 255,
                         float(frame.back[2]) / 255);
            backSet = true;
        }
        SetBlending(run.blend);
        if (run.slanted && !r.slantedSeen) {
            // The rasterizer fills a tile the slow way for everything in it
            // once a slanted triangle lands there: when they cover much of
            // the screen, what was drawn before the frame's first one goes
            // to be filled on its own.
            if (frame.slantedArea >= kSlantedShare * float(frame.width) * float(frame.height))
                glFlush();
            r.slantedSeen = true;
        }
        for (int at = 0; at < run.count; at += kVerticesPerDraw)
            glDrawArrays(GL_TRIANGLES, run.first + at, std::min(kVerticesPerDraw, run.count - at));
    }
}

// Drawing kept to the whole pixels round `b` (and one more on each side),
// or to none for an empty box.
void ScissorTo(const Box &b) {
    const float w = float(frame.width), h = float(frame.height);
    auto edge = [](float v, float limit) { return v > 0 ? int(v < limit ? v : limit) : 0; };
    const int x0 = edge(std::floor(b.minX) - 1, w), x1 = edge(std::ceil(b.maxX) + 1, w);
    const int y0 = edge(std::floor(b.minY) - 1, h), y1 = edge(std::ceil(b.maxY) + 1, h);
    glEnable(GL_SCISSOR_TEST);
    // Rows count from the bottom in GL.
    glScissor(x0, frame.height - std::max(y1, y0), std::max(x1 - x0, 0), std::max(y1 - y0, 0));
}

// The clear if one is pending (as a quad when there is more to draw), then
// runs [from, n), and the queue emptied. Runs past `n` (the copy of the
// screen, or the clear as a quad) are drawn first; with `copyAt`, the screen
// is copied into `copy` once the runs before it are drawn. With `within`,
// all of it only there.
void DrawQueued(size_t n, size_t from, size_t copyAt, GLuint copy, const Box *within = nullptr) {
    if (frame.used > 0)
        PutClearAsQuad();
    if (within != nullptr)
        ScissorTo(*within);
    ClearIfPending();
    if (frame.used == 0) {
        if (within != nullptr)
            glDisable(GL_SCISSOR_TEST);
        frame.runs.clear();
        return;
    }
    Upload();
    bool backSet = false;
    DrawRuns(n, frame.runs.size(), backSet);
    if (copyAt > 0) {
        DrawRuns(from, copyAt, backSet);
        glBindTexture(GL_TEXTURE_2D, copy);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, frame.width, frame.height);
        from = copyAt;
    }
    DrawRuns(from, n, backSet);
    if (within != nullptr)
        glDisable(GL_SCISSOR_TEST);
    MakeOvalCopies(frame.width, frame.height, [](int first, int count) {
        glBindTexture(GL_TEXTURE_2D, frame.white);
        UseProgram(r.programs[kShape]);
        SetBlending(false);
        glDrawArrays(GL_TRIANGLES, first, count);
    });
    UseProgram(r.programs[kTinted]);
    frame.used = 0;
    frame.runs.clear();
}

// The end of a frame drawn since its clear: the screen copy says which of
// its runs the copy stands for and after which to copy the screen.
void DrawWithScreenCopy() {
    r.copyOpen = false;
    const size_t n = frame.runs.size();
    const ScreenCopyUse use = ScreenCopyFor(frame.vertices.data(), frame.runs.data(), n);
    const bool whole = n > 0 && use.from == n;
    if (whole && r.shownIsCopy && r.capturePixels == nullptr) {
        // The screen shows this very frame already: nothing to draw or show.
        r.repeated = true;
        r.drawnFromCopy = true;
        r.drawnInChanged = false;
        frame.runs.clear();
        frame.used = 0;
        ForgetOvalsToMake(); // their vertices go undrawn with the rest
        return;
    }
    r.shownIsCopy = whole || (n > 0 && use.copyAt == n);
    r.drawnOverKept = false;
    // Nothing from the copy: over last frame's screen, only what changed
    // since is drawn again.
    r.drawnInChanged = use.from == 0 && use.copyAt == 0 && use.changedKnown && r.backHoldsLast &&
                       BackBufferKept() && !frame.plain;
    r.backHoldsLast = BackBufferKept() && !frame.plain;
    if (use.from > 0) {
        if (KeptBackPieces(use.texture, frame.width, frame.height, frame.vertices.data(),
                           frame.runs.data(), use.from, n, r.pieces)) {
            // The back buffer holds the copy but for these.
            PutScreenPieces(use.texture, kPicture, 0xffffffffu, r.pieces.data(), r.pieces.size());
            r.drawnOverKept = true;
        } else {
            PutWholeScreen(use.texture, kPicture, 0xffffffffu);
        }
        r.clearPending = false;
        r.drawnFromCopy = true;
    }
    // What the back buffer will hold: the copy as it is once this frame is
    // drawn, and what is drawn over it.
    if (use.copyAt > 0 || use.from > 0)
        KeptBackHolds(use.texture, frame.width, frame.height, frame.vertices.data(),
                      frame.runs.data(), use.copyAt > 0 ? use.copyAt : use.from, n);
    else
        KeptBackLost();
    DrawQueued(n, use.from, use.copyAt, use.texture, r.drawnInChanged ? &use.changed : nullptr);
}

} // namespace

void FlushDrawing() {
    r.shownIsCopy = false;
    r.drawnOverKept = false;
    r.backHoldsLast = r.drawnInChanged = false;
    KeptBackLost();
    if (r.copyOpen) {
        // Drawn before the frame ended (a picture loaded mid-frame): what
        // follows is not drawn over the clear.
        r.copyOpen = false;
        ForgetScreenCopyFrame();
    }
    DrawQueued(frame.runs.size(), 0, 0, 0);
}

void EndFrame() {
    if (r.copyOpen)
        DrawWithScreenCopy();
    else
        FlushDrawing();
    if (r.capturePixels != nullptr)
        Capture();
}

bool DrawnFromScreenCopy() {
    return r.drawnFromCopy;
}

bool FrameRepeatsScreen() {
    return r.repeated;
}

void ShowNextFrame() {
    r.shownIsCopy = false;
    r.backHoldsLast = false;
    KeptBackLost(); // a new size may have brought a new back buffer
}

bool DrawnOverKeptBack() {
    return r.drawnOverKept;
}

bool DrawnWhereChanged() {
    return r.drawnInChanged;
}

void KeepStillFrameCopies(bool on) {
    frame.stillCopies = on;
}

void CaptureNextFrame(std::vector<uint8_t> *pixels, int *width, int *height) {
    r.capturePixels = pixels;
    r.captureW = width;
    r.captureH = height;
}

} // namespace backend

// --- the framework --------------------------------------------------------------

void SetColor(float red, float green, float blue) {
    backend::batch::frame.pen.red = red;
    backend::batch::frame.pen.green = green;
    backend::batch::frame.pen.blue = blue;
    r.colourStale = true;
}

void SetAlpha(float a) {
    backend::batch::frame.pen.alpha = std::isnan(a) ? 0 : a;
    r.colourStale = true;
}

void SetBlend(int mode) {
    backend::batch::frame.pen.blendMode = mode == 1 ? 1 : 0;
    r.colourStale = true;
}

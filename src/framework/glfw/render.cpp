// The renderer. Every drawing call of a frame appends two or more triangles
// to one vertex array; consecutive calls that share a texture, a filter, a
// shader and blending on/off form one run, and each run is one draw call when
// the frame ends. Colours are premultiplied by alpha (and so are the
// textures), which lets alpha blending and additive blending share one blend
// function: an additive vertex simply carries alpha 0.
//
// On a software rasterizer every pixel filled is paid for on the CPU, and a
// blended pixel costs about twice an unblended one, so the renderer fills as
// little as it can without changing the picture:
// - nothing that lies wholly off the screen is submitted, nor anything in a
//   colour that adds nothing (alpha 0, or black added);
// - a picture frame is drawn only over the part of it that holds ink;
// - opaque pictures under an opaque colour are drawn unblended;
// - an opaque rectangle over the whole screen becomes a clear;
// - after such a clear, whatever is drawn where nothing has been drawn yet is
//   blended with the clear colour right away and written unblended: shapes
//   by working out their colour here, tinted pictures by a shader that knows
//   the clear colour;
// - pictures drawn as they are (in opaque white) and plain colours have
//   shaders of their own, which a software rasterizer runs on a fast path
//   that costs less than the fold; the pictures' texels are stored in the
//   order that path reads;
// - frames drawn smaller, where they hold still, are drawn from copies
//   resampled to their size (scaled.cpp);
// - the draws that open a frame (the track's tiles, a menu under a panel),
//   as far as they are the same as last frame's, are drawn from a copy of
//   the screen they left then: one picture for hundreds of triangles.
#include "framework/glfw/render.h"
#include "framework/glfw/backend_internal.h"
#include "framework/glfw/backend_util.h"
#include "framework/glfw/test_hooks.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

using backend::gl;

struct Vertex {
    float x, y, u, v;
    uint32_t rgba; // premultiplied, bytes in R, G, B, A order
};

// The shaders. A software rasterizer has a fast path for pictures drawn
// as they are and for plain colours, which is why those two get shaders
// of their own; tinted pictures take the general one.
enum Program : uint8_t {
    kTinted,    // picture times vertex colour
    kPicture,   // picture alone: the vertex colour is opaque white
    kShape,     // vertex colour alone
    kOverClear, // tinted, then laid over the clear colour and written unblended
    kPrograms
};

// One draw call: a run of vertices with the same texture and state.
struct Run {
    Image image; // 0 for the white texture of the shapes
    GLuint texture;
    GLint filter;
    bool blend;
    Program program;
    int first, count;
};

struct Box {
    float minX, minY, maxX, maxY;
};

constexpr int kInitialVertices = 1 << 16;
constexpr float kPi = 3.14159265358979f;
// Boxes drawn into since the clear that are remembered, at most; past that
// nothing more is taken to lie over the clear colour alone.
constexpr int kMaxDrawnBoxes = 24;
// Repeated opening draws of fewer vertices than this are not worth a copy
// of the screen: drawing the copy fills the whole screen, which costs more
// than a clear and a few shapes, and what follows is still drawn over it.
constexpr int kLayerMinVertices = 6 * 256;
// A whole frame repeated needs less: the copy is then all there is to draw,
// against a clear and everything drawn after it.
constexpr int kWholeLayerMinVertices = 6 * 16;
// A frame cut into cells is drawn cell by cell once it is this large on the
// screen (pixels on each side); smaller, the cells would cost more triangles
// than they save pixels.
constexpr float kCutPixels = 96;

struct Renderer {
    GLuint programs[kPrograms] = {};
    GLint uScale[kPrograms] = {-1, -1, -1, -1};
    GLint uBack = -1;
    GLuint vbo = 0, white = 0;
    std::vector<Vertex> vertices; // sized to capacity; `used` are this frame's
    int used = 0;
    int gpuCapacity = 0;
    std::vector<Run> runs;
    int width = 0, height = 0;
    int viewW = 0, viewH = 0;              // what the viewport and the shaders' scale are set for
    bool plain = false, plainNext = false; // the plain way, for pixel checks
    bool clearPending = false;
    float clearR = 0, clearG = 0, clearB = 0;
    // Since the frame's clear: where drawing has been (the rest of the screen
    // still holds the clear colour), unless too much has been drawn to tell.
    bool cleared = false;
    Box drawn[kMaxDrawnBoxes];
    int drawnCount = 0;
    bool drawnOverflow = false;
    uint8_t backByte[3] = {0, 0, 0}; // the clear colour, 0..255
    // Drawing state; the vertex colour is worked out when next needed.
    float red = 255, green = 255, blue = 255, alpha = 1;
    int blendMode = 0;
    bool colourStale = true;
    uint32_t rgba = 0xffffffff;
    bool opaqueColour = true; // alpha 1 and alpha blending: may draw unblended
    bool stillCopies = true;  // see KeepStillFrameCopies
    bool blendEnabled = true; // GL's current state
    GLuint boundProgram = 0;
    // The copy of the screen a frame's opening draws left (see
    // DrawWithLayer). A key stands for a frame's runs since its clear up to
    // and including one of them: their vertices and state, the screen's
    // size, the clear colour and the pictures' generation.
    struct Layer {
        GLuint texture = 0;
        int w = 0, h = 0;
        uint64_t holds = 0;                   // the key of the runs it holds; 0 for none
        int holdsRuns = 0;                    // how many runs that is
        std::vector<uint64_t> keys, lastKeys; // after each run: this frame's, last frame's
        uint64_t seed = 0;                    // the key before the first run
        uint32_t generation = 0;              // the pictures' generation at the clear
        bool open = false;                    // the frame has been cleared and not flushed
        bool drawn = false;                   // this frame opened with the copy
    } layer;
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

// Plain comparisons: the library's fmin and fmax are calls, for NaN's sake.
float Min(float a, float b) {
    return a < b ? a : b;
}
float Max(float a, float b) {
    return a > b ? a : b;
}

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void UpdateColour() {
    if (!r.colourStale)
        return;
    r.colourStale = false;
    float a = Clamp(r.alpha, 0, 1);
    auto byte = [](float v) { return uint32_t(v + 0.5f); };
    uint32_t cr = byte(Clamp(r.red, 0, 255) * a);
    uint32_t cg = byte(Clamp(r.green, 0, 255) * a);
    uint32_t cb = byte(Clamp(r.blue, 0, 255) * a);
    uint32_t ca = r.blendMode == 1 ? 0 : byte(a * 255);
    r.rgba = cr | cg << 8 | cb << 16 | ca << 24;
    r.opaqueColour = r.blendMode != 1 && ca == 255;
}

// A colour of all zero bytes adds nothing in either blend mode, textured or
// not: whatever it draws leaves the screen as it was.
bool Invisible() {
    return r.rgba == 0 && !r.plain;
}

// The colour of `rgba` laid over the clear colour, as the blend would give.
uint32_t OverClear(uint32_t rgba) {
    uint32_t a = rgba >> 24, out = 0xff000000u;
    for (int c = 0; c < 3; ++c) {
        uint32_t v = (rgba >> (8 * c) & 0xff) + (r.backByte[c] * (255 - a) + 127) / 255;
        out |= (v > 255 ? 255 : v) << (8 * c);
    }
    return out;
}

void EnsureRoom(int more) {
    if (r.used + more <= int(r.vertices.size()))
        return;
    size_t want = r.vertices.size() * 2;
    while (want < size_t(r.used + more))
        want *= 2;
    r.vertices.resize(want);
}

void KeyRun(const Run &run);

// The run the next vertices belong to. The plain way draws everything
// blended with the one general shader.
void Want(Image image, GLuint texture, GLint filter, bool blend, Program program) {
    if (r.plain) {
        r.runs.push_back({image, texture, filter, true, kTinted, r.used, 0});
        return;
    }
    if (!r.runs.empty()) {
        Run &last = r.runs.back();
        if (last.texture == texture && last.filter == filter && last.blend == blend &&
            last.program == program && last.first + last.count == r.used)
            return;
        if (r.layer.open)
            KeyRun(last); // it is complete
    }
    r.runs.push_back({image, texture, filter, blend, program, r.used, 0});
}

// The shader for a picture in the current colour; `overClear` where it
// lies over the clear colour alone. A picture in opaque white is drawn as
// it is even there, blended: its fast path costs less than the fold.
Program PictureProgram(bool overClear) {
    if (r.rgba == 0xffffffffu)
        return kPicture;
    return overClear ? kOverClear : kTinted;
}

void Emit(float x, float y, float u, float v, uint32_t rgba) {
    r.vertices[size_t(r.used++)] = {x, y, u, v, rgba};
    ++r.runs.back().count;
}

// A quad as two triangles; corners in order around the edge.
void Quad(const float *xs, const float *ys, const float *us, const float *vs, uint32_t rgba) {
    EnsureRoom(6);
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int k : kOrder)
        Emit(xs[k], ys[k], us[k], vs[k], rgba);
}

// Keys: a round of a multiply-rotate hash in four lanes, so that the
// multiplications of one run's vertices overlap.
constexpr uint64_t kK1 = 0x9E3779B185EBCA87ull, kK2 = 0xC2B2AE3D27D4EB4Full,
                   kK3 = 0x165667B19E3779F9ull;

uint64_t Rotl(uint64_t v, int s) {
    return v << s | v >> (64 - s);
}

uint64_t Round(uint64_t acc, uint64_t v) {
    return Rotl(acc + v * kK2, 31) * kK1;
}

uint64_t Avalanche(uint64_t h) {
    h ^= h >> 33;
    h *= kK2;
    h ^= h >> 29;
    h *= kK3;
    return h ^ h >> 32;
}

uint64_t Load8(const unsigned char *p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// A run's vertices and state, hashed.
uint64_t RunDigest(const Run &run) {
    const auto *p = reinterpret_cast<const unsigned char *>(r.vertices.data() + run.first);
    const size_t n = size_t(run.count) * sizeof(Vertex);
    uint64_t lane[4] = {kK1, kK2, kK3, kK1 ^ kK3};
    size_t i = 0;
    for (; i + 32 <= n; i += 32)
        for (int k = 0; k < 4; ++k)
            lane[k] = Round(lane[k], Load8(p + i + 8 * size_t(k)));
    uint64_t h = Rotl(lane[0], 1) + Rotl(lane[1], 7) + Rotl(lane[2], 12) + Rotl(lane[3], 18);
    for (; i + 8 <= n; i += 8)
        h = Round(h, Load8(p + i));
    if (i + 4 <= n) { // a vertex is 20 bytes: at most one word of 4 is left
        uint32_t v;
        std::memcpy(&v, p + i, 4);
        h = Round(h, v);
    }
    h = Round(h, uint64_t(run.texture) << 32 ^ uint64_t(run.filter) << 8 ^
                     uint64_t(run.program) << 1 ^ uint64_t(run.blend));
    return Round(h, uint64_t(uint32_t(run.count)) << 32 | uint32_t(run.image));
}

// The frame has just been cleared: its keys start over.
void StartKeys() {
    Renderer::Layer &l = r.layer;
    l.open = true;
    l.keys.clear();
    l.generation = backend::PictureGeneration();
    uint64_t h = Round(kK3, uint64_t(r.width) << 32 | uint32_t(r.height));
    h = Round(h, uint64_t(r.backByte[0]) | uint64_t(r.backByte[1]) << 8 |
                     uint64_t(r.backByte[2]) << 16 | uint64_t(l.generation) << 32);
    l.seed = Avalanche(h);
}

void KeyRun(const Run &run) {
    Renderer::Layer &l = r.layer;
    const uint64_t key = Avalanche(Round(l.keys.empty() ? l.seed : l.keys.back(), RunDigest(run)));
    l.keys.push_back(key == 0 ? 1 : key); // 0 means "holds nothing"
}

// The screen as the runs so far left it, into the copy.
void CopyScreen() {
    Renderer::Layer &l = r.layer;
    if (l.texture == 0 || l.w != r.width || l.h != r.height) {
        if (l.texture != 0)
            glDeleteTextures(1, &l.texture);
        l.texture = backend::NewTexture(r.width, r.height);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        l.w = r.width;
        l.h = r.height;
    } else {
        glBindTexture(GL_TEXTURE_2D, l.texture);
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, r.width, r.height);
}

bool OffScreen(const Box &b) {
    if (r.plain)
        return false;
    return b.maxX <= 0 || b.maxY <= 0 || b.minX >= float(r.width) || b.minY >= float(r.height);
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

bool Overlap(const Box &a, const Box &b) {
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

// Whether `b` lies where only the clear colour is; then, or in any case,
// it is remembered as drawn into.
bool LiesOverClear(const Box &b) {
    bool clean = r.cleared && !r.drawnOverflow && !r.plain;
    for (int i = 0; clean && i < r.drawnCount; ++i)
        clean = !Overlap(b, r.drawn[i]);
    return clean;
}

void MarkDrawn(const Box &b) {
    if (r.drawnCount < kMaxDrawnBoxes)
        r.drawn[r.drawnCount++] = b;
    else
        r.drawnOverflow = true;
}

bool TakeOverClear(const Box &b) {
    const bool clean = LiesOverClear(b);
    MarkDrawn(b);
    return clean;
}

void ShapeQuad(const float *xs, const float *ys, bool overClear) {
    static const float kUV[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    uint32_t rgba = overClear ? OverClear(r.rgba) : r.rgba;
    Want(0, r.white, GL_NEAREST, !(r.opaqueColour || overClear), kShape);
    Quad(xs, ys, kUV, kUV, rgba);
}

// A blended rectangle: the parts of it that lie over the clear colour alone
// are written unblended in their blended colour, the rest is blended.
void BlendedRect(const Box &b) {
    // Everything drawn so far that this rectangle overlaps lies inside `d`.
    bool usable = r.cleared && !r.drawnOverflow && !r.plain;
    int hits = 0;
    Box d = {0, 0, 0, 0};
    for (int i = 0; usable && i < r.drawnCount; ++i)
        if (Overlap(b, r.drawn[i])) {
            const Box &e = r.drawn[i];
            d = hits++ == 0 ? e
                            : Box{Min(d.minX, e.minX), Min(d.minY, e.minY), Max(d.maxX, e.maxX),
                                  Max(d.maxY, e.maxY)};
        }
    auto piece = [](float x0, float y0, float x1, float y1, bool overClear) {
        if (x1 <= x0 || y1 <= y0)
            return;
        float xs[4] = {x0, x1, x1, x0};
        float ys[4] = {y0, y0, y1, y1};
        ShapeQuad(xs, ys, overClear);
    };
    if (!usable) {
        piece(b.minX, b.minY, b.maxX, b.maxY, false);
    } else {
        // Clipped to the screen first, so that no piece is spent on what
        // is not shown; the pieces share their edges, so every pixel is
        // drawn once.
        Box c = {Max(b.minX, 0.0f), Max(b.minY, 0.0f), Min(b.maxX, float(r.width)),
                 Min(b.maxY, float(r.height))};
        if (hits == 0) {
            piece(c.minX, c.minY, c.maxX, c.maxY, true);
        } else {
            float y0 = Max(c.minY, d.minY), y1 = Min(c.maxY, d.maxY);
            float x0 = Max(c.minX, d.minX), x1 = Min(c.maxX, d.maxX);
            piece(c.minX, c.minY, c.maxX, y0, true);
            piece(c.minX, y1, c.maxX, c.maxY, true);
            piece(c.minX, y0, x0, y1, true);
            piece(x1, y0, c.maxX, y1, true);
            piece(x0, y0, x1, y1, false);
        }
    }
    MarkDrawn(b);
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
    int w = r.width, h = r.height;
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
    glGenTextures(1, &r.white);
    glBindTexture(GL_TEXTURE_2D, r.white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &kWhite);

    // The first copy of the screen has the driver build the code it copies
    // with, which takes tens of milliseconds on a software rasterizer: done
    // here, before anything is shown, and not in the middle of play.
    const GLuint warm = backend::NewTexture(1, 1);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1);
    glDeleteTextures(1, &warm);

    r.vertices.resize(kInitialVertices);
    r.runs.reserve(4096);
    r.layer.keys.reserve(4096);
    r.layer.lastKeys.reserve(4096);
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
    UpdateColour();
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
    if (r.white != 0)
        glDeleteTextures(1, &r.white);
    if (r.layer.texture != 0)
        glDeleteTextures(1, &r.layer.texture);
    r.layer = Renderer::Layer();
    r.vbo = r.white = 0;
    r.boundProgram = 0;
    r.viewW = r.viewH = 0;
}

void SetPlainRendering(bool on) {
    r.plainNext = on;
}

void BeginFrame(int width, int height) {
    NextScaledCopyFrame();
    r.plain = r.plainNext;
    r.width = width;
    r.height = height;
    r.used = 0;
    r.runs.clear();
    r.clearPending = false;
    r.cleared = false;
    r.drawnCount = 0;
    r.drawnOverflow = false;
    r.layer.open = false;
    r.layer.drawn = false;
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

// This frame's vertices, into the buffer the runs draw from.
void Upload() {
    gl.BindBuffer(GL_ARRAY_BUFFER, r.vbo);
    if (r.gpuCapacity < int(r.vertices.size())) {
        r.gpuCapacity = int(r.vertices.size());
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(r.vertices.size() * sizeof(Vertex)), nullptr,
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
    gl.BufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(size_t(r.used) * sizeof(Vertex)),
                     r.vertices.data());
}

// Runs [begin, end) of the uploaded ones. `backSet`: the clear colour has
// been given to the fold's shader in this flush.
void DrawRuns(size_t begin, size_t end, bool &backSet) {
    GLuint bound = 0;
    for (size_t i = begin; i < end; ++i) {
        const Run &run = r.runs[i];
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
            gl.Uniform3f(r.uBack, float(r.backByte[0]) / 255, float(r.backByte[1]) / 255,
                         float(r.backByte[2]) / 255);
            backSet = true;
        }
        SetBlending(run.blend);
        glDrawArrays(GL_TRIANGLES, run.first, run.count);
    }
}

// The clear if one is pending, then runs [from, n), and the queue emptied.
// Runs past `n` are the copy of the screen, drawn first; with `copyAt`, the
// screen is copied once the runs before it are drawn.
void DrawQueued(size_t n, size_t from, size_t copyAt) {
    ClearIfPending();
    if (r.used == 0) {
        r.runs.clear();
        return;
    }
    Upload();
    bool backSet = false;
    DrawRuns(n, r.runs.size(), backSet);
    if (copyAt > 0) {
        DrawRuns(from, copyAt, backSet);
        CopyScreen();
        from = copyAt;
    }
    DrawRuns(from, n, backSet);
    UseProgram(r.programs[kTinted]);
    r.used = 0;
    r.runs.clear();
}

// The end of a frame drawn since its clear. As far as its runs are the ones
// the copy of the screen holds, that copy is drawn in their place (and in
// place of the clear). As far as they are last frame's again, and more than
// the copy holds, the screen they leave is copied once they are drawn.
void DrawWithLayer() {
    Renderer::Layer &l = r.layer;
    l.open = false;
    if (!r.runs.empty())
        KeyRun(r.runs.back());
    if (PictureGeneration() != l.generation) {
        // A picture was made or given up during the frame: its keys are
        // not the pictures' it drew with.
        l.lastKeys.clear();
        FlushDrawing();
        return;
    }
    const size_t n = r.runs.size();
    size_t from = 0;
    if (l.holds != 0 && size_t(l.holdsRuns) <= n && l.keys[size_t(l.holdsRuns) - 1] == l.holds)
        from = size_t(l.holdsRuns);
    size_t same = 0;
    while (same < n && same < l.lastKeys.size() && l.keys[same] == l.lastKeys[same])
        ++same;
    size_t copyAt = 0;
    const int least = same == n ? kWholeLayerMinVertices : kLayerMinVertices;
    if (same > from && r.runs[same - 1].first + r.runs[same - 1].count >= least) {
        copyAt = same;
        l.holds = l.keys[same - 1];
        l.holdsRuns = int(same);
    }
    std::swap(l.keys, l.lastKeys);

    if (from > 0) {
        static const float kU[4] = {0, 1, 1, 0}, kV[4] = {1, 1, 0, 0};
        const float xs[4] = {0, float(r.width), float(r.width), 0};
        const float ys[4] = {0, 0, float(r.height), float(r.height)};
        r.runs.push_back({0, l.texture, GL_NEAREST, false, kPicture, r.used, 0});
        Quad(xs, ys, kU, kV, 0xffffffffu);
        r.clearPending = false;
        l.drawn = true;
    }
    DrawQueued(n, from, copyAt);
}

} // namespace

void FlushDrawing() {
    if (r.layer.open) {
        // Drawn before the frame ended (a picture loaded mid-frame): what
        // follows is not drawn over the clear.
        r.layer.open = false;
        r.layer.lastKeys.clear();
    }
    DrawQueued(r.runs.size(), 0, 0);
}

void EndFrame() {
    if (r.layer.open)
        DrawWithLayer();
    else
        FlushDrawing();
    if (r.capturePixels != nullptr)
        Capture();
}

bool DrawnFromScreenCopy() {
    return r.layer.drawn;
}

void KeepStillFrameCopies(bool on) {
    r.stillCopies = on;
}

void CaptureNextFrame(std::vector<uint8_t> *pixels, int *width, int *height) {
    r.capturePixels = pixels;
    r.captureW = width;
    r.captureH = height;
}

} // namespace backend

// --- the framework --------------------------------------------------------------

void SetColor(float red, float green, float blue) {
    r.red = red;
    r.green = green;
    r.blue = blue;
    r.colourStale = true;
}

void SetAlpha(float a) {
    r.alpha = std::isnan(a) ? 0 : a;
    r.colourStale = true;
}

void SetBlend(int mode) {
    r.blendMode = mode == 1 ? 1 : 0;
    r.colourStale = true;
}

void DrawRect(float x, float y, float w, float h) {
    if (!backend::InRender() || !std::isfinite(x + y + w + h))
        return;
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    const Box b = {x, y, x + w, y + h};
    if (w == 0 || h == 0 || OffScreen(b))
        return;
    UpdateColour();
    if (Invisible())
        return;
    if (!r.plain && r.opaqueColour && x <= 0 && y <= 0 && x + w >= float(r.width) &&
        y + h >= float(r.height)) {
        // An opaque rectangle over the whole screen hides everything drawn so
        // far: forget that and clear instead.
        r.used = 0;
        r.runs.clear();
        r.clearPending = true;
        r.clearR = Clamp(r.red, 0, 255) / 255;
        r.clearG = Clamp(r.green, 0, 255) / 255;
        r.clearB = Clamp(r.blue, 0, 255) / 255;
        // The bytes the clear leaves in the frame, for colours laid over it.
        r.backByte[0] = uint8_t(r.rgba & 0xff);
        r.backByte[1] = uint8_t(r.rgba >> 8 & 0xff);
        r.backByte[2] = uint8_t(r.rgba >> 16 & 0xff);
        if (r.stillCopies)
            StartKeys();
        r.cleared = true;
        r.drawnCount = 0;
        r.drawnOverflow = false;
        return;
    }
    if (r.opaqueColour) {
        float xs[4] = {b.minX, b.maxX, b.maxX, b.minX};
        float ys[4] = {b.minY, b.minY, b.maxY, b.maxY};
        TakeOverClear(b);
        ShapeQuad(xs, ys, false);
        return;
    }
    BlendedRect(b);
}

void DrawOval(float x, float y, float w, float h) {
    if (!backend::InRender() || !std::isfinite(x + y + w + h))
        return;
    float rx = std::fabs(w) * 0.5f, ry = std::fabs(h) * 0.5f;
    float cx = x + w * 0.5f, cy = y + h * 0.5f;
    const Box b = {cx - rx, cy - ry, cx + rx, cy + ry};
    if (rx <= 0 || ry <= 0 || OffScreen(b))
        return;
    UpdateColour();
    if (Invisible())
        return;
    // Enough edges that no chord strays more than a quarter pixel from the curve.
    float radius = rx > ry ? rx : ry;
    int n = 8;
    if (radius > 0.5f) {
        float step = std::acos(1 - 0.25f / radius);
        n = int(std::ceil(kPi / step));
        n = n < 8 ? 8 : (n > 256 ? 256 : n);
    }
    // A blended oval over something drawn since the clear is cut along its
    // edges: the slices that lie over the clear colour alone are written
    // unblended in their blended colour, only the rest is blended. The
    // slices share their edges, so every pixel is drawn once either way.
    bool usable = !r.opaqueColour && r.cleared && !r.drawnOverflow && !r.plain;
    bool anyHit = false;
    for (int i = 0; usable && !anyHit && i < r.drawnCount; ++i)
        anyHit = Overlap(b, r.drawn[i]);
    const bool overClear = TakeOverClear(b) && !r.opaqueColour;
    const bool split = usable && anyHit;
    const int drawnBefore = r.drawnCount - (r.drawnOverflow ? 0 : 1);
    EnsureRoom(3 * n);
    float c = std::cos(2 * kPi / float(n)), s = std::sin(2 * kPi / float(n));
    for (int pass = 0; pass < (split ? 2 : 1); ++pass) {
        // Without a split, one pass; with one, the slices over the clear
        // colour first, then the blended ones.
        const bool sliceOverClear = split ? pass == 0 : overClear;
        const uint32_t rgba = sliceOverClear ? OverClear(r.rgba) : r.rgba;
        bool wanted = false;
        float dx = 1, dy = 0; // unit vector, turned one edge at a time
        for (int i = 0; i < n; ++i) {
            float ndx = dx * c - dy * s, ndy = dx * s + dy * c;
            if (i == n - 1) {
                ndx = 1;
                ndy = 0;
            }
            const float ax = cx + rx * dx, ay = cy + ry * dy;
            const float bx = cx + rx * ndx, by = cy + ry * ndy;
            if (split) {
                const Box t = {Min(cx, Min(ax, bx)), Min(cy, Min(ay, by)), Max(cx, Max(ax, bx)),
                               Max(cy, Max(ay, by))};
                bool clean = true;
                for (int k = 0; clean && k < drawnBefore; ++k)
                    clean = !Overlap(t, r.drawn[k]);
                if (clean != sliceOverClear) {
                    dx = ndx;
                    dy = ndy;
                    continue;
                }
            }
            if (!wanted) {
                Want(0, r.white, GL_NEAREST, !(r.opaqueColour || sliceOverClear), kShape);
                wanted = true;
            }
            Emit(cx, cy, 0.5f, 0.5f, rgba);
            Emit(ax, ay, 0.5f, 0.5f, rgba);
            Emit(bx, by, 0.5f, 0.5f, rgba);
            dx = ndx;
            dy = ndy;
        }
    }
}

void DrawLine(float x1, float y1, float x2, float y2) {
    if (!backend::InRender() || !std::isfinite(x1 + y1 + x2 + y2))
        return;
    float dx = x2 - x1, dy = y2 - y1;
    float len = std::sqrt(dx * dx + dy * dy);
    // One pixel wide, as a thin quad along the line.
    float nx, ny, ex, ey;
    if (len < 1e-4f) {
        nx = 0;
        ny = 0.5f;
        ex = 0.5f;
        ey = 0;
    } else {
        nx = -dy / len * 0.5f;
        ny = dx / len * 0.5f;
        ex = ey = 0;
    }
    float xs[4] = {x1 - ex + nx, x2 + ex + nx, x2 + ex - nx, x1 - ex - nx};
    float ys[4] = {y1 - ey + ny, y2 + ey + ny, y2 + ey - ny, y1 - ey - ny};
    const Box b = BoundsOf(xs, ys);
    if (OffScreen(b))
        return;
    UpdateColour();
    if (Invisible())
        return;
    const bool overClear = TakeOverClear(b) && !r.opaqueColour;
    ShapeQuad(xs, ys, overClear);
}

void DrawImage(Image image, float x, float y, float rotation, float scaleX, float scaleY,
               int frame) {
    if (!backend::InRender() || !std::isfinite(x + y + rotation + scaleX + scaleY))
        return;
    const backend::Picture *pic = backend::FindPicture(image);
    if (pic == nullptr || frame < 0 || frame >= pic->frameCount)
        return;
    backend::FrameRect fr{0, 0};
    backend::FrameOrigin(pic->width, pic->frameW, pic->frameH, frame, fr);
    const float fw = float(pic->frameW), fh = float(pic->frameH);
    const float hx = pic->midHandle ? fw * 0.5f : 0, hy = pic->midHandle ? fh * 0.5f : 0;

    // Positive angles turn counter-clockwise on a screen whose y grows down.
    const float turn = rotation == 0 ? 0.0f : std::fmod(rotation, 360.0f);
    float c = 1, s = 0;
    if (turn != 0) {
        float rad = turn * kPi / 180;
        c = std::cos(rad);
        s = std::sin(rad);
    }
    // Where a point of the frame (in texels from its handle) lands.
    auto place = [&](float lx, float ly, float &px, float &py) {
        lx *= scaleX;
        ly *= scaleY;
        px = x + lx * c + ly * s;
        py = y - lx * s + ly * c;
    };
    // The whole frame's corners on the screen, in order around the edge.
    auto corners = [&](float *xs, float *ys) {
        place(-hx, -hy, xs[0], ys[0]);
        place(fw - hx, -hy, xs[1], ys[1]);
        place(fw - hx, fh - hy, xs[2], ys[2]);
        place(-hx, fh - hy, xs[3], ys[3]);
    };
    // The frame's top left corner on the screen decides whether it lands
    // pixel for pixel (a turned frame never does).
    float minCornerX, minCornerY;
    place(-hx, -hy, minCornerX, minCornerY);
    if ((scaleX < 0 || scaleY < 0) && turn == 0) {
        float xs[4], ys[4];
        corners(xs, ys);
        const Box whole = BoundsOf(xs, ys);
        minCornerX = whole.minX;
        minCornerY = whole.minY;
    }
    // A frame landing pixel for pixel is sampled texel for texel; anything
    // scaled or turned is filtered, with the edge half a texel in so that the
    // neighbouring frame never leaks in.
    const bool exact = turn == 0 && std::fabs(std::fabs(scaleX) - 1) < 1e-5f &&
                       std::fabs(std::fabs(scaleY) - 1) < 1e-5f &&
                       std::fabs(minCornerX - std::round(minCornerX)) < 1e-3f &&
                       std::fabs(minCornerY - std::round(minCornerY)) < 1e-3f;
    // Drawn smaller and unturned: a copy of the picture resampled to that
    // size gives the same pixels drawn texel for texel, for far less fill.
    if (!exact && turn == 0 && !r.plain && r.stillCopies) {
        float atX = 0, atY = 0;
        if (const Image copy =
                backend::ScaledCopy(image, minCornerX, minCornerY, scaleX, scaleY, atX, atY)) {
            DrawImage(copy, atX, atY, 0, 1, 1, frame);
            return;
        }
        pic = backend::FindPicture(image); // the pictures may have moved
    }
    const float inset = exact ? 0.0f : 0.5f;

    const float tw = float(pic->width), th = float(pic->height);
    const float u0 = (float(fr.x) + inset) / tw, u1 = (float(fr.x) + fw - inset) / tw;
    const float v0 = (float(fr.y) + inset) / th, v1 = (float(fr.y) + fh - inset) / th;
    const float spanX = fw - 2 * inset, spanY = fh - 2 * inset;
    // The share of the way across the frame at which texel column `tx` (or
    // row) lies, on the same map from the screen to the texture as the whole
    // frame's, so that any piece of the frame samples as the whole would.
    auto acrossX = [&](float tx) { return spanX > 0 ? Clamp((tx - inset) / spanX, 0, 1) : 0; };
    auto acrossY = [&](float ty) { return spanY > 0 ? Clamp((ty - inset) / spanY, 0, 1) : 0; };
    // The piece between two such shares on each axis.
    auto piece = [&](float ax, float bx, float ay, float by, uint32_t rgba) {
        const float lx0 = -hx + ax * fw, lx1 = -hx + bx * fw;
        const float ly0 = -hy + ay * fh, ly1 = -hy + by * fh;
        float xs[4], ys[4];
        place(lx0, ly0, xs[0], ys[0]);
        place(lx1, ly0, xs[1], ys[1]);
        place(lx1, ly1, xs[2], ys[2]);
        place(lx0, ly1, xs[3], ys[3]);
        if (OffScreen(BoundsOf(xs, ys)))
            return;
        const float ua = u0 + ax * (u1 - u0), ub = u0 + bx * (u1 - u0);
        const float va = v0 + ay * (v1 - v0), vb = v0 + by * (v1 - v0);
        float us[4] = {ua, ub, ub, ua};
        float vs[4] = {va, va, vb, vb};
        Quad(xs, ys, us, vs, rgba);
    };
    const GLint filter = exact ? GL_NEAREST : GL_LINEAR;
    UpdateColour();
    if (Invisible())
        return;
    const bool opaque = r.opaqueColour && pic->opaqueFrame[size_t(frame)];

    // A solid frame in white at part alpha over the clear colour alone is
    // drawn as it is, with the clear colour laid over it at the rest of the
    // alpha: the same pixels, and both draws take the rasterizer's fast path,
    // where the blend with the clear colour would not.
    const uint32_t partAlpha = r.rgba >> 24;
    const bool whiteAtPartAlpha =
        r.blendMode == 0 && partAlpha < 255 && (r.rgba & 0xffffffu) == partAlpha * 0x010101u;
    if (whiteAtPartAlpha && !r.plain && pic->opaqueFrame[size_t(frame)]) {
        float xs[4], ys[4];
        corners(xs, ys);
        const Box whole = BoundsOf(xs, ys);
        if (OffScreen(whole))
            return;
        if (LiesOverClear(whole)) {
            MarkDrawn(whole);
            const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
            Want(image, pic->texture, filter, false, kPicture);
            Quad(xs, ys, us, vs, 0xffffffffu);
            const uint32_t rest = 255 - partAlpha;
            uint32_t veil = rest << 24;
            for (int k = 0; k < 3; ++k)
                veil |= ((r.backByte[k] * rest + 127) / 255) << (8 * k);
            static const float kUV[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            Want(0, r.white, GL_NEAREST, true, kShape);
            Quad(xs, ys, kUV, kUV, veil);
            return;
        }
    }

    // A large frame drawn large is drawn cell by cell: clear cells not at
    // all, solid ones unblended, the rest blended. Cells next to each other
    // in a row and alike are drawn as one piece.
    const backend::FrameCells *grid =
        r.plain || opaque ? nullptr : backend::PictureCells(image, frame);
    if (grid != nullptr && fw * std::fabs(scaleX) >= kCutPixels &&
        fh * std::fabs(scaleY) >= kCutPixels) {
        float xs[4], ys[4];
        corners(xs, ys);
        const Box whole = BoundsOf(xs, ys);
        if (OffScreen(whole))
            return;
        const bool overClear = TakeOverClear(whole) && r.rgba != 0xffffffffu;
        const Program program = PictureProgram(overClear);
        for (int pass = 0; pass < 2; ++pass) {
            // First the solid cells, unblended where the colour is opaque;
            // then the rest.
            const bool solidPass = pass == 0;
            if (solidPass && !r.opaqueColour && !overClear)
                continue;
            if (solidPass)
                Want(image, pic->texture, filter, false, program);
            else
                Want(image, pic->texture, filter, !overClear, program);
            for (int row = 0; row < grid->rows; ++row) {
                const uint8_t *kinds = &grid->kind[size_t(row) * grid->columns];
                const float ay = acrossY(float(row * grid->cellH));
                const float by = acrossY(float(std::min(pic->frameH, (row + 1) * grid->cellH)));
                for (int col = 0; col < grid->columns;) {
                    auto mine = [&](uint8_t k) {
                        if (k == backend::FrameCells::Clear)
                            return false;
                        const bool solid =
                            k == backend::FrameCells::Solid && (r.opaqueColour || overClear);
                        return solid == solidPass;
                    };
                    if (!mine(kinds[col])) {
                        ++col;
                        continue;
                    }
                    int end = col + 1;
                    while (end < grid->columns && mine(kinds[end]))
                        ++end;
                    const float ax = acrossX(float(col * grid->cellW));
                    const float bx = acrossX(float(std::min(pic->frameW, end * grid->cellW)));
                    piece(ax, bx, ay, by, r.rgba);
                    col = end;
                }
            }
        }
        return;
    }

    // Otherwise only the part of the frame that holds ink is drawn: the rest
    // is clear and would leave the screen as it is.
    float t0x = 0, t1x = 1, t0y = 0, t1y = 1;
    if (!r.plain) {
        if (const backend::FrameBounds *fb = backend::PictureBounds(image)) {
            const backend::FrameBounds &b = fb[frame];
            if (b.x1 == 0)
                return; // nothing in the frame shows
            t0x = acrossX(float(b.x0));
            t1x = acrossX(float(b.x1));
            t0y = acrossY(float(b.y0));
            t1y = acrossY(float(b.y1));
        }
    }
    const float lx0 = -hx + t0x * fw, lx1 = -hx + t1x * fw;
    const float ly0 = -hy + t0y * fh, ly1 = -hy + t1y * fh;
    float xs[4], ys[4];
    place(lx0, ly0, xs[0], ys[0]);
    place(lx1, ly0, xs[1], ys[1]);
    place(lx1, ly1, xs[2], ys[2]);
    place(lx0, ly1, xs[3], ys[3]);
    const Box box = BoundsOf(xs, ys);
    if (OffScreen(box))
        return;

    const float ua = u0 + t0x * (u1 - u0), ub = u0 + t1x * (u1 - u0);
    const float va = v0 + t0y * (v1 - v0), vb = v0 + t1y * (v1 - v0);
    float us[4] = {ua, ub, ub, ua};
    float vs[4] = {va, va, vb, vb};
    const bool overClear = TakeOverClear(box) && !opaque && r.rgba != 0xffffffffu;
    Want(image, pic->texture, filter, !(opaque || overClear), PictureProgram(overClear));
    Quad(xs, ys, us, vs, r.rgba);
}

// The renderer. Every drawing call of a frame appends two or more triangles
// to one vertex array; consecutive calls that share a texture, a filter and
// blending on/off form one run, and each run is one draw call when the frame
// ends. Colours are premultiplied by alpha (and so are the textures), which
// lets alpha blending and additive blending share one blend function: an
// additive vertex simply carries alpha 0.
#include "framework/glfw/backend_internal.h"
#include "framework/glfw/backend_util.h"
#include "framework/glfw/test_hooks.h"

#include <cmath>
#include <cstddef>

namespace {

using backend::gl;

struct Vertex {
    float x, y, u, v;
    uint32_t rgba; // premultiplied, bytes in R, G, B, A order
};

// One draw call: a run of vertices with the same texture and state.
struct Run {
    Image image; // 0 for the white texture of the shapes
    GLuint texture;
    GLint filter;
    bool blend;
    int first, count;
};

constexpr int kInitialVertices = 1 << 16;
constexpr float kPi = 3.14159265358979f;

struct Renderer {
    GLuint program = 0, vbo = 0, white = 0;
    GLint uScale = -1, uTexture = -1;
    std::vector<Vertex> vertices; // sized to capacity; `used` are this frame's
    int used = 0;
    int gpuCapacity = 0;
    std::vector<Run> runs;
    int width = 0, height = 0;
    bool clearPending = false;
    float clearR = 0, clearG = 0, clearB = 0;
    // Drawing state.
    float red = 255, green = 255, blue = 255, alpha = 1;
    int blendMode = 0;
    uint32_t rgba = 0xffffffff;
    bool opaqueColour = true; // alpha 1 and alpha blending: may draw unblended
    bool blendEnabled = true; // GL's current state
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

const char *kFragmentShader = R"(#version 120
uniform sampler2D uTexture;
varying vec2 vUV;
varying vec4 vColour;
void main() {
    gl_FragColor = texture2D(uTexture, vUV) * vColour;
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

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

void UpdateColour() {
    float a = Clamp(r.alpha, 0, 1);
    auto byte = [](float v) { return uint32_t(v + 0.5f); };
    uint32_t cr = byte(Clamp(r.red, 0, 255) * a);
    uint32_t cg = byte(Clamp(r.green, 0, 255) * a);
    uint32_t cb = byte(Clamp(r.blue, 0, 255) * a);
    uint32_t ca = r.blendMode == 1 ? 0 : byte(a * 255);
    r.rgba = cr | cg << 8 | cb << 16 | ca << 24;
    r.opaqueColour = r.blendMode != 1 && ca == 255;
}

void EnsureRoom(int more) {
    if (r.used + more <= int(r.vertices.size()))
        return;
    size_t want = r.vertices.size() * 2;
    while (want < size_t(r.used + more))
        want *= 2;
    r.vertices.resize(want);
}

// The run the next vertices belong to.
void Want(Image image, GLuint texture, GLint filter, bool blend) {
    if (!r.runs.empty()) {
        Run &last = r.runs.back();
        if (last.texture == texture && last.filter == filter && last.blend == blend &&
            last.first + last.count == r.used)
            return;
    }
    r.runs.push_back({image, texture, filter, blend, r.used, 0});
}

void Emit(float x, float y, float u, float v) {
    r.vertices[size_t(r.used++)] = {x, y, u, v, r.rgba};
    ++r.runs.back().count;
}

// A quad as two triangles; corners in order around the edge.
void Quad(const float *xs, const float *ys, const float *us, const float *vs) {
    EnsureRoom(6);
    static const int kOrder[6] = {0, 1, 2, 0, 2, 3};
    for (int k : kOrder)
        Emit(xs[k], ys[k], us[k], vs[k]);
}

bool OffScreen(float minX, float minY, float maxX, float maxY) {
    return maxX <= 0 || maxY <= 0 || minX >= float(r.width) || minY >= float(r.height);
}

void ShapeQuad(const float *xs, const float *ys) {
    static const float kUV[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    Want(0, r.white, GL_NEAREST, !r.opaqueColour);
    Quad(xs, ys, kUV, kUV);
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
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    if (vs == 0)
        return false;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader, error);
    if (fs == 0) {
        gl.DeleteShader(vs);
        return false;
    }
    r.program = gl.CreateProgram();
    gl.AttachShader(r.program, vs);
    gl.AttachShader(r.program, fs);
    gl.BindAttribLocation(r.program, 0, "aPos");
    gl.BindAttribLocation(r.program, 1, "aUV");
    gl.BindAttribLocation(r.program, 2, "aColour");
    gl.LinkProgram(r.program);
    gl.DeleteShader(vs);
    gl.DeleteShader(fs);
    GLint ok = 0;
    gl.GetProgramiv(r.program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[512] = {};
        gl.GetProgramInfoLog(r.program, sizeof log - 1, nullptr, log);
        error = log;
        gl.DeleteProgram(r.program);
        r.program = 0;
        return false;
    }
    gl.UseProgram(r.program);
    r.uScale = gl.GetUniformLocation(r.program, "uScale");
    r.uTexture = gl.GetUniformLocation(r.program, "uTexture");
    gl.Uniform1i(r.uTexture, 0);
    gl.ActiveTexture(GL_TEXTURE0);

    static const uint32_t kWhite = 0xffffffff;
    glGenTextures(1, &r.white);
    glBindTexture(GL_TEXTURE_2D, r.white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, &kWhite);

    r.vertices.resize(kInitialVertices);
    r.runs.reserve(4096);
    gl.GenBuffers(1, &r.vbo);
    gl.BindBuffer(GL_ARRAY_BUFFER, r.vbo);
    r.gpuCapacity = 0;

    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    r.blendEnabled = true;
    UpdateColour();
    return true;
}

void ShutdownRenderer() {
    if (r.program != 0)
        gl.DeleteProgram(r.program);
    if (r.vbo != 0)
        gl.DeleteBuffers(1, &r.vbo);
    if (r.white != 0)
        glDeleteTextures(1, &r.white);
    r.program = r.vbo = r.white = 0;
}

void BeginFrame(int width, int height) {
    r.width = width;
    r.height = height;
    r.used = 0;
    r.runs.clear();
    r.clearPending = false;
    glViewport(0, 0, width, height);
    gl.Uniform2f(r.uScale, 2.0f / float(width), -2.0f / float(height));
}

void FlushDrawing() {
    if (r.clearPending) {
        glClearColor(r.clearR, r.clearG, r.clearB, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        r.clearPending = false;
    }
    if (r.used == 0) {
        r.runs.clear();
        return;
    }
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
    GLuint bound = 0;
    for (const Run &run : r.runs) {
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
        SetBlending(run.blend);
        glDrawArrays(GL_TRIANGLES, run.first, run.count);
    }
    r.used = 0;
    r.runs.clear();
}

void EndFrame() {
    FlushDrawing();
    if (r.capturePixels != nullptr)
        Capture();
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
    UpdateColour();
}

void SetAlpha(float a) {
    r.alpha = std::isnan(a) ? 0 : a;
    UpdateColour();
}

void SetBlend(int mode) {
    r.blendMode = mode == 1 ? 1 : 0;
    UpdateColour();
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
    if (w == 0 || h == 0 || OffScreen(x, y, x + w, y + h))
        return;
    if (r.opaqueColour && x <= 0 && y <= 0 && x + w >= float(r.width) && y + h >= float(r.height)) {
        // An opaque rectangle over the whole screen hides everything drawn so
        // far: forget that and clear instead.
        r.used = 0;
        r.runs.clear();
        r.clearPending = true;
        r.clearR = Clamp(r.red, 0, 255) / 255;
        r.clearG = Clamp(r.green, 0, 255) / 255;
        r.clearB = Clamp(r.blue, 0, 255) / 255;
        return;
    }
    float xs[4] = {x, x + w, x + w, x};
    float ys[4] = {y, y, y + h, y + h};
    ShapeQuad(xs, ys);
}

void DrawOval(float x, float y, float w, float h) {
    if (!backend::InRender() || !std::isfinite(x + y + w + h))
        return;
    float rx = std::fabs(w) * 0.5f, ry = std::fabs(h) * 0.5f;
    float cx = x + w * 0.5f, cy = y + h * 0.5f;
    if (rx <= 0 || ry <= 0 || OffScreen(cx - rx, cy - ry, cx + rx, cy + ry))
        return;
    // Enough edges that no chord strays more than a quarter pixel from the curve.
    float radius = rx > ry ? rx : ry;
    int n = 8;
    if (radius > 0.5f) {
        float step = std::acos(1 - 0.25f / radius);
        n = int(std::ceil(kPi / step));
        n = n < 8 ? 8 : (n > 256 ? 256 : n);
    }
    Want(0, r.white, GL_NEAREST, !r.opaqueColour);
    EnsureRoom(3 * n);
    float c = std::cos(2 * kPi / float(n)), s = std::sin(2 * kPi / float(n));
    float dx = 1, dy = 0; // unit vector, turned one edge at a time
    for (int i = 0; i < n; ++i) {
        float ndx = dx * c - dy * s, ndy = dx * s + dy * c;
        if (i == n - 1) {
            ndx = 1;
            ndy = 0;
        }
        Emit(cx, cy, 0.5f, 0.5f);
        Emit(cx + rx * dx, cy + ry * dy, 0.5f, 0.5f);
        Emit(cx + rx * ndx, cy + ry * ndy, 0.5f, 0.5f);
        dx = ndx;
        dy = ndy;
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
    float minX = xs[0], maxX = xs[0], minY = ys[0], maxY = ys[0];
    for (int k = 1; k < 4; ++k) {
        minX = std::fmin(minX, xs[k]);
        maxX = std::fmax(maxX, xs[k]);
        minY = std::fmin(minY, ys[k]);
        maxY = std::fmax(maxY, ys[k]);
    }
    if (OffScreen(minX, minY, maxX, maxY))
        return;
    ShapeQuad(xs, ys);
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
    float fw = float(pic->frameW), fh = float(pic->frameH);
    float hx = pic->midHandle ? fw * 0.5f : 0, hy = pic->midHandle ? fh * 0.5f : 0;
    float lx[4] = {-hx, fw - hx, fw - hx, -hx};
    float ly[4] = {-hy, -hy, fh - hy, fh - hy};

    // Positive angles turn counter-clockwise on a screen whose y grows down.
    float turn = std::fmod(rotation, 360.0f);
    float c = 1, s = 0;
    if (turn != 0) {
        float rad = turn * kPi / 180;
        c = std::cos(rad);
        s = std::sin(rad);
    }
    float xs[4], ys[4];
    float minX = 1e30f, minY = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (int k = 0; k < 4; ++k) {
        float px = lx[k] * scaleX, py = ly[k] * scaleY;
        xs[k] = x + px * c + py * s;
        ys[k] = y - px * s + py * c;
        minX = std::fmin(minX, xs[k]);
        maxX = std::fmax(maxX, xs[k]);
        minY = std::fmin(minY, ys[k]);
        maxY = std::fmax(maxY, ys[k]);
    }
    if (OffScreen(minX, minY, maxX, maxY))
        return;

    // A frame landing pixel for pixel is sampled texel for texel; anything
    // scaled or turned is filtered, with the edge half a texel in so that the
    // neighbouring frame never leaks in.
    bool exact = turn == 0 && std::fabs(std::fabs(scaleX) - 1) < 1e-5f &&
                 std::fabs(std::fabs(scaleY) - 1) < 1e-5f &&
                 std::fabs(minX - std::round(minX)) < 1e-3f &&
                 std::fabs(minY - std::round(minY)) < 1e-3f;
    float inset = exact ? 0.0f : 0.5f;
    float tw = float(pic->width), th = float(pic->height);
    float u0 = (float(fr.x) + inset) / tw, u1 = (float(fr.x) + fw - inset) / tw;
    float v0 = (float(fr.y) + inset) / th, v1 = (float(fr.y) + fh - inset) / th;
    float us[4] = {u0, u1, u1, u0};
    float vs[4] = {v0, v0, v1, v1};
    bool blend = !(r.opaqueColour && pic->opaqueFrame[size_t(frame)]);
    Want(image, pic->texture, exact ? GL_NEAREST : GL_LINEAR, blend);
    Quad(xs, ys, us, vs);
}

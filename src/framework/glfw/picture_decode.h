// What a picture file decodes to: its texels, premultiplied, with which
// 8 x 8 blocks of them are opaque or hold ink, and from those the facts
// the renderer is told about each frame. What the file's header declares is
// checked before any of it is decoded.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/glfw/images.h"
#include "framework/glfw/png_check.h"

namespace backend {

// Texels from stb_image, or from the backend's own making.
using Pixels = std::unique_ptr<unsigned char, void (*)(void *)>;

// What the renderer is told about each frame of a picture (see images.h).
struct FrameFacts {
    std::vector<uint8_t> opaque;
    std::vector<FrameBounds> bounds;
    std::vector<FrameCells> cells; // empty when the frames are not cut up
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

// The frames a picture is cut into, which bound the size worth decoding.
struct Frames {
    int w = 0, h = 0, count = 0;
    bool operator==(const Frames &o) const { return w == o.w && h == o.h && count == o.count; }
};

// The block summaries of texels given row by row.
void StartSummary(Decoded &d);
void SummariseRow(Decoded &d, int y);

// Reads a picture file and checks what its header declares before any of
// it is decoded: false, with `error` saying why ("" for a missing file),
// when it is not to be decoded.
bool ReadChecked(const std::string &path, const Frames &frames, std::string &bytes,
                 PngSize &declared, std::string &error);
// The texels of a file that passed ReadChecked.
Decoded DecodeChecked(const std::string &bytes);
// Both in one.
Decoded DecodeFile(const std::string &path, const Frames &frames);

// Fills in d.facts for frames that fit the picture.
void Summarise(Decoded &d, const Frames &frames);

} // namespace backend

// Decoding a picture file with stb_image, after its header's checks, and
// summarising its texels block by block and frame by frame.
#include "framework/glfw/picture_decode.h"
#include "framework/glfw/files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

extern "C" {
unsigned char *stbi_load_from_memory(unsigned char const *buffer, int len, int *x, int *y,
                                     int *channels_in_file, int desired_channels);
void stbi_image_free(void *retval_from_stbi_load);
const char *stbi_failure_reason(void);
}

namespace backend {

namespace {

constexpr size_t kMaxFileBytes = 64u << 20;
constexpr int kMaxSide = 8192;
constexpr int kBlock = 8; // opacity is summarised per block of 8 x 8 texels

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

} // namespace

void StartSummary(Decoded &d) {
    const int bw = (d.w + kBlock - 1) / kBlock, bh = (d.h + kBlock - 1) / kBlock;
    d.opaqueBlock.assign(size_t(bw) * bh, 1);
    d.inkBlock.assign(size_t(bw) * bh, 0);
    d.allOpaque = true;
}

// Row `y` (premultiplied): the blocks it leaves less than opaque and those it inks.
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

} // namespace backend

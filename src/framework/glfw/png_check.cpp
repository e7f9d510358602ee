// The PNG header and chunk walk, and the size budget of a picture slot.
#include "framework/glfw/png_check.h"

#include <cstring>

namespace backend {

namespace {

const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

uint32_t Be32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Room to lay frames out in a different grid than the one the game cuts
// them from, and for a margin; far less than what a bomb declares.
constexpr double kSlack = 2;

} // namespace

std::string CheckPng(const uint8_t *bytes, size_t size, PngSize &out) {
    out = PngSize();
    if (size == 0)
        return "not a PNG picture (the file is empty)";
    if (size < sizeof kSignature)
        return std::memcmp(bytes, kSignature, size) == 0 ? "PNG picture cut short"
                                                         : "not a PNG picture";
    if (std::memcmp(bytes, kSignature, sizeof kSignature) != 0)
        return "not a PNG picture";
    size_t at = sizeof kSignature;
    bool first = true;
    for (;;) {
        if (size - at < 8)
            return "PNG picture cut short";
        const uint32_t length = Be32(bytes + at);
        const uint8_t *type = bytes + at + 4;
        if (length > 0x7fffffffu)
            return "damaged PNG picture (a chunk of impossible length)";
        if (first) {
            if (std::memcmp(type, "IHDR", 4) != 0 || length != 13)
                return "damaged PNG picture (no header)";
            if (size - at - 8 < 13)
                return "PNG picture cut short";
            const uint32_t w = Be32(bytes + at + 8), h = Be32(bytes + at + 12);
            if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu)
                return "damaged PNG picture (declares " + std::to_string(w) + "x" +
                       std::to_string(h) + ")";
            out.width = int(w);
            out.height = int(h);
            first = false;
        }
        if (size - at - 8 < size_t(length) + 4)
            return "PNG picture cut short";
        at += 8 + size_t(length) + 4;
        if (std::memcmp(type, "IEND", 4) == 0)
            return "";
    }
}

std::string PictureBudgetProblem(int w, int h, int fw, int fh, int count) {
    if (fw <= 0 || fh <= 0 || count <= 0)
        return ""; // no frames to measure by; the frame check refuses it
    // In doubles: exact this far, and no product of the game's numbers overflows.
    const double area = double(fw) * fh * count;
    if (double(w) * h <= kSlack * kSlack * area && w <= kSlack * double(fw) * count &&
        h <= kSlack * double(fh) * count)
        return "";
    return "declares " + std::to_string(w) + "x" + std::to_string(h) + ", far more than its " +
           std::to_string(count) + (count == 1 ? " frame" : " frames") + " of " +
           std::to_string(fw) + "x" + std::to_string(fh) + " can use; not loaded";
}

} // namespace backend

// Any string through the bitmap text, under a small drawing state taken from
// the first bytes of the input (sizes, rotation, alignment, symbol set, font
// slot and its metrics, position, and how full the draw list already is).
// Whatever the string: the list holds whole commands and never passes its
// limit, each character adds at most one glyph, every glyph is a frame 1..127
// of the font slot carrying the drawing state, and its position is finite.
// The right-aligned number formatter gets a value, width and pad from the
// same bytes and must return exactly `width` characters.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.h"

namespace {

// Reads the drawing state from the front of the input, zeros once it runs out.
struct Bytes {
    const uint8_t *p;
    size_t n;
    uint8_t Next() {
        if (n == 0)
            return 0;
        --n;
        return *p++;
    }
    int32_t Int() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v = v << 8 | Next();
        int32_t out;
        std::memcpy(&out, &v, sizeof out);
        return out;
    }
};

// Mostly ordinary sizes, now and then a degenerate one.
const float kSizes[16] = {1,     2,       3,      4, 5,  0.5f,  1.5f,  0.35f,
                          0.75f, 0.1875f, 0.375f, 0, -1, -2.5f, 10.0f, 1e-3f};
const float kAligns[8] = {1, 0, 2, 0.5f, 1.5f, -1, 3, 0.25f};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    constexpr size_t kHeader = 18;
    Bytes b{data, size < kHeader ? size : kHeader};
    c_MyApp &a = fuzz::App(0);

    a.p_ResetDraw();
    a.p_SetSize(kSizes[b.Next() % 16], kSizes[b.Next() % 16]);
    const uint8_t r = b.Next();
    a.p_SetRot(static_cast<float>(static_cast<int8_t>(b.Next())) * 360.0f / 128.0f +
               static_cast<float>(r % 4) * 90.0f);
    const float alignX = kAligns[b.Next() % 8], alignY = kAligns[b.Next() % 8];
    a.inputKind = b.Next() % 3;
    a.fontSlot = b.Next() % c_MyApp::kImageSlots;
    a.imageInfo[3 * a.fontSlot] = b.Next() % 40;     // advance
    a.imageInfo[3 * a.fontSlot + 1] = b.Next() % 40; // line height
    a.p_SetCol(b.Next(), b.Next(), b.Next(), static_cast<float>(b.Next()) / 255.0f);
    a.drawBlend = b.Next() % 2;
    // The list may already be nearly full: the glyphs must stop at its limit.
    const uint8_t fill = b.Next();
    a.drawCount = fill < 200 ? 0 : c_MyApp::kDrawListLimit - c_MyApp::kCmdFloats * (255 - fill);
    const float x = static_cast<float>(b.Next()) * 4 - 200, y = static_cast<float>(b.Next()) * 3;

    const size_t skip = size < kHeader ? size : kHeader;
    const std::string_view text(reinterpret_cast<const char *>(data) + skip, size - skip);
    const int before = a.drawCount;
    a.p_Text(x, y, text, alignX, alignY);
    const int after = a.drawCount;

    if (after % c_MyApp::kCmdFloats != 0 || after > c_MyApp::kDrawListLimit || after < before)
        fuzz::Fail("the draw list lost its shape", std::to_string(after));
    if ((after - before) / c_MyApp::kCmdFloats > static_cast<int>(text.size()))
        fuzz::Fail("more glyphs than characters");
    for (int p = before; p < after; p += c_MyApp::kCmdFloats) {
        const float *cmd = a.drawList.data() + p;
        const float frame = cmd[c_MyApp::kCmdFrame];
        if (cmd[c_MyApp::kCmdKind] != static_cast<float>(a.fontSlot))
            fuzz::Fail("a glyph drawn from another slot");
        if (!(frame >= 1 && frame <= 127) || frame != std::floor(frame))
            fuzz::Fail("a glyph frame outside the font", std::to_string(frame));
        if (!std::isfinite(cmd[c_MyApp::kCmdX]) || !std::isfinite(cmd[c_MyApp::kCmdY]))
            fuzz::Fail("a glyph at a position that is not a number");
        if (cmd[c_MyApp::kCmdSizeX] != a.drawSizeX || cmd[c_MyApp::kCmdRed] != a.drawRed ||
            cmd[c_MyApp::kCmdAlpha] != a.drawAlpha ||
            cmd[c_MyApp::kCmdBlend] != static_cast<float>(a.drawBlend))
            fuzz::Fail("a glyph without the drawing state");
    }

    // The number formatter.
    Bytes tail{data, size};
    const int32_t value = tail.Int();
    const int width = static_cast<int>(tail.Next() % 24) - 2;
    const std::string pad = text.empty() ? std::string(" ") : std::string(text.substr(0, 1));
    const std::string s = a.p_rstr(value, width, pad);
    if (width > 0 && s.size() != static_cast<size_t>(width))
        fuzz::Fail("p_rstr gave the wrong width", std::to_string(width) + " -> " + s);
    const std::string digits = std::to_string(value);
    if (width <= 0 && s != pad + digits)
        fuzz::Fail("p_rstr with no width lost the number", s);
    if (width > 0 && digits.size() <= static_cast<size_t>(width) &&
        s.compare(s.size() - digits.size(), digits.size(), digits) != 0)
        fuzz::Fail("p_rstr cut a number that fits", s);
    return 0;
}

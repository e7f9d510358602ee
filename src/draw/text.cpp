// Bitmap text: one image command per glyph of the font slot, with a small
// kerning table, button-symbol escapes and a two-character line break.
#include <cmath>

#include "app/c_MyApp.h"

namespace {

constexpr unsigned char kEscape = 172; // the not sign: the next character is a button
constexpr float kDegToRad = 0.017453292f;

// Extra advance by glyph number (character code - 32, or a symbol's frame).
int Kerning(int c, int otherwise) {
    switch (c) {
    case 87: // w
    case 77: // m
        return 2;
    case 55: // W
    case 45: // M
        return 1;
    case 70: // f
    case 73: // i
    case 76: // l
        return -3;
    case 74: // j
    case 75: // k
    case 78: // n
    case 82: // r
    case 83: // s
    case 84: // t
    case 90: // z
        return -1;
    default:
        return otherwise;
    }
}

struct Symbol {
    char letter;
    int frame;
    int extra;
};

// The button symbols reached by the escape, with their extra advance.
const Symbol kSymbols[] = {
    {'J', 96, 4},  {'K', 97, 4},  {'L', 98, 4},  {'I', 99, 4},  {'U', 100, 6},
    {'O', 101, 6}, {'Q', 102, 4}, {'E', 103, 4}, {'F', 104, 4}, {'W', 105, 4},
    {'S', 106, 4}, {'A', 107, 4}, {'D', 108, 4},
};

void SymbolFor(unsigned char ch, int &frame, int &extra) {
    for (const Symbol &s : kSymbols)
        if (s.letter == ch) {
            frame = s.frame;
            extra = s.extra;
            return;
        }
    frame = ch;
    extra = 4;
}

float SinDeg(float d) {
    return std::sin(d * kDegToRad);
}
float CosDeg(float d) {
    return std::cos(d * kDegToRad);
}

} // namespace

int c_MyApp::p_Text(float x, float y, std::string_view text, float alignX, float alignY) {
    // The text is read as if one space stood in front of it: index 0 is that
    // space and index i > 0 is text[i - 1].
    const int n = static_cast<int>(text.size()) + 1;
    auto at = [&](int i) -> unsigned char {
        return i == 0 ? ' ' : static_cast<unsigned char>(text[i - 1]);
    };
    const float advance = static_cast<float>(imageInfo[3 * fontSlot]);
    const float lineHeight = static_cast<float>(imageInfo[3 * fontSlot + 1]);

    // Measure everything but the last character.
    float h = 0;
    for (int i = 0; i < n - 1; ++i) {
        int k;
        if (at(i) == kEscape) {
            ++i;
            k = 2;
        } else {
            k = Kerning(at(i) - 32, 0);
        }
        h = static_cast<float>(p_Trunc(h + drawSizeX * (advance + static_cast<float>(k))));
    }

    const float theta = drawRotation;
    const float s1 = SinDeg(-theta - 90.0f), c1 = CosDeg(-theta - 90.0f);
    const float s2 = SinDeg(-theta), c2 = CosDeg(-theta);
    const float C = (alignY - 1.0f) / 2.0f;
    const float D = lineHeight * drawSizeY;
    const float a = x + 0.5f * alignX * h * s1 + C * D * s2;
    const float b = y - 0.5f * alignX * h * c1 - C * D * c2;

    float penX = a, penY = b;
    int lines = 0;
    const float lineSin = SinDeg(180.0f - theta), lineCos = CosDeg(180.0f - theta);
    const float stepSin = SinDeg(90.0f - theta), stepCos = CosDeg(90.0f - theta);
    for (int i = 0; i < n;) {
        unsigned char ch = at(i);
        int c = ch - 32;
        int k = 0;
        if (ch == kEscape) {
            if (i + 1 >= n)
                break; // a trailing escape has nothing to draw
            ++i;
            ch = at(i);
            SymbolFor(ch, c, k);
            if (inputKind == 0)
                c += 16;
        }
        k = Kerning(c, k);
        if (ch == '\\' && i + 1 < n && at(i + 1) == 'n') {
            ++lines;
            float o = drawSizeY * (lineHeight + static_cast<float>(k)) * static_cast<float>(lines);
            penX = a + lineSin * o;
            penY = b - lineCos * o;
            i += 2;
            continue;
        }
        ++i;
        if (c >= 1 && c <= 127)
            p_DrawImg(fontSlot, penX, penY, static_cast<float>(c));
        if (c == -32)
            continue; // a NUL character takes no room
        float o = (advance + static_cast<float>(k)) * drawSizeX;
        penX += stepSin * o;
        penY -= stepCos * o;
    }
    return 0;
}

std::string c_MyApp::p_rstr(int value, int width, std::string_view pad) {
    std::string s;
    if (width > 0)
        for (int k = 0; k <= width; ++k)
            s += pad;
    else
        s += pad;
    s += std::to_string(value);
    if (width <= 0)
        return s;
    size_t w = static_cast<size_t>(width);
    return s.size() > w ? s.substr(s.size() - w) : s;
}

std::string c_MyApp::p_rstr(int value) {
    return p_rstr(value, 11, " ");
}

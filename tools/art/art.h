// The picture generator's shared toolkit: colours, lit vector shapes, our own
// chunky letterforms and the description of one picture sheet. Every picture
// of the game is drawn here from code, at each resolution it ships in.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

constexpr double kPi = 3.14159265358979323846;

struct Rgb {
    double r, g, b;
};

constexpr Rgb Hex(std::uint32_t v) {
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}
constexpr Rgb Grey(int v) {
    return {v / 255.0, v / 255.0, v / 255.0};
}
Rgb Mix(Rgb a, Rgb b, double t);
Rgb Darker(Rgb c, double k); // multiplies every channel by (1 - k)

// The game's palette.
namespace pal {
constexpr Rgb kRed = Hex(0xE83A30);
constexpr Rgb kYellow = Hex(0xFFD23F);
constexpr Rgb kInk = Hex(0x1C1C28); // the dark outline of coloured pictures
constexpr Rgb kHighlight = Hex(0xF4F4F4);
constexpr Rgb kHelmet = Hex(0x2F7DE1);
constexpr Rgb kStarCore = Hex(0xFFF6B0);
constexpr Rgb kSteel = Hex(0xB8C0CC);
constexpr Rgb kSteelEdge = Hex(0x5A6270);
constexpr Rgb kAsphaltA = Hex(0x4A4D55);
constexpr Rgb kAsphaltB = Hex(0x55585F);
constexpr Rgb kKerbRed = Hex(0xD7263D);
constexpr Rgb kKerbWhite = Hex(0xF4F4F4);
// Tinted pictures: white to light grey bodies with a darker grey outline.
constexpr Rgb kTintWhite = Grey(255);
constexpr Rgb kTintLight = Grey(226);
constexpr Rgb kTintMid = Grey(150);
constexpr Rgb kTintLine = Grey(64);
} // namespace pal

void SetColour(cairo_t *cr, Rgb c, double alpha = 1.0);

// A path builder. It must only append to the current path (start every
// sub-path with move_to or new_sub_path) so shapes can be combined.
using PathFn = std::function<void(cairo_t *)>;

// Flat fill with one highlight crescent on the top-left and one shadow
// crescent on the bottom-right, as if lit from the top left, and a dark
// outline that lies wholly outside the shape.
struct Look {
    Rgb fill;
    Rgb line = pal::kInk;
    double lineWidth = 2.0; // outline thickness outside the shape, base pixels
    double light = 0.45;    // how far the highlight goes toward white
    double shade = 0.22;    // how much darker the shadow is
    double lightOffset = 2.0;
    double shadeOffset = 2.0;
    double lightAlpha = 0.8;
    bool evenOdd = false;
};
void OutlineOnly(cairo_t *cr, const PathFn &path, const Look &look);
// The body in its colour with the shadow crescent on its bottom-right (the
// shadow colour everywhere, then the body colour shifted up-left); leaves the
// shape as the clip, for the highlight that follows.
void ShadedBody(cairo_t *cr, const PathFn &path, const Look &look);
void FillOnly(cairo_t *cr, const PathFn &path, const Look &look);
void LitShape(cairo_t *cr, const PathFn &path, const Look &look);

// Common paths.
void RoundRect(cairo_t *cr, double x, double y, double w, double h, double r);
void Circle(cairo_t *cr, double x, double y, double r);
void StarPath(cairo_t *cr, double cx, double cy, double outer, double inner, int points,
              double turn = 0.0);
void Polygon(cairo_t *cr, const std::vector<double> &xy);

constexpr Rgb kShadow = {0.05, 0.05, 0.1}; // cool dark for coloured pictures

// Drop shadow: the shape filled in dark at an offset, falling to the bottom right.
void DropShadow(cairo_t *cr, const PathFn &path, double dx, double dy, double alpha,
                Rgb colour = kShadow);

// Our chunky letterforms, built as stroke skeletons in a box one unit high.
// Supported: A E L O R T V W X and the digits 1 2 3. Returns the advance
// in units of the height (the skeleton's width, without the pen).
double LetterSkeleton(cairo_t *cr, char c, double x, double y, double height, double slant);
double LetterWidth(char c);

// Words drawn as stroked skeletons: shadow, outline, fill, then a highlight
// band over the top and a shadow band over the bottom of the fill.
struct WordLook {
    double height;  // cap height in base pixels
    double pen;     // stroke thickness in base pixels
    double outline; // outline thickness outside the fill
    double slant;   // italic shear (x shift per unit of height, upward)
    double gap;     // extra space between letters in base pixels
    Rgb fill, line, top, bottom;
    double shadowX, shadowY, shadowAlpha;
    Rgb shadow = kShadow;
    bool round = false; // round caps and joins (digits) instead of square, mitred ones
};
double WordWidth(const std::string &word, const WordLook &look);
void DrawWord(cairo_t *cr, const std::string &word, double cx, double cy, const WordLook &look);

// Deterministic hash noise: same inputs, same numbers, on every machine.
std::uint32_t Hash32(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0);
double HashUnit(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0);

// One frame being drawn. The context's user space has one unit per pixel of
// the base picture with (0, 0) at the frame's top-left corner, clipped to the
// frame; scale says how many device pixels one unit covers.
struct Frame {
    cairo_t *cr;
    int index;
    int scale;
    double w, h;
    int deviceX, deviceY; // the frame's top-left corner in device pixels
};

struct Sheet {
    std::string stem;
    int frameW, frameH, frames, cols;
    std::function<void(Frame &)> draw;
    std::vector<int> scales{1, 2, 4};
    bool suffixed = true; // false: one file named stem + ".png"
};

std::vector<Sheet> RaceSheets();  // gfx, track
std::vector<Sheet> FontSheets();  // fonts/editundo
std::vector<Sheet> UiSheets();    // icons, Buttons, dpad, parts
std::vector<Sheet> BrandSheets(); // logo, WexoLogo, Testcard_Circle, menu, BadgesA

// Draws the kart pointing up, centred on (cx, cy), `length` base pixels long.
struct KartColours {
    Rgb body, accent, helmet;
};
void DrawKart(cairo_t *cr, double cx, double cy, double length, const KartColours &colours);

// File name of a sheet at one resolution factor.
std::string FileName(const Sheet &sheet, int scale);

// Renders one sheet at one factor into straight-alpha RGBA and writes the PNG.
// Returns false when the file could not be written.
bool RenderSheet(const Sheet &sheet, int scale, const std::string &outDir);

} // namespace art

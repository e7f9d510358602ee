// The bitmap font "editundo": our own 5 x 7 pixel capitals with 2-pixel
// descenders, white with a grey outline so the game's tints show true, plus
// the pad-button and key-cap symbols. The larger files use the same bitmaps
// at 2x and 4x with the corners stepped once, never resampled.
#include "art.h"

#include <cstring>
#include <vector>

namespace art {

namespace {

// Nothing clips at this size: glyph rows fill cell rows 4 to 12 and the widest glyph, seven
// pixels, fills columns 5 to 11, so a one-pixel outline still fits on every side.
constexpr int kCell = 16;
constexpr int kLeft = 5; // every glyph starts here: the game's kerning assumes it
constexpr int kTop = 4;  // cap line; the baseline is row kTop + 6
// Seven rows from cap line to baseline, then two for descenders. Each table entry must give all
// nine strings, because a missing one would be a null pointer that BaseGlyph reads through.
constexpr int kRows = 9;

// One table entry. All rows of a glyph have the same length, blank ones included, since
// DrawSymbolLetter takes the width from the first row alone.
struct Glyph {
    char ch;
    // Points at string literals, so a Glyph owns nothing and can be passed by reference for the
    // life of the program.
    const char *rows[kRows];
};

// '#' is ink. Width is the row length; glyphs narrower or wider than five
// match the game's kerning (f i l narrow, j k n r s t z four wide, M W six,
// m w seven wide), so the letters keep even gaps in running text.
// One glyph per line reads best, so the formatter leaves the table alone.
// clang-format off
const Glyph kGlyphs[] = {
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#..", ".....", "....."}},
    {'"', {".#.#.", ".#.#.", ".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#.", ".....", "....."}},
    {'$', {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#..", ".....", "....."}},
    {'%', {"##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##", ".....", "....."}},
    {'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#", ".....", "....."}},
    {'\'', {"..#..", "..#..", ".#...", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#.", ".....", "....."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#...", ".....", "....."}},
    {'*', {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", ".....", ".....", "....."}},
    {'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", ".....", ".....", "....."}},
    {',', {".....", ".....", ".....", ".....", ".....", ".....", "..#..", ".#...", "....."}},
    {'-', {".....", ".....", ".....", ".####", ".....", ".....", ".....", ".....", "....."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".....", "..#..", ".....", "....."}},
    {'/', {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#....", ".....", "....."}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###.", ".....", "....."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####", ".....", "....."}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###.", ".....", "....."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#.", ".....", "....."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###.", ".....", "....."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###.", ".....", "....."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#...", ".....", "....."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###.", ".....", "....."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##..", ".....", "....."}},
    {':', {".....", "..#..", ".....", ".....", ".....", "..#..", ".....", ".....", "....."}},
    {';', {".....", "..#..", ".....", ".....", ".....", "..#..", ".#...", ".....", "....."}},
    {'<', {"...#.", "..#..", ".#...", "#....", ".#...", "..#..", "...#.", ".....", "....."}},
    {'=', {".....", ".....", "#####", ".....", "#####", ".....", ".....", ".....", "....."}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#...", ".....", "....."}},
    {'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#..", ".....", "....."}},
    {'@', {".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".###.", ".....", "....."}},
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", ".....", "....."}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####.", ".....", "....."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###.", ".....", "....."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####.", ".....", "....."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####", ".....", "....."}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#....", ".....", "....."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####", ".....", "....."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", ".....", "....."}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....", "....."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##..", ".....", "....."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#", ".....", "....."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####", ".....", "....."}},
    {'M', {"#....#", "##..##", "#.##.#", "#....#", "#....#", "#....#", "#....#", "......", "......"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", ".....", "....."}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#....", ".....", "....."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#", ".....", "....."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", ".....", "....."}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####.", ".....", "....."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", ".....", "....."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#..", ".....", "....."}},
    {'W', {"#....#", "#....#", "#....#", "#....#", "#.##.#", "##..##", "#....#", "......", "......"}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#", ".....", "....."}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#..", ".....", "....."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####", ".....", "....."}},
    {'[', {".###.", ".#...", ".#...", ".#...", ".#...", ".#...", ".###.", ".....", "....."}},
    {'\\', {"#....", ".#...", ".#...", "..#..", "...#.", "...#.", "....#", ".....", "....."}},
    {']', {".###.", "...#.", "...#.", "...#.", "...#.", "...#.", ".###.", ".....", "....."}},
    {'^', {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'_', {".....", ".....", ".....", ".....", ".....", ".....", ".....", "#####", "....."}},
    {'`', {".#...", "..#..", ".....", ".....", ".....", ".....", ".....", ".....", "....."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####", ".....", "....."}},
    {'b', {"#....", "#....", "####.", "#...#", "#...#", "#...#", "####.", ".....", "....."}},
    {'c', {".....", ".....", ".####", "#....", "#....", "#....", ".####", ".....", "....."}},
    {'d', {"....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", ".....", "....."}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".####", ".....", "....."}},
    {'f', {".##", ".#.", "###", ".#.", ".#.", ".#.", ".#.", "...", "..."}},
    {'g', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'h', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#", ".....", "....."}},
    {'i', {"#.", "..", "#.", "#.", "#.", "#.", "#.", "..", ".."}},
    {'j', {"...#", "....", "...#", "...#", "...#", "...#", "...#", "#..#", ".##."}},
    {'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#", "....", "...."}},
    {'l', {"#.", "#.", "#.", "#.", "#.", "#.", "#.", "..", ".."}},
    {'m', {".......", ".......", "###.##.", "#..#..#", "#..#..#", "#..#..#", "#..#..#", ".......", "......."}},
    {'n', {"....", "....", "#.#.", "##.#", "#..#", "#..#", "#..#", "....", "...."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", ".....", "....."}},
    {'p', {".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."}},
    {'q', {".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "....#"}},
    {'r', {"....", "....", "#.##", "##..", "#...", "#...", "#...", "....", "...."}},
    {'s', {"....", "....", ".###", "#...", ".##.", "...#", "###.", "....", "...."}},
    {'t', {".#..", ".#..", "####", ".#..", ".#..", ".#..", "..##", "....", "...."}},
    {'u', {".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#", ".....", "....."}},
    {'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", ".....", "....."}},
    {'w', {".......", ".......", "#.....#", "#.....#", "#..#..#", "#..#..#", ".##.##.", ".......", "......."}},
    {'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", ".....", "....."}},
    {'y', {".....", ".....", "#...#", "#...#", "#...#", "#...#", ".####", "....#", ".###."}},
    {'z', {"....", "....", "####", "..#.", ".#..", "#...", "####", "....", "...."}},
    {'{', {"..##.", ".#...", ".#...", "#....", ".#...", ".#...", "..##.", ".....", "....."}},
    {'|', {"..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "....."}},
    {'}', {".##..", "...#.", "...#.", "....#", "...#.", "...#.", ".##..", ".....", "....."}},
    {'~', {".....", ".....", ".#...", "#.#.#", "...#.", ".....", ".....", ".....", "....."}},
};
// clang-format on

const Glyph *FindGlyph(char ch) {
    // The loop must bind by reference: the address of a table entry is returned, and a by-value
    // copy would be gone after the return.
    for (const auto &g : kGlyphs) {
        if (g.ch == ch)
            return &g;
    }
    // Null means the character has no bitmap; both callers test for it and draw nothing.
    return nullptr;
}

// A square bitmap, one byte per pixel (0 or 1).
struct Bitmap {
    int size;
    std::vector<unsigned char> px;
    // The cast comes first so that the product is computed as size_t rather than int. Everything
    // starts as 0, which lets BaseGlyph write only the ink.
    explicit Bitmap(int s) : size(s), px(size_t(s) * s, 0) {}
    // Reads outside the square count as blank. Softened looks one pixel past each edge and
    // OutlineOf up to `scale` pixels past it, and both rely on this instead of checking bounds
    // themselves.
    unsigned char At(int x, int y) const {
        return (x < 0 || y < 0 || x >= size || y >= size) ? 0 : px[size_t(y) * size + x];
    }
    // Writes outside the square are dropped, so a glyph placed too far over is cut off silently
    // rather than corrupting the next row.
    void Set(int x, int y, unsigned char v) {
        if (x >= 0 && y >= 0 && x < size && y < size)
            px[size_t(y) * size + x] = v;
    }
};

// The glyph's pixels in a base cell, its top-left at (left, top).
Bitmap BaseGlyph(const Glyph &g, int left, int top) {
    // Works at 1x only; enlarging is left to Softened. For 'A' at (5, 4) the first row ".###."
    // sets columns 6 to 8 of row 4.
    Bitmap b(kCell);
    for (int y = 0; y < kRows; ++y) {
        const char *row = g.rows[y];
        // Runs to the end of the string, so narrow and wide glyphs need no stored width.
        for (int x = 0; row[x]; ++x) {
            if (row[x] == '#')
                b.Set(left + x, top + y, 1);
        }
    }
    return b;
}

// Blows the base bitmap up by `scale` and steps its corners once: convex
// corners lose a small triangle, concave corners and diagonal joints gain
// one. Pixels only, so the edges stay hard.
Bitmap Softened(const Bitmap &base, int scale) {
    Bitmap out(base.size * scale);
    // First pass: copy every base pixel to a scale x scale block. The corner pass below then
    // overwrites single pixels, and must come second or its changes would be painted over.
    for (int y = 0; y < base.size; ++y) {
        for (int x = 0; x < base.size; ++x) {
            for (int j = 0; j < scale; ++j)
                for (int i = 0; i < scale; ++i)
                    out.Set(x * scale + i, y * scale + j, base.At(x, y));
        }
    }
    // There is no room for a step inside a one-pixel block: both cut sizes below would come out as
    // 0.
    if (scale == 1)
        return out;
    // Length of the short sides of the corner triangle: 1 pixel at 2x, 2 pixels at 4x. At no more
    // than half a block, the triangles of one block's four corners cannot overlap.
    const int leg = scale / 2;
    // All decisions read `base`, never `out`, so a corner already stepped cannot affect the next
    // one and the visiting order does not matter.
    for (int y = 0; y < base.size; ++y) {
        for (int x = 0; x < base.size; ++x) {
            const bool ink = base.At(x, y);
            // Counts ink on the four sides only; diagonals are left out. A result below 2 marks a
            // stroke end or a lone dot, which gets the smaller cut.
            const int neighbours =
                base.At(x - 1, y) + base.At(x + 1, y) + base.At(x, y - 1) + base.At(x, y + 1);
            // Visits the block's four corners; (dx, dy) points toward the corner, so (-1, -1) is
            // the top left.
            for (int dy = -1; dy <= 1; dy += 2) {
                for (int dx = -1; dx <= 1; dx += 2) {
                    const bool side = base.At(x + dx, y), vert = base.At(x, y + dy);
                    // Stays 0 when neither case applies, for example along a straight edge, and
                    // the loops below then write nothing.
                    int cut = 0;
                    unsigned char value = 0;
                    // Convex corner: ink with blanks on both sides that meet there. The top left
                    // of 'E' has two neighbours, so it loses the full leg; a stroke end loses 2 /
                    // 4 = 0 pixels at 2x and 4 / 4 = 1 at 4x.
                    if (ink && !side && !vert) {
                        // Stroke ends and lone dots keep their size at 2x.
                        cut = neighbours >= 2 ? leg : scale / 4;
                        value = 0;
                    } else if (!ink && side && vert) {
                        // Blank pixel with ink on both sides that meet at this corner. Filling it
                        // rounds the inside of a bend and also thickens the joint where two
                        // strokes touch only diagonally.
                        cut = leg;
                        value = 1;
                    }
                    for (int j = 0; j < cut; ++j) {
                        // The condition i + j < cut makes the area a triangle: a cut of 2 touches
                        // (0, 0), (1, 0) and (0, 1), three pixels in all.
                        for (int i = 0; i + j < cut; ++i) {
                            // Counts inward from the chosen corner. At scale 4 with dx = 1, i = 0
                            // gives column 3, the outermost one. The result stays within the
                            // block, so neighbouring blocks are untouched.
                            const int px = dx < 0 ? i : scale - 1 - i;
                            const int py = dy < 0 ? j : scale - 1 - j;
                            out.Set(x * scale + px, y * scale + py, value);
                        }
                    }
                }
            }
        }
    }
    return out;
}

// The outline ring: every pixel within about one base pixel of the ink.
Bitmap OutlineOf(const Bitmap &ink, int scale) {
    // Ink pixels are skipped and stay 0 in the ring, so ring and ink never cover the same pixel.
    Bitmap ring(ink.size);
    // Squared radius, the integer equivalent of scale + 0.5. At 1x it is 2, which takes in the
    // diagonal neighbours; at 2x it is 6, so offset (2, 1) with 5 counts but (2, 2) with 8 does
    // not, which rounds the outline's corners.
    const int reach = scale * scale + scale;
    for (int y = 0; y < ink.size; ++y) {
        for (int x = 0; x < ink.size; ++x) {
            if (ink.At(x, y))
                continue;
            bool near = false;
            // Offsets beyond `scale` need no test, as (scale + 1) squared already exceeds `reach`.
            // `near` ends both loops at the first ink found.
            for (int j = -scale; j <= scale && !near; ++j)
                for (int i = -scale; i <= scale && !near; ++i)
                    near = (i * i + j * j <= reach) && ink.At(x + i, y + j);
            ring.Set(x, y, near);
        }
    }
    return ring;
}

// Paints bitmap pixels in one colour at the frame's device position.
void PaintBitmap(const Frame &f, const Bitmap &b, Rgb colour, double alpha = 1.0) {
    // An alpha-only surface acts as a stencil: the bitmap says where, and the colour set below
    // says what.
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_A8, b.size, b.size);
    cairo_surface_flush(s);
    unsigned char *data = cairo_image_surface_get_data(s);
    // Cairo may pad each row, so rows must be addressed by the stride and not by the bitmap's
    // width.
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < b.size; ++y)
        for (int x = 0; x < b.size; ++x)
            data[size_t(y) * stride + x] = b.At(x, y) ? 255 : 0;
    // Cairo has to be told that the pixels were written directly, before it uses the surface
    // again.
    cairo_surface_mark_dirty(s);
    cairo_t *cr = f.cr;
    cairo_save(cr);
    // The bitmap is already at device size. Any scaling left in force would enlarge it again and
    // blur its hard edges, so it is placed by device coordinates; the restore below brings the
    // caller's matrix back.
    cairo_identity_matrix(cr);
    SetColour(cr, colour, alpha);
    cairo_mask_surface(cr, s, f.deviceX, f.deviceY);
    cairo_restore(cr);
    cairo_surface_destroy(s);
}

// The outline is taken from the softened ink, not from the base glyph, so it follows the stepped
// corners.
void DrawGlyph(Frame &f, const Glyph &g) {
    const Bitmap ink = Softened(BaseGlyph(g, kLeft, kTop), f.scale);
    PaintBitmap(f, OutlineOf(ink, f.scale), pal::kTintLine);
    PaintBitmap(f, ink, pal::kTintWhite);
}

// Symbols sit where a glyph with four extra pixels of advance would: nine
// pixels wide from the glyph column, centred at x = 9.5 on the cap band,
// and, outline included, they keep clear of the cell's last column.
constexpr double kSymbolX = 9.5, kSymbolY = 7.5;
// The order fixes the sheet layout: DrawFont indexes this for both symbol ranges, so 'J' is frame
// 96 as a pad button and 112 as a key cap. Changing the number of letters means changing both
// ranges there.
const char kSymbolLetters[] = "JKLIUOQEFWSAD";

// Letters on symbols are painted without the outline ring, in the one colour given.
void DrawSymbolLetter(Frame &f, char letter, int top, Rgb colour) {
    const Glyph *g = FindGlyph(letter);
    if (!g)
        return;
    const int width = int(std::strlen(g->rows[0]));
    // Centres the letter and rounds to a whole column, since bitmaps cannot sit between pixels.
    // Five wide: 9.5 - 2.5 + 0.5 = 7.5, so column 7, exactly centred; 'W', six wide, also starts
    // at 7 and sits half a pixel to the right.
    const int left = int(kSymbolX - width / 2.0 + 0.5);
    PaintBitmap(f, Softened(BaseGlyph(*g, left, top), f.scale), colour);
}

// The disc spans x from 5 to 14 and y from 3 to 12. Its centre line, 7.5, is also the middle of a
// capital drawn from kTop, as 4 + 7 / 2 = 7.5.
void DrawPadButton(Frame &f, char letter) {
    auto disc = [](cairo_t *c) { Circle(c, kSymbolX, kSymbolY, 4.5); };
    Look look{pal::kTintWhite, pal::kTintLine, 1.0, 0.0, 0.16, 0, 0.9};
    // The shadow goes down first, from the same path, so the disc covers all but the part that
    // sticks out.
    DropShadow(f.cr, disc, 0.5, 0.8, 0.35, Grey(20));
    LitShape(f.cr, disc, look);
    DrawSymbolLetter(f, letter, kTop, Grey(70));
}

void DrawKeyCap(Frame &f, char letter) {
    // The cap's front face, then its top face lifted one pixel.
    auto cap = [](cairo_t *c) { RoundRect(c, 5, 2, 9, 12, 2); };
    // The front face reaches down to y = 14 and the top face drawn over it only to y = 12; the
    // strip left between them gives the cap its depth.
    Look side{pal::kTintMid, pal::kTintLine, 1.0, 0.0, 0.0, 0, 0};
    LitShape(f.cr, cap, side);
    Look top{pal::kTintWhite, pal::kTintLine, 0, 0.0, 0.12, 0, 0.8};
    FillOnly(
        f.cr, [](cairo_t *c) { RoundRect(c, 5, 2, 9, 10, 2); }, top);
    DrawSymbolLetter(f, letter, kTop, Grey(70));
}

// Maps the frame number to a picture. Frames 1 to 94 are characters 33 to 126, so 'A' (65) is
// frame 33. Frame 0, the space, and the frames between and after the ranges draw nothing.
void DrawFont(Frame &f) {
    const int i = f.index;
    if (i >= 1 && i <= 94) {
        if (const Glyph *g = FindGlyph(char(i + 32)))
            DrawGlyph(f, *g);
    } else if (i >= 96 && i <= 108) {
        DrawPadButton(f, kSymbolLetters[i - 96]);
    } else if (i >= 112 && i <= 124) {
        DrawKeyCap(f, kSymbolLetters[i - 112]);
    }
}

} // namespace

// main may run DrawFont for several scales at once on different threads. That works because the
// code here only reads constant tables and keeps its bitmaps local; a shared cache would need
// locking.
std::vector<Sheet> FontSheets() {
    return {{"fonts/editundo", kCell, kCell, 128, 16, DrawFont}};
}

} // namespace art

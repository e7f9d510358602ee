// Title and brand pictures: the TARVOLO lettering, the studio's mark, the
// circular test card, the title menu backdrop and the badge collection.
#include "art.h"

#include <cmath>

namespace art {

namespace {

// ---------------------------------------------------------------------------
// Title lettering, 256 x 128.

void DrawLogo(Frame &f) {
    WordLook look{};
    look.height = 56;
    look.pen = 15;
    look.outline = 4.5;
    look.slant = 0.22;
    look.gap = 4;
    look.fill = pal::kYellow;
    look.line = pal::kRed;
    look.top = Hex(0xFFF1A0);
    look.bottom = Hex(0xF2A81E);
    look.shadowX = 4;
    look.shadowY = 5;
    look.shadowAlpha = 0.75;
    // Shrink to fit the frame with room for the shadow.
    const double width = WordWidth("TARVOLO", look) + look.pen + 2 * look.outline;
    const double fit = (f.w - 14) / width;
    cairo_save(f.cr);
    cairo_translate(f.cr, f.w / 2 - 2, f.h / 2 - 2);
    cairo_scale(f.cr, fit, fit);
    DrawWord(f.cr, "TARVOLO", 0, 0, look);
    cairo_restore(f.cr);
}

// ---------------------------------------------------------------------------
// The studio's mark, 256 x 256: a blue roundel with a zigzag "W" and a spark,
// over the word WEXO and a red swoosh. Dark outlines so it reads on the dark
// blue loading screen, its yellow disc and its orange band alike.

void WexoZigzag(cairo_t *c) {
    cairo_move_to(c, 102, 69);
    cairo_line_to(c, 114, 99);
    cairo_line_to(c, 128, 78);
    cairo_line_to(c, 142, 99);
    cairo_line_to(c, 154, 69);
}

void DrawWexo(Frame &f) {
    // The title menu shows the mark at 0.35 just under the top edge and above
    // the highscore heading, so everything visible stays between y 40 and 196.
    cairo_t *cr = f.cr;
    // Swoosh under the word, partly hidden by it.
    auto swoosh = [](cairo_t *c) {
        cairo_new_sub_path(c);
        cairo_move_to(c, 18, 172);
        cairo_curve_to(c, 80, 186, 172, 186, 238, 162);
        cairo_curve_to(c, 186, 196, 88, 198, 18, 172);
        cairo_close_path(c);
    };
    DropShadow(cr, swoosh, 2, 2.5, 0.4);
    LitShape(cr, swoosh, {pal::kRed, pal::kInk, 3.5, 0.45, 0.25, 2, 2, 0.8});

    // Roundel.
    auto roundel = [](cairo_t *c) { Circle(c, 128, 84, 38); };
    DropShadow(cr, roundel, 4, 5, 0.4);
    LitShape(cr, roundel, {pal::kHelmet, pal::kInk, 5, 0.45, 0.3, 4, 4, 0.7});
    SetColour(cr, pal::kHighlight);
    cairo_set_line_width(cr, 3.5);
    cairo_new_path(cr);
    cairo_arc(cr, 128, 84, 30, 0, 2 * kPi);
    cairo_stroke(cr);
    // The zigzag, outlined then filled.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_new_path(cr);
    WexoZigzag(cr);
    SetColour(cr, pal::kInk);
    cairo_set_line_width(cr, 17);
    cairo_stroke(cr);
    cairo_new_path(cr);
    WexoZigzag(cr);
    SetColour(cr, pal::kHighlight);
    cairo_set_line_width(cr, 10);
    cairo_stroke(cr);
    // A spark at the roundel's shoulder.
    auto spark = [](cairo_t *c) { StarPath(c, 162, 57, 14, 4.5, 4, 0.2); };
    LitShape(cr, spark, {pal::kYellow, pal::kInk, 3, 0.6, 0.2, 2, 2, 0.9});

    WordLook word{};
    word.height = 32;
    word.pen = 10;
    word.outline = 4.5;
    word.slant = 0.0;
    word.gap = 5;
    word.fill = pal::kHighlight;
    word.line = pal::kInk;
    word.top = Hex(0xFFFFFF);
    word.bottom = Hex(0xC9D3E6);
    word.shadowX = 3;
    word.shadowY = 4;
    word.shadowAlpha = 0.45;
    DrawWord(cr, "WEXO", 128, 152, word);
}

// ---------------------------------------------------------------------------
// Circular test card, 256 x 256: grid, grey steps, colour bars and a centre
// cross inside a ringed circle. The credit lines scroll over its middle, so
// a plain dark plate lies across the card there, wide enough for the longest
// line: x 6..250 and y 64..192 (the game draws the card centred at size 1 and
// the lines from 24 units right of its centre).

constexpr double kPlateLeft = 6, kPlateTop = 64, kPlateRight = 250, kPlateBottom = 192;

void DrawTestcard(Frame &f) {
    cairo_t *cr = f.cr;
    const double cx = 128, cy = 128, R = 122;
    cairo_save(cr);
    Circle(cr, cx, cy, R);
    cairo_clip(cr);
    SetColour(cr, Grey(112));
    cairo_paint(cr);
    // The grid: light lines every 16 pixels, snapped to whole base pixels.
    SetColour(cr, Grey(228));
    for (int i = 0; i <= 16; ++i) {
        cairo_rectangle(cr, i * 16 - 1, 0, 2, 256);
        cairo_rectangle(cr, 0, i * 16 - 1, 256, 2);
    }
    cairo_fill(cr);
    cairo_restore(cr);

    // The inner disc: grey steps above the plate, colour bars below it.
    const double r = 96;
    cairo_save(cr);
    Circle(cr, cx, cy, r);
    cairo_clip(cr);
    SetColour(cr, Grey(20));
    cairo_paint(cr);
    for (int i = 0; i < 8; ++i) {
        SetColour(cr, Grey(int(i * 255 / 7.0 + 0.5)));
        cairo_rectangle(cr, 32 + i * 24, 32, 24, 32);
        cairo_fill(cr);
    }
    const std::uint32_t bars[8] = {0xF4F4F4, 0xF4E430, 0x30D8E8, 0x38C848,
                                   0xD838C8, 0xE83A30, 0x2F5DE1, 0x1C1C28};
    for (int i = 0; i < 8; ++i) {
        SetColour(cr, Hex(bars[i]));
        cairo_rectangle(cr, 32 + i * 24, 192, 24, 20);
        cairo_fill(cr);
    }
    // Red and blue blocks under the bars, like the old cards.
    SetColour(cr, Hex(0xE83A30));
    cairo_rectangle(cr, 64, 212, 64, 12);
    cairo_fill(cr);
    SetColour(cr, Hex(0x2F5DE1));
    cairo_rectangle(cr, 128, 212, 64, 12);
    cairo_fill(cr);
    cairo_restore(cr);

    // The centre cross, only where no text goes.
    SetColour(cr, Grey(250));
    cairo_rectangle(cr, cx - 1, cy - r, 2, kPlateTop - (cy - r));
    cairo_rectangle(cr, cx - 1, kPlateBottom, 2, cy + r - kPlateBottom);
    cairo_fill(cr);
    cairo_set_line_width(cr, 3);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_stroke(cr);
    // Outer rim: white ring inside a dark ring.
    SetColour(cr, Grey(250));
    cairo_set_line_width(cr, 4);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, R - 2, 0, 2 * kPi);
    cairo_stroke(cr);
    SetColour(cr, pal::kInk);
    cairo_set_line_width(cr, 4);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, R + 2, 0, 2 * kPi);
    cairo_stroke(cr);
    // Tick marks on the rim every 15 degrees.
    SetColour(cr, pal::kInk);
    cairo_set_line_width(cr, 2);
    for (int i = 0; i < 24; ++i) {
        const double a = 2 * kPi * i / 24;
        cairo_move_to(cr, cx + std::cos(a) * (R - 4), cy + std::sin(a) * (R - 4));
        cairo_line_to(cr, cx + std::cos(a) * (R - 11), cy + std::sin(a) * (R - 11));
    }
    cairo_stroke(cr);

    // The plate: one flat dark colour inside a light frame and a dark edge,
    // reaching past the rim on both sides like a caption bar.
    const double w = kPlateRight - kPlateLeft, h = kPlateBottom - kPlateTop;
    SetColour(cr, pal::kInk);
    RoundRect(cr, kPlateLeft - 2, kPlateTop - 2, w + 4, h + 4, 7);
    cairo_fill(cr);
    SetColour(cr, Grey(200));
    RoundRect(cr, kPlateLeft, kPlateTop, w, h, 5);
    cairo_fill(cr);
    SetColour(cr, Hex(0x181822));
    RoundRect(cr, kPlateLeft + 2, kPlateTop + 2, w - 4, h - 4, 3);
    cairo_fill(cr);
}

// ---------------------------------------------------------------------------
// Title backdrop, 256 x 256 frames: deep greens, faint curves of track and
// star outlines, seamless at every edge (shown at 3x and half alpha).

void Wrapped(const std::function<void(double, double)> &draw) {
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i)
            draw(i * 256.0, j * 256.0);
}

void DrawMenu(Frame &f) {
    cairo_t *cr = f.cr;
    const int v = f.index;
    const Rgb grounds[4] = {Hex(0x0B4A16), Hex(0x0A3F1C), Hex(0x104A10), Hex(0x0C3A14)};
    const Rgb ground = grounds[v % 4];
    SetColour(cr, ground);
    cairo_paint(cr);

    // Broad diagonal bands of a slightly lighter green.
    SetColour(cr, Mix(ground, Hex(0x1E7A2A), 0.35));
    for (int k = -2; k < 4; ++k) {
        cairo_move_to(cr, k * 128.0, 0);
        cairo_line_to(cr, k * 128.0 + 64, 0);
        cairo_line_to(cr, k * 128.0 + 64 + 256, 256);
        cairo_line_to(cr, k * 128.0 + 256, 256);
        cairo_close_path(cr);
    }
    cairo_fill(cr);

    // Two loops of track: sine curves whose period is the frame.
    const double phase = v * 1.3;
    using Curve = std::function<void(double, double)>;
    const Curve curveA = [&](double ox, double oy) {
        cairo_move_to(cr, ox - 8, oy + 84 + 38 * std::sin(phase - 8 / 256.0 * 2 * kPi));
        for (int x = 0; x <= 272; x += 8)
            cairo_line_to(cr, ox + x, oy + 84 + 38 * std::sin(phase + x / 256.0 * 2 * kPi));
    };
    const Curve curveB = [&](double ox, double oy) {
        cairo_move_to(cr, ox + 176 + 30 * std::sin(phase * 0.7 + 1 - 8 / 128.0 * kPi), oy - 8);
        for (int y = 0; y <= 272; y += 8)
            cairo_line_to(cr, ox + 176 + 30 * std::sin(phase * 0.7 + 1 + y / 128.0 * kPi), oy + y);
    };
    for (const Curve *curve : {&curveA, &curveB}) {
        const Curve &c = *curve;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // Verge, road, centre dashes.
        Wrapped([&](double ox, double oy) {
            cairo_new_path(cr);
            c(ox, oy);
            SetColour(cr, Mix(ground, Hex(0x3C9A3C), 0.5));
            cairo_set_line_width(cr, 34);
            cairo_stroke(cr);
        });
        Wrapped([&](double ox, double oy) {
            cairo_new_path(cr);
            c(ox, oy);
            SetColour(cr, Mix(ground, Hex(0x06300E), 0.6));
            cairo_set_line_width(cr, 28);
            cairo_stroke(cr);
        });
        Wrapped([&](double ox, double oy) {
            cairo_new_path(cr);
            c(ox, oy);
            SetColour(cr, Mix(ground, Hex(0x5AB85A), 0.45));
            cairo_set_line_width(cr, 2);
            const double dash[] = {10, 10};
            cairo_set_dash(cr, dash, 2, 0);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        });
    }

    // Star outlines scattered over the ground.
    for (int i = 0; i < 9; ++i) {
        const double x = HashUnit(40 + v, i, 1) * 256;
        const double y = HashUnit(40 + v, i, 2) * 256;
        const double r = 9 + HashUnit(40 + v, i, 3) * 14;
        const double turn = HashUnit(40 + v, i, 4) * kPi;
        Wrapped([&](double ox, double oy) {
            cairo_new_path(cr);
            StarPath(cr, x + ox, y + oy, r, r * 0.48, 5, turn);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            SetColour(cr, Mix(ground, Hex(0x8AD88A), 0.35));
            cairo_set_line_width(cr, 2.5);
            cairo_stroke(cr);
        });
    }
}

// ---------------------------------------------------------------------------
// Badge collection, 64 x 64: four medallion shapes times sixteen emblems,
// each with its own field colour and rim metal.

const Rgb kFields[8] = {Hex(0xE83A30), Hex(0x2F7DE1), Hex(0x3BB54A), Hex(0x8A4FD0),
                        Hex(0xF08A24), Hex(0x22A5A0), Hex(0xD0407A), Hex(0x46505E)};
const Rgb kMetals[3] = {Hex(0xE8B830), Hex(0xC8D0DA), Hex(0xC07840)};

void MedallionPath(cairo_t *c, int shape, double r) {
    const double cx = 32, cy = 32;
    switch (shape) {
    case 0:
        Circle(c, cx, cy, r);
        break;
    case 1: {
        std::vector<double> p;
        for (int i = 0; i < 6; ++i) {
            const double a = 2 * kPi * i / 6 + kPi / 6;
            p.push_back(cx + std::cos(a) * r * 1.05);
            p.push_back(cy + std::sin(a) * r * 1.05);
        }
        Polygon(c, p);
        break;
    }
    case 2: // shield
        cairo_new_sub_path(c);
        cairo_move_to(c, cx - r * 0.9, cy - r * 0.85);
        cairo_line_to(c, cx + r * 0.9, cy - r * 0.85);
        cairo_curve_to(c, cx + r * 0.9, cy + r * 0.2, cx + r * 0.5, cy + r * 0.7, cx, cy + r);
        cairo_curve_to(c, cx - r * 0.5, cy + r * 0.7, cx - r * 0.9, cy + r * 0.2, cx - r * 0.9,
                       cy - r * 0.85);
        cairo_close_path(c);
        break;
    default: { // scalloped rosette
        cairo_new_sub_path(c);
        const int n = 12;
        for (int i = 0; i <= n * 8; ++i) {
            const double a = 2 * kPi * i / (n * 8);
            const double rr = r * (0.92 + 0.08 * std::cos(a * n));
            const double x = cx + std::cos(a) * rr, y = cy + std::sin(a) * rr;
            if (i == 0)
                cairo_move_to(c, x, y);
            else
                cairo_line_to(c, x, y);
        }
        cairo_close_path(c);
        break;
    }
    }
}

void EmblemPath(cairo_t *c, int emblem) {
    const double cx = 32, cy = 32;
    switch (emblem) {
    case 0:
        StarPath(c, cx, cy + 1, 13, 6, 5);
        break;
    case 1: // lightning
        Polygon(c, {cx + 3, cy - 14, cx - 8, cy + 2, cx - 1, cy + 2, cx - 4, cy + 14, cx + 8,
                    cy - 3, cx + 1, cy - 3});
        break;
    case 2: // heart
        cairo_new_sub_path(c);
        cairo_move_to(c, cx, cy + 12);
        cairo_curve_to(c, cx - 16, cy, cx - 10, cy - 14, cx, cy - 6);
        cairo_curve_to(c, cx + 10, cy - 14, cx + 16, cy, cx, cy + 12);
        cairo_close_path(c);
        break;
    case 3: // crown
        Polygon(c, {cx - 12, cy + 8, cx - 13, cy - 8, cx - 6, cy - 1, cx, cy - 11, cx + 6, cy - 1,
                    cx + 13, cy - 8, cx + 12, cy + 8});
        break;
    case 4: // chevrons
        Polygon(c, {cx - 11, cy - 2, cx, cy - 12, cx + 11, cy - 2, cx + 11, cy + 3, cx, cy - 7,
                    cx - 11, cy + 3});
        Polygon(c, {cx - 11, cy + 8, cx, cy - 2, cx + 11, cy + 8, cx + 11, cy + 13, cx, cy + 3,
                    cx - 11, cy + 13});
        break;
    case 5: // wheel
        Circle(c, cx, cy, 12);
        for (int i = 0; i < 5; ++i) {
            const double a = 2 * kPi * i / 5;
            cairo_new_sub_path(c);
            cairo_arc_negative(c, cx + std::cos(a) * 7, cy + std::sin(a) * 7, 2.6, 2 * kPi, 0);
            cairo_close_path(c);
        }
        break;
    case 6: // flag
        Polygon(c, {cx - 10, cy + 13, cx - 10, cy - 12, cx + 11, cy - 7, cx - 6, cy - 1, cx - 6,
                    cy + 13});
        break;
    case 7: // diamond
        Polygon(c, {cx, cy - 13, cx + 10, cy, cx, cy + 13, cx - 10, cy});
        break;
    case 8: // crescent
        cairo_new_sub_path(c);
        cairo_arc(c, cx, cy, 12, kPi * 0.3, kPi * 1.7);
        cairo_arc_negative(c, cx + 5, cy, 9, kPi * 1.55, kPi * 0.45);
        cairo_close_path(c);
        break;
    case 9: // flame
        cairo_new_sub_path(c);
        cairo_move_to(c, cx, cy - 14);
        cairo_curve_to(c, cx + 14, cy - 2, cx + 10, cy + 13, cx, cy + 13);
        cairo_curve_to(c, cx - 10, cy + 13, cx - 12, cy + 2, cx - 4, cy - 4);
        cairo_curve_to(c, cx - 3, cy + 2, cx + 1, cy + 2, cx, cy - 14);
        cairo_close_path(c);
        break;
    case 10: // trophy
        Polygon(c, {cx - 10, cy - 12, cx + 10, cy - 12, cx + 7,  cy + 1, cx + 2,
                    cy + 4,  cx + 2,  cy + 8,  cx + 7,  cy + 12, cx - 7, cy + 12,
                    cx - 2,  cy + 8,  cx - 2,  cy + 4,  cx - 7,  cy + 1});
        break;
    case 11: // four-point spark
        StarPath(c, cx, cy, 14, 4, 4);
        break;
    case 12: // leaf
        cairo_new_sub_path(c);
        cairo_move_to(c, cx - 11, cy + 11);
        cairo_curve_to(c, cx - 12, cy - 6, cx - 2, cy - 12, cx + 12, cy - 12);
        cairo_curve_to(c, cx + 12, cy + 2, cx + 4, cy + 12, cx - 11, cy + 11);
        cairo_close_path(c);
        break;
    case 13: // arrow up
        Polygon(c, {cx, cy - 13, cx + 11, cy - 1, cx + 4, cy - 1, cx + 4, cy + 12, cx - 4, cy + 12,
                    cx - 4, cy - 1, cx - 11, cy - 1});
        break;
    case 14: // cross
        Polygon(c, {cx - 4,  cy - 12, cx + 4,  cy - 12, cx + 4,  cy - 4,  cx + 12, cy - 4,
                    cx + 12, cy + 4,  cx + 4,  cy + 4,  cx + 4,  cy + 12, cx - 4,  cy + 12,
                    cx - 4,  cy + 4,  cx - 12, cy + 4,  cx - 12, cy - 4,  cx - 4,  cy - 4});
        break;
    default: // three dots
        Circle(c, cx - 8, cy + 4, 4.5);
        Circle(c, cx + 8, cy + 4, 4.5);
        Circle(c, cx, cy - 7, 4.5);
        break;
    }
}

void DrawBadge(Frame &f) {
    cairo_t *cr = f.cr;
    const int i = f.index;
    const int shape = i % 4, emblem = i / 4;
    const Rgb field = kFields[(i * 3 + i / 8) % 8];
    const Rgb metal = kMetals[(i + i / 4) % 3];
    auto outer = [=](cairo_t *c) { MedallionPath(c, shape, 28); };
    auto inner = [=](cairo_t *c) { MedallionPath(c, shape, 22); };
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    DropShadow(cr, outer, 2, 2.5, 0.3);
    LitShape(cr, outer, {metal, pal::kInk, 2.5, 0.55, 0.3, 2.5, 2.5, 0.8});
    LitShape(cr, inner, {field, Darker(metal, 0.45), 1.5, 0.35, 0.3, 2, 2, 0.7});
    Look em{pal::kHighlight, pal::kInk, 2, 0.0, 0.18, 0, 1.5};
    em.evenOdd = (emblem == 5);
    cairo_save(cr);
    cairo_translate(cr, 32, 32);
    cairo_scale(cr, 0.95, 0.95);
    cairo_translate(cr, -32, -32);
    LitShape(
        cr, [=](cairo_t *c) { EmblemPath(c, emblem); }, em);
    cairo_restore(cr);
}

} // namespace

std::vector<Sheet> BrandSheets() {
    return {
        {"logo", 256, 128, 1, 1, DrawLogo},
        {"common/WexoLogo", 256, 256, 1, 1, DrawWexo},
        {"common/Testcard_Circle", 256, 256, 1, 1, DrawTestcard},
        {"menu", 256, 256, 4, 2, DrawMenu},
        {"BadgesA", 64, 64, 64, 8, DrawBadge},
    };
}

} // namespace art

// Race pictures: the sprite sheet (kart, star, glow, spinner blade), the track
// tiles and the application icons built around the kart.
#include "art.h"

#include <cmath>

namespace art {

namespace {

// ---------------------------------------------------------------------------
// Kart. Designed in a 64-unit box pointing up; the game shows it 24 pixels
// long, so the silhouette is simple: four dark wheels clearly outside a
// rounded body, bumpers in the accent colour and a big helmet dot.

void KartBody(cairo_t *cr) {
    // Nose, side pods between the wheels, and a tail between the rear wheels.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, 27, 9);
    cairo_curve_to(cr, 28, 7, 36, 7, 37, 9);
    cairo_line_to(cr, 40, 24);
    cairo_curve_to(cr, 44, 25, 46, 27, 46, 30);
    cairo_line_to(cr, 46, 36);
    cairo_curve_to(cr, 46, 39, 43, 40, 40, 41);
    cairo_line_to(cr, 40, 53);
    cairo_curve_to(cr, 40, 55, 38, 56, 36, 56);
    cairo_line_to(cr, 28, 56);
    cairo_curve_to(cr, 26, 56, 24, 55, 24, 53);
    cairo_line_to(cr, 24, 41);
    cairo_curve_to(cr, 21, 40, 18, 39, 18, 36);
    cairo_line_to(cr, 18, 30);
    cairo_curve_to(cr, 18, 27, 20, 25, 24, 24);
    cairo_close_path(cr);
}

void KartWheels(cairo_t *cr) {
    RoundRect(cr, 12, 11, 8, 13, 2.5);
    RoundRect(cr, 44, 11, 8, 13, 2.5);
    RoundRect(cr, 11, 40, 9, 15, 2.5);
    RoundRect(cr, 44, 40, 9, 15, 2.5);
}

void KartSilhouette(cairo_t *cr) {
    KartWheels(cr);
    KartBody(cr);
    RoundRect(cr, 21, 3, 22, 6, 3);
    RoundRect(cr, 16, 55, 32, 6, 3);
    // Axles join the wheels to the body.
    cairo_rectangle(cr, 19, 16, 26, 3);
    cairo_rectangle(cr, 19, 46, 26, 3);
}

} // namespace

void DrawKart(cairo_t *cr, double cx, double cy, double length, const KartColours &colours) {
    cairo_save(cr);
    const double k = length / 58.0; // the design is 58 units from nose to tail
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, k, k);
    cairo_translate(cr, -32, -32);

    const double line = 1.75; // outside each part; parts separated by the outline
    // Shadow on the ground, falling to the bottom right.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    DropShadow(
        cr, [](cairo_t *c) { KartSilhouette(c); }, 2.5, 2.5, 0.3);

    // Axles first, under everything.
    Look axle{Grey(60), pal::kInk, line, 0, 0, 0, 0};
    LitShape(
        cr,
        [](cairo_t *c) {
            cairo_rectangle(c, 19, 16, 26, 3);
            cairo_rectangle(c, 19, 46, 26, 3);
        },
        axle);

    Look tyre{Hex(0x34343F), pal::kInk, line, 0.3, 0.3, 1.6, 1.2, 0.9};
    LitShape(cr, KartWheels, tyre);
    // Tread grooves.
    cairo_set_source_rgba(cr, 0.07, 0.07, 0.1, 0.8);
    cairo_set_line_width(cr, 1.0);
    for (double y : {14.5, 18.0, 21.5}) {
        for (double x : {12.0, 44.0}) {
            cairo_move_to(cr, x + 1.5, y);
            cairo_line_to(cr, x + 6.5, y);
        }
    }
    for (double y : {44.0, 47.5, 51.0}) {
        for (double x : {11.0, 44.0}) {
            cairo_move_to(cr, x + 1.5, y);
            cairo_line_to(cr, x + 7.5, y);
        }
    }
    cairo_stroke(cr);

    Look body{colours.body, pal::kInk, line, 0.5, 0.28, 2.4, 2.2, 0.75};
    LitShape(cr, KartBody, body);

    // Accent stripe down the nose and on the side pods.
    cairo_save(cr);
    cairo_new_path(cr);
    KartBody(cr);
    cairo_clip(cr);
    SetColour(cr, colours.accent);
    cairo_rectangle(cr, 30, 6, 4, 20);
    cairo_fill(cr);
    RoundRect(cr, 17, 29, 4, 8, 1.5);
    RoundRect(cr, 43, 29, 4, 8, 1.5);
    cairo_fill(cr);
    cairo_restore(cr);

    Look bumper{colours.accent, pal::kInk, line, 0.55, 0.3, 1.5, 1.5, 0.9};
    LitShape(
        cr, [](cairo_t *c) { RoundRect(c, 21, 3, 22, 6, 3); }, bumper);
    LitShape(
        cr, [](cairo_t *c) { RoundRect(c, 16, 55, 32, 6, 3); }, bumper);

    // Engine block behind the seat.
    Look engine{Grey(120), pal::kInk, 1.0, 0.5, 0.3, 1.2, 1.2, 0.9};
    LitShape(
        cr, [](cairo_t *c) { RoundRect(c, 27, 47, 10, 6, 1.5); }, engine);

    // Steering wheel in front of the driver.
    cairo_set_line_width(cr, 1.6);
    SetColour(cr, pal::kInk);
    cairo_new_path(cr);
    cairo_arc(cr, 32, 31, 5, kPi * 1.15, kPi * 1.85);
    cairo_stroke(cr);

    // Helmet with its visor stripe facing forward.
    Look helmet{colours.helmet, pal::kInk, line, 0.55, 0.3, 2.2, 2.0, 0.8};
    LitShape(
        cr, [](cairo_t *c) { Circle(c, 32, 38, 7.5); }, helmet);
    cairo_save(cr);
    cairo_new_path(cr);
    Circle(cr, 32, 38, 7.5);
    cairo_clip(cr);
    SetColour(cr, pal::kHighlight);
    RoundRect(cr, 25, 31.5, 14, 3.2, 1.6);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_restore(cr);
}

namespace {

// ---------------------------------------------------------------------------
// Sprites.

// The star is seen at full size in the HUD, at half alpha over the grass, and
// at 0.1875 on the track, where its 64 units become 12 pixels: a chunky body,
// an outline thick enough to survive that shrinking and a large pale core.
// It turns about the frame's centre, so every tip keeps inside the circle the
// frame's edges touch.
void DrawStar(cairo_t *cr, double cx, double cy, double r, double line) {
    const double inner = r * 0.56;
    auto outer = [=](cairo_t *c) { StarPath(c, cx, cy, r, inner, 5); };
    Look look{pal::kYellow, pal::kInk, line, 0.0, 0.22, 0, r * 0.08};
    cairo_save(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    LitShape(cr, outer, look);
    // The pale core, nudged toward the light, with a white glint on it.
    Look core{pal::kStarCore, pal::kInk, 0, 0.7, 0.0, r * 0.06, 0, 1.0};
    FillOnly(
        cr,
        [=](cairo_t *c) { StarPath(c, cx - r * 0.03, cy - r * 0.02, r * 0.72, inner * 0.72, 5); },
        core);
    SetColour(cr, pal::kHighlight, 0.9);
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, cx - r * 0.2, cy - r * 0.22);
    cairo_rotate(cr, -0.6);
    cairo_scale(cr, r * 0.16, r * 0.09);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    cairo_restore(cr);
}

void DrawGlow(cairo_t *cr, double cx, double cy, double r) {
    // A smooth bell so the 8-bit alpha steps never show as rings.
    cairo_pattern_t *p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    const Rgb c = pal::kStarCore;
    for (int i = 0; i <= 16; ++i) {
        double t = i / 16.0;
        double a = 0.4 * std::pow(1 - t, 2.0) * (1 + 2 * t) * (1 - t * 0.0);
        cairo_pattern_add_color_stop_rgba(p, t, c.r, c.g, c.b, a);
    }
    cairo_set_source(cr, p);
    Circle(cr, cx, cy, r);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
}

void SawPath(cairo_t *cr, double cx, double cy, double r) {
    // Eight hooked teeth around a disc.
    const int teeth = 8;
    cairo_new_sub_path(cr);
    for (int i = 0; i < teeth; ++i) {
        double a0 = 2 * kPi * i / teeth;
        double a1 = a0 + 2 * kPi / teeth * 0.62;
        double a2 = a0 + 2 * kPi / teeth;
        double rb = r * 0.76;
        auto pt = [&](double a, double rr, bool first) {
            double x = cx + std::cos(a) * rr, y = cy + std::sin(a) * rr;
            if (first)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        };
        pt(a0, rb, i == 0);
        cairo_arc(cr, cx, cy, rb, a0, a1);
        pt(a2 - 0.05, r, false);
        pt(a2, rb, false);
    }
    cairo_close_path(cr);
}

void DrawBlade(cairo_t *cr, double cx, double cy, double r) {
    auto saw = [=](cairo_t *c) { SawPath(c, cx, cy, r); };
    // Body with four slots cut out so the spin reads.
    auto body = [=](cairo_t *c) {
        SawPath(c, cx, cy, r);
        for (int i = 0; i < 4; ++i) {
            double a = kPi / 2 * i + kPi / 4;
            double x = cx + std::cos(a) * r * 0.47, y = cy + std::sin(a) * r * 0.47;
            cairo_new_sub_path(c);
            cairo_arc_negative(c, x, y, r * 0.12, 0, -2 * kPi);
            cairo_close_path(c);
        }
    };
    cairo_save(cr);
    Look steel{pal::kSteel, pal::kSteelEdge, r / 14, 0.6, 0.3, r * 0.1, r * 0.08, 0.9};
    OutlineOnly(cr, saw, steel);
    FillOnly(cr, body, steel);
    // Slot holes show the ground: give them a dark edge.
    for (int i = 0; i < 4; ++i) {
        double a = kPi / 2 * i + kPi / 4;
        double x = cx + std::cos(a) * r * 0.47, y = cy + std::sin(a) * r * 0.47;
        SetColour(cr, pal::kSteelEdge);
        cairo_set_line_width(cr, r / 14);
        cairo_new_path(cr);
        cairo_arc(cr, x, y, r * 0.12 + r / 28, 0, 2 * kPi);
        cairo_stroke(cr);
    }
    // A ground ring between the teeth and the slots.
    SetColour(cr, pal::kSteelEdge, 0.55);
    cairo_set_line_width(cr, r / 20);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r * 0.68, 0, 2 * kPi);
    cairo_stroke(cr);
    // Red hub with a bolt.
    Look hub{pal::kRed, pal::kInk, r / 16, 0.55, 0.3, r * 0.06, r * 0.06, 0.9};
    LitShape(
        cr, [=](cairo_t *c) { Circle(c, cx, cy, r * 0.24); }, hub);
    Look bolt{Grey(200), pal::kInk, r / 32, 0.5, 0.3, r * 0.03, r * 0.03, 0.9};
    LitShape(
        cr, [=](cairo_t *c) { Circle(c, cx, cy, r * 0.08); }, bolt);
    cairo_restore(cr);
}

void DrawSparkle(cairo_t *cr, double cx, double cy, double r) {
    auto shape = [=](cairo_t *c) { StarPath(c, cx, cy, r, r * 0.22, 4); };
    Look look{pal::kStarCore, pal::kInk, r / 10, 0.8, 0.15, r * 0.1, r * 0.08, 0.9};
    LitShape(cr, shape, look);
}

void DrawFlag(cairo_t *cr) {
    // Chequered flag on a pole, for the goal.
    Look pole{Grey(200), pal::kInk, 2, 0.5, 0.3, 1, 1};
    LitShape(
        cr, [](cairo_t *c) { RoundRect(c, 12, 8, 4, 50, 2); }, pole);
    auto cloth = [](cairo_t *c) {
        cairo_new_sub_path(c);
        cairo_move_to(c, 16, 10);
        cairo_curve_to(c, 28, 4, 38, 16, 52, 10);
        cairo_line_to(c, 52, 36);
        cairo_curve_to(c, 38, 42, 28, 30, 16, 36);
        cairo_close_path(c);
    };
    OutlineOnly(cr, cloth, {pal::kHighlight, pal::kInk, 2});
    cairo_save(cr);
    cairo_new_path(cr);
    cloth(cr);
    cairo_clip(cr);
    SetColour(cr, pal::kHighlight);
    cairo_paint(cr);
    SetColour(cr, pal::kInk);
    for (int j = 0; j < 6; ++j) {
        for (int i = 0; i < 5; ++i) {
            if ((i + j) % 2)
                continue;
            double x = 16 + i * 7.2, wave = std::sin((x - 16) / 36 * 2 * kPi) * -3;
            cairo_rectangle(cr, x, 4 + j * 6.5 + wave, 7.2, 6.5);
        }
    }
    cairo_fill(cr);
    cairo_restore(cr);
}

void DrawGfx(Frame &f) {
    cairo_t *cr = f.cr;
    switch (f.index) {
    case 0:
        DrawKart(cr, 32, 32, 58, {pal::kRed, pal::kYellow, pal::kHelmet});
        break;
    case 1:
        DrawStar(cr, 32, 32.5, 26.5, 4.5);
        break;
    case 2:
        DrawGlow(cr, 32, 32, 32);
        break;
    case 3:
        DrawSparkle(cr, 32, 32, 26);
        break;
    case 4:
        DrawBlade(cr, 32, 32, 28);
        break;
    case 5:
        DrawKart(cr, 32, 32, 58, {Hex(0x2F7DE1), pal::kYellow, pal::kRed});
        break;
    case 6:
        DrawKart(cr, 32, 32, 58, {Hex(0x3BB54A), pal::kHighlight, Hex(0xFFD23F)});
        break;
    case 7:
        DrawFlag(cr);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Track tiles: 32 units, drawn edge to edge at 3/4 size. The two road shades
// are laid as a checkerboard; each tile carries a fine dither of the other
// shade so the squares melt into one road, plus a few lighter specks. The
// dither is made per device pixel, so the larger files get a finer grain
// rather than bigger blocks.

void Asphalt(Frame &f, Rgb base, Rgb other, int variant) {
    cairo_t *cr = f.cr;
    SetColour(cr, base);
    cairo_paint(cr);
    const int n = 32 * f.scale;
    const double px = 1.0 / f.scale;
    const std::uint32_t seed = 1000 + variant * 17 + (base.r < other.r ? 0 : 500);
    SetColour(cr, other);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (HashUnit(seed, y * n + x, f.scale) < 0.4)
                cairo_rectangle(cr, x * px, y * px, px, px);
        }
    }
    cairo_fill(cr);
    // Specks: single pixels in the base file, small round grains above it.
    const Rgb light = Mix(Mix(base, other, 0.5), pal::kHighlight, 0.14);
    for (int i = 0; i < 14; ++i) {
        const double x = 1 + std::floor(HashUnit(seed, i, 1) * 30);
        const double y = 1 + std::floor(HashUnit(seed, i, 2) * 30);
        const double k = HashUnit(seed, i, 3);
        SetColour(cr, Mix(light, pal::kHighlight, 0.1 * k));
        if (f.scale == 1)
            cairo_rectangle(cr, x, y, 1, 1);
        else
            Circle(cr, x + 0.5, y + 0.5, 0.45 + 0.2 * k);
        cairo_fill(cr);
    }
}

void Kerb(Frame &f, int variant) {
    cairo_t *cr = f.cr;
    // A 2 x 2 chequer of kerb blocks; both verge tiles share the phase so
    // neighbours always continue the pattern, whichever of the two is laid.
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const Rgb c = ((i + j) % 2 == 0) ? pal::kKerbRed : pal::kKerbWhite;
            const double x = i * 16, y = j * 16;
            SetColour(cr, c);
            cairo_rectangle(cr, x, y, 16, 16);
            cairo_fill(cr);
            SetColour(cr, Mix(c, pal::kHighlight, 0.45));
            cairo_rectangle(cr, x, y, 16, 1.5);
            cairo_rectangle(cr, x, y, 1.5, 16);
            cairo_fill(cr);
            SetColour(cr, Darker(c, 0.2));
            cairo_rectangle(cr, x, y + 14.5, 16, 1.5);
            cairo_rectangle(cr, x + 14.5, y, 1.5, 16);
            cairo_fill(cr);
        }
    }
    // Wear: a few scuffs, different per variant, kept inside the blocks.
    for (int i = 0; i < 6; ++i) {
        double x = 3 + HashUnit(77 + variant, i, 1) * 24;
        double y = 3 + HashUnit(77 + variant, i, 2) * 24;
        cairo_set_source_rgba(cr, 0.1, 0.1, 0.12, 0.12);
        cairo_rectangle(cr, std::floor(x), std::floor(y), 2, 1);
        cairo_fill(cr);
    }
}

void Chequers(Frame &f, int variant) {
    cairo_t *cr = f.cr;
    SetColour(cr, pal::kHighlight);
    cairo_paint(cr);
    SetColour(cr, pal::kInk);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            if ((i + j) % 2 == 0)
                cairo_rectangle(cr, i * 8, j * 8, 8, 8);
        }
    }
    cairo_fill(cr);
    // The four variants differ only in a little rubber left by the tyres,
    // not in phase, so any stack of them reads as one unbroken line.
    for (int i = 0; i < 3 + variant * 3; ++i) {
        const double x = 1 + std::floor(HashUnit(300 + variant, i, 1) * 30);
        const double y = 1 + std::floor(HashUnit(300 + variant, i, 2) * 30);
        const double len = 1 + std::floor(HashUnit(300 + variant, i, 3) * 3);
        cairo_set_source_rgba(cr, 0.3, 0.3, 0.34, 0.35);
        cairo_rectangle(cr, x, y, len, 1);
        cairo_fill(cr);
    }
}

void DrawTrack(Frame &f) {
    const int i = f.index;
    if (i >= 4 && i <= 7)
        Asphalt(f, pal::kAsphaltB, pal::kAsphaltA, i - 4);
    else if (i == 8 || i == 9)
        Kerb(f, i - 8);
    else if (i >= 12 && i <= 15)
        Chequers(f, i - 12);
    else
        Asphalt(f, pal::kAsphaltA, pal::kAsphaltB, i % 4);
}

} // namespace

std::vector<Sheet> RaceSheets() {
    std::vector<Sheet> sheets;
    sheets.push_back({"gfx", 64, 64, 16, 4, DrawGfx});
    sheets.push_back({"track", 32, 32, 64, 8, DrawTrack});
    return sheets;
}

} // namespace art

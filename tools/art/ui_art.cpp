// Interface pictures the game tints: icons, menu buttons, the on-screen pad
// and the particles. All white to light grey with a darker grey outline.
#include "art.h"

#include <cmath>

namespace art {

namespace {

Look Tinted(double line, double offset) {
    Look l{pal::kTintWhite, pal::kTintLine, line, 0.0, 0.14, 0, offset, 0};
    return l;
}

// ---------------------------------------------------------------------------
// Icons, 32-unit frames.

void IconPause(cairo_t *cr) {
    LitShape(
        cr,
        [](cairo_t *c) {
            RoundRect(c, 8, 7, 6, 18, 1.5);
            RoundRect(c, 18, 7, 6, 18, 1.5);
        },
        Tinted(2, 1.5));
}

void CrossPath(cairo_t *c, double cx, double cy, double arm, double half) {
    // A plus turned 45 degrees, as one outline so the arms merge cleanly.
    const double a = half, b = arm;
    const std::vector<double> plus = {-a, -b, a,  -b, a,  -a, b,  -a, b,  a,  a,  a,
                                      a,  b,  -a, b,  -a, a,  -b, a,  -b, -a, -a, -a};
    cairo_new_sub_path(c);
    const double k = std::sqrt(0.5);
    for (size_t i = 0; i < plus.size(); i += 2) {
        const double x = cx + (plus[i] - plus[i + 1]) * k;
        const double y = cy + (plus[i] + plus[i + 1]) * k;
        if (i == 0)
            cairo_move_to(c, x, y);
        else
            cairo_line_to(c, x, y);
    }
    cairo_close_path(c);
}

void IconQuit(cairo_t *cr) {
    LitShape(
        cr, [](cairo_t *c) { CrossPath(c, 16, 16, 11, 3); }, Tinted(2, 1.5));
}

void IconPlay(cairo_t *cr) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    LitShape(
        cr,
        [](cairo_t *c) {
            Polygon(c, {10, 6, 26, 16, 10, 26});
        },
        Tinted(2, 1.5));
}

void IconBack(cairo_t *cr) {
    LitShape(
        cr,
        [](cairo_t *c) {
            Polygon(c, {5, 16, 15, 6, 15, 12, 26, 12, 26, 20, 15, 20, 15, 26});
        },
        Tinted(2, 1.5));
}

void IconTick(cairo_t *cr) {
    LitShape(
        cr,
        [](cairo_t *c) {
            Polygon(c, {4, 17, 9, 12, 13, 16, 23, 6, 28, 11, 13, 26});
        },
        Tinted(2, 1.5));
}

void IconFocusRing(cairo_t *cr) {
    // Thin ring near the frame's edge, its outline on both sides.
    Look ring = Tinted(1, 1.0);
    ring.evenOdd = true;
    LitShape(
        cr,
        [](cairo_t *c) {
            Circle(c, 16, 16, 14.5);
            Circle(c, 16, 16, 11.5);
        },
        ring);
}

void IconTilt(cairo_t *cr) {
    // A handset leaning over under a curved arrow that shows the tilt.
    cairo_save(cr);
    cairo_translate(cr, 16, 20);
    cairo_rotate(cr, -0.35);
    LitShape(
        cr, [](cairo_t *c) { RoundRect(c, -5, -8, 10, 16, 2); }, Tinted(2, 1.5));
    SetColour(cr, pal::kTintLine);
    RoundRect(cr, -3, -5.5, 6, 9.5, 0.75);
    cairo_fill(cr);
    cairo_restore(cr);
    auto arrow = [](cairo_t *c) {
        const double cx = 16, cy = 24, a0 = kPi * 1.2, a1 = kPi * 1.66;
        cairo_new_sub_path(c);
        cairo_arc(c, cx, cy, 17, a0, a1);
        cairo_arc_negative(c, cx, cy, 14, a1, a0);
        cairo_close_path(c);
        // Head at the clockwise end, pointing along the arc.
        const double ux = std::cos(a1), uy = std::sin(a1); // outward
        const double tx = -uy, ty = ux;                    // clockwise tangent
        const double bx = cx + ux * 15.5, by = cy + uy * 15.5;
        Polygon(c, {bx + ux * 4, by + uy * 4, bx + tx * 5, by + ty * 5, bx - ux * 4, by - uy * 4});
    };
    LitShape(cr, arrow, Tinted(1.25, 1.0));
}

void DrawIcon(Frame &f) {
    switch (f.index) {
    case 0:
        IconPause(f.cr);
        break;
    case 1:
        IconQuit(f.cr);
        break;
    case 2:
        IconBack(f.cr);
        break;
    case 3:
        IconPlay(f.cr);
        break;
    case 4:
        IconTick(f.cr);
        break;
    case 6:
        IconFocusRing(f.cr);
        break;
    case 7:
        IconTilt(f.cr);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Buttons, 64-unit frames: course badges, the gear in three layers and the
// credits reel.

void CourseBadge(cairo_t *cr, char digit) {
    // A coin: light rim with a chequered band, a grey face and a bold white
    // numeral, so a tint colours the whole badge evenly.
    auto disc = [](cairo_t *c) { Circle(c, 32, 32, 27); };
    DropShadow(cr, disc, 2, 2.5, 0.3, Grey(20));
    Look rim{pal::kTintWhite, pal::kTintLine, 3, 0.0, 0.16, 0, 3.0};
    LitShape(cr, disc, rim);
    SetColour(cr, pal::kTintLight);
    for (int i = 0; i < 16; i += 2) {
        const double a0 = 2 * kPi * i / 16, a1 = 2 * kPi * (i + 1) / 16;
        cairo_new_path(cr);
        cairo_arc(cr, 32, 32, 25, a0, a1);
        cairo_arc_negative(cr, 32, 32, 21.5, a1, a0);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
    Look face{Grey(178), pal::kTintLine, 1.5, 0.0, 0.2, 0, 2.0};
    LitShape(
        cr, [](cairo_t *c) { Circle(c, 32, 32, 19); }, face);

    WordLook look{};
    look.height = 22;
    look.pen = 6.5;
    look.outline = 2;
    look.slant = 0.1;
    look.fill = pal::kTintWhite;
    look.line = pal::kTintLine;
    look.top = pal::kTintWhite;
    look.bottom = pal::kTintLight;
    look.shadowX = 1.5;
    look.shadowY = 2;
    look.shadowAlpha = 0.35;
    look.shadow = Grey(20);
    look.round = true;
    DrawWord(cr, std::string(1, digit), 32.5, 32, look);
}

void GearTeethPath(cairo_t *c) {
    const int teeth = 10;
    const double cx = 32, cy = 32, r0 = 22, r1 = 29;
    cairo_new_sub_path(c);
    for (int i = 0; i < teeth; ++i) {
        const double a = 2 * kPi * i / teeth;
        const double w = 2 * kPi / teeth;
        const double p[4][2] = {
            {a - w * 0.5, r0}, {a - w * 0.22, r1}, {a + w * 0.22, r1}, {a + w * 0.5, r0}};
        for (int k = 0; k < 4; ++k) {
            const double x = cx + std::cos(p[k][0]) * p[k][1];
            const double y = cy + std::sin(p[k][0]) * p[k][1];
            if (i == 0 && k == 0)
                cairo_move_to(c, x, y);
            else
                cairo_line_to(c, x, y);
        }
    }
    cairo_close_path(c);
    // The hole the middle ring fills.
    cairo_new_sub_path(c);
    cairo_arc_negative(c, cx, cy, 17.5, 2 * kPi, 0);
    cairo_close_path(c);
}

void GearOuter(cairo_t *cr) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    Look look{pal::kTintLight, pal::kTintLine, 2.5, 0.0, 0.15, 0, 2.0};
    LitShape(cr, GearTeethPath, look);
}

void GearMiddle(cairo_t *cr) {
    // A ring with six windows; it covers the outer layer's inner edge.
    auto ring = [](cairo_t *c) {
        Circle(c, 32, 32, 19.5);
        for (int i = 0; i < 6; ++i) {
            const double a = 2 * kPi * i / 6 + kPi / 6;
            cairo_new_sub_path(c);
            cairo_arc_negative(c, 32 + std::cos(a) * 14.5, 32 + std::sin(a) * 14.5, 2.6, 2 * kPi,
                               0);
            cairo_close_path(c);
        }
        cairo_new_sub_path(c);
        cairo_arc_negative(c, 32, 32, 10, 2 * kPi, 0);
        cairo_close_path(c);
    };
    Look look{Grey(236), pal::kTintLine, 2.0, 0.0, 0.14, 0, 1.5};
    LitShape(cr, ring, look);
}

void GearHub(cairo_t *cr) {
    auto hub = [](cairo_t *c) { Circle(c, 32, 32, 10); };
    Look look{pal::kTintWhite, pal::kTintLine, 2.0, 0.0, 0.16, 0, 1.5};
    LitShape(cr, hub, look);
    // A hexagon bolt head so the hub's own spin shows.
    Look bolt{pal::kTintLight, pal::kTintLine, 1.25, 0.0, 0.2, 0, 1.0};
    std::vector<double> hex;
    for (int i = 0; i < 6; ++i) {
        const double a = 2 * kPi * i / 6;
        hex.push_back(32 + std::cos(a) * 5.5);
        hex.push_back(32 + std::sin(a) * 5.5);
    }
    LitShape(
        cr, [&](cairo_t *c) { Polygon(c, hex); }, bolt);
    SetColour(cr, pal::kTintMid);
    Circle(cr, 32, 32, 2);
    cairo_fill(cr);
}

void CreditsReel(cairo_t *cr) {
    // A film reel with a strip of film running off to the lower right.
    auto strip = [](cairo_t *c) {
        cairo_new_sub_path(c);
        cairo_move_to(c, 32, 50);
        cairo_curve_to(c, 44, 52, 50, 50, 58, 42);
        cairo_line_to(c, 60, 50);
        cairo_curve_to(c, 52, 58, 42, 60, 32, 58);
        cairo_close_path(c);
    };
    LitShape(cr, strip, Tinted(2, 1.5));
    SetColour(cr, pal::kTintMid);
    for (int i = 0; i < 4; ++i) {
        const double t = i / 4.0;
        RoundRect(cr, 36 + t * 20, 53.5 - t * 6 - (t > 0.5 ? (t - 0.5) * 8 : 0), 2.5, 2, 0.5);
        cairo_fill(cr);
    }
    auto reel = [](cairo_t *c) {
        Circle(c, 30, 28, 22);
        for (int i = 0; i < 5; ++i) {
            const double a = 2 * kPi * i / 5 - kPi / 2;
            cairo_new_sub_path(c);
            cairo_arc_negative(c, 30 + std::cos(a) * 12, 28 + std::sin(a) * 12, 5, 2 * kPi, 0);
            cairo_close_path(c);
        }
    };
    Look look{pal::kTintWhite, pal::kTintLine, 3, 0.0, 0.16, 0, 2.5};
    DropShadow(cr, reel, 2, 2.5, 0.3, Grey(20));
    LitShape(cr, reel, look);
    // Rims of the holes and the hub.
    SetColour(cr, pal::kTintLine);
    cairo_set_line_width(cr, 1.5);
    for (int i = 0; i < 5; ++i) {
        const double a = 2 * kPi * i / 5 - kPi / 2;
        cairo_new_path(cr);
        cairo_arc(cr, 30 + std::cos(a) * 12, 28 + std::sin(a) * 12, 5.75, 0, 2 * kPi);
        cairo_stroke(cr);
    }
    Look hub{pal::kTintLight, pal::kTintLine, 1.5, 0.0, 0.2, 0, 1.0};
    LitShape(
        cr, [](cairo_t *c) { Circle(c, 30, 28, 4.5); }, hub);
    SetColour(cr, pal::kTintLine);
    Circle(cr, 30, 28, 1.6);
    cairo_fill(cr);
}

void DrawButtons(Frame &f) {
    switch (f.index) {
    case 0:
        CourseBadge(f.cr, '1');
        break;
    case 1:
        CourseBadge(f.cr, '2');
        break;
    case 2:
        CourseBadge(f.cr, '3');
        break;
    case 8:
        GearOuter(f.cr);
        break;
    case 9:
        GearMiddle(f.cr);
        break;
    case 10:
        GearHub(f.cr);
        break;
    case 12:
        CreditsReel(f.cr);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// The on-screen pad, 32-unit frames laid out as a cross in the sheet itself:
// 1 up, 4 left, 5 centre, 6 right, 9 down, and 0 a round action button.

constexpr double kArmHalf = 11; // half the arm's width

void PadArm(cairo_t *cr, int dir) {
    // dir: 0 up, 1 right, 2 down, 3 left. The arm runs past the frame's inner
    // edge so it joins the centre piece without an outline there; the
    // frame's clip cuts it. Built unrotated so the light stays top-left.
    const double a = 16 - kArmHalf, w = 2 * kArmHalf;
    PathFn arm;
    switch (dir) {
    case 0:
        arm = [=](cairo_t *c) { RoundRect(c, a, 3, w, 40, 4); };
        break;
    case 1:
        arm = [=](cairo_t *c) { RoundRect(c, -11, a, 40, w, 4); };
        break;
    case 2:
        arm = [=](cairo_t *c) { RoundRect(c, a, -11, w, 40, 4); };
        break;
    default:
        arm = [=](cairo_t *c) { RoundRect(c, 3, a, 40, w, 4); };
        break;
    }
    Look look{pal::kTintWhite, pal::kTintLine, 2, 0.0, 0.12, 0, 1.5};
    LitShape(cr, arm, look);
    // The arrow, pointing outward.
    cairo_save(cr);
    cairo_translate(cr, 16, 16);
    cairo_rotate(cr, dir * kPi / 2);
    SetColour(cr, pal::kTintMid);
    Polygon(cr, {0, -8.5, 6, -1.5, -6, -1.5});
    cairo_fill(cr);
    cairo_restore(cr);
}

void PadCentre(cairo_t *cr) {
    SetColour(cr, pal::kTintWhite);
    cairo_rectangle(cr, 16 - kArmHalf, 0, 2 * kArmHalf, 32);
    cairo_rectangle(cr, 0, 16 - kArmHalf, 32, 2 * kArmHalf);
    cairo_fill(cr);
    // Outline only in the four inner corners where the arms meet, just
    // outside the white like the arms' own outline.
    SetColour(cr, pal::kTintLine);
    const double e = 16 - kArmHalf - 1;
    for (int sy = 0; sy < 2; ++sy) {
        for (int sx = 0; sx < 2; ++sx) {
            const double x = sx ? 32 - e : e, y = sy ? 32 - e : e;
            const double ox = sx ? 32 : 0, oy = sy ? 32 : 0;
            cairo_new_path(cr);
            cairo_move_to(cr, x, oy);
            cairo_line_to(cr, x, y);
            cairo_line_to(cr, ox, y);
            cairo_set_line_width(cr, 2);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
            cairo_stroke(cr);
        }
    }
    // A shallow dimple in the middle.
    Look dimple{pal::kTintLight, pal::kTintMid, 1, 0.0, 0.0, 0, 0};
    dimple.light = 0.6;
    dimple.lightOffset = -1.2; // lit from the top left, so the bowl's far rim is bright
    dimple.lightAlpha = 1;
    LitShape(
        cr, [](cairo_t *c) { Circle(c, 16, 16, 6); }, dimple);
}

void PadButton(cairo_t *cr) {
    auto disc = [](cairo_t *c) { Circle(c, 16, 16, 13); };
    Look look{pal::kTintWhite, pal::kTintLine, 2, 0.0, 0.16, 0, 2};
    LitShape(cr, disc, look);
    Look rim{pal::kTintLight, pal::kTintMid, 0.75, 0.0, 0.0, 0, 0};
    rim.evenOdd = true;
    FillOnly(
        cr,
        [](cairo_t *c) {
            Circle(c, 16, 16, 9);
            Circle(c, 16, 16, 7.5);
        },
        rim);
}

void DrawPad(Frame &f) {
    switch (f.index) {
    case 0:
        PadButton(f.cr);
        break;
    case 1:
        PadArm(f.cr, 0);
        break;
    case 4:
        PadArm(f.cr, 3);
        break;
    case 5:
        PadCentre(f.cr);
        break;
    case 6:
        PadArm(f.cr, 1);
        break;
    case 9:
        PadArm(f.cr, 2);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Particles, 8-unit frames: eight kinds, each in 32 sizes, turns and greys.

void DrawParticle(Frame &f) {
    cairo_t *cr = f.cr;
    const int kind = f.index % 8;
    const int v = f.index / 8;
    const double size = 0.62 + 0.38 * HashUnit(v, kind, 1);
    const double turn = HashUnit(v, kind, 2) * 2 * kPi;
    const int shadeLevel = 255 - int(HashUnit(v, kind, 3) * 50);
    const Rgb body = Grey(shadeLevel);
    // A thin outline keeps the specks readable over bright ground without
    // darkening them much.
    Look look{body, Grey(96), 0.5, 0.0, 0.0, 0, 0};
    const double r = 3.2 * size;
    cairo_save(cr);
    cairo_translate(cr, 4, 4);
    cairo_rotate(cr, turn);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (kind) {
    case 0: // dot
        LitShape(
            cr, [=](cairo_t *c) { Circle(c, 0, 0, r * 0.6); }, look);
        break;
    case 1: // four-point spark
        LitShape(
            cr, [=](cairo_t *c) { StarPath(c, 0, 0, r, r * 0.28, 4); }, look);
        break;
    case 2: // star
        LitShape(
            cr, [=](cairo_t *c) { StarPath(c, 0, 0, r, r * 0.45, 5); }, look);
        break;
    case 3: // ring
    {
        Look ring = look;
        ring.evenOdd = true;
        LitShape(
            cr,
            [=](cairo_t *c) {
                Circle(c, 0, 0, r * 0.85);
                Circle(c, 0, 0, r * 0.45);
            },
            ring);
        break;
    }
    case 4: // diamond
        LitShape(
            cr,
            [=](cairo_t *c) {
                Polygon(c, {0, -r, r * 0.55, 0, 0, r, -r * 0.55, 0});
            },
            look);
        break;
    case 5: // streak
        LitShape(
            cr, [=](cairo_t *c) { RoundRect(c, -r, -0.7, 2 * r, 1.4, 0.7); }, look);
        break;
    case 6: // plus
        LitShape(
            cr,
            [=](cairo_t *c) {
                RoundRect(c, -r * 0.8, -0.75, r * 1.6, 1.5, 0.5);
                RoundRect(c, -0.75, -r * 0.8, 1.5, r * 1.6, 0.5);
            },
            look);
        break;
    default: // eight-point burst
        LitShape(
            cr, [=](cairo_t *c) { StarPath(c, 0, 0, r, r * 0.4, 8); }, look);
        break;
    }
    cairo_restore(cr);
}

} // namespace

std::vector<Sheet> UiSheets() {
    return {
        {"common/icons", 32, 32, 16, 4, DrawIcon},
        {"common/Buttons", 64, 64, 16, 4, DrawButtons},
        {"common/dpad", 32, 32, 16, 4, DrawPad},
        {"parts", 8, 8, 256, 16, DrawParticle},
    };
}

} // namespace art

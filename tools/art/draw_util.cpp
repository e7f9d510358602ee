/*
 * Draws the shapes and lettering that the picture code composes, using cairo for the painting. A
 * shape arrives as a callback that is run afresh for each pass (outline, shadow tone, body,
 * highlight), so it has to append the same geometry each time it is called. Passes are layered
 * back to front, with later ones covering the unwanted parts of earlier ones. Words work the same
 * way: one skeleton is stroked at different widths for shadow, outline and body. The hash
 * functions at the end keep no state, so scattered details come out the same on each run.
 */
#include "art.h"

#include <cmath>

namespace art {

// Linear blend per channel: t = 0 gives a and t = 1 gives b. t is not clamped, so values outside
// 0..1 extrapolate.
Rgb Mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Rgb Darker(Rgb c, double k) {
    return {c.r * (1 - k), c.g * (1 - k), c.b * (1 - k)};
}

void SetColour(cairo_t *cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

namespace {

// Cairo applies the fill rule to clips as well as fills, so with even-odd the holes of a shape
// such as the wheel emblem stay open in both.
void ApplyRule(cairo_t *cr, const Look &look) {
    cairo_set_fill_rule(cr, look.evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

} // namespace

// A stroke straddles its path, so it is drawn at twice lineWidth and the inner half is left for
// the body to cover. A lineWidth of 3.5 strokes 7 units, of which 3.5 remain visible outside. This
// is why LitShape must draw the outline before the fill.
void OutlineOnly(cairo_t *cr, const PathFn &path, const Look &look) {
    if (look.lineWidth <= 0)
        return;
    cairo_save(cr);
    cairo_new_path(cr);
    path(cr);
    SetColour(cr, look.line);
    cairo_set_line_width(cr, look.lineWidth * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Expects the caller to have saved the context and set the fill rule, as FillOnly does, because
// the clip set here outlives the call.
void ShadedBody(cairo_t *cr, const PathFn &path, const Look &look) {
    cairo_new_path(cr);
    path(cr);
    SetColour(cr, Darker(look.fill, look.shade));
    cairo_fill_preserve(cr);
    cairo_clip(cr);
    cairo_new_path(cr);
    cairo_save(cr);
    // Cairo transforms points as they are added and does not save the path with the state.
    // Restoring before the fill therefore keeps the shifted shape, while the clip cuts off
    // whatever the shift pushes past the true edge.
    cairo_translate(cr, -look.shadeOffset, -look.shadeOffset);
    path(cr);
    cairo_restore(cr);
    SetColour(cr, look.fill);
    cairo_fill(cr);
}

void FillOnly(cairo_t *cr, const PathFn &path, const Look &look) {
    cairo_save(cr);
    ApplyRule(cr, look);
    ShadedBody(cr, path, look);
    // Highlight: the shape less itself shifted down-right.
    if (look.light > 0 && look.lightOffset > 0) {
        // The crescent is built in a group of its own, so that the erasing below removes only
        // highlight and not the body already painted.
        cairo_push_group(cr);
        ApplyRule(cr, look);
        cairo_new_path(cr);
        path(cr);
        SetColour(cr, Mix(look.fill, pal::kHighlight, look.light));
        cairo_fill(cr);
        // DEST_OUT erases by the source's alpha, so the opaque black set below leaves no colour
        // behind. What survives is the strip along the top-left that the shifted copy misses.
        cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OUT);
        cairo_save(cr);
        cairo_translate(cr, look.lightOffset, look.lightOffset);
        path(cr);
        cairo_restore(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
        // Popping the group also restores the normal operator, so the crescent is painted over the
        // body, still inside ShadedBody's clip.
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, look.lightAlpha);
    }
    cairo_restore(cr);
}

void LitShape(cairo_t *cr, const PathFn &path, const Look &look) {
    OutlineOnly(cr, path, look);
    FillOnly(cr, path, look);
}

void RoundRect(cairo_t *cr, double x, double y, double w, double h, double r) {
    // Keeps opposite corners from overlapping: a 10 by 4 box asked for radius 5 gets radius 2. A
    // zero or negative radius falls through to a plain rectangle.
    r = std::min(r, std::min(w, h) / 2);
    cairo_new_sub_path(cr);
    if (r <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

void Circle(cairo_t *cr, double x, double y, double r) {
    // Without a new sub-path, cairo_arc would draw a line from the current point to the circle's
    // start.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_close_path(cr);
}

// Alternates outer and inner vertices, starting with an outer one straight up (the -kPi / 2, as y
// grows downward). Five points give ten vertices 36 degrees apart. A positive turn rotates the
// star clockwise on screen.
void StarPath(cairo_t *cr, double cx, double cy, double outer, double inner, int points,
              double turn) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        double a = turn + kPi * i / points - kPi / 2;
        double r = (i % 2 == 0) ? outer : inner;
        double x = cx + std::cos(a) * r, y = cy + std::sin(a) * r;
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_close_path(cr);
}

// Takes x, y pairs; an unpaired last value is ignored.
void Polygon(cairo_t *cr, const std::vector<double> &xy) {
    cairo_new_sub_path(cr);
    for (size_t i = 0; i + 1 < xy.size(); i += 2) {
        if (i == 0)
            cairo_move_to(cr, xy[i], xy[i + 1]);
        else
            cairo_line_to(cr, xy[i], xy[i + 1]);
    }
    cairo_close_path(cr);
}

// Fills under the context's current fill rule and leaves the shadow colour as the source, so
// callers set their own colour afterwards.
void DropShadow(cairo_t *cr, const PathFn &path, double dx, double dy, double alpha, Rgb colour) {
    cairo_save(cr);
    cairo_translate(cr, dx, dy);
    cairo_new_path(cr);
    path(cr);
    cairo_restore(cr);
    SetColour(cr, colour, alpha);
    cairo_fill(cr);
}

// ---------------------------------------------------------------------------
// Letterforms. The skeletons live in a box one unit high; x grows to the right
// and y downward. A slant shears x by slant * (1 - y) so the tops lean right.

namespace {

// Maps skeleton coordinates to user space. The baseline (y = 1) stays put and the top moves
// furthest: at height 56 and slant 0.22 it shifts 12.32 units right.
struct Pen {
    cairo_t *cr;
    double x0, y0, h, slant;
    void Point(double x, double y, double &ox, double &oy) const {
        ox = x0 + (x + slant * (1 - y)) * h;
        oy = y0 + y * h;
    }
    void Move(double x, double y) const {
        double ox, oy;
        Point(x, y, ox, oy);
        cairo_move_to(cr, ox, oy);
    }
    void Line(double x, double y) const {
        double ox, oy;
        Point(x, y, ox, oy);
        cairo_line_to(cr, ox, oy);
    }
    // Arc approximated by short segments so the shear applies to it as well.
    void Arc(double cx, double cy, double r, double a0, double a1, bool startNew) const {
        // With startNew false, the first point is joined to the current one by a line, which gives
        // RoundBox its straight sides.
        const int steps = 24;
        for (int i = 0; i <= steps; ++i) {
            double a = a0 + (a1 - a0) * i / steps;
            double x = cx + std::cos(a) * r, y = cy + std::sin(a) * r;
            if (i == 0 && startNew)
                Move(x, y);
            else
                Line(x, y);
        }
    }
    void RoundBox(double x, double y, double w, double hh, double r) const {
        Arc(x + w - r, y + r, r, -kPi / 2, 0, true);
        Arc(x + w - r, y + hh - r, r, 0, kPi / 2, false);
        Arc(x + r, y + hh - r, r, kPi / 2, kPi, false);
        Arc(x + r, y + r, r, kPi, 3 * kPi / 2, false);
        cairo_close_path(cr);
    }
};

} // namespace

// Widths as fractions of the letter height, used for both drawing and measuring, so the two agree.
// An unsupported character draws nothing but still advances 0.6.
double LetterWidth(char c) {
    switch (c) {
    case 'T':
        return 0.86;
    case 'A':
        return 0.96;
    case 'R':
        return 0.86;
    case 'V':
        return 0.96;
    case 'O':
        return 0.9;
    case 'L':
        return 0.72;
    case 'W':
        return 1.3;
    case 'E':
        return 0.74;
    case 'X':
        return 0.92;
    case '1':
        return 0.4;
    case '2':
        return 0.76;
    case '3':
        return 0.74;
    default:
        return 0.6;
    }
}

double LetterSkeleton(cairo_t *cr, char c, double x, double y, double height, double slant) {
    Pen p{cr, x, y, height, slant};
    const double w = LetterWidth(c);
    switch (c) {
    case 'T':
        p.Move(0, 0), p.Line(w, 0);
        // The stem starts below the bar and relies on the pen to close the gap. In the logo (pen
        // 15, height 56) the bar reaches down to about 0.13 and the stem's square cap up to about
        // 0.12.
        p.Move(w / 2, 0.25), p.Line(w / 2, 1);
        break;
    case 'A':
        p.Move(0, 1), p.Line(0.3, 0), p.Line(w - 0.3, 0), p.Line(w, 1);
        p.Move(0.14, 0.6), p.Line(w - 0.14, 0.6);
        break;
    case 'R':
        p.Move(0, 1), p.Line(0, 0), p.Line(w - 0.27, 0);
        // The bowl ends at y = 0.52, from where the next line runs back to the stem.
        p.Arc(w - 0.27, 0.26, 0.26, -kPi / 2, kPi / 2, false);
        p.Line(0, 0.52);
        p.Move(w - 0.46, 0.58), p.Line(w, 1);
        break;
    case 'V':
        p.Move(0, 0), p.Line(0.34, 1), p.Line(w - 0.34, 1), p.Line(w, 0);
        break;
    case 'O':
        p.RoundBox(0, 0, w, 1, 0.3);
        break;
    case 'L':
        p.Move(0, 0), p.Line(0, 1), p.Line(w, 1);
        break;
    case 'W':
        p.Move(0, 0), p.Line(0.2, 1), p.Line(0.4, 1), p.Line(w / 2, 0.42);
        p.Line(w - 0.4, 1), p.Line(w - 0.2, 1), p.Line(w, 0);
        break;
    case 'E':
        p.Move(w, 0), p.Line(0, 0), p.Line(0, 1), p.Line(w, 1);
        p.Move(0, 0.5), p.Line(w - 0.14, 0.5);
        break;
    case 'X':
        p.Move(0, 0), p.Line(w, 1);
        p.Move(w, 0), p.Line(0, 1);
        break;
    case '1':
        p.Move(0.02, 0.24), p.Line(0.3, 0), p.Line(0.3, 1);
        break;
    case '2':
        p.Arc(0.38, 0.32, 0.32, kPi * 1.06, kPi * 2.25, true);
        p.Line(0, 1), p.Line(w, 1);
        break;
    case '3':
        p.Arc(0.36, 0.25, 0.25, kPi * 1.05, kPi * 2.5, true);
        // Both bowls meet at (0.36, 0.5), where the first arc ends and this one begins.
        p.Arc(0.36, 0.75, 0.25, -kPi / 2, kPi * 0.95, false);
        break;
    default:
        break;
    }
    return w;
}

// Adds the pen between letters because each stroke spreads half a pen beyond its skeleton, which
// leaves gap as the clear space. WEXO at height 32, pen 10, gap 5 gives 3.86 * 32 + 3 * 15 =
// 168.52. The outer half pens and the outline are not included, so DrawLogo adds them itself.
double WordWidth(const std::string &word, const WordLook &look) {
    double w = 0;
    for (size_t i = 0; i < word.size(); ++i) {
        w += LetterWidth(word[i]) * look.height;
        if (i + 1 < word.size())
            w += look.pen + look.gap;
    }
    return w + look.slant * look.height;
}

void DrawWord(cairo_t *cr, const std::string &word, double cx, double cy, const WordLook &look) {
    const double total = WordWidth(word, look);
    const double x0 = cx - total / 2;
    const double y0 = cy - look.height / 2;
    auto skeleton = [&](cairo_t *c) {
        double x = x0;
        for (char ch : word) {
            x += LetterSkeleton(c, ch, x, y0, look.height, look.slant) * look.height;
            x += look.pen + look.gap;
        }
    };
    auto strokeWith = [&](double width) {
        cairo_set_line_width(cr, width);
        cairo_set_line_cap(cr, look.round ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
        cairo_set_line_join(cr, look.round ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
        // Corners sharper than about 54 degrees are bevelled instead of growing long spikes. The
        // middle peak of an upright W, at about 47 degrees, is one of them.
        cairo_set_miter_limit(cr, 2.2);
    };
    cairo_save(cr);
    // Shadow, then the outline, then the body: each a stroke of the skeleton.
    cairo_save(cr);
    cairo_translate(cr, look.shadowX, look.shadowY);
    cairo_new_path(cr);
    skeleton(cr);
    strokeWith(look.pen + 2 * look.outline);
    SetColour(cr, look.shadow, look.shadowAlpha);
    cairo_stroke(cr);
    cairo_restore(cr);

    cairo_new_path(cr);
    skeleton(cr);
    strokeWith(look.pen + 2 * look.outline);
    SetColour(cr, look.line);
    cairo_stroke(cr);

    // The body with its highlight and shadow bands, built in a group so the
    // bands stay inside the letters.
    cairo_push_group(cr);
    cairo_new_path(cr);
    skeleton(cr);
    strokeWith(look.pen);
    SetColour(cr, look.fill);
    cairo_stroke(cr);
    // ATOP paints only where the group already has ink, so the band rectangles can be oversized
    // without spilling outside the letters.
    cairo_set_operator(cr, CAIRO_OPERATOR_ATOP);
    // The bands are measured over the inked height, pen included. For height 32 and pen 10 that is
    // 42 units: the highlight covers the top 12.6 and the shadow starts 31.08 down.
    const double top = y0 - look.pen / 2;
    const double full = look.height + look.pen;
    SetColour(cr, look.top);
    cairo_rectangle(cr, x0 - look.height, top - 1, total + 2 * look.height, full * 0.3 + 1);
    cairo_fill(cr);
    SetColour(cr, look.bottom);
    cairo_rectangle(cr, x0 - look.height, top + full * 0.74, total + 2 * look.height, full);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint(cr);
    cairo_restore(cr);
}

// Relies on unsigned wrap-around. Argument order matters, and changing a constant or shift moves
// the details placed from it, such as the menu's stars.
std::uint32_t Hash32(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t h = 0x811C9DC5u ^ (a * 0x9E3779B1u);
    h ^= b + 0x7F4A7C15u + (h << 6) + (h >> 2);
    h ^= c * 0x85EBCA6Bu + 0xC2B2AE35u + (h << 6) + (h >> 2);
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Keeps the top 24 bits and divides by 2^24, so the result is at least 0 and always below 1.
// DrawMenu's star radius, 9 + u * 14, therefore stays under 23.
double HashUnit(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (Hash32(a, b, c) >> 8) / 16777216.0;
}

} // namespace art

// The application icon: the kart on a rounded grass badge with a stretch of
// road, for the desktop's menus, panels and software centres. From 48 pixels
// up it is one vector drawing, also written out as the scalable SVG; below
// that a smooth drawing turns to mush, so the small sizes are laid out on the
// pixel grid for their size.
#include "app_icon.h"

#include <cairo-svg.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace art {

namespace {

constexpr Rgb kGrass = Hex(0x2E9E3A);

// Lit like the game's pictures (outline, shadow and highlight crescents) but
// with plain fills and clips only, which an SVG holds as vectors; a group
// composited with an operator would end up in the SVG as a picture.
void VectorLit(cairo_t *cr, const PathFn &path, const Look &look) {
    OutlineOnly(cr, path, look);
    cairo_save(cr);
    ShadedBody(cr, path, look);
    // The highlight: inside the shape, outside the shape moved down-right.
    cairo_new_path(cr);
    cairo_rectangle(cr, -1000, -1000, 3000, 3000);
    cairo_save(cr);
    cairo_translate(cr, look.lightOffset, look.lightOffset);
    path(cr);
    cairo_restore(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetColour(cr, Mix(look.fill, pal::kHighlight, look.light), look.lightAlpha);
    cairo_fill(cr);
    cairo_restore(cr);
}

// The icon's kart, nose up, in a 64-unit box: fewer parts than the one on the
// track, since the icon is seen small.
void IconKart(cairo_t *cr) {
    const double line = 1.75;
    auto wheels = [](cairo_t *c) {
        RoundRect(c, 11, 10, 9, 14, 2.5);
        RoundRect(c, 44, 10, 9, 14, 2.5);
        RoundRect(c, 9, 40, 11, 16, 3);
        RoundRect(c, 44, 40, 11, 16, 3);
    };
    auto body = [](cairo_t *c) {
        RoundRect(c, 23, 6, 18, 50, 6);
        RoundRect(c, 16, 26, 32, 16, 5);
    };
    auto silhouette = [&](cairo_t *c) {
        wheels(c);
        body(c);
        RoundRect(c, 16, 54, 32, 7, 3);
    };
    // Shadow on the ground, falling to the bottom right.
    cairo_save(cr);
    cairo_translate(cr, 2.5, 2.5);
    cairo_new_path(cr);
    silhouette(cr);
    SetColour(cr, kShadow, 0.3);
    cairo_fill(cr);
    cairo_restore(cr);

    VectorLit(cr, wheels, {Hex(0x34343F), pal::kInk, line, 0.3, 0.3, 1.6, 1.2, 0.9});
    VectorLit(cr, body, {pal::kRed, pal::kInk, line, 0.5, 0.28, 2.4, 2.2, 0.75});
    cairo_save(cr);
    cairo_new_path(cr);
    body(cr);
    cairo_clip(cr);
    SetColour(cr, pal::kYellow);
    cairo_rectangle(cr, 30, 6, 4, 20);
    cairo_fill(cr);
    cairo_restore(cr);
    const Look bumper{pal::kYellow, pal::kInk, line, 0.55, 0.3, 1.5, 1.5, 0.9};
    VectorLit(
        cr, [](cairo_t *c) { RoundRect(c, 21, 2, 22, 6, 3); }, bumper);
    VectorLit(
        cr, [](cairo_t *c) { RoundRect(c, 16, 54, 32, 7, 3); }, bumper);
    VectorLit(cr, [](cairo_t *c) { Circle(c, 32, 37, 8); },
              {pal::kHelmet, pal::kInk, line, 0.55, 0.3, 2.2, 2.0, 0.8});
    // The visor, facing forward.
    SetColour(cr, pal::kInk);
    cairo_rectangle(cr, 27, 31, 10, 3);
    cairo_fill(cr);
}

// The full drawing, in a 256-unit box scaled to the frame.
void DrawLargeIcon(Frame &f) {
    cairo_t *cr = f.cr;
    const double s = f.w;
    cairo_save(cr);
    cairo_scale(cr, s / 256.0, s / 256.0);
    const double line = std::max(6.0, 256.0 / s * 1.2);
    auto badge = [](cairo_t *c) { RoundRect(c, 12, 12, 232, 232, 52); };
    VectorLit(cr, badge, {kGrass, pal::kInk, line, 0.35, 0.3, 10, 10, 0.7});
    cairo_save(cr);
    cairo_new_path(cr);
    badge(cr);
    cairo_clip(cr);
    // A curve of road with kerbs sweeping across the badge.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    auto road = [](cairo_t *c) {
        cairo_move_to(c, -10, 200);
        cairo_curve_to(c, 70, 190, 110, 80, 270, 60);
    };
    cairo_new_path(cr);
    road(cr);
    SetColour(cr, pal::kKerbWhite);
    cairo_set_line_width(cr, 112);
    cairo_stroke(cr);
    cairo_new_path(cr);
    road(cr);
    SetColour(cr, pal::kKerbRed);
    cairo_set_line_width(cr, 112);
    const double dash[] = {18, 18};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
    cairo_new_path(cr);
    road(cr);
    SetColour(cr, pal::kAsphaltB);
    cairo_set_line_width(cr, 92);
    cairo_stroke(cr);
    cairo_restore(cr);
    // The badge's outline once more, over the road.
    cairo_new_path(cr);
    badge(cr);
    SetColour(cr, pal::kInk);
    cairo_set_line_width(cr, line);
    cairo_stroke(cr);
    // The kart, 156 units long, along the road.
    cairo_save(cr);
    cairo_translate(cr, 126, 130);
    cairo_rotate(cr, kPi * 0.3);
    cairo_scale(cr, 156.0 / 58.0, 156.0 / 58.0);
    cairo_translate(cr, -32, -32);
    IconKart(cr);
    cairo_restore(cr);
    cairo_restore(cr);
}

void FillRect(cairo_t *cr, Rgb colour, int x, int y, int w, int h) {
    SetColour(cr, colour);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// 16 to 32 pixels: whole-pixel blocks. The road runs straight up the badge
// with kerb blocks on both sides and the kart sits upright on it, so every
// edge falls on a pixel boundary and stays sharp.
void DrawSmallIcon(Frame &f) {
    cairo_t *cr = f.cr;
    const int s = int(f.w);
    const int px = std::max(1, int(std::lround(s / 16.0))); // one "big pixel"
    auto badge = [s](cairo_t *c) { RoundRect(c, 0.5, 0.5, s - 1, s - 1, s * 0.22); };

    cairo_new_path(cr);
    badge(cr);
    SetColour(cr, kGrass);
    cairo_fill(cr);

    cairo_save(cr);
    cairo_new_path(cr);
    badge(cr);
    cairo_clip(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // The road, a little wider than the kart, centred.
    const int roadW = 2 * int(std::lround(s * 0.25));
    const int roadX = (s - roadW) / 2;
    FillRect(cr, pal::kAsphaltB, roadX, 0, roadW, s);
    for (int y = 0, i = 0; y < s; y += 2 * px, ++i) {
        const Rgb kerb = i % 2 == 0 ? pal::kKerbRed : pal::kKerbWhite;
        FillRect(cr, kerb, roadX - px, y, px, 2 * px);
        FillRect(cr, kerb, roadX + roadW, y, px, 2 * px);
    }
    // The kart: four tyres, a red body with a yellow nose, the blue helmet.
    const int kartW = roadW - 2 * px;
    const int kartX = (s - kartW) / 2;
    const int kartY = int(std::lround(s * 0.2));
    const int kartH = s - 2 * kartY;
    const int tyreH = std::max(2, kartH / 4);
    FillRect(cr, pal::kInk, kartX, kartY + px, kartW, tyreH);
    FillRect(cr, pal::kInk, kartX, kartY + kartH - tyreH - px, kartW, tyreH);
    FillRect(cr, pal::kRed, kartX + px, kartY, kartW - 2 * px, kartH);
    FillRect(cr, pal::kYellow, kartX + px, kartY, kartW - 2 * px, px);
    const int helmet = std::max(2, (kartW - 2 * px) / 2);
    FillRect(cr, pal::kHelmet, (s - helmet) / 2, kartY + kartH / 2, helmet, helmet);
    cairo_restore(cr);

    // The outline, one pixel, over everything.
    cairo_new_path(cr);
    badge(cr);
    SetColour(cr, pal::kInk);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

constexpr int kLargeFrom = 48;

} // namespace

std::vector<Sheet> AppIconSheets() {
    std::vector<Sheet> sheets;
    for (int size : kAppIconSizes) {
        Sheet icon{"icons/tarvolo-" + std::to_string(size),           size, size, 1, 1,
                   size >= kLargeFrom ? DrawLargeIcon : DrawSmallIcon};
        icon.scales = {1};
        icon.suffixed = false;
        sheets.push_back(icon);
    }
    return sheets;
}

bool WriteAppIconSvg(const std::string &outDir) {
    const std::filesystem::path path = std::filesystem::path(outDir) / "icons/tarvolo.svg";
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    cairo_surface_t *surface = cairo_svg_surface_create(path.string().c_str(), 256, 256);
    cairo_svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_1);
    cairo_t *cr = cairo_create(surface);
    Frame frame{cr, 0, 1, 256, 256, 0, 0};
    DrawLargeIcon(frame);
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    const bool ok = cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return ok;
}

} // namespace art

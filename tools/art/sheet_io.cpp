// Turns a drawn sheet into a PNG file.
#include "art.h"

#include <stb/stb_image_write.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace art {

// The stem may hold a folder, so "common/icons" at scale 2 becomes "common/icons-hd.png" when
// suffixed. An unsuffixed sheet gets the same name at every scale, so a second render into the
// same folder replaces the first.
std::string FileName(const Sheet &sheet, int scale) {
    if (!sheet.suffixed)
        return sheet.stem + ".png";
    const char *suffix = scale == 1 ? "" : (scale == 2 ? "-hd" : "-hd2");
    return sheet.stem + suffix + ".png";
}

bool RenderSheet(const Sheet &sheet, int scale, const std::string &outDir) {
    // Rounds up so a part-filled last row still gets its space: 17 frames in 4 columns need 5
    // rows. The column count must not be 0.
    const int rows = (sheet.frames + sheet.cols - 1) / sheet.cols;
    const int fw = sheet.frameW * scale, fh = sheet.frameH * scale;
    const int width = sheet.cols * fw, height = rows * fh;

    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t *cr = cairo_create(surface);
    for (int i = 0; i < sheet.frames; ++i) {
        const int dx = (i % sheet.cols) * fw, dy = (i / sheet.cols) * fh;
        // A clip can only shrink, so without the restore the next frame's cell would be clipped
        // away entirely. The rectangle is set before translate and scale because it is in sheet
        // pixels.
        cairo_save(cr);
        cairo_rectangle(cr, dx, dy, fw, fh);
        cairo_clip(cr);
        cairo_translate(cr, dx, dy);
        cairo_scale(cr, scale, scale);
        Frame frame{cr, i, scale, double(sheet.frameW), double(sheet.frameH), dx, dy};
        sheet.draw(frame);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    // Pending drawing must reach the pixel buffer before it is read directly.
    cairo_surface_flush(surface);

    // Cairo keeps premultiplied native-endian ARGB; PNG wants straight RGBA.
    const unsigned char *src = cairo_image_surface_get_data(surface);
    // Counted in bytes, and may exceed width * 4.
    const int stride = cairo_image_surface_get_stride(surface);
    std::vector<unsigned char> rgba(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const auto *row = reinterpret_cast<const std::uint32_t *>(src + size_t(y) * stride);
        unsigned char *out = rgba.data() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = row[x];
            const unsigned a = p >> 24;
            unsigned r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
            if (a == 0) {
                r = g = b = 0;
            } else if (a < 255) {
                // Adding a / 2 rounds to nearest: r 64 at alpha 128 gives 16384 / 128 = 128.
                r = (r * 255 + a / 2) / a;
                g = (g * 255 + a / 2) / a;
                b = (b * 255 + a / 2) / a;
            }
            out[x * 4 + 0] = static_cast<unsigned char>(r > 255 ? 255 : r);
            out[x * 4 + 1] = static_cast<unsigned char>(g > 255 ? 255 : g);
            out[x * 4 + 2] = static_cast<unsigned char>(b > 255 ? 255 : b);
            out[x * 4 + 3] = static_cast<unsigned char>(a);
        }
    }
    cairo_surface_destroy(surface);

    const std::filesystem::path path = std::filesystem::path(outDir) / FileName(sheet, scale);
    std::error_code ec;
    // With ec this reports failure without throwing; a missing folder then makes the write below
    // return false.
    std::filesystem::create_directories(path.parent_path(), ec);
    return stbi_write_png(path.string().c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

} // namespace art

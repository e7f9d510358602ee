// Checks the generated pictures as the game's loader will see them: every
// file decodes, frames tile the image exactly, tinted sheets carry no colour
// of their own, track tiles are opaque and seamless, and the generator gives
// the same bytes on every run.
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Expect {
    const char *stem;
    int frameW, frameH, frames;
    bool tinted;
};

// The picture table the loader asks for, frame sizes at the base resolution.
const Expect kSheets[] = {
    {"gfx", 64, 64, 16, false},
    {"track", 32, 32, 64, false},
    {"BadgesA", 64, 64, 64, false},
    {"fonts/editundo", 16, 16, 128, true},
    {"common/Testcard_Circle", 256, 256, 1, false},
    {"common/WexoLogo", 256, 256, 1, false},
    {"common/dpad", 32, 32, 16, true},
    {"common/Buttons", 64, 64, 16, true},
    {"parts", 8, 8, 256, true},
    {"common/icons", 32, 32, 16, true},
    {"logo", 256, 128, 1, false},
    {"menu", 256, 256, 4, false},
};

const char *const kSuffixes[] = {"", "-hd", "-hd2"};

struct Image {
    int w = 0, h = 0;
    std::unique_ptr<unsigned char, void (*)(void *)> px{nullptr, stbi_image_free};
    const unsigned char *At(int x, int y) const { return px.get() + (size_t(y) * w + x) * 4; }
};

Image Load(const fs::path &path) {
    Image img;
    int channels = 0;
    img.px.reset(stbi_load(path.string().c_str(), &img.w, &img.h, &channels, 4));
    return img;
}

fs::path DataDir() {
    return TARVOLO_TEST_DATA_DIR;
}

std::string FileFor(const Expect &e, int res) {
    return std::string(e.stem) + kSuffixes[res] + ".png";
}

std::vector<char> BytesOf(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ArtSheets, FramesTileEveryImageExactly) {
    for (const auto &e : kSheets) {
        for (int res = 0; res < 3; ++res) {
            SCOPED_TRACE(FileFor(e, res));
            const int scale = 1 << res;
            const Image img = Load(DataDir() / FileFor(e, res));
            ASSERT_TRUE(img.px) << stbi_failure_reason();
            const int fw = e.frameW * scale, fh = e.frameH * scale;
            EXPECT_EQ(img.w % fw, 0);
            EXPECT_EQ(img.h % fh, 0);
            EXPECT_GE((img.w / fw) * (img.h / fh), e.frames);
            EXPECT_LE(img.w, 4096);
            EXPECT_LE(img.h, 4096);
        }
    }
}

TEST(ArtSheets, TintedSheetsAreGrey) {
    for (const auto &e : kSheets) {
        if (!e.tinted)
            continue;
        for (int res = 0; res < 3; ++res) {
            SCOPED_TRACE(FileFor(e, res));
            const Image img = Load(DataDir() / FileFor(e, res));
            ASSERT_TRUE(img.px);
            int worst = 0, visible = 0;
            for (int y = 0; y < img.h; ++y) {
                for (int x = 0; x < img.w; ++x) {
                    const unsigned char *p = img.At(x, y);
                    if (p[3] < 32)
                        continue;
                    ++visible;
                    const int hi = std::max({p[0], p[1], p[2]});
                    const int lo = std::min({p[0], p[1], p[2]});
                    worst = std::max(worst, hi - lo);
                }
            }
            EXPECT_GT(visible, 0);
            EXPECT_LE(worst, 4);
        }
    }
}

// Mean brightness of one frame of a sheet of square frames.
double MeanLevel(const Image &img, int cell, int frame) {
    const int cols = img.w / cell;
    const int ox = (frame % cols) * cell, oy = (frame / cols) * cell;
    double sum = 0;
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < cell; ++x) {
            const unsigned char *p = img.At(ox + x, oy + y);
            sum += (p[0] + p[1] + p[2]) / 3.0;
        }
    }
    return sum / (cell * cell);
}

TEST(ArtTrack, TilesAreOpaqueAndBothRoadShadesReadAsOneRoad) {
    for (int res = 0; res < 3; ++res) {
        SCOPED_TRACE(kSuffixes[res]);
        const int size = 32 << res;
        const Image img = Load(DataDir() / (std::string("track") + kSuffixes[res] + ".png"));
        ASSERT_TRUE(img.px);
        const int cols = img.w / size;
        for (int frame = 0; frame < 64; ++frame) {
            const int ox = (frame % cols) * size, oy = (frame / cols) * size;
            bool opaque = true;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    opaque = opaque && img.At(ox + x, oy + y)[3] == 255;
            EXPECT_TRUE(opaque) << "frame " << frame;
        }
        // The road is laid as a checkerboard of frames 0..3 and 4..7: their
        // average shades must stay close or the road reads as a chessboard.
        for (int a = 0; a < 4; ++a) {
            for (int b = 4; b < 8; ++b)
                EXPECT_LT(std::abs(MeanLevel(img, size, a) - MeanLevel(img, size, b)), 5.0)
                    << "frames " << a << " and " << b;
        }
        // The goal line is half dark, half light.
        for (int frame = 12; frame < 16; ++frame) {
            const double level = MeanLevel(img, size, frame);
            EXPECT_GT(level, 110) << "frame " << frame;
            EXPECT_LT(level, 150) << "frame " << frame;
        }
    }
}

// Frame f's pixels of a sheet whose frames are cell x cell.
int MaxAlphaIn(const Image &img, int cell, int frame, bool borderOnly) {
    const int cols = img.w / cell;
    const int ox = (frame % cols) * cell, oy = (frame / cols) * cell;
    int best = 0;
    for (int y = 0; y < cell; ++y) {
        for (int x = 0; x < cell; ++x) {
            const bool border = x == 0 || y == 0 || x == cell - 1 || y == cell - 1;
            if (!borderOnly || border)
                best = std::max<int>(best, img.At(ox + x, oy + y)[3]);
        }
    }
    return best;
}

TEST(ArtFont, EveryPrintableCharacterAndSymbolHasAGlyphInsideItsCell) {
    for (int res = 0; res < 3; ++res) {
        SCOPED_TRACE(kSuffixes[res]);
        const int cell = 16 << res;
        const Image img =
            Load(DataDir() / (std::string("fonts/editundo") + kSuffixes[res] + ".png"));
        ASSERT_TRUE(img.px);
        EXPECT_EQ(MaxAlphaIn(img, cell, 0, false), 0) << "space must be blank";
        std::vector<int> frames;
        for (int f = 1; f <= 94; ++f)
            frames.push_back(f);
        for (int f = 96; f <= 108; ++f) {
            frames.push_back(f);
            frames.push_back(f + 16);
        }
        for (int f : frames) {
            EXPECT_EQ(MaxAlphaIn(img, cell, f, false), 255) << "frame " << f;
            // A clear edge keeps neighbouring cells from bleeding in when
            // the game scales text with filtering.
            EXPECT_EQ(MaxAlphaIn(img, cell, f, true), 0) << "frame " << f;
        }
    }
}

TEST(ArtSprites, GlowIsFaintAndSpritesAreDrawn) {
    for (int res = 0; res < 3; ++res) {
        SCOPED_TRACE(kSuffixes[res]);
        const int cell = 64 << res;
        const Image img = Load(DataDir() / (std::string("gfx") + kSuffixes[res] + ".png"));
        ASSERT_TRUE(img.px);
        for (int f : {0, 1, 4})
            EXPECT_EQ(MaxAlphaIn(img, cell, f, false), 255) << "frame " << f;
        const int glow = MaxAlphaIn(img, cell, 2, false);
        EXPECT_GE(glow, 90);
        EXPECT_LE(glow, 115);
    }
}

// Where the game draws a picture and the room its visible part has there, in
// virtual screen units (640 wide; 480 high, or 360 on a 16:9 window). A box
// room holds the picture's visible bounds; a disc room (for pictures that
// turn, or sit on a round badge) holds every visible pixel within a radius
// of the drawing point.
struct Placement {
    const char *stem;
    int frameW, frameH, frame;
    const char *where;
    double size, x, y;
    double left, top, right, bottom; // box room, or...
    double radius;                   // ...a disc room when above 0
};

// The heading "Top 10" is centred at 67.5 with its ink from 60 down; the
// carousel's chosen item (1.75 x 64 units) reaches up to 264 - 56 = 208 on
// a 360-high screen; the corner discs of the credits have a radius of 50
// inside their rim.
const Placement kPlacements[] = {
    {"common/WexoLogo", 256, 256, 0, "title menu, under the top edge and above the heading", 0.35,
     570, 32, 500, 0, 640, 58, 0},
    {"common/WexoLogo", 256, 256, 0, "loading screen, 640 x 360", 1, 320, 172.8, 0, 0, 640, 360, 0},
    {"common/WexoLogo", 256, 256, 0, "credits, bottom right disc", 0.3, 0, 0, 0, 0, 0, 0, 50},
    {"logo", 256, 128, 0, "title menu, left of the side panel, above the carousel", 1.5, 256, 96, 0,
     0, 500, 208, 0},
    {"logo", 256, 128, 0, "credits, in the bottom row of cells", 0.4, 320, 426.7, 0, 400, 640,
     453.3, 0},
    {"common/Testcard_Circle", 256, 256, 0, "credits, 640 x 360", 1, 320, 180, 0, 0, 640, 360, 0},
    {"gfx", 64, 64, 1, "HUD star counter, turning, 36 units from the corner", 1, 0, 0, 0, 0, 0, 0,
     36},
    {"common/Buttons", 64, 64, 12, "credits, bottom left disc", 1, 0, 0, 0, 0, 0, 0, 50},
};

TEST(ArtPlacement, EveryPictureKeepsToTheRoomItIsDrawnIn) {
    for (const Placement &p : kPlacements) {
        for (int res = 0; res < 3; ++res) {
            const std::string file = std::string(p.stem) + kSuffixes[res] + ".png";
            SCOPED_TRACE(file + ", frame " + std::to_string(p.frame) + ": " + p.where);
            const int scale = 1 << res;
            const Image img = Load(DataDir() / file);
            ASSERT_TRUE(img.px);
            const int fw = p.frameW * scale, fh = p.frameH * scale;
            const int cols = img.w / fw;
            const int ox = (p.frame % cols) * fw, oy = (p.frame / cols) * fh;
            // Visible pixels, as offsets from the frame's centre in base pixels.
            double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9, reach = 0;
            for (int y = 0; y < fh; ++y) {
                for (int x = 0; x < fw; ++x) {
                    if (img.At(ox + x, oy + y)[3] < 16)
                        continue;
                    const double x0 = double(x) / scale - p.frameW / 2.0;
                    const double y0 = double(y) / scale - p.frameH / 2.0;
                    const double x1 = x0 + 1.0 / scale, y1 = y0 + 1.0 / scale;
                    minX = std::min(minX, x0);
                    minY = std::min(minY, y0);
                    maxX = std::max(maxX, x1);
                    maxY = std::max(maxY, y1);
                    const double fx = std::max(std::abs(x0), std::abs(x1));
                    const double fy = std::max(std::abs(y0), std::abs(y1));
                    reach = std::max(reach, std::hypot(fx, fy));
                }
            }
            ASSERT_LT(minX, maxX) << "nothing visible";
            if (p.radius > 0) {
                EXPECT_LE(reach * p.size, p.radius);
                continue;
            }
            EXPECT_GE(p.x + minX * p.size, p.left);
            EXPECT_GE(p.y + minY * p.size, p.top);
            EXPECT_LE(p.x + maxX * p.size, p.right);
            EXPECT_LE(p.y + maxY * p.size, p.bottom);
        }
    }
}

// The credit lines scroll over the test card's middle: there the card must be
// one calm dark ground, x 10..246 and y 68..188 of its frame.
TEST(ArtTestcard, TheCreditLinesRunOverAPlainDarkPlate) {
    for (int res = 0; res < 3; ++res) {
        SCOPED_TRACE(kSuffixes[res]);
        const int scale = 1 << res;
        const Image img =
            Load(DataDir() / (std::string("common/Testcard_Circle") + kSuffixes[res] + ".png"));
        ASSERT_TRUE(img.px);
        int lo = 255, hi = 0, minAlpha = 255;
        for (int y = 68 * scale; y < 188 * scale; ++y) {
            for (int x = 10 * scale; x < 246 * scale; ++x) {
                const unsigned char *q = img.At(x, y);
                const int level = (q[0] + q[1] + q[2]) / 3;
                lo = std::min(lo, level);
                hi = std::max(hi, level);
                minAlpha = std::min<int>(minAlpha, q[3]);
            }
        }
        EXPECT_EQ(minAlpha, 255);
        EXPECT_LE(hi, 48);
        EXPECT_LE(hi - lo, 8);
    }
}

TEST(ArtGenerator, TwoRunsWriteIdenticalFiles) {
    const fs::path base =
        fs::temp_directory_path() / ("tarvolo_art_test_" + std::to_string(::getpid()));
    const fs::path a = base / "a", b = base / "b";
    fs::create_directories(a);
    fs::create_directories(b);
    for (const fs::path &dir : {a, b}) {
        const std::string cmd = std::string("\"") + TARVOLO_GEN_ART + "\" \"" + dir.string() + "\"";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    }
    size_t files = 0;
    for (const auto &entry : fs::recursive_directory_iterator(a)) {
        if (!entry.is_regular_file())
            continue;
        const fs::path rel = fs::relative(entry.path(), a);
        SCOPED_TRACE(rel.string());
        ++files;
        const auto first = BytesOf(entry.path());
        EXPECT_EQ(first, BytesOf(b / rel));
        // The build's own data folder came from the same generator.
        EXPECT_EQ(first, BytesOf(DataDir() / rel));
    }
    EXPECT_GT(files, 0u);
    for (const auto &e : kSheets) {
        for (int res = 0; res < 3; ++res)
            EXPECT_TRUE(fs::exists(a / FileFor(e, res))) << FileFor(e, res);
    }
    for (int size : {48, 64, 128, 256})
        EXPECT_TRUE(fs::exists(a / ("icons/tarvolo-" + std::to_string(size) + ".png")));
    fs::remove_all(base);
}

} // namespace

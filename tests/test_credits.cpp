// The credits panel: how it opens and closes, its scrolling text and the
// test-card grid.
#include <cmath>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

constexpr int kKeyN = KEY_A + ('N' - 'A'); // ActionButton6

class Credits : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        CreateAndLoad();
        ASSERT_TRUE(RunUntil([&] { return app->menuIntro == 0; }, 60));
    }
    void PointerDown(float x, float y) {
        headless::SetMouse(x, y);
        headless::SetKeyDown(KEY_MOUSE1, true);
        headless::SetKeyDown(KEY_TOUCH0, true);
    }
    void PointerUp() {
        headless::SetKeyDown(KEY_MOUSE1, false);
        headless::SetKeyDown(KEY_TOUCH0, false);
    }
};

TEST_F(Credits, AConfirmClosesOnlyAfterTheOpeningKeyIsReleased) {
    headless::Press(kKeyN);
    headless::Frames(*app, 5);
    EXPECT_EQ(app->creditsOpen, 1); // the opening press does not close it
    headless::Release(kKeyN);
    headless::Frames(*app);
    EXPECT_EQ(app->creditsOpen, 1);
    headless::Press(KEY_ENTER);
    headless::Frames(*app);
    EXPECT_EQ(app->creditsOpen, 0);
    // The menu beneath does not also start a race on that press.
    EXPECT_EQ(app->mode, 1);
}

TEST_F(Credits, AnyTapClosesButNotThePressThatOpened) {
    PointerDown(bb_Quib_jscrw - 70, 32); // the maker's logo
    headless::Frames(*app);
    ASSERT_EQ(app->creditsOpen, 1);
    headless::Frames(*app, 40);
    EXPECT_EQ(app->creditsOpen, 1);
    PointerUp();
    headless::Frames(*app);
    PointerDown(300, 300);
    headless::Frames(*app);
    EXPECT_EQ(app->creditsOpen, 0);
}

TEST_F(Credits, BackClosesWithoutLeavingTheGame) {
    headless::Press(kKeyN);
    headless::Frames(*app);
    headless::Release(kKeyN);
    headless::Frames(*app);
    headless::Press(KEY_ESCAPE);
    headless::Frames(*app);
    EXPECT_EQ(app->creditsOpen, 0);
    EXPECT_FALSE(headless::EndRequested());
    headless::Frames(*app, 3); // still held: the menu does not take it either
    EXPECT_FALSE(headless::EndRequested());
}

TEST_F(Credits, ReopeningWhileFlyingOutReversesFromWhereItIs) {
    headless::Press(kKeyN);
    headless::Frames(*app);
    headless::Release(kKeyN);
    ASSERT_TRUE(RunUntil([&] { return app->creditsSlide == 30; }, 40));
    headless::Press(KEY_ENTER);
    headless::Frames(*app);
    headless::Release(KEY_ENTER);
    headless::Frames(*app, 9);
    ASSERT_EQ(app->creditsSlide, 20);
    headless::Press(kKeyN);
    headless::Frames(*app);
    EXPECT_EQ(app->creditsOpen, 1);
    EXPECT_EQ(app->creditsSlide, 21);
}

TEST_F(GameTest, UpAndDownBothSpeedTheTextTheSameWay) {
    app->creditsSlide = 30;
    for (int key : {0, static_cast<int>(KEY_UP), static_cast<int>(KEY_DOWN)}) {
        app->creditsScroll = 0;
        if (key)
            headless::SetKeyDown(key, true);
        app->p_CreditBox();
        if (key)
            headless::SetKeyDown(key, false);
        EXPECT_FLOAT_EQ(app->creditsScroll, key ? -1.8f : -0.3f) << "key " << key;
    }
    // A full line of 16 units steps to the next line.
    app->creditsScroll = -15.9f;
    app->creditsLine = 7;
    app->p_CreditBox();
    EXPECT_EQ(app->creditsLine, 8);
    EXPECT_NEAR(app->creditsScroll, -0.2f, 1e-4);
}

TEST_F(GameTest, TextWrapsToTheFirstLineAndNeverShowsTheEndMarker) {
    app->fontSlot = c_MyApp::kImgFont;
    app->imageInfo[3 * c_MyApp::kImgFont] = 7;
    app->imageInfo[3 * c_MyApp::kImgFont + 1] = 10;
    app->creditsSlide = 30;
    for (int line = 40; line < 60; ++line) {
        app->creditsLine = line;
        app->creditsScroll = -1;
        app->p_CLS2D();
        app->p_CreditBox();
        for (const std::string &s : DrawnLines(*app))
            ASSERT_NE(s, "End") << "at line " << line;
    }
    // 49 steps on, the text has wrapped round to its first lines.
    app->creditsLine = 49;
    app->creditsScroll = -1;
    app->p_CLS2D();
    app->p_CreditBox();
    bool found = false;
    for (const std::string &s : DrawnLines(*app))
        found = found || s == "AGameby";
    EXPECT_TRUE(found);
}

// The test card carries a dark plate for the text: x 10..246 and y 68..188
// inside its 256-unit frame, drawn centred on the screen. Every visible glyph
// (its ink reaches 4 units to the side and 5 up and down of its handle) must
// stay on it, or a long line spills onto the grid's bright squares.
TEST_F(GameTest, EveryCreditLineStaysOnTheCardsDarkPlate) {
    app->fontSlot = c_MyApp::kImgFont;
    app->imageInfo[3 * c_MyApp::kImgFont] = 7;
    app->imageInfo[3 * c_MyApp::kImgFont + 1] = 10;
    app->creditsSlide = 30;
    const float cx = bb_Quib_jscrw / 2, cy = bb_Quib_jscrh / 2;
    for (int line = 0; line < 49; ++line) {
        for (float scroll : {0.0f, -8.0f, -15.9f}) {
            app->creditsLine = line;
            app->creditsScroll = scroll;
            app->p_CLS2D();
            app->p_CreditBox();
            for (int k = 0; k < app->drawCount; k += c_MyApp::kCmdFloats) {
                const float *e = &app->drawList[k];
                if (static_cast<int>(e[c_MyApp::kCmdKind]) != app->fontSlot ||
                    e[c_MyApp::kCmdAlpha] <= 0)
                    continue;
                const float x = e[c_MyApp::kCmdX] - cx, y = e[c_MyApp::kCmdY] - cy;
                if (std::abs(y) > 100)
                    continue; // the numbers in the corner discs
                const char ch = static_cast<char>(static_cast<int>(e[c_MyApp::kCmdFrame]) + 32);
                EXPECT_TRUE(x - 4 >= -118 && x + 4 <= 118 && y - 5 >= -60 && y + 5 <= 60)
                    << "'" << ch << "' of line " << line << " at (" << x << ", " << y
                    << ") from the card's centre";
            }
        }
    }
}

TEST_F(GameTest, GridBorderSquaresAreCentredOnTheScreenEdges) {
    app->creditsSlide = 30;
    app->p_CreditBox();
    const float cell = 640.0f / 12;
    int corners = 0;
    for (int k = 0; k < app->drawCount; k += c_MyApp::kCmdFloats) {
        const float *e = &app->drawList[k];
        if (e[c_MyApp::kCmdKind] != c_MyApp::kKindRect || e[c_MyApp::kCmdRed] != 0 ||
            e[c_MyApp::kCmdGreen] != 0 || e[c_MyApp::kCmdBlue] != 0)
            continue;
        const float x = e[c_MyApp::kCmdX] + cell / 2, y = e[c_MyApp::kCmdY] + cell / 2;
        const bool onCorner = (std::abs(x) < 1e-3f || std::abs(x - 640) < 1e-3f) &&
                              (std::abs(y) < 1e-3f || std::abs(y - 480) < 1e-3f);
        if (onCorner) {
            ++corners;
            EXPECT_FLOAT_EQ(e[c_MyApp::kCmdSizeX], cell + 1);
        }
    }
    EXPECT_EQ(corners, 4); // 12 columns, 9 rows, origin (0, 0)
}

} // namespace

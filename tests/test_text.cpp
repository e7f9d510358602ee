// Bitmap text layout and the right-aligned number formatter.
#include "support/game_fixture.h"

namespace {

struct Glyph {
    float frame, x, y;
};

class TextTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        app->fontSlot = 90;
        SetFont(16, 20);
        app->p_ResetDraw();
        app->inputKind = 1;
    }
    void SetFont(int advance, int line) {
        app->imageInfo[3 * 90] = advance;
        app->imageInfo[3 * 90 + 1] = line;
    }
    std::vector<Glyph> Draw(float x, float y, std::string_view text, float ax, float ay) {
        app->drawCount = 0;
        app->p_Text(x, y, text, ax, ay);
        std::vector<Glyph> out;
        for (int p = 0; p < app->drawCount; p += 15)
            out.push_back({app->drawList[p + 6], app->drawList[p + 1], app->drawList[p + 2]});
        return out;
    }
};

void ExpectGlyphs(const std::vector<Glyph> &got, const std::vector<Glyph> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].frame, want[k].frame) << "glyph " << k;
        EXPECT_NEAR(got[k].x, want[k].x, 1e-3) << "glyph " << k;
        EXPECT_NEAR(got[k].y, want[k].y, 1e-3) << "glyph " << k;
    }
}

} // namespace

TEST_F(TextTest, AlignmentMovesTheStart) {
    ExpectGlyphs(Draw(100, 50, "AB", 0, 1), {{33, 116, 50}, {34, 132, 50}});
    ExpectGlyphs(Draw(100, 50, "AB", 1, 1), {{33, 100, 50}, {34, 116, 50}});
    ExpectGlyphs(Draw(100, 50, "AB", 2, 1), {{33, 84, 50}, {34, 100, 50}});
    EXPECT_NEAR(Draw(100, 50, "ABC", 1, 0)[0].y, 60, 1e-3);
    EXPECT_NEAR(Draw(100, 50, "ABC", 1, 2)[0].y, 40, 1e-3);
    // The measure covers only the leading space for a single letter.
    ExpectGlyphs(Draw(100, 50, "A", 1, 1), {{33, 108, 50}});
}

TEST_F(TextTest, KerningAndLineBreak) {
    ExpectGlyphs(Draw(0, 0, "fil", 1, 1), {{70, -5, 0}, {73, 8, 0}, {76, 21, 0}});
    ExpectGlyphs(Draw(100, 50, "AB\\nCD", 0, 1),
                 {{33, 116, 50}, {34, 132, 50}, {35, 100, 70}, {36, 116, 70}});
}

TEST_F(TextTest, ButtonEscapesFollowTheInputKind) {
    const std::string escA = "\xAC"
                             "AA";
    ExpectGlyphs(Draw(0, 0, escA, 0, 1), {{107, 16, 0}, {33, 36, 0}});
    app->inputKind = 0;
    EXPECT_EQ(Draw(0, 0, escA, 0, 1)[0].frame, 123);
    app->inputKind = 1;
    auto u = Draw(0, 0,
                  "\xAC"
                  "UA",
                  0, 1);
    ASSERT_EQ(u.size(), 2u);
    EXPECT_NEAR(u[1].x - u[0].x, 22, 1e-3);
    // The escape followed by Z lands on a kerned frame: advance W - 1.
    auto z = Draw(0, 0,
                  "\xAC"
                  "ZA",
                  0, 1);
    ASSERT_EQ(z.size(), 2u);
    EXPECT_EQ(z[0].frame, 90);
    EXPECT_NEAR(z[1].x - z[0].x, 15, 1e-3);
}

TEST_F(TextTest, SizeAndRotationScaleTheLayout) {
    app->p_SetSize(2, 3);
    ExpectGlyphs(Draw(100, 50, "ABC", 0, 1), {{33, 132, 50}, {34, 164, 50}, {35, 196, 50}});
    app->p_ResetDraw();
    app->p_SetRot(90);
    ExpectGlyphs(Draw(100, 50, "ABC", 0, 1), {{33, 100, 66}, {34, 100, 82}, {35, 100, 98}});
}

TEST_F(TextTest, OddTextsStayInsideTheirBounds) {
    EXPECT_TRUE(Draw(0, 0, "", 1, 1).empty());
    EXPECT_TRUE(Draw(0, 0, "\xAC", 1, 1).empty()); // a trailing escape draws nothing
    ExpectGlyphs(Draw(0, 0, std::string("A\0B", 3), 0, 1), {{33, 16, 0}, {34, 32, 0}});
    // Codes 128..159 land on the symbol frames; 160 and up take room only.
    EXPECT_EQ(Draw(0, 0, "\x81", 0, 1)[0].frame, 97);
    EXPECT_TRUE(Draw(0, 0, "\xE9", 0, 1).empty());
}

TEST_F(TextTest, RightAlignedNumbers) {
    struct Case {
        int value, width;
        const char *pad, *want;
    } cases[] = {
        {42, 5, "0", "00042"}, {123456, 3, "0", "456"},      {7, 1, " ", "7"},
        {-5, 3, "0", "0-5"},   {12, 11, " ", "         12"}, {12, 0, "0", "012"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(app->p_rstr(c.value, c.width, c.pad), c.want) << c.value << "/" << c.width;
    EXPECT_EQ(app->p_rstr(42), "         42");
    EXPECT_EQ(app->p_rstr(-2147483647 - 1), "-2147483648");
}

// The best and last lists: filing a finished game's score and showing the
// lists in the title menu's side panel.
#include <cctype>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

using List = std::vector<int>;

// Ten best scores for each course, counted from 1, come first in the records: course 2 has 10 to
// 19. The result is a copy, so later filing does not change it.
List Best(const c_MyApp &a, int course) {
    const int base = 10 * (course - 1);
    return List(a.records.begin() + base, a.records.begin() + base + 10);
}
// The last lists follow the three best lists, 30 places on: course 2 has 40 to 49.
List Last(const c_MyApp &a, int course) {
    const int base = 10 * (course - 1) + 30;
    return List(a.records.begin() + base, a.records.begin() + base + 10);
}

// One filing: the best list before, the score handed in and the best list expected after. The name
// also becomes part of the test's name.
struct FilingCase {
    const char *name;
    List best;
    int score;
    List bestAfter;
};

// The rule behind the rows is that a score must be greater than the tenth to enter. Empty rows
// hold 0, so a score of 0 never gets in while 1 does, and an entry always costs the old tenth its
// place.
const FilingCase kFilingCases[] = {
    {"equal scores are filed below the stored ones",
     {9000, 5000, 5000, 1000, 0, 0, 0, 0, 0, 0},
     5000,
     {9000, 5000, 5000, 5000, 1000, 0, 0, 0, 0, 0}},
    {"equal to the tenth best does not enter",
     {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
     1,
     {10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    {"above the tenth best pushes it out",
     {10, 9, 8, 7, 6, 5, 4, 3, 2, 1},
     2,
     {10, 9, 8, 7, 6, 5, 4, 3, 2, 2}},
    {"0 against an empty table does not enter",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     0,
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"1 against an empty table is the best",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     1,
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"5000 lands in row 3",
     {9000, 7000, 5000, 3000, 0, 0, 0, 0, 0, 0},
     5000,
     {9000, 7000, 5000, 5000, 3000, 0, 0, 0, 0, 0}},
    {"a new best pushes every row down",
     {9000, 7000, 5000, 3000, 2000, 1000, 900, 800, 700, 600},
     9001,
     {9001, 9000, 7000, 5000, 3000, 2000, 1000, 900, 800, 700}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FilingCase &c, std::ostream *os) {
    *os << c.name;
}

class Filing : public GameTest, public ::testing::WithParamInterface<FilingCase> {};

TEST_P(Filing, ScoreEntersBestAndLastLists) {
    // Every record gets a value of its own first, so a write to any wrong place is noticed by the
    // loop at the end.
    const FilingCase &c = GetParam();
    // Course 2, with the neighbouring tables filled to catch a wrong offset.
    for (int r = 0; r < 150; ++r)
        app->records[r] = 100000 + r;
    for (int i = 0; i < 10; ++i) {
        app->records[10 + i] = c.best[i];
        // The last list starts as 11, 22 and so on up to 110, which makes both the order and the
        // dropped entry visible.
        app->records[40 + i] = 11 * (i + 1);
    }
    app->course = 2;
    app->score = c.score;
    // Loading the menu is what files the score, using the course and score set just above.
    app->p_LoadMenu();

    EXPECT_EQ(Best(*app, 2), c.bestAfter);
    // Each score goes to the front of the last list, even one that misses the best list, and the
    // oldest entry, 110, falls off.
    EXPECT_EQ(Last(*app, 2), (List{c.score, 11, 22, 33, 44, 55, 66, 77, 88, 99}));
    for (int r = 0; r < 150; ++r)
        if ((r < 10 || r >= 20) && (r < 40 || r >= 50)) {
            ASSERT_EQ(app->records[r], 100000 + r) << "record " << r;
        }
    // Filed and saved at once.
    EXPECT_EQ(headless::State(), app->p_StateString());
}

INSTANTIATE_TEST_SUITE_P(Cases, Filing, ::testing::ValuesIn(kFilingCases),
                         [](const ::testing::TestParamInfo<FilingCase> &param) {
                             // GoogleTest does not accept spaces in these names, so each character
                             // other than a letter or digit becomes an underscore. Names that
                             // differ only in such characters would clash.
                             std::string n;
                             for (const char *p = param.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Sets up the font by hand, 7 wide and 10 high, without loading pictures. The scores belong to
// course 3: best at 20 to 29, last at 50 to 59.
class Panel : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        app->fontSlot = c_MyApp::kImgFont;
        app->imageInfo[3 * c_MyApp::kImgFont] = 7;
        app->imageInfo[3 * c_MyApp::kImgFont + 1] = 10;
        app->course = 3;
        for (int i = 0; i < 10; ++i) {
            app->records[20 + i] = 900 - 10 * i;
            app->records[50 + i] = 50 + i;
        }
    }
    // Clears the draw list before drawing, so the lines read back are the panel's alone.
    std::vector<std::string> Draw(float height) {
        bb_Quib_jscrh = height;
        app->p_CLS2D();
        app->p_DrawHighscores(500);
        return DrawnLines(*app);
    }
};

TEST_F(Panel, RowsFitTheScreenHeight) {
    // 480: (390 - 240) / 15 = 10 rows.
    auto lines = Draw(480);
    // Two headings and two lists of ten rows.
    ASSERT_EQ(lines.size(), 22u);
    EXPECT_EQ(lines[0], "Top10");
    EXPECT_EQ(lines[1], "900");
    EXPECT_EQ(lines[10], "810");
    EXPECT_EQ(lines[11], "Last10");
    EXPECT_EQ(lines[12], "50");
    EXPECT_EQ(lines[21], "59");

    // 300: 60 / 15 = 4 rows.
    lines = Draw(300);
    // The space is half the height less 90: 150 - 90 = 60 here. The headings name the number of
    // rows shown.
    EXPECT_EQ(lines, (std::vector<std::string>{"Top4", "900", "890", "880", "870", "Last4", "50",
                                               "51", "52", "53"}));

    // 180: no space at all still shows one row, under the one-row headings.
    lines = Draw(180);
    // Here 90 - 90 leaves 0, and the count is raised to one row.
    EXPECT_EQ(lines, (std::vector<std::string>{"Highscore", "900", "Last", "50"}));
}

TEST_F(Panel, ScoresAreRightAlignedInElevenCharacters) {
    app->records[20] = 42;
    // Written as a subtraction because 2147483648 does not fit an int, so its negative cannot be
    // written directly.
    app->records[21] = -2147483647 - 1;
    Draw(300);
    // Glyph x of the first row's digits: nine blank places, then 4 and 2.
    std::map<float, std::vector<float>> rows;
    // The map sorts glyphs by height on the screen, so its first entry is the heading and the
    // second the top score. Blank places add no commands, which leaves just two glyphs for 42.
    for (int k = 0; k < app->drawCount; k += c_MyApp::kCmdFloats) {
        const float *e = &app->drawList[k];
        rows[e[c_MyApp::kCmdY]].push_back(e[c_MyApp::kCmdX]);
    }
    ASSERT_GE(rows.size(), 2u);
    const std::vector<float> xs = std::next(rows.begin())->second;
    ASSERT_EQ(xs.size(), 2u);
    // Advance 7 at size 1.5; a new line starts at panelX + 20 itself.
    const float advance = 10.5f;
    // The line starts at 500 + 20 = 520, so the 4 stands at 520 + 94.5 = 614.5 and the 2 at 625.
    EXPECT_FLOAT_EQ(xs[0], 520 + advance * 9);
    EXPECT_FLOAT_EQ(xs[1], 520 + advance * 10);
    // The most negative score uses all eleven places, sign included.
    const auto lines = DrawnLines(*app);
    EXPECT_EQ(lines[2], "-2147483648");
}

TEST_F(GameTest, ListsHideWhileTheOptionsItemIsChosen) {
    CreateAndLoad();
    headless::Frames(*app);
    auto glyphsOnPanel = [&] {
        int n = 0;
        // Worked out anew on every call, since the panel's edge moves with menuIntro.
        const float panelX = bb_Quib_jscrw - 140 - 4 * app->menuIntro;
        for (int k = 0; k < app->drawCount; k += c_MyApp::kCmdFloats) {
            const float *e = &app->drawList[k];
            // Counts only font glyphs right of the panel's edge and below 40, so other text in the
            // menu is mostly left out.
            if (static_cast<int>(e[c_MyApp::kCmdKind]) == app->fontSlot &&
                e[c_MyApp::kCmdX] > panelX && e[c_MyApp::kCmdY] > 40)
                ++n;
        }
        return n;
    };
    // Glyphs must be found first, or the 0 below would prove nothing.
    EXPECT_GT(glyphsOnPanel(), 0);
    app->menuChoice = 4;
    headless::Frames(*app);
    EXPECT_EQ(glyphsOnPanel(), 0);
}

} // namespace

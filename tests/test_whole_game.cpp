// One whole game in the windowless backend: choose course 2 with the keys,
// drive until the clock runs out, see GAME OVER, come back to the menu with
// the score filed and saved, and find it all again in a new game object.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/game_fixture.h"
#include "support/steering_bot.h"

namespace {

using List = std::vector<int>;

List Slice(const c_MyApp &a, int first) {
    return List(a.records.begin() + first, a.records.begin() + first + 10);
}

// The filing rule, applied by hand: below equal scores, tenth row dropped.
void File(List &best, List &last, int score) {
    auto it = std::find_if(best.begin(), best.end(), [&](int v) { return v < score; });
    if (it != best.end()) {
        best.insert(it, score);
        best.pop_back();
    }
    last.insert(last.begin(), score);
    last.pop_back();
}

class WholeGame : public GameTest {
protected:
    // Updates with renders, forgetting the recorded backend calls now and
    // then so that a five-minute race stays small.
    bool Run(int limit, const std::function<bool()> &done,
             const std::function<void(int)> &each = nullptr) {
        for (int k = 0; k < limit; ++k) {
            if (done())
                return true;
            if (each)
                each(k);
            headless::Frames(*app);
            if (k % 600 == 0)
                headless::ClearCalls();
        }
        return done();
    }
    void Tap(int key) {
        headless::Press(key);
        headless::Frames(*app);
        headless::Release(key);
        headless::Frames(*app);
    }
};

TEST_F(WholeGame, RaceToTheEndOfTheClockAndFindTheScoreKept) {
    // Earlier games on course 2, for the new score to be filed among.
    const List best0 = {5000, 3000, 0, 0, 0, 0, 0, 0, 0, 0};
    const List last0 = {3000, 5000, 0, 0, 0, 0, 0, 0, 0, 0};
    {
        c_MyApp earlier;
        earlier.options[5] = 1;
        earlier.options[10] = 64;
        earlier.options[11] = 64;
        earlier.options[12] = 10;
        earlier.options[14] = 1;
        for (int i = 0; i < 10; ++i) {
            earlier.records[10 + i] = best0[i];
            earlier.records[40 + i] = last0[i];
            earlier.records[i] = 700 - i; // course 1, untouched by this game
        }
        headless::State() = earlier.p_StateString();
    }
    CreateAndLoad();
    const std::vector<std::string> loaded = {"Settings Loaded", "Badges Loaded",
                                             "Highscore 0 Loaded", "Highscore 1 Loaded",
                                             "Highscore 2 Loaded"};
    ASSERT_EQ(headless::PrintLog(), loaded);
    ASSERT_TRUE(RunUntil([&] { return app->menuIntro == 0; }, 60));

    // Course 2 by keys.
    Tap(KEY_DOWN);
    ASSERT_EQ(app->menuChoice, 2);
    Tap(KEY_ENTER);
    ASSERT_TRUE(RunUntil([&] { return app->mode == 10; }, 5));
    ASSERT_EQ(app->course, 2);
    EXPECT_EQ(app->inputKind, 0);

    // The test driver takes the first stage; after that the kart stands
    // still until the clock runs out.
    {
        SteeringBot bot(*app);
        Run(
            18000 + 60 * 30, [&] { return app->stage != 1 || app->gameOver != 0; },
            [&](int) { bot.Drive(); });
        bot.Release();
    }
    const bool over = Run(18000 + 60 * 30, [&] { return app->gameOver != 0; });
    ASSERT_TRUE(over);
    EXPECT_EQ(app->mode, 10);
    EXPECT_EQ(app->players[c_MyApp::kTimeLeft], 0);
    const int score = app->score;
    RecordProperty("score", score);
    EXPECT_GT(score, 0); // the driver's stars, so the score enters the best list too

    // GAME OVER over the frozen race, then back to the menu.
    headless::Frames(*app, 40);
    const auto lines = DrawnLines(*app);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "GAME"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "OVER"), lines.end());
    ASSERT_TRUE(Run(120, [&] { return app->mode == 1; }));

    List best = best0, last = last0;
    File(best, last, score);
    EXPECT_EQ(Slice(*app, 10), best);
    EXPECT_EQ(Slice(*app, 40), last);
    EXPECT_EQ(Slice(*app, 0), (List{700, 699, 698, 697, 696, 695, 694, 693, 692, 691}));
    const std::string saved = headless::State();
    EXPECT_EQ(saved, app->p_StateString());

    // The overlay fades over the menu, which shows course 2 again.
    ASSERT_TRUE(RunUntil([&] { return app->gameOverTimer == 0 && app->menuIntro == 0; }, 120));
    EXPECT_EQ(app->mode, 1);
    EXPECT_EQ(app->course, 2);

    // A new run of the program on the same stored state.
    bbInit();
    app = std::make_unique<c_MyApp>();
    headless::PrintLog().clear();
    CreateAndLoad();
    EXPECT_EQ(headless::PrintLog(), loaded);
    EXPECT_EQ(Slice(*app, 10), best);
    EXPECT_EQ(Slice(*app, 40), last);
    EXPECT_EQ(app->p_StateString(), saved);
}

} // namespace

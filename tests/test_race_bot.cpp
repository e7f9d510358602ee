// Whole stages driven through the real update loop by a small steering bot
// holding the keys: from race loading to the next stage, with the score the
// stage must give for what the bot collected and the time it had left.
#include "support/game_fixture.h"
#include "support/steering_bot.h"

namespace {

using A = c_MyApp;

struct StageRun {
    bool finished = false;
    int pickups = 0;     // star pickup sounds heard
    int scoreAtGoal = 0; // the score when the goal was reached
    int timeAtGoal = 0;  // frames left on the clock then
    int trailAtGoal = 0; // stars following the kart then
    int frames = 0;
};

class RaceBotTest : public GameTest {
protected:
    // Loads the assets, starts a game of the course through race loading,
    // and lets the bot drive until the next stage is built.
    StageRun DriveStageOne(int course) {
        CreateAndLoad();
        EXPECT_EQ(app->loadStep, 0);
        app->course = course;
        app->mode = 11;
        headless::Frames(*app, 1);
        EXPECT_EQ(app->mode, 10);
        EXPECT_EQ(app->stage, 1);

        SteeringBot bot(*app);
        StageRun run;
        const float *kart = app->players.data();
        for (run.frames = 0; run.frames < 25000 && app->stage == 1 && app->gameOver == 0;
             ++run.frames) {
            bot.Drive();
            headless::ClearCalls();
            const bool racing = kart[A::kFinishTimer] == 0;
            headless::Frames(*app, 1);
            for (const headless::Call &c : headless::CallsOf(headless::Call::PlaySound))
                if (c.i[0] == app->sounds[3] || c.i[0] == app->sounds[5])
                    ++run.pickups;
            if (racing && kart[A::kFinishTimer] > 0) {
                run.scoreAtGoal = app->score;
                run.timeAtGoal = static_cast<int>(kart[A::kTimeLeft]);
                run.trailAtGoal = static_cast<int>(kart[A::kTrailCount]);
            }
        }
        bot.Release();
        headless::ClearCalls();
        run.finished = app->stage == 2;
        return run;
    }
    void ExpectStageScore(const StageRun &run, int needed) {
        ASSERT_TRUE(run.finished) << "after " << run.frames << " updates";
        EXPECT_EQ(app->gameOver, 0);
        EXPECT_GE(run.trailAtGoal, needed);
        EXPECT_GE(run.pickups, run.trailAtGoal);
        // Five per pickup on the way; in the results 50 for each needed star,
        // 250 for each extra one, and a tenth of the time left.
        EXPECT_EQ(run.scoreAtGoal, 5 * run.pickups);
        EXPECT_EQ(app->score, run.scoreAtGoal + 50 * needed + 250 * (run.trailAtGoal - needed) +
                                  run.timeAtGoal / 10);
        EXPECT_GT(run.timeAtGoal, 0);
    }
};

TEST_F(RaceBotTest, FinishesCourseOneStageOne) {
    StageRun run = DriveStageOne(1);
    ExpectStageScore(run, 6);
    // Stage 2 of course 1 plays the same map and asks for eight stars.
    EXPECT_EQ(app->players[A::kStarsNeeded], 8);
    EXPECT_EQ(app->players[A::kCellX], 60);
    EXPECT_EQ(app->players[A::kCellY], 54);
    EXPECT_EQ(app->players[A::kCountdown], 360);
    EXPECT_EQ(app->players[A::kTimeLeft], 18000);
    EXPECT_EQ(app->mode, 10);
}

TEST_F(RaceBotTest, FinishesCourseTwoStageOne) {
    StageRun run = DriveStageOne(2);
    ExpectStageScore(run, 10);
    // Stage 2 of course 2 is map 7 and asks for twelve stars.
    EXPECT_EQ(app->players[A::kStarsNeeded], 12);
    EXPECT_EQ(app->players[A::kCellX], 28);
    EXPECT_EQ(app->players[A::kCellY], 46);
    EXPECT_EQ(app->players[A::kCountdown], 360);
    EXPECT_EQ(app->players[A::kTimeLeft], 18000);
}

} // namespace

// The clock side of a stage: countdown, race clock and time-out, the score
// and time display, the stage results with the star tally and the time
// bonus, the next stage, and the GAME OVER overlay with its placing.
#include <algorithm>
#include <string>
#include <vector>

#include "support/race_fixture.h"

namespace {

// Each test begins in stage 1 at the start of its countdown. Tests that need a moving race call
// Racing() first, and those about the results call Finished(), which does so itself.
class ClockTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        Start(1);
    }
    float W() const { return bb_Quib_jscrw; }
    float H() const { return bb_Quib_jscrh; }
    // Straight to the results, as if the goal had just been reached.
    void Finished(float timeLeft, int trail) {
        Racing();
        // The history holds all the x cells first and then all the y cells. Every entry becomes
        // the kart's present cell, so no older position remains in it.
        for (int k = 0; k < A::kHistoryLength; ++k) {
            app->positionHistory[k] = Kart(A::kCellX);
            app->positionHistory[A::kHistoryLength + k] = Kart(A::kCellY);
        }
        FillTrail(trail);
        Kart(A::kTimeLeft) = timeLeft;
        // A finish timer above 0 is what puts the stage into its results. Starting from 1 sets the
        // frame numbers that the results tests expect.
        Kart(A::kFinishTimer) = 1;
    }
};

// --- countdown and clock ----------------------------------------------------------

TEST_F(ClockTest, CountdownRunsReadyThreeTwoOneGo) {
    // One entry per frame, so frame f is shown[f - 1]. The sound and music counts are read before
    // each frame, and a rise afterwards dates the event to that frame.
    std::vector<std::string> shown;
    std::vector<int> beeps, goes;
    int musicAt = 0;
    for (int frame = 1; frame <= 362; ++frame) {
        int b = Played(1), g = Played(2);
        size_t music = headless::CallsOf(headless::Call::PlayMusic).size();
        Frames(1);
        std::string ready = TextAt(W() * 0.5f, H() * 0.42f, 80, 3);
        std::string big = TextAt(W() * 0.5f, H() * 0.52f, 80, 5);
        // The slash goes in only while the upper text is up. Once both texts are gone the entry is
        // "", as the last phase expects.
        shown.push_back(ready.empty() ? big : ready + "/" + big);
        if (Played(1) > b)
            beeps.push_back(frame);
        if (Played(2) > g)
            goes.push_back(frame);
        if (headless::CallsOf(headless::Call::PlayMusic).size() > music)
            musicAt = frame;
        // The clock shows the full five minutes throughout.
        if (frame <= 301) {
            ASSERT_EQ(TextAt(W() * 0.7f, 24), "5:00") << frame;
            ASSERT_EQ(Kart(A::kTimeLeft), 18000) << frame;
        }
    }
    const struct {
        int from, to;
        const char *text;
    } phases[] = {{1, 120, "Ready!/"},    {121, 180, "Ready!/3"},   {181, 240, "Ready!/2"},
                  {241, 300, "Ready!/1"}, {301, 360, "Ready!/GO!"}, {361, 362, ""}};
    // Every frame is compared, so a phase that changes one frame early or late fails with its
    // frame number.
    for (const auto &p : phases)
        for (int f = p.from; f <= p.to; ++f)
            EXPECT_EQ(shown[f - 1], p.text) << "frame " << f;
    EXPECT_EQ(beeps, (std::vector<int>{121, 181, 241}));
    EXPECT_EQ(goes, std::vector<int>{301});
    EXPECT_EQ(musicAt, 301);
    EXPECT_EQ(headless::MusicPath(), "sfx/ventricles.ogg");
    EXPECT_EQ(app->musicPlaying, 1);
    // The first tick came in frame 302.
    EXPECT_EQ(Kart(A::kTimeLeft), 18000 - 61);
}

// The key and the stick are held from the first frame of the countdown, yet speed and heading must
// stay as they were through frame 301. Frame 302 then applies one update of each: 0.3 of speed and
// 3 degrees of turn.
TEST_F(ClockTest, KartStartsMovingInFrame302) {
    headless::SetKeyDown(kAccelerateKey, true);
    headless::SetJoy(0, 1, 0);
    Frames(301);
    EXPECT_EQ(Kart(A::kSpeed), 0);
    EXPECT_EQ(Kart(A::kHeading), 90);
    Frames(1);
    EXPECT_FLOAT_EQ(Kart(A::kSpeed), 0.3f);
    EXPECT_FLOAT_EQ(Kart(A::kHeading), 93);
    headless::SetJoy(0, 0, 0);
}

TEST_F(ClockTest, RunningOutOfTimeEndsTheGameInThatFrame) {
    // The game ends only when the time falls below 0, and the stored time then reads 0 in both
    // outcomes. Grass takes 30 on top of the tick, so 31 ends at 0 and 30 at -1. The spinner takes
    // 270, so 271 survives and 270 does not.
    const struct {
        float timeLeft;
        float tile; // under the kart
        bool spinnerOnKart;
        bool over;
    } cases[] = {
        {1, 1, false, false},  // ticks to 0: not yet
        {0, 1, false, true},   // ticks to -1
        {31, 0, false, false}, // grass: 30 and the tick, to 0
        {30, 0, false, true},  {271, 1, true, false}, {270, 1, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeLeft << " on " << c.tile);
        // The case before may have ended the game, so each one starts the stage afresh.
        Start(1);
        Racing();
        PlaceKart(64, 64);
        Cell(64, 64, A::kTile) = c.tile;
        if (c.spinnerOnKart) {
            Cell(67, 64, A::kMarker) = A::kMarkSpinner;
            // This 270 is an angle that brings the spinner onto the kart; the 270 in the cases is
            // time.
            Cell(67, 64, A::kSpinAngle) = 270;
        }
        Kart(A::kTimeLeft) = c.timeLeft;
        // Set by hand, so that the stop at the end of the game can be told from music that never
        // played.
        app->musicPlaying = 1;
        Frames(1);
        EXPECT_EQ(app->gameOver, c.over ? 1 : 0);
        EXPECT_EQ(Kart(A::kTimeLeft), 0);
        EXPECT_EQ(app->musicPlaying, c.over ? 0 : 1);
    }
}

TEST_F(ClockTest, AfterTheEndTheRaceDrawsOnWithoutTheKart) {
    Racing();
    Kart(A::kTimeLeft) = 0;
    Frames(1);
    ASSERT_EQ(app->gameOver, 1);
    // The changed history entry and the speed of 5 are planted values. If the kart were still
    // updated, three frames would disturb them, so finding both untouched shows that it stands
    // still while the race view goes on.
    const float history = app->positionHistory[4999];
    app->positionHistory[4999] = history + 1;
    Kart(A::kSpeed) = 5;
    Frames(3);
    EXPECT_EQ(Kart(A::kSpeed), 5);
    EXPECT_EQ(app->positionHistory[4999], history + 1);
    EXPECT_TRUE(Images(A::kImgGfx, 0).empty());
    EXPECT_EQ(TextAt(W() * 0.7f, 24), "0:00");
}

// In a running race a clock at 0 ends the game in the very next frame. Here the finish timer is
// already running, so ten frames pass without that.
TEST_F(ClockTest, EmptyClockCannotEndAStageAlreadyWon) {
    Finished(0, 6);
    Frames(10);
    EXPECT_EQ(app->gameOver, 0);
    EXPECT_EQ(Kart(A::kTimeLeft), 0);
}

// --- score and time display ------------------------------------------------------------

TEST_F(ClockTest, ShownScoreEasesTowardTheScore) {
    // Each call moves the shown score by a sixth of the gap, rounded down: 300 / 6 gives 50, then
    // 250 / 6 gives 41 and so 91. From 294 the last call goes straight to 300.
    app->shownScore = 0;
    app->score = 300;
    std::vector<int> seen;
    // The score arrives in 25 calls; the limit of 30 keeps a score that never arrives from looping
    // forever.
    for (int k = 0; k < 30 && app->shownScore != 300; ++k) {
        app->p_EaseScore();
        seen.push_back(app->shownScore);
    }
    EXPECT_EQ(seen,
              (std::vector<int>{50,  91,  125, 154, 178, 198, 215, 229, 240, 250, 258, 265, 270,
                                275, 279, 282, 285, 287, 289, 290, 291, 292, 293, 294, 300}));
    // Down works the same way; a gap below six snaps at once.
    app->score = 0;
    app->p_EaseScore();
    EXPECT_EQ(app->shownScore, 250);
    app->shownScore = 0;
    app->score = 5;
    app->p_EaseScore();
    EXPECT_EQ(app->shownScore, 5);
}

TEST_F(ClockTest, TimeShowsMinutesAndSecondsAndPulsesNearTheEnd) {
    // Time runs at 60 units a second and part seconds are dropped, so 61 * 60 + 59 still reads
    // 1:01. Above one minute the size is 2. The clock readings pick the ends of the pulse: at 30
    // seconds the sizes fit 3 + 1.5 * sin(ms / 3) in degrees, and from 10 seconds down 3 + 2 *
    // sin(ms / 2).
    const struct {
        float timeLeft;
        int clockMs;
        const char *text;
        float size;
    } cases[] = {
        {18000, 0, "5:00", 2},        {245 * 60, 0, "4:05", 2},  {61 * 60 + 59, 0, "1:01", 2},
        {60 * 60, 0, "1:00", 3},      {31 * 60, 0, "0:31", 3},   {30 * 60, 810, "0:30", 1.5f},
        {30 * 60, 270, "0:30", 4.5f}, {10 * 60, 180, "0:10", 5}, {59, 540, "0:00", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Kart(A::kTimeLeft) = c.timeLeft;
        headless::SetClock(c.clockMs);
        app->shownScore = 1234;
        // Emptying the draw list first leaves only this case's text to be found.
        app->drawCount = 0;
        app->p_HudScore();
        EXPECT_EQ(TextAt(W() * 0.7f, 24), c.text);
        const float *glyph = GlyphAt(W() * 0.7f, 24);
        ASSERT_NE(glyph, nullptr);
        EXPECT_NEAR(glyph[A::kCmdSizeX], c.size, 1e-4f);
        EXPECT_EQ(TextAt(W() * 0.3f, 24), "00001234");
        const float *score = GlyphAt(W() * 0.3f, 24);
        EXPECT_FLOAT_EQ(score[A::kCmdSizeX], 2);
        EXPECT_FLOAT_EQ(score[A::kCmdGreen], 255);
        EXPECT_FLOAT_EQ(score[A::kCmdRed], 100);
        EXPECT_FLOAT_EQ(score[A::kCmdAlpha], 0.8f);
    }
}

TEST_F(ClockTest, HiddenHudDrawsNoScoreTimeOrStarCounter) {
    Racing();
    app->hudHidden = 1;
    Frames(1);
    // The fixture's TextAt gives "" where no text was drawn, so these are the places of the time,
    // the score and the star counter.
    EXPECT_EQ(TextAt(W() * 0.7f, 24), "");
    EXPECT_EQ(TextAt(W() * 0.3f, 24), "");
    EXPECT_EQ(TextAt(W() - 36, 38), "");
}

// --- the stage results ------------------------------------------------------------------

TEST_F(ClockTest, PanelsSlideInSixteenPixelsAFrameUpToSixTenths) {
    Finished(0, 0);
    for (int frame = 1; frame <= 30; ++frame) {
        Frames(1);
        // The finish timer starts at 1, so the first frame already shows 32 pixels. The limit of
        // 384 is six tenths of a 640 wide screen and is reached in frame 23, which leaves seven
        // frames to check that the panels stop there.
        const float w = std::min(16.0f * (frame + 1), 384.0f);
        std::vector<Cmd> yellow, blue;
        for (Cmd c : Commands()) {
            // The panels are told apart from other rectangles by colour alone: red 180 is tried
            // first, then blue 180.
            if (c[A::kCmdKind] == A::kKindRect && c[A::kCmdRed] == 180)
                yellow.push_back(c);
            else if (c[A::kCmdKind] == A::kKindRect && c[A::kCmdBlue] == 180)
                blue.push_back(c);
        }
        ASSERT_EQ(yellow.size(), 1u);
        ASSERT_EQ(blue.size(), 1u);
        EXPECT_EQ(yellow[0][A::kCmdX], -4);
        EXPECT_EQ(yellow[0][A::kCmdSizeX], w) << frame;
        EXPECT_EQ(blue[0][A::kCmdX], W() - w) << frame;
        EXPECT_EQ(blue[0][A::kCmdSizeY], H() + 8);
    }
}

TEST_F(ClockTest, StarTallyCountsNeededStarsThenExtras) {
    // Stage 1 needs 6 stars. Each of those is worth 50 points and each one beyond them 250, so a
    // trail of 8 gives 6 * 50 + 2 * 250 = 800. A trail shorter than 6 has no extras.
    const struct {
        int trail;
        int stars, bonus, points;
    } cases[] = {{6, 6, 0, 300}, {8, 6, 2, 800}, {3, 3, 0, 150}, {0, 0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.trail);
        Start(1);
        // No time is left over, so the score holds star points only.
        Finished(0, c.trail);
        std::vector<int> needed, extra;
        for (int frame = 1; frame <= 150; ++frame) {
            int n = Played(6), e = Played(7);
            Frames(1);
            if (Played(6) > n)
                needed.push_back(frame);
            if (Played(7) > e)
                extra.push_back(frame);
        }
        EXPECT_EQ(app->score, c.points);
        EXPECT_EQ(Kart(A::kStarsTallied), c.stars);
        EXPECT_EQ(Kart(A::kBonusTallied), c.bonus);
        ASSERT_EQ(needed.size(), static_cast<size_t>(c.stars));
        ASSERT_EQ(extra.size(), static_cast<size_t>(c.bonus));
        // The first star counts in frame 80; needed stars every 5 frames,
        // extra ones every 6.
        for (size_t k = 0; k < needed.size(); ++k)
            EXPECT_EQ(needed[k], 80 + 5 * static_cast<int>(k));
        // Extras wait until the needed stars are done: with a trail of 8 these fall in frames 80
        // to 105, and the extras in 110 and 116.
        for (size_t k = 0; k < extra.size(); ++k)
            EXPECT_EQ(extra[k], 80 + 5 * c.stars + 6 * static_cast<int>(k));
        if (c.trail == 8) {
            EXPECT_EQ(TextAt(W() * 0.3f, H() * 0.4f), "6");
            EXPECT_EQ(TextAt(W() * 0.7f, H() * 0.4f), "2");
        }
    }
}

TEST_F(ClockTest, TimeLeftTurnsIntoATenthAsBonus) {
    // The cases sit on both sides of the chunk limits. More than 7500 left takes 500, more than
    // 5000 takes 240, more than 2500 takes 120, and below that 60 or whatever remains. So 5000
    // goes 21 * 120, 41 * 60 and 20, which is 63 steps. Points are a tenth, rounded down: 45 gives
    // 4.
    const struct {
        float timeLeft;
        int steps, points;
    } cases[] = {{7600, 72, 760}, {7501, 71, 750}, {5000, 63, 500},
                 {2500, 42, 250}, {45, 1, 4},      {0, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.timeLeft);
        Start(1);
        Finished(c.timeLeft, 0);
        std::vector<int> chunks, frames;
        float bonus = 0;
        for (int frame = 1; frame <= 600 && app->stage == 1; ++frame) {
            const float before = Kart(A::kTimeLeft);
            // Read before the frame, because the frame that opens stage 2 starts the kart's record
            // anew. The last value kept is therefore the full bonus.
            bonus = Kart(A::kTimeBonus);
            Frames(1);
            // The stage is checked again so that the jump to a fresh 18000 is not taken for a
            // chunk.
            if (app->stage == 1 && Kart(A::kTimeLeft) != before) {
                chunks.push_back(static_cast<int>(before - Kart(A::kTimeLeft)));
                frames.push_back(frame);
            }
        }
        EXPECT_EQ(app->stage, 2);
        EXPECT_EQ(static_cast<int>(chunks.size()), c.steps);
        EXPECT_EQ(bonus, c.points);
        EXPECT_EQ(app->score, c.points);
        EXPECT_EQ(Played(8), c.steps);
        // One chunk every third frame, from frame 85 on.
        for (size_t k = 0; k < frames.size(); ++k)
            EXPECT_EQ(frames[k], 85 + 3 * static_cast<int>(k));
        if (c.timeLeft == 7600) {
            // The chunks add up to the whole: 500 + 2160 + 2520 + 2400 + 20 = 7600.
            std::vector<int> expected{500};
            expected.insert(expected.end(), 9, 240);
            expected.insert(expected.end(), 21, 120);
            expected.insert(expected.end(), 40, 60);
            expected.push_back(20);
            EXPECT_EQ(chunks, expected);
        }
    }
}

TEST_F(ClockTest, ResultsLeadIntoTheNextStage) {
    app->score = 123;
    Finished(0, 0);
    // A star is planted so that clearing the old markers can be seen in the new stage.
    Cell(70, 60, A::kMarker) = A::kMarkStar;
    // With no stars and no time to count, the results last exactly 160 frames, and the stage
    // changes in the last of them.
    Frames(159);
    EXPECT_EQ(app->stage, 1);
    Frames(1);
    EXPECT_EQ(app->stage, 2);
    EXPECT_EQ(app->score, 123);
    EXPECT_EQ(Kart(A::kFinishTimer), 0);
    EXPECT_EQ(Kart(A::kCountdown), 360);
    EXPECT_EQ(Kart(A::kTimeLeft), 18000);
    EXPECT_EQ(Kart(A::kStarsNeeded), 8);
    EXPECT_EQ(Kart(A::kTrailCount), 0);
    EXPECT_EQ(Cell(70, 60, A::kMarker), 0);
    EXPECT_EQ(app->starsOnTrack, 0);
    // One more frame shows that the new countdown is really running.
    Frames(1);
    EXPECT_EQ(Kart(A::kCountdown), 359);
}

// --- game start and GAME OVER ----------------------------------------------------------

TEST_F(ClockTest, LoadGameStartsAFreshGame) {
    // Every field is first given a value that differs from what a new game should hold, so a reset
    // that is left out shows up.
    app->mode = 11;
    app->score = 999;
    app->gameOver = 1;
    app->gameOverTimer = 50;
    app->paused = 1;
    app->stage = 7;
    app->scrollX = 300;
    app->scrollTargetY = 20;
    app->particleCount = 100;
    app->particles[50 * A::kParticleFloats] = 1;
    app->course = 3;
    app->p_LoadGame();
    EXPECT_EQ(app->mode, 10);
    EXPECT_EQ(app->score, 0);
    EXPECT_EQ(app->gameOver, 0);
    EXPECT_EQ(app->gameOverTimer, 0);
    EXPECT_EQ(app->paused, 0);
    EXPECT_EQ(app->stage, 1);
    EXPECT_EQ(app->scrollX, 0);
    EXPECT_EQ(app->scrollTargetY, 0);
    EXPECT_EQ(app->particleCount, 250);
    EXPECT_EQ(app->particles[50 * A::kParticleFloats], 0);
    // The course is kept, and stage 1 of course 3 asks for 14 stars.
    EXPECT_EQ(Kart(A::kStarsNeeded), 14);
    EXPECT_EQ(Kart(A::kCountdown), 360);
}

TEST_F(ClockTest, PlacingComparesWithTheCoursesBestTen) {
    const int best[10] = {500, 400, 300, 200, 100, 90, 80, 70, 60, 50};
    app->course = 2;
    // The table holds ten entries per course, one course after another, so course 2 begins at
    // index 10.
    for (int i = 0; i < 10; ++i)
        app->records[10 + i] = best[i];
    // Equalling an entry is enough to take its place: 300 comes third, 299 fourth. A score below
    // the tenth entry gives 0 and an empty text.
    const struct {
        int score, place;
        const char *text;
    } cases[] = {{1000, 1, "1st!"}, {500, 1, "1st!"}, {300, 3, "3rd"}, {299, 4, "4th"},
                 {50, 10, "10th"},  {49, 0, ""},      {0, 0, ""}};
    for (const auto &c : cases) {
        app->score = c.score;
        // Filled beforehand, so an empty result proves that the call wrote it.
        std::string text = "x";
        EXPECT_EQ(app->p_MyNth(&text), c.place) << c.score;
        EXPECT_EQ(text, c.text) << c.score;
    }
    // An empty table places even a score of 0 first.
    app->course = 1;
    app->score = 0;
    EXPECT_EQ(app->p_MyNth(), 1);
}

TEST_F(ClockTest, GameOverOverlayRunsNinetyFramesThenFadesOverTheMenu) {
    app->gameOver = 1;
    app->course = 1;
    for (int i = 0; i < 10; ++i)
        app->records[i] = 1000; // no new highscore
    app->drawCount = 0;
    app->p_GameOver();
    EXPECT_EQ(app->drawCount, 0); // the first frame draws nothing
    EXPECT_EQ(app->gameOverTimer, 1);

    std::vector<float> veil;
    // One call before this loop, 88 in it and one after make the ninety. The timer equals t when
    // each call begins.
    for (int t = 1; t < 89; ++t) {
        app->drawCount = 0;
        // Cleared each time, so the lock must be set again by this very call.
        app->keyLock = 0;
        app->p_GameOver();
        ASSERT_EQ(app->keyLock, 1);
        ASSERT_EQ(app->pointerLock, 1);
        veil.push_back(Commands()[0][A::kCmdAlpha]);
        if (t == 10) {
            EXPECT_EQ(TextAt(W() * 0.35f, 120), "GAME");
        }
        if (t == 30) {
            EXPECT_EQ(TextAt(W() * 0.35f, 216), "GAME");
            EXPECT_EQ(TextAt(W() * 0.65f, H() - 216), "OVER");
        }
    }
    // The veil darkens by 0.025 a frame: 28 * 0.025 is 0.7 at index 27, where it stops.
    EXPECT_FLOAT_EQ(veil[0], 0.025f);
    EXPECT_FLOAT_EQ(veil[27], 0.7f);
    EXPECT_FLOAT_EQ(veil[60], 0.7f);
    EXPECT_EQ(app->mode, 10);
    app->musicPlaying = 1;
    // The ninetieth call leaves the race: it changes the mode, stops the music and sets the timer
    // for the fade.
    app->p_GameOver();
    EXPECT_EQ(app->mode, 2);
    EXPECT_EQ(app->gameOverTimer, 73);
    EXPECT_EQ(app->musicPlaying, 0);

    // Over the menu it runs down two a frame and stops at 0.
    app->mode = 1;
    int frames = 0;
    while (app->gameOverTimer > 0 && frames < 100) {
        app->p_GameOver();
        ++frames;
    }
    // From 73, 36 steps of two leave 1, and the 37th must stop at 0 instead of going to -1.
    EXPECT_EQ(frames, 37);
    EXPECT_EQ(app->gameOverTimer, 0);
}

TEST_F(ClockTest, NewHighscoreBoxShowsThePlacing) {
    app->course = 1;
    app->score = 10;
    app->mode = 10;
    // A score of 10 beats a table of zeros but none of the 40s, so the same overlay is drawn once
    // with a placing and once without.
    for (int t : {0, 40}) {
        for (int i = 0; i < 10; ++i)
            app->records[i] = t; // all 0: first; all 40: no placing
        // Starts in the middle of the overlay, so a single call draws it.
        app->gameOverTimer = 30;
        app->drawCount = 0;
        app->p_GameOver();
        bool box = false;
        for (Cmd c : Commands())
            box = box || (c[A::kCmdKind] == A::kKindRect && c[A::kCmdRed] == 0 &&
                          c[A::kCmdGreen] == 125 && c[A::kCmdBlue] == 255);
        EXPECT_EQ(box, t == 0);
        // The box's second line holds eleven spaces and the placing.
        std::string glyphs;
        for (Cmd c : Commands())
            if (c[A::kCmdKind] == app->fontSlot && c[A::kCmdGreen] == 255 && c[A::kCmdRed] == 100)
                glyphs += static_cast<char>(static_cast<int>(c[A::kCmdFrame]) + 32);
        EXPECT_EQ(glyphs, t == 0 ? "NewHighscore1st!" : "");
    }
}

} // namespace

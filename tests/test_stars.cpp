// Stars, spinners and the goal: spawning, pickup into the trail, a full
// trail, spinner tips knocking stars off and hitting the kart, the goal
// opening and closing, and what still happens while the race is paused.
#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/race_fixture.h"

namespace {

// Course 1 stage 1: the kart starts at (60, 54) next to the goal cells
// (61, 53) and (61, 54) and needs six stars; there are no spinners.
class StarsTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        Start(1);
        Racing();
        StandStill(60, 54);
    }
    // The kart parked on a cell, its history all there so the trail stays put.
    void StandStill(float x, float y) {
        PlaceKart(x, y, 90);
        for (int k = 0; k < A::kHistoryLength; ++k) {
            app->positionHistory[k] = x;
            app->positionHistory[A::kHistoryLength + k] = y;
        }
    }
    void PutSpinner(int x, int y, float angle, float rate) {
        Cell(x, y, A::kMarker) = A::kMarkSpinner;
        Cell(x, y, A::kSpinAngle) = angle;
        Cell(x, y, A::kSpinRate) = rate;
    }
    int StarsOnGrid() {
        int n = 0;
        for (int x = 0; x < A::kGridSize; ++x)
            for (int y = 0; y < A::kGridSize; ++y)
                n += Cell(x, y, A::kMarker) == A::kMarkStar;
        return n;
    }
    // The goal marker's star: the only star drawn at size 0.75.
    const float *GoalStar() {
        for (Cmd c : Images(A::kImgGfx, 1))
            if (c[A::kCmdSizeX] == 0.75f)
                return c.f;
        return nullptr;
    }
    void NoTouches() {
        for (int j = 0; j < 10; ++j) {
            app->touchX[j] = -3717;
            app->touchY[j] = -3717;
        }
    }
    float GoalScreenX() { return Kart(A::kGoalX) - app->scrollX; }
    float GoalScreenY() { return Kart(A::kGoalY) - app->scrollY; }
};

// --- spawning ------------------------------------------------------------------

TEST_F(StarsTest, TenStarsAppearOneAtATimeOnRoadAwayFromTheView) {
    Start(1); // held at the start by the countdown
    EXPECT_EQ(StarsOnGrid(), 0);
    int before = 0;
    // Held at the start, only the far corners of the track are outside the
    // middle of the view, so the stars come slowly.
    for (int frame = 1; frame <= 8000; ++frame) {
        Frames(1);
        int now = StarsOnGrid();
        ASSERT_LE(now - before, 1) << frame;
        ASSERT_LE(now, 10);
        if (frame == 9) {
            EXPECT_LE(now, 9);
        }
        before = now;
    }
    EXPECT_EQ(before, 10);
    EXPECT_EQ(app->starsOnTrack, 10);
    // The view around (60, 54) spans columns 42..78 and rows 36..72.
    for (int x = 0; x < A::kGridSize; ++x)
        for (int y = 0; y < A::kGridSize; ++y)
            if (Cell(x, y, A::kMarker) == A::kMarkStar) {
                SCOPED_TRACE(testing::Message() << x << "," << y);
                EXPECT_TRUE(Cell(x, y, A::kTile) >= 1 && Cell(x, y, A::kTile) <= 8);
                EXPECT_FALSE(44 < x && x < 76);
                EXPECT_FALSE(40 < y && y < 68);
            }
}

TEST_F(StarsTest, NoStarsSpawnWhileTheTrailIsFull) {
    FillTrail(51);
    Frames(300);
    EXPECT_EQ(StarsOnGrid(), 0);
    Trail(50, A::kTrailState) = 0;
    Frames(300);
    EXPECT_GT(StarsOnGrid(), 0);
}

// --- pickup ---------------------------------------------------------------------

TEST_F(StarsTest, PickupTakesTheFirstFreeTrailEntry) {
    Trail(0, A::kTrailState) = 1;
    Trail(0, A::kTrailX) = 60;
    Trail(0, A::kTrailY) = 54;
    Trail(2, A::kTrailState) = 1;
    Trail(2, A::kTrailX) = 48;
    Trail(2, A::kTrailY) = 54;
    Kart(A::kTrailCount) = 2;
    PutStar(60, 54);
    app->p_ResetParticles(250);
    Frames(1);
    EXPECT_EQ(Trail(1, A::kTrailState), 1);
    EXPECT_EQ(Trail(1, A::kTrailX), 60);          // the picked star, not entry 2 moved up
    EXPECT_NEAR(Trail(2, A::kTrailX), 50, 1e-4f); // 48 eased a sixth toward 60
    EXPECT_EQ(Trail(3, A::kTrailState), 0);
    EXPECT_EQ(Kart(A::kTrailCount), 3);
    EXPECT_EQ(Cell(60, 54, A::kMarker), 0);
    EXPECT_EQ(app->score, 5);
    EXPECT_EQ(Played(3), 1);
    EXPECT_EQ(Played(5), 0);
    EXPECT_EQ(LiveParticles(), 9);
}

TEST_F(StarsTest, StarsNearTheKartArePickedUpWithinReach) {
    const struct {
        int dx, dy;
        bool taken;
    } cases[] = {{0, 0, true}, {1, 0, false}, {0, -1, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        Trail(0, A::kTrailState) = 0;
        Kart(A::kTrailCount) = 0;
        PutStar(60 + c.dx, 54 + c.dy);
        Frames(1);
        EXPECT_EQ(Cell(60 + c.dx, 54 + c.dy, A::kMarker) == 0, c.taken);
        Cell(60 + c.dx, 54 + c.dy, A::kMarker) = 0;
    }
    // Half a cell off still touches (24 pixels of reach).
    Trail(0, A::kTrailState) = 0;
    Kart(A::kOffsetX) = 0.45f;
    Kart(A::kPixelX) = 60.45f * 24;
    PutStar(61, 54);
    Frames(1);
    EXPECT_EQ(Cell(61, 54, A::kMarker), 0);
}

TEST_F(StarsTest, AFullTrailLeavesTheStarOnTheTrack) {
    FillTrail(51);
    PutStar(60, 54);
    Frames(3);
    EXPECT_EQ(Cell(60, 54, A::kMarker), A::kMarkStar);
    EXPECT_EQ(Kart(A::kTrailCount), 51);
    EXPECT_EQ(app->score, 0);
    EXPECT_EQ(Played(3) + Played(5), 0);
}

TEST_F(StarsTest, TheLastNeededStarOpensTheGoal) {
    FillTrail(5);
    headless::SetClock(1200);
    Frames(1);
    ASSERT_NE(GoalStar(), nullptr);
    EXPECT_FLOAT_EQ(GoalStar()[A::kCmdAlpha], 0.3f);
    EXPECT_EQ(TextAt(GoalScreenX(), GoalScreenY()), "1");
    EXPECT_EQ(TextAt(bb_Quib_jscrw - 36, 38), "1");

    PutStar(60, 54);
    Frames(1);
    EXPECT_EQ(Played(5), 1);
    EXPECT_EQ(Played(3), 0);
    EXPECT_EQ(Kart(A::kTrailCount), 6);
    ASSERT_NE(GoalStar(), nullptr);
    EXPECT_FLOAT_EQ(GoalStar()[A::kCmdAlpha], 0.6f);
    EXPECT_FLOAT_EQ(GoalStar()[A::kCmdRot], -100); // 1200 ms / 12
    EXPECT_EQ(TextAt(GoalScreenX(), GoalScreenY()), "Goal!");
    EXPECT_EQ(TextAt(bb_Quib_jscrw - 36, 38), "Goal!");
    // The goal marker sits halfway down the two goal cells.
    EXPECT_EQ(Kart(A::kGoalX), 61 * 24);
    EXPECT_EQ(Kart(A::kGoalY), 53 * 24 + 12);
}

TEST_F(StarsTest, ExtraStarsShowAsBonusOnTheHud) {
    FillTrail(8);
    Frames(1);
    EXPECT_EQ(TextAt(bb_Quib_jscrw - 36, 32), "Bonus!");
    EXPECT_EQ(TextAt(bb_Quib_jscrw - 36, 50), "2");
}

// --- the goal -------------------------------------------------------------------------

TEST_F(StarsTest, GoalLineNeedsEnoughStars) {
    StandStill(61, 53);
    FillTrail(5);
    Kart(A::kSpeed) = 3;
    Frames(1);
    EXPECT_EQ(Kart(A::kFinishTimer), 0);
    EXPECT_EQ(Played(4), 0);
    EXPECT_GT(Kart(A::kSpeed), 0);

    FillTrail(6);
    app->musicPlaying = 1;
    Kart(A::kSpeed) = 3;
    Frames(1);
    // Set to 1 by the contact, then counted on by the finish in the same frame.
    EXPECT_EQ(Kart(A::kFinishTimer), 2);
    EXPECT_EQ(Kart(A::kSpeed), 0);
    EXPECT_EQ(Played(4), 1);
    EXPECT_EQ(app->musicPlaying, 0);
    EXPECT_EQ(headless::CallsOf(headless::Call::StopMusic).size(), 1u);
    Frames(1);
    EXPECT_EQ(Kart(A::kFinishTimer), 3);
    EXPECT_EQ(Played(4), 1);
}

// --- spinners ----------------------------------------------------------------------------

TEST_F(StarsTest, SpinnerTipKnocksTrailStarsOffAndClosesTheGoal) {
    // Arm pointing right from (50, 54): the tip is on the centre of (53, 54).
    PutSpinner(50, 54, 90, 0);
    FillTrail(6);
    Frames(1);
    EXPECT_EQ(TextAt(GoalScreenX(), GoalScreenY()), "Goal!");

    app->p_ResetParticles(250);
    Trail(5, A::kTrailX) = 53;
    Trail(5, A::kTrailY) = 54.3f; // 7.2 pixels off the tip
    Frames(1);
    EXPECT_EQ(Played(11), 1);
    EXPECT_EQ(Trail(5, A::kTrailState), 0);
    EXPECT_EQ(Kart(A::kTrailCount), 5);
    int white = 0;
    for (int r = 0; r <= app->particleCount; ++r)
        white += app->particles[r * A::kParticleFloats + A::kPartKind] == 1 &&
                 app->particles[r * A::kParticleFloats + A::kPartColour] == 9;
    EXPECT_EQ(white, 10); // nine for the star, one from the goal still open this frame
    Frames(1);
    EXPECT_EQ(TextAt(GoalScreenX(), GoalScreenY()), "1");

    // Over ten pixels away is out of reach.
    Trail(4, A::kTrailX) = 53;
    Trail(4, A::kTrailY) = 54 + 10.5f / 24;
    Frames(1);
    EXPECT_EQ(Trail(4, A::kTrailState), 1);
}

TEST_F(StarsTest, SpinnerTipOnTheKartCostsTimeEveryFrame) {
    // Arm pointing left from (70, 54): the tip rests on (67, 54).
    PutSpinner(70, 54, 270, 0);
    StandStill(67, 54);
    app->p_ResetParticles(250);
    const float time = Kart(A::kTimeLeft);
    Frames(1);
    EXPECT_EQ(Kart(A::kTimeLeft), time - 271); // the hit plus the tick
    EXPECT_EQ(LiveParticles(), 9);
    Frames(12);
    EXPECT_EQ(Kart(A::kTimeLeft), time - 13 * 271);
    EXPECT_EQ(Played(9), 2); // frames 1 and 13
}

TEST_F(StarsTest, ATurningTipPassesAStoppedKart) {
    // At 1 degree per frame the tip sweeps 1.26 pixels per frame upward.
    PutSpinner(70, 54, 270, 1);
    StandStill(67, 54);
    int hits = 0;
    float time = Kart(A::kTimeLeft);
    for (int k = 0; k < 60; ++k) {
        Frames(1);
        float lost = time - Kart(A::kTimeLeft);
        ASSERT_TRUE(lost == 1 || lost == 271) << k;
        hits += lost == 271;
        time = Kart(A::kTimeLeft);
    }
    EXPECT_GE(hits, 11);
    EXPECT_LE(hits, 14);
    EXPECT_NEAR(Cell(70, 54, A::kSpinAngle), 330, 1e-3f);
}

TEST_F(StarsTest, BackwardSpinnersTurnToNegativeAngles) {
    PutSpinner(50, 54, 1, -1.5f);
    Frames(2);
    EXPECT_FLOAT_EQ(Cell(50, 54, A::kSpinAngle), -2);
    auto tips = Images(A::kImgGfx, 4);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_FLOAT_EQ(tips[0][A::kCmdRot], 36); // the sprite spins 18 times as fast
}

TEST_F(StarsTest, SpinnerAnglesStayWithinAWholeTurn) {
    const struct {
        float angle, rate, after;
    } cases[] = {
        {100, 1, 101},     {359.5f, 1, 0.5f}, {359, 1, 0},    {-359.5f, -1.5f, -1},
        {-359, -1, -0.0f}, {725, 0.5f, 5.5f}, {-725, -1, -6}, {0, -0.5f, -0.5f},
    };
    // One spinner per case, far enough apart that no tip reaches the kart.
    for (int k = 0; k < 8; ++k)
        PutSpinner(44 + 4 * k, 44, cases[k].angle, cases[k].rate);
    Frames(1);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(cases[k].angle);
        const float after = Cell(44 + 4 * k, 44, A::kSpinAngle);
        EXPECT_EQ(after, cases[k].after);
        EXPECT_EQ(std::signbit(after), std::signbit(cases[k].after));
    }
}

TEST_F(StarsTest, ASpinnerWhoseAngleIsNotANumberDrawsItsTipAtTheGridsCorner) {
    PutSpinner(50, 54, std::nanf(""), 1);
    Frames(1);
    auto tips = Images(A::kImgGfx, 4);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0][A::kCmdX], -app->scrollX);
    EXPECT_EQ(tips[0][A::kCmdY], -app->scrollY);
}

// The marker pass visits the marked cells of the view column by column, top
// to bottom, wherever the view lies: at the grid's rims, and across row 64,
// where a column's marks go on in a second word.
TEST_F(StarsTest, MarkedCellsAreDrawnColumnByColumnWhereverTheViewLies) {
    const struct {
        int x, y;
    } karts[] = {{60, 54}, {64, 46}, {64, 63}, {64, 64}, {64, 82}, {2, 2}, {125, 125}, {19, 108}};
    for (const auto &kart : karts) {
        SCOPED_TRACE(std::to_string(kart.x) + "," + std::to_string(kart.y));
        Ground(1);
        app->starsOnTrack = 10; // no star appears during the frame
        // Spinners pointing up and stars, in no pattern of rows or columns;
        // none within three cells of the kart, which would pick stars up.
        auto kind = [&](int x, int y) {
            if (std::abs(x - kart.x) <= 3 && std::abs(y - kart.y) <= 3)
                return -1;
            return (x * 7 + y * 3) % 11;
        };
        for (int x = 1; x <= 126; ++x)
            for (int y = 1; y <= 126; ++y) {
                if (kind(x, y) == 0)
                    PutSpinner(x, y, 0, 0);
                if (kind(x, y) == 5)
                    Cell(x, y, A::kMarker) = A::kMarkStar;
            }
        StandStill(static_cast<float>(kart.x), static_cast<float>(kart.y));
        Frames(1);

        std::vector<std::pair<float, float>> want, got;
        for (int x = std::max(1, kart.x - 18); x <= std::min(126, kart.x + 18); ++x)
            for (int y = std::max(1, kart.y - 18); y <= std::min(126, kart.y + 18); ++y) {
                const float sx = x * 24.0f - app->scrollX, sy = y * 24.0f - app->scrollY;
                if (kind(x, y) == 0)
                    want.push_back({sx, sy - 72});
                if (kind(x, y) == 5)
                    want.push_back({sx, sy});
            }
        for (Cmd c : Commands())
            if (c[A::kCmdKind] == A::kImgGfx &&
                (c[A::kCmdFrame] == 4 || (c[A::kCmdFrame] == 1 && c[A::kCmdSizeX] == 0.1875f)))
                got.push_back({c[A::kCmdX], c[A::kCmdY]});
        EXPECT_EQ(got, want);
    }
}

// --- paused ------------------------------------------------------------------------------

TEST_F(StarsTest, PausedRaceFreezesTheKartTrailAndSpinnersButNotContacts) {
    PutSpinner(50, 54, 90, 1);
    FillTrail(2);
    Trail(1, A::kTrailX) = 53.1f;
    Trail(1, A::kTrailY) = 54;
    Kart(A::kSpeed) = 4;
    app->positionHistory[4999] = 1;
    app->paused = 1;
    const float time = Kart(A::kTimeLeft);

    Frames(1);
    EXPECT_EQ(Cell(50, 54, A::kSpinAngle), 90); // not turning
    EXPECT_EQ(Trail(1, A::kTrailState), 1);     // not knocking off
    EXPECT_EQ(Trail(1, A::kTrailX), 53.1f);     // not following
    EXPECT_EQ(Kart(A::kSpeed), 4);
    EXPECT_EQ(app->positionHistory[4999], 1);
    EXPECT_TRUE(Images(A::kImgGfx, 0).empty()); // no kart
    EXPECT_TRUE(Images(A::kImgGfx, 2).empty()); // no trail
    const auto drawn = Commands();
    EXPECT_GT(std::count_if(drawn.begin(), drawn.end(),
                            [](Cmd c) { return c[A::kCmdKind] == A::kImgTrack; }),
              0); // the track is still drawn
    EXPECT_NE(GoalStar(), nullptr);
    EXPECT_EQ(Kart(A::kTimeLeft), time - 1); // the clock runs on

    // A pickup and a spinner hit still happen.
    PutStar(60, 54);
    PutSpinner(63, 54, 270, 0); // tip on the kart
    Frames(1);
    EXPECT_EQ(Cell(60, 54, A::kMarker), 0);
    EXPECT_EQ(app->score, 5);
    EXPECT_EQ(Kart(A::kTimeLeft), time - 1 - 271);
    EXPECT_EQ(Played(9), 1);

    // And so does the goal.
    Cell(63, 54, A::kMarker) = 0;
    FillTrail(6);
    Frames(1);
    EXPECT_GE(Kart(A::kFinishTimer), 1);
}

// --- the pause controls --------------------------------------------------------------------

TEST_F(StarsTest, BackKeyPausesOncePerPress) {
    headless::SetKeyDown(KEY_ESCAPE, true);
    app->keyLock = 1;
    app->p_InGame();
    EXPECT_EQ(app->paused, 0);

    app->keyLock = 0;
    app->p_InGame();
    EXPECT_EQ(app->paused, 1);
    EXPECT_EQ(app->pauseSlide, 1);
    EXPECT_EQ(app->pauseFocus, 0);
    EXPECT_EQ(app->keyLock, 1);
    EXPECT_EQ(Played(98), 1);
    auto volumes = headless::CallsOf(headless::Call::SetChannelVolume);
    ASSERT_FALSE(volumes.empty());
    EXPECT_FLOAT_EQ(volumes.front().f[0], 0.5f);
}

TEST_F(StarsTest, PauseButtonIgnoresTheLocksAndHidesWithTheHud) {
    NoTouches();
    app->imageInfo[3 * A::kImgIcons] = 32;
    app->imageInfo[3 * A::kImgIcons + 1] = 32;
    app->assetScaleInv = 1;
    app->pointerDown = 1;
    app->touchX[3] = 20;
    app->touchY[3] = 10;

    app->hudHidden = 1;
    app->p_InGame();
    EXPECT_EQ(app->paused, 0);
    EXPECT_TRUE(Images(A::kImgIcons, 0).empty());

    app->hudHidden = 0;
    app->keyLock = 1;
    app->pointerLock = 1;
    app->inputKind = 0;
    app->drawCount = 0;
    app->p_InGame();
    EXPECT_EQ(app->paused, 1);
    EXPECT_EQ(app->pauseSlide, 1);
    EXPECT_EQ(app->pointerLock, 1);
    ASSERT_FALSE(Images(A::kImgIcons, 0).empty());
    EXPECT_FLOAT_EQ(Images(A::kImgIcons, 0)[0][A::kCmdAlpha], 0.2f);
    EXPECT_EQ(app->menuIntro, -32);
}

TEST_F(StarsTest, PauseButtonIsOnlyItsOwnSquare) {
    NoTouches();
    app->imageInfo[3 * A::kImgIcons] = 32;
    app->imageInfo[3 * A::kImgIcons + 1] = 32;
    app->assetScaleInv = 1;
    app->pointerDown = 1;
    app->touchX[0] = 32; // on the edge: outside
    app->touchY[0] = 16;
    app->p_InGame();
    EXPECT_EQ(app->paused, 0);
    app->pointerDown = 0;
    app->touchX[0] = 16;
    app->p_InGame();
    EXPECT_EQ(app->paused, 0);
}

} // namespace

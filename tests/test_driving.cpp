// Kart driving: the speed curves, steering, grip by terrain, the grass
// penalty, carrying the position across cells, the position history, and a
// kart driven off the grid.
#include <cmath>
#include <vector>

#include "support/race_fixture.h"

namespace {

// Starts each test with the kart in the middle of an all-road grid, facing 90, which is towards
// larger x. Tests that need another surface or place change it afterwards.
class DrivingTest : public RaceTest {
protected:
    void SetUp() override {
        RaceTest::SetUp();
        Start(1);
        Ground(1); // road everywhere
        Racing();
        PlaceKart(64, 64, 90);
    }
    // Race frames with the accelerate and brake keys as given; the speed
    // after each frame.
    std::vector<float> Drive(int frames, bool accelerate, bool brake) {
        // The keys are not released on return, so frames run after Drive still see them as they
        // were set here.
        headless::SetKeyDown(kAccelerateKey, accelerate);
        headless::SetKeyDown(kBrakeKey, brake);
        std::vector<float> speeds;
        for (int k = 0; k < frames; ++k) {
            Frames(1);
            speeds.push_back(Kart(A::kSpeed));
        }
        return speeds;
    }
    // Counts from 1 the first frame that ends at a speed of exactly 0, or gives -1 if 60 frames
    // are not enough. It sets the speed to 8 itself, so calls do not depend on each other.
    int FramesToRest(bool brake) {
        Kart(A::kSpeed) = 8;
        std::vector<float> s = Drive(60, false, brake);
        for (int k = 0; k < 60; ++k)
            if (s[k] == 0)
                return k + 1;
        return -1;
    }
};

// --- speed ----------------------------------------------------------------------

TEST_F(DrivingTest, AcceleratingClimbsByTheTableToTheCap) {
    std::vector<float> s = Drive(45, true, false);
    float before = 0;
    int capped = -1;
    for (int k = 0; k < 45; ++k) {
        SCOPED_TRACE(k + 1);
        // The step is chosen by the speed at the start of the frame.
        float step = before <= 4   ? 0.3f
                     : before <= 5 ? 0.25f
                     : before <= 6 ? 0.2f
                     : before <= 7 ? 0.15f
                                   : 0.1f;
        EXPECT_NEAR(s[k], std::fmin(before + step, 8.0f), 1e-4f);
        // Comparing with exactly 8 is sound because the cap sets the speed to 8 itself; only the
        // first such frame is kept.
        if (s[k] == 8 && capped < 0)
            capped = k + 1;
        before = s[k];
    }
    // After thirteen steps the speed is 3.9, still within the first band, so the fourteenth is
    // also 0.3 and overshoots 4. Four steps of 0.25 then lead to 5.2.
    EXPECT_NEAR(s[13], 4.2f, 1e-4f); // fourteen steps of 0.3
    EXPECT_EQ(capped, 39);
    EXPECT_EQ(s.back(), 8);
}

TEST_F(DrivingTest, CoastingAndBrakingFromTopSpeed) {
    // The counts fit a loss of 0.2 a frame when coasting and 0.4 more when braking. Forty steps of
    // 0.2 leave a rounding remainder that takes one more frame, and 8 / 0.6 = 13.3 makes fourteen.
    EXPECT_EQ(FramesToRest(false), 41);
    EXPECT_EQ(FramesToRest(true), 14);
}

TEST_F(DrivingTest, AcceleratingWhileBrakingAlwaysSlows) {
    Kart(A::kSpeed) = 8;
    std::vector<float> s = Drive(80, true, true);
    EXPECT_NEAR(s[0], 7.6f, 1e-4f); // 8 + 0.1, capped to 8, minus 0.4
    float before = s[0];
    // Starts at the second frame because the cap swallowed the gain in the first, making that drop
    // a full 0.4.
    for (size_t k = 1; k < s.size(); ++k) {
        SCOPED_TRACE(k + 1);
        // Each drop is the brake's 0.4 less the acceleration step for that speed: above 7 it is
        // 0.4 - 0.1 = 0.3, and at 4 or less 0.4 - 0.3 = 0.1. The result stops at 0, so the kart
        // never rolls backwards.
        float drop = before > 7   ? 0.3f
                     : before > 6 ? 0.25f
                     : before > 5 ? 0.2f
                     : before > 4 ? 0.15f
                                  : 0.1f;
        EXPECT_NEAR(s[k], std::fmax(before - drop, 0.0f), 1e-4f);
        before = s[k];
    }
    EXPECT_EQ(s.back(), 0);
}

TEST_F(DrivingTest, KartIsHeldDuringTheCountdownAndAfterTheGoal) {
    // The stick stays over for the whole test, so an unchanged heading shows that steering is held
    // as well as the throttle.
    headless::SetJoy(0, 1, 0); // full right
    for (float countdown : {360.0f, 60.0f}) {
        Kart(A::kCountdown) = countdown;
        Kart(A::kFinishTimer) = 0;
        Kart(A::kHeading) = 90;
        Drive(1, true, false);
        EXPECT_EQ(Kart(A::kSpeed), 0) << countdown;
        EXPECT_EQ(Kart(A::kHeading), 90) << countdown;
    }
    // With the countdown at 0, only the finish timer can be what holds the kart here.
    Kart(A::kCountdown) = 0;
    Kart(A::kFinishTimer) = 40;
    Drive(1, true, false);
    EXPECT_EQ(Kart(A::kSpeed), 0);
    EXPECT_EQ(Kart(A::kHeading), 90);
    // Coasting still applies while held.
    Kart(A::kSpeed) = 5;
    Drive(1, false, false);
    EXPECT_NEAR(Kart(A::kSpeed), 4.8f, 1e-4f);
    headless::SetJoy(0, 0, 0);
}

TEST_F(DrivingTest, FullSteeringTurnsAQuarterInHalfASecond) {
    headless::SetJoy(0, 1, 0);
    // Thirty frames for 90 degrees is 3 degrees a frame; sixty the other way then go from 180 back
    // to 0.
    Frames(30);
    EXPECT_NEAR(Kart(A::kHeading), 180, 1e-3f);
    headless::SetJoy(0, -1, 0);
    Frames(60);
    EXPECT_NEAR(Kart(A::kHeading), 0, 1e-3f); // never wrapped
    headless::SetJoy(0, 0, 0);
}

// --- terrain -----------------------------------------------------------------------

TEST_F(DrivingTest, GripFollowsTheTerrainUnderTheKart) {
    // The tiles sit at the ends of each band: 0 has the lowest grip here, 1 to 8 and 16 the full
    // grip, 9 to 15 the middle one.
    const struct {
        float tile;
        float grip;
    } cases[] = {{0, 0.007f},  {1, 0.025f},  {4, 0.025f},  {5, 0.025f},  {8, 0.025f}, {9, 0.014f},
                 {10, 0.014f}, {13, 0.014f}, {14, 0.014f}, {15, 0.014f}, {16, 0.025f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tile);
        Cell(64, 64, A::kTile) = c.tile;
        Frames(1);
        EXPECT_FLOAT_EQ(Kart(A::kGripTarget), c.grip);
        // Grip eases an eighth of the way to the target a frame later.
        const float grip = Kart(A::kGrip);
        // The first frame only changes the target, so the grip read before this frame is the
        // starting point. From 0.025 towards 0.007, one frame gives 0.025 - 0.018 / 8 = 0.02275.
        Frames(1);
        EXPECT_NEAR(Kart(A::kGrip), grip - (grip - c.grip) * 0.125f, 1e-7f);
    }
}

TEST_F(DrivingTest, TopSpeedDependsOnTheSurface) {
    // The distance per frame is speed times grip: 8 x 0.025 = 0.2 on tile 1, 8 x 0.014 = 0.112 on
    // tile 9 and 8 x 0.007 = 0.056 on tile 0.
    const struct {
        float tile;
        float cellsPerFrame;
    } cases[] = {{1, 0.2f}, {9, 0.112f}, {0, 0.056f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tile);
        Ground(c.tile);
        // Starting at column 20 leaves room: 121 frames at 0.2 cover about 24 cells, well inside
        // the grid.
        PlaceKart(20, 64, 90);
        // Grass takes 31 a frame, about 3750 over this run, so the clock is refilled for each
        // surface to keep the race going.
        Kart(A::kTimeLeft) = 18000;
        Kart(A::kSpeed) = 8;
        Drive(120, true, false); // grip settles
        // Cell and offset are added because the offset alone jumps when the kart enters a new
        // cell.
        float x = Kart(A::kCellX) + Kart(A::kOffsetX);
        Drive(1, true, false);
        EXPECT_NEAR(Kart(A::kCellX) + Kart(A::kOffsetX) - x, c.cellsPerFrame, 2e-3f);
    }
}

TEST_F(DrivingTest, GrassCostsTimeThrowsDirtAndRingsAtMostEverySixFrames) {
    Ground(0);
    PlaceKart(64, 64, 90);
    // Emptying the particles first lets the counts below be exact.
    app->p_ResetParticles(250);
    const float time = Kart(A::kTimeLeft);
    Frames(1);
    // The penalty is 30 and the tick 1.
    EXPECT_EQ(Kart(A::kTimeLeft), time - 31); // penalty plus the normal tick
    EXPECT_EQ(LiveParticles(), 3);
    for (int r = 0; r <= app->particleCount; ++r) {
        const float *p = &app->particles[r * A::kParticleFloats];
        if (p[A::kPartKind] != 1)
            continue;
        EXPECT_EQ(p[A::kPartColour], 1);
        // The direction may vary, so only the length of the velocity is checked: from 8 up to, but
        // not including, 12.
        float speed = std::hypot(p[A::kPartVX], p[A::kPartVY]);
        EXPECT_TRUE(speed >= 8 && speed < 12) << speed;
    }
    Frames(12);
    EXPECT_EQ(Kart(A::kTimeLeft), time - 13 * 31);
    // Three particles from each of the 13 frames so far; the first ones must still be alive.
    EXPECT_EQ(LiveParticles(), 13 * 3);
    EXPECT_EQ(Played(10), 3); // frames 1, 7 and 13
}

TEST_F(DrivingTest, RoadAndVergeCostNothing) {
    // Tiles 9 and 13 lower the grip, yet like road they cost no time beyond the tick of 1 a frame.
    for (float tile : {1.0f, 9.0f, 13.0f}) {
        Cell(64, 64, A::kTile) = tile;
        const float time = Kart(A::kTimeLeft);
        Frames(5);
        EXPECT_EQ(Kart(A::kTimeLeft), time - 5) << tile;
    }
    EXPECT_EQ(Played(10), 0);
}

// --- position -------------------------------------------------------------------------

TEST_F(DrivingTest, PositionCarriesAcrossCellsInEveryDirection) {
    const struct {
        float heading;
        int dx, dy;
    } cases[] = {{90, 1, 0}, {270, -1, 0}, {0, 0, -1}, {180, 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.heading);
        PlaceKart(64, 64, c.heading);
        Kart(A::kOffsetX) = 0.45f * c.dx;
        Kart(A::kOffsetY) = 0.45f * c.dy;
        Kart(A::kSpeed) = 8;
        // Without the key the kart would coast and lose speed before moving, and the step would
        // fall short of 0.2.
        headless::SetKeyDown(kAccelerateKey, true);
        Frames(1);
        EXPECT_EQ(Kart(A::kCellX), 64 + c.dx);
        EXPECT_EQ(Kart(A::kCellY), 64 + c.dy);
        // 0.45 + 0.2 = 0.65 of a cell: 0.35 short of the far edge.
        EXPECT_NEAR(Kart(A::kOffsetX), -0.35f * c.dx, 1e-5f);
        EXPECT_NEAR(Kart(A::kOffsetY), -0.35f * c.dy, 1e-5f);
    }
}

TEST_F(DrivingTest, KartIsDrawnAndRecordedWhereItStoodBeforeMoving) {
    Kart(A::kOffsetX) = 0.25f;
    Kart(A::kSpeed) = 8;
    headless::SetKeyDown(kAccelerateKey, true);
    Frames(1);
    // The history keeps x in its first 5,000 places and y in the next 5,000, with the newest entry
    // last in each half. It holds 64.25, not the 64.45 reached by the end of the frame.
    EXPECT_EQ(app->positionHistory[4999], 64.25f);
    EXPECT_EQ(app->positionHistory[9999], 64.0f);
    EXPECT_EQ(Kart(A::kPixelX), 64.25f * 24);
    auto karts = Images(A::kImgGfx, 0);
    ASSERT_EQ(karts.size(), 1u);
    EXPECT_FLOAT_EQ(karts[0][A::kCmdX], 64.25f * 24 - app->scrollX);
    EXPECT_FLOAT_EQ(karts[0][A::kCmdRot], -90);
    // A frame 64 wide drawn at 0.375 comes out 24 wide, the size of one cell.
    EXPECT_FLOAT_EQ(karts[0][A::kCmdSizeX], 0.375f);
    Frames(1);
    // The older entry moved down one place.
    EXPECT_EQ(app->positionHistory[4998], 64.25f);
    EXPECT_NEAR(app->positionHistory[4999], 64.45f, 1e-5f);
}

// Over more than two turns of the history's ring, every age reads what a list
// of 5,000 places moved down one every step would hold, and the newest places
// keep the spots at the end of each half.
TEST_F(DrivingTest, HistoryReadsAsAListMovedDownOneEveryStep) {
    // The plain model to compare with: both halves are really moved down at every step. Model and
    // game start from the same distinct negative values, so places not yet written are compared
    // too.
    std::vector<float> shifted(2 * A::kHistoryLength);
    for (int k = 0; k < 2 * A::kHistoryLength; ++k)
        shifted[k] = app->positionHistory[k] = -1.0f - float(k);
    // The checks sit just before, on and just after 160, 4840, 5000 and 9680, where an error of
    // one place would show; 4840 is 5000 - 160 and 9680 is twice 4840.
    const int checks[] = {1,    159,  160,  161,  4839, 4840, 4841,
                          4999, 5000, 5001, 9679, 9680, 9681, 12000};
    // Kept outside the loop so that the checks look at one continuous run.
    int step = 0;
    for (int check : checks) {
        for (; step < check; ++step) {
            const float x = 1000.0f + float(step), y = -2.0f * float(step);
            PlaceKart(x, y);
            app->p_KartStep();
            for (float *half : {shifted.data(), shifted.data() + A::kHistoryLength})
                std::copy(half + 1, half + A::kHistoryLength, half);
            shifted[A::kHistoryLength - 1] = x;
            shifted[2 * A::kHistoryLength - 1] = y;
        }
        SCOPED_TRACE(step);
        // Age 0 is the newest entry, the last of its half, and age 4999 the oldest, the first of
        // its half.
        for (int age = 0; age < A::kHistoryLength; ++age) {
            const int k = A::kHistoryLength - 1 - age;
            ASSERT_EQ(app->p_HistoryPlace(age, 0), shifted[k]) << age;
            ASSERT_EQ(app->p_HistoryPlace(age, 1), shifted[A::kHistoryLength + k]) << age;
        }
        // The newest places must also be in order in the raw array, not only through
        // p_HistoryPlace, for code that indexes them directly.
        for (int k = A::kHistoryLength - 3 * A::kTrailEntries - 2; k < A::kHistoryLength; ++k) {
            ASSERT_EQ(app->positionHistory[k], shifted[k]) << k;
            ASSERT_EQ(app->positionHistory[A::kHistoryLength + k], shifted[A::kHistoryLength + k]);
        }
    }
}

// --- off the grid -------------------------------------------------------------------------

TEST_F(DrivingTest, OffTheGridTheKartSlidesOnWithoutReadingTheRim) {
    // The rim cells 0 and 127 are grass: reading one would cost time.
    const struct {
        float x, y;
    } spots[] = {{0, 64}, {127, 64}, {64, 0}, {64, 127}, {-40, 64}, {64, 300}, {-1e6f, 1e6f}};
    // The last spots lie far outside the array, so a lookup without a range check would read
    // foreign memory.
    for (const auto &s : spots) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        PlaceKart(s.x, s.y, 90);
        Kart(A::kSpeed) = 0;
        app->p_ResetParticles(250);
        const float time = Kart(A::kTimeLeft);
        Frames(1);
        // Off the grid the grip is 0.005, below the 0.007 of grass, so this also shows that the
        // rim tile was not used.
        EXPECT_FLOAT_EQ(Kart(A::kGripTarget), 0.005f);
        EXPECT_EQ(Kart(A::kTimeLeft), time - 1);
        EXPECT_EQ(LiveParticles(), 0);
    }
    // Road on the rim makes no difference either.
    Cell(0, 64, A::kTile) = 1;
    PlaceKart(0, 64, 90);
    Frames(1);
    EXPECT_FLOAT_EQ(Kart(A::kGripTarget), 0.005f);
}

TEST_F(DrivingTest, DrivingOffTheEdgeIsNeverBlocked) {
    PlaceKart(3, 64, 270);
    Kart(A::kSpeed) = 8;
    headless::SetKeyDown(kAccelerateKey, true);
    float x = Kart(A::kCellX) + Kart(A::kOffsetX);
    for (int k = 0; k < 600; ++k) {
        Frames(1);
        float now = Kart(A::kCellX) + Kart(A::kOffsetX);
        // Every single frame must gain ground to the left; one blocked frame fails the test.
        ASSERT_LT(now, x);
        EXPECT_LE(x - now, 0.2f + 1e-5f);
        x = now;
    }
    // Far out the grip has settled at its lowest: 8 x 0.005 cells per frame.
    EXPECT_LT(x, -20);
    Frames(1);
    EXPECT_NEAR(x - (Kart(A::kCellX) + Kart(A::kOffsetX)), 0.04f, 1e-4f);
    // The cell stays a whole number at negative positions too, with the fraction left in the
    // offset.
    EXPECT_EQ(Kart(A::kCellX), std::floor(Kart(A::kCellX)));
}

// --- the camera and the view ----------------------------------------------------------------

TEST_F(DrivingTest, CameraGlidesASixteenthOfTheWayEachFrame) {
    app->scrollX = 0;
    app->scrollY = 0;
    app->scrollTargetX = 0;
    app->scrollTargetY = 0;
    Frames(1); // the first frame only sets the target
    EXPECT_EQ(app->scrollX, 0);
    // The target puts the kart, at 24 units a cell, in the middle of the screen's width.
    const float targetX = 64 * 24 - bb_Quib_jscrw * 0.5f;
    EXPECT_EQ(app->scrollTargetX, targetX);
    Frames(1);
    EXPECT_FLOAT_EQ(app->scrollX, targetX / 16);
    // Each frame leaves 15/16 of the distance. After 111 moves less than a thousandth remains,
    // under 1.5 units from at most 1536.
    Frames(110);
    EXPECT_LT(std::fabs(app->scrollX - targetX), 1.5f);
}

TEST_F(DrivingTest, ViewIsClippedAtTheGridEdge) {
    PlaceKart(10, 64, 90);
    Frames(1);
    int lowest = 1000, highest = -1000;
    for (Cmd c : Commands())
        if (c[A::kCmdKind] == A::kImgTrack) {
            // Adding the scroll back and dividing by 24 turns a screen position into its grid
            // column.
            int x = static_cast<int>(std::lround((c[A::kCmdX] + app->scrollX) / 24));
            lowest = std::min(lowest, x);
            highest = std::max(highest, x);
        }
    // The view reaches 18 cells each side of the kart, so 10 + 18 = 28 on the right. On the left
    // it stops at 1, leaving out rim column 0. Rows are not cut: 18 + 1 + 18 = 37.
    EXPECT_EQ(lowest, 1);
    EXPECT_EQ(highest, 28);
    EXPECT_EQ(Images(A::kImgTrack, 0).size(), 28u * 37u);
}

} // namespace

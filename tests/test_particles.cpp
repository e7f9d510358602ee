// Particles: where a throw lands in the pool, a full pool, velocity from the
// angle, fading and freeing, the pool reset, and how a particle is drawn.
#include <cmath>
#include <vector>

#include "support/game_fixture.h"

namespace {

using A = c_MyApp;

class ParticlesTest : public GameTest {
protected:
    float *Record(int r) { return &app->particles[r * A::kParticleFloats]; }
    bool Live(int r) { return Record(r)[A::kPartKind] == 1; }
    int LiveCount() {
        int n = 0;
        for (int r = 0; r < 510; ++r)
            n += Record(r)[A::kPartKind] != 0;
        return n;
    }
    // The draw commands of one p_DoParticles call.
    int Step() {
        app->drawCount = 0;
        app->p_DoParticles();
        return app->drawCount / A::kCmdFloats;
    }
    const float *Cmd(int n) { return &app->drawList[n * A::kCmdFloats]; }
};

TEST_F(ParticlesTest, ThrowsFillThePoolFromTheTop) {
    app->p_ThrowParticle(10, 20, 9);
    EXPECT_TRUE(Live(250));
    app->p_ThrowParticle(10, 20, 9);
    EXPECT_TRUE(Live(249));
    EXPECT_EQ(LiveCount(), 2);
    // A record freed as its life runs out is the highest free one again.
    Record(250)[A::kPartLife] = 0.005f;
    Step();
    ASSERT_FALSE(Live(250));
    ASSERT_TRUE(Live(249));
    app->p_ThrowParticle(1, 2, 3);
    EXPECT_TRUE(Live(250));
    EXPECT_EQ(Record(250)[A::kPartX], 1);
    EXPECT_EQ(Record(250)[A::kPartColour], 3);
}

// Throws into pools of every size around the 64-record boundaries, with
// records freed all over the pool as their lives run out, each take the
// record a search down from the top of the pool finds first.
TEST_F(ParticlesTest, EveryThrowTakesTheHighestFreeRecordOfThePool) {
    const struct {
        int capacity, count; // count: set after the reset, beyond its range
    } cases[] = {{1, 1},     {62, 62},   {63, 63},   {64, 64},
                 {127, 127}, {250, 250}, {499, 499}, {499, 600}};
    uint32_t pick = 7;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        app->p_ResetParticles(c.capacity);
        app->particleCount = c.count;
        const int last = c.count < 509 ? c.count : 509;
        for (int round = 0; round < 3000; ++round) {
            int expected = last;
            while (expected >= 0 && Live(expected))
                --expected;
            const std::vector<float> before = app->particles;
            app->p_ThrowParticle(1, 2, 3, 0, 1);
            for (int r = 0; r < 510; ++r)
                ASSERT_EQ(Live(r), r == expected || before[r * A::kParticleFloats] == 1)
                    << "round " << round << " record " << r;
            // Now and then a step, with a few lives cut short anywhere.
            if (round % 7 == 6) {
                for (int k = 0; k < 5; ++k) {
                    pick = pick * 1664525u + 1013904223u;
                    Record(int(pick >> 8) % (last + 1))[A::kPartLife] = 0.005f;
                }
                Step();
            }
        }
    }
}

TEST_F(ParticlesTest, FullPoolDropsTheThrowAndDrawsNothingForIt) {
    for (int k = 0; k < 251; ++k)
        app->p_ThrowParticle(0, 0, 1, 0, 1);
    ASSERT_EQ(LiveCount(), 251);
    const std::vector<float> before = app->particles;
    uint32_t seed = Seed;
    app->p_ThrowParticle(5, 5, 1, 45, 2);
    EXPECT_EQ(Seed, seed);
    EXPECT_EQ(app->particles, before);
    // Angle and speed left to chance still take their two draws.
    Rnd();
    Rnd();
    const uint32_t twoDraws = Seed;
    Seed = seed;
    app->p_ThrowParticle(5, 5, 1);
    EXPECT_EQ(Seed, twoDraws);
    EXPECT_EQ(app->particles, before);
}

TEST_F(ParticlesTest, VelocityFollowsTheAngle) {
    const struct {
        float angle, speed, vx, vy;
    } cases[] = {
        {90, 4, 4, 0}, {0, 4, 0, -4}, {180, 2, 0, 2}, {270, 3, -3, 0}, {45, 2, 1.41421f, -1.41421f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.angle);
        app->p_ResetParticles(250);
        app->p_ThrowParticle(100, 50, 9, c.angle, c.speed);
        EXPECT_NEAR(Record(250)[A::kPartVX], c.vx, 1e-4f);
        EXPECT_NEAR(Record(250)[A::kPartVY], c.vy, 1e-4f);
    }
}

TEST_F(ParticlesTest, RandomPartsStayInTheirRanges) {
    for (int round = 0; round < 20; ++round) {
        app->p_ResetParticles(250);
        for (int k = 0; k < 251; ++k)
            app->p_ThrowParticle(0, 0, 9);
        for (int r = 0; r <= 250; ++r) {
            const float *p = Record(r);
            float speed = std::hypot(p[A::kPartVX], p[A::kPartVY]);
            ASSERT_TRUE(speed >= 3 - 1e-4f && speed < 8 + 1e-4f) << speed;
            ASSERT_TRUE(p[A::kPartRot] >= 0 && p[A::kPartRot] < 360);
            ASSERT_TRUE(p[A::kPartSpin] >= -8 && p[A::kPartSpin] < 8);
            ASSERT_TRUE(p[A::kPartLife] >= 0.7f && p[A::kPartLife] < 1.3f) << p[A::kPartLife];
            ASSERT_EQ(p[A::kPartFrame], std::floor(p[A::kPartFrame]));
            ASSERT_TRUE(p[A::kPartFrame] >= 0 && p[A::kPartFrame] <= 255);
        }
    }
}

TEST_F(ParticlesTest, AParticleFadesBelowLifeOneAndIsFreedBelowZero) {
    app->p_ThrowParticle(0, 0, 9, 0, 0);
    Record(250)[A::kPartLife] = 1.25f;
    int opaque = 0, freedAt = 0;
    float lastAlpha = 2;
    for (int update = 1; update <= 200 && freedAt == 0; ++update) {
        const float life = Record(250)[A::kPartLife];
        ASSERT_EQ(Step(), 1);
        const float alpha = Cmd(0)[A::kCmdAlpha];
        if (alpha == 1)
            ++opaque;
        else
            EXPECT_LT(alpha, lastAlpha);
        lastAlpha = alpha;
        // It is freed in the very update its life first drops below zero.
        EXPECT_EQ(Live(250), !(life - 0.01f < 0)) << update;
        if (!Live(250))
            freedAt = update;
    }
    EXPECT_GE(opaque, 25);
    EXPECT_LE(opaque, 26);
    EXPECT_GE(freedAt, 125);
    EXPECT_LE(freedAt, 126);
    EXPECT_EQ(Step(), 0);
}

TEST_F(ParticlesTest, DrawnMovedSpunAndColouredFromThePalette) {
    app->scrollX = 100;
    app->scrollY = 40;
    const struct {
        int colour;
        float r, g, b;
    } cases[] = {{1, 255, 25.5f, 25.5f}, {2, 255, 127.5f, 25.5f},  {6, 25.5f, 25.5f, 255},
                 {9, 255, 255, 255},     {0, 76.5f, 76.5f, 76.5f}, {10, 76.5f, 76.5f, 76.5f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.colour);
        app->p_ResetParticles(250);
        app->p_ThrowParticle(300, 200, c.colour, 90, 4);
        float *p = Record(250);
        p[A::kPartRot] = 10;
        p[A::kPartSpin] = 5;
        p[A::kPartLife] = 0.5f;
        app->drawSizeX = 7; // the step starts from a clean drawing state
        ASSERT_EQ(Step(), 1);
        const float *cmd = Cmd(0);
        EXPECT_EQ(cmd[A::kCmdKind], A::kImgParts);
        EXPECT_NEAR(cmd[A::kCmdX], 304 - 100, 1e-4f); // already one step on
        EXPECT_NEAR(cmd[A::kCmdY], 200 - 40, 1e-4f);
        EXPECT_EQ(cmd[A::kCmdRot], -15);
        EXPECT_EQ(cmd[A::kCmdSizeX], 1);
        EXPECT_EQ(cmd[A::kCmdAlpha], 0.5f);
        EXPECT_EQ(cmd[A::kCmdFrame], p[A::kPartFrame]);
        EXPECT_FLOAT_EQ(cmd[A::kCmdRed], c.r);
        EXPECT_FLOAT_EQ(cmd[A::kCmdGreen], c.g);
        EXPECT_FLOAT_EQ(cmd[A::kCmdBlue], c.b);
    }
    // The state is clean again afterwards.
    EXPECT_EQ(app->drawRed, 255);
    EXPECT_EQ(app->drawGreen, 255);
    EXPECT_EQ(app->drawRotation, 0);
}

TEST_F(ParticlesTest, HigherRecordsAreDrawnLater) {
    app->p_ThrowParticle(1, 0, 9, 0, 0); // record 250
    app->p_ThrowParticle(2, 0, 9, 0, 0); // record 249
    ASSERT_EQ(Step(), 2);
    EXPECT_EQ(Cmd(0)[A::kCmdX], 2);
    EXPECT_EQ(Cmd(1)[A::kCmdX], 1);
}

TEST_F(ParticlesTest, ResetKeepsTheCapacityUnlessItIsInRange) {
    const struct {
        int capacity, count;
    } cases[] = {{0, 250}, {500, 250}, {-3, 250}, {1, 1}, {499, 499}, {100, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.capacity);
        app->particleCount = 250;
        for (int r = 0; r < 510; ++r)
            Record(r)[A::kPartKind] = 1;
        app->p_ResetParticles(c.capacity);
        EXPECT_EQ(app->particleCount, c.count);
        for (int r = 0; r < 510; ++r)
            ASSERT_EQ(Live(r), r > c.count) << r;
    }
    // Capacity 1 is a pool of two records.
    app->p_ResetParticles(1);
    for (int k = 0; k < 3; ++k)
        app->p_ThrowParticle(0, 0, 9, 0, 0);
    EXPECT_TRUE(Live(0));
    EXPECT_TRUE(Live(1));
    EXPECT_EQ(Step(), 2);
}

TEST_F(ParticlesTest, NegativePoolTakesNothing) {
    app->particleCount = -1;
    for (int r = 0; r < 510; ++r)
        Record(r)[A::kPartKind] = 0;
    app->p_ThrowParticle(0, 0, 9, 0, 0);
    EXPECT_EQ(LiveCount(), 0);
    Record(0)[A::kPartKind] = 1;
    app->p_ResetParticles(0);
    EXPECT_TRUE(Live(0));
    EXPECT_EQ(Step(), 0);
}

} // namespace

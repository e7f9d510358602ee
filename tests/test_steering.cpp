// Analogue steering: the key ramp and spring-back, the pointer stick with its
// dead zone and creeping anchor, the pad's dead zone, and what gets drawn.
#include <vector>

#include "support/game_fixture.h"

namespace {

constexpr float kTol = 1e-5f;

class SteeringTest : public GameTest {
protected:
    // The pointer as the frame update samples it.
    void PointerAt(int x, int y) {
        app->pointerDown = 1;
        app->pointerX = x;
        app->pointerY = y;
    }
    void PointerUp() { app->pointerDown = 0; }
    // Lifts the pointer for one step, then presses it at (x, y), which becomes
    // the anchor.
    void PressAt(int x, int y) {
        PointerUp();
        app->p_AnalogueControl();
        PointerAt(x, y);
        app->p_AnalogueControl();
    }
    void Steer() { app->p_AnalogueControl(); }
    std::vector<const float *> Ovals() const {
        std::vector<const float *> ovals;
        for (int at = 0; at < app->drawCount; at += c_MyApp::kCmdFloats)
            if (app->drawList[at + c_MyApp::kCmdKind] == c_MyApp::kKindOval)
                ovals.push_back(&app->drawList[at]);
        return ovals;
    }
};

struct Direction {
    int key;
    bool vertical;
    float sign;
    const char *name;
};

const Direction kDirections[] = {
    {KEY_RIGHT, false, +1, "right"},
    {KEY_LEFT, false, -1, "left"},
    {KEY_DOWN, true, +1, "down"},
    {KEY_UP, true, -1, "up"},
};

TEST_F(SteeringTest, KeysRampUpToTheClampAndSpringBackToRest) {
    for (const Direction &d : kDirections) {
        SCOPED_TRACE(d.name);
        app = std::make_unique<c_MyApp>();
        float &steer = d.vertical ? app->steerY : app->steerX;
        float &acc = d.vertical ? app->keySteerY : app->keySteerX;
        float &other = d.vertical ? app->steerX : app->steerY;

        headless::SetKeyDown(d.key, true);
        for (int k = 1; k <= 6; ++k) {
            Steer();
            EXPECT_NEAR(steer, d.sign * 0.15f * k, kTol) << "call " << k;
            EXPECT_NEAR(acc, steer, kTol);
        }
        Steer(); // 1.05 before the clamp
        EXPECT_EQ(steer, d.sign * 1.0f);
        EXPECT_EQ(acc, d.sign * 1.0f) << "the accumulator is clamped too";
        Steer();
        EXPECT_EQ(acc, d.sign * 1.0f);
        EXPECT_EQ(other, 0.0f);

        headless::SetKeyDown(d.key, false);
        for (float want : {0.8f, 0.6f, 0.4f, 0.2f}) {
            Steer();
            EXPECT_NEAR(steer, d.sign * want, kTol);
        }
        // What rounding leaves over is taken back next, and never overshoots.
        for (int k = 0; k < 4; ++k) {
            Steer();
            EXPECT_GE(steer * d.sign, 0.0f);
            EXPECT_LT(steer * d.sign, kTol);
        }
        EXPECT_EQ(acc, 0.0f);
        EXPECT_EQ(steer, 0.0f);
    }
}

TEST_F(SteeringTest, OpposingKeysCancel) {
    headless::SetKeyDown(KEY_LEFT, true);
    headless::SetKeyDown(KEY_RIGHT, true);
    headless::SetKeyDown(KEY_UP, true);
    headless::SetKeyDown(KEY_DOWN, true);
    for (int k = 0; k < 5; ++k) {
        Steer();
        EXPECT_EQ(app->steerX, 0.0f);
        EXPECT_EQ(app->steerY, 0.0f);
    }
    // From a leftward lean the pair holds the lean where it is.
    headless::SetKeyDown(KEY_RIGHT, false);
    Steer();
    Steer();
    headless::SetKeyDown(KEY_RIGHT, true);
    Steer();
    EXPECT_NEAR(app->steerX, -0.3f, kTol);
}

// A quick change of direction. The up and left steps run before down and
// right, so turning from left to right finds the left lean already sprung
// back to rest (not past it) and ramps from 0; turning from right to left
// meets the right lean while it is still there and only cancels it.
TEST_F(SteeringTest, ChangeOfDirectionFollowsTheStepOrder) {
    struct Case {
        int from, to;
        bool vertical;
        float want;
    } cases[] = {
        {KEY_LEFT, KEY_RIGHT, false, 0.15f},
        {KEY_UP, KEY_DOWN, true, 0.15f},
        {KEY_RIGHT, KEY_LEFT, false, 0.0f},
        {KEY_DOWN, KEY_UP, true, 0.0f},
    };
    for (const Case &c : cases) {
        app = std::make_unique<c_MyApp>();
        headless::SetKeyDown(c.from, true);
        Steer(); // 0.15 one way
        headless::SetKeyDown(c.from, false);
        headless::SetKeyDown(c.to, true);
        Steer();
        headless::SetKeyDown(c.to, false);
        EXPECT_NEAR(c.vertical ? app->steerY : app->steerX, c.want, kTol)
            << "from key " << c.from << " to key " << c.to;
    }
}

TEST_F(SteeringTest, KeysAskWithoutTheStick) {
    // A stick pushed right steers directly; it must not also ramp the keys.
    headless::SetJoy(0, 0.9f, 0);
    for (int k = 0; k < 5; ++k)
        Steer();
    EXPECT_FLOAT_EQ(app->steerX, 0.9f);
    EXPECT_EQ(app->keySteerX, 0.0f);
    // Letter keys and pad buttons do ramp.
    headless::SetKeyDown('A', true);
    Steer();
    EXPECT_NEAR(app->steerX, -0.15f, kTol);
}

TEST_F(SteeringTest, KeysOverrideOnlyWhileTheyHaveSomethingToSay) {
    PressAt(300, 200);
    PointerAt(336, 200); // the pointer says 0.5 right
    Steer();
    EXPECT_FLOAT_EQ(app->steerX, 0.5f);

    headless::SetKeyDown(KEY_LEFT, true);
    Steer();
    EXPECT_NEAR(app->steerX, -0.15f, kTol) << "a held key overrides";
    headless::SetKeyDown(KEY_LEFT, false);
    Steer();
    EXPECT_EQ(app->steerX, 0.0f) << "springing back from -0.15 still overrides";
    Steer();
    EXPECT_FLOAT_EQ(app->steerX, 0.5f) << "at rest the pointer is back";
    EXPECT_EQ(app->steerY, 0.0f);
}

TEST_F(SteeringTest, PointerDeadZone) {
    struct Case {
        int x, y;
        float steerX, steerY;
    } cases[] = {
        {336, 200, 0.5f, 0},
        {264, 200, -0.5f, 0},
        {300, 164, 0, -0.5f},
        {305, 204, 0, 0},
        {307, 207, 0, 0},
        {308, 200, 8 / 72.0f, 0},
        {305, 210, 5 / 72.0f, 10 / 72.0f}, // one axis out keeps both
        {300, 200, 0, 0},
    };
    for (const Case &c : cases) {
        PressAt(300, 200);
        PointerAt(c.x, c.y);
        Steer();
        EXPECT_NEAR(app->steerX, c.steerX, kTol) << c.x << "," << c.y;
        EXPECT_NEAR(app->steerY, c.steerY, kTol) << c.x << "," << c.y;
    }
}

TEST_F(SteeringTest, AnchorCreepsTowardAFarPointer) {
    struct Case {
        int dx, dy;
    } cases[] = {{100, 0}, {-100, 0}, {0, 100}, {0, -100}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        PressAt(200, 200);
        PointerAt(200 + c.dx, 200 + c.dy);
        const int sx = c.dx > 0 ? 1 : c.dx < 0 ? -1 : 0;
        const int sy = c.dy > 0 ? 1 : c.dy < 0 ? -1 : 0;
        // 100 pixels away: full deflection, the anchor 4 pixels nearer each call
        // until it is 64 pixels away.
        for (int k = 1; k <= 9; ++k) {
            Steer();
            EXPECT_EQ(app->touchAnchorX, 200 + 4 * k * sx);
            EXPECT_EQ(app->touchAnchorY, 200 + 4 * k * sy);
        }
        EXPECT_NEAR(app->steerX, sx * 68 / 72.0f, kTol);
        EXPECT_NEAR(app->steerY, sy * 68 / 72.0f, kTol);
        for (int k = 0; k < 3; ++k) {
            Steer();
            EXPECT_EQ(app->touchAnchorX, 200 + 36 * sx) << "64 away is close enough";
            EXPECT_EQ(app->touchAnchorY, 200 + 36 * sy);
            EXPECT_NEAR(app->steerX, sx * 64 / 72.0f, kTol);
            EXPECT_NEAR(app->steerY, sy * 64 / 72.0f, kTol);
        }
    }
}

TEST_F(SteeringTest, FirstCallClampsTheFarPointer) {
    PressAt(200, 200);
    PointerAt(300, 200);
    Steer();
    EXPECT_EQ(app->steerX, 1.0f); // 1.39 before the clamp
}

TEST_F(SteeringTest, AnchorThatCreepsOffTheLeftEdgeJumpsToThePointer) {
    PressAt(2, 50);
    PointerAt(-100, 80);
    Steer();
    EXPECT_EQ(app->steerX, -1.0f);
    EXPECT_EQ(app->touchAnchorX, -100);
    EXPECT_EQ(app->touchAnchorY, 80);
}

TEST_F(SteeringTest, PressAnchorsAndReleaseForgets) {
    PressAt(120, 90);
    EXPECT_EQ(app->touchAnchorX, 120);
    EXPECT_EQ(app->touchAnchorY, 90);
    EXPECT_EQ(app->steerX, 0.0f) << "the press itself does not steer";
    PointerUp();
    Steer();
    EXPECT_EQ(app->touchAnchorX, -1);
    EXPECT_EQ(app->steerX, 0.0f);
}

TEST_F(SteeringTest, PointerHeldFromTheStartSteersFromTheOrigin) {
    PointerAt(36, 0); // no release seen yet: the anchor is still (0, 0)
    Steer();
    EXPECT_FLOAT_EQ(app->steerX, 0.5f);
    EXPECT_EQ(app->touchAnchorX, 0);
}

TEST_F(SteeringTest, JoystickDeadZone) {
    struct Case {
        float jx, jy;
        float steerX, steerY;
    } cases[] = {
        {0.15f, 0, 0.5f, 0}, // ignored: the pointer's value stays
        {0.2f, -0.2f, 0.5f, 0},        {0.25f, 0, 0.25f, 0},
        {-0.21f, 0.1f, -0.21f, -0.1f}, {0, 0.3f, 0, -0.3f}, // the pad's y grows upward
        {0, -0.9f, 0, 0.9f},
    };
    for (const Case &c : cases) {
        PressAt(300, 200);
        PointerAt(336, 200);
        headless::SetJoy(0, c.jx, c.jy);
        Steer();
        EXPECT_NEAR(app->steerX, c.steerX, kTol) << c.jx << "," << c.jy;
        EXPECT_NEAR(app->steerY, c.steerY, kTol) << c.jx << "," << c.jy;
        headless::SetJoy(0, 0, 0);
    }
    // Only pad 0 steers.
    PointerUp();
    headless::SetJoy(1, 0.9f, 0.9f);
    Steer();
    EXPECT_EQ(app->steerX, 0.0f);
}

TEST_F(SteeringTest, PointerStickIsDrawnWhileHeld) {
    PressAt(100, 120);
    app->drawCount = 0;
    PointerAt(130, 110);
    Steer();
    const auto ovals = Ovals();
    ASSERT_EQ(ovals.size(), 2u);
    const float expected[2][4] = {{100, 120, 12, 12}, {130, 110, 8, 8}};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(ovals[k][c_MyApp::kCmdX], expected[k][0]);
        EXPECT_EQ(ovals[k][c_MyApp::kCmdY], expected[k][1]);
        EXPECT_EQ(ovals[k][c_MyApp::kCmdSizeX], expected[k][2]);
        EXPECT_EQ(ovals[k][c_MyApp::kCmdSizeY], expected[k][3]);
        EXPECT_EQ(ovals[k][c_MyApp::kCmdRed], 0.0f);
        EXPECT_EQ(ovals[k][c_MyApp::kCmdGreen], 100.0f);
        EXPECT_EQ(ovals[k][c_MyApp::kCmdBlue], 250.0f);
        EXPECT_EQ(ovals[k][c_MyApp::kCmdAlpha], 0.25f);
    }

    // Released, with the debug mode off, nothing is drawn however hard the
    // pad steers.
    PointerUp();
    headless::SetJoy(0, 0.8f, 0);
    app->drawCount = 0;
    Steer();
    EXPECT_EQ(app->drawCount, 0);
}

TEST_F(SteeringTest, DebugIndicatorShowsTheSteering) {
    bb_Quib_DebugMode = 1;
    bb_Quib_jscrw = 800;
    bb_Quib_jscrh = 450;
    PointerUp();
    Steer();
    EXPECT_EQ(app->drawCount, 0) << "no steering, no indicator";

    headless::SetJoy(0, 0.5f, 0.25f);
    Steer();
    const auto ovals = Ovals();
    ASSERT_EQ(ovals.size(), 2u);
    EXPECT_EQ(ovals[0][c_MyApp::kCmdX], 736.0f);
    EXPECT_EQ(ovals[0][c_MyApp::kCmdY], 386.0f);
    EXPECT_EQ(ovals[0][c_MyApp::kCmdSizeX], 12.0f);
    EXPECT_FLOAT_EQ(ovals[1][c_MyApp::kCmdX], 736.0f + 0.5f * 52);
    EXPECT_FLOAT_EQ(ovals[1][c_MyApp::kCmdY], 386.0f - 0.25f * 52);
    EXPECT_EQ(ovals[1][c_MyApp::kCmdSizeX], 8.0f);
    EXPECT_EQ(ovals[1][c_MyApp::kCmdGreen], 180.0f);
    EXPECT_EQ(ovals[1][c_MyApp::kCmdAlpha], 0.5f);
}

} // namespace

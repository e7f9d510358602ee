// Analogue steering for the kart: a floating pointer stick, the first stick
// of pad 0 and the four direction actions, each overriding the one before
// when it has something to say.
#include "app/c_MyApp.h"

#include <cmath>

namespace {

constexpr float kPointerScale = 72.0f; // pixels of drag for full deflection
constexpr float kPointerDeadZone = 0.1f;
constexpr int kAnchorFollowDistance = 64;
constexpr int kAnchorFollowStep = 4;
constexpr float kJoyDeadZone = 0.2f;
constexpr float kKeyRamp = 0.15f;  // per call while a key is held
constexpr float kKeyReturn = 0.2f; // per call back toward rest
constexpr float kDebugThreshold = 0.05f;
constexpr float kDebugReach = 52.0f; // indicator radius in pixels

float Clamp1(float v) {
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

// The anchor creeps toward a pointer that has wandered far from it, so a
// long drag does not need the finger to come all the way back.
int Follow(int anchor, int pointer) {
    if (pointer < anchor - kAnchorFollowDistance)
        anchor -= kAnchorFollowStep;
    if (pointer > anchor + kAnchorFollowDistance)
        anchor += kAnchorFollowStep;
    return anchor;
}

// One direction key of an axis: held, it ramps the accumulator its way;
// released, the accumulator springs back to rest but never past it. The
// steering value is only taken over while the key has a say (held, or its
// side of the accumulator still springing back).
void RampNegative(bool held, float &acc, float &steer) {
    if (held) {
        acc -= kKeyRamp;
        steer = acc;
    } else if (acc < 0) {
        acc += kKeyReturn;
        if (acc > 0)
            acc = 0;
        steer = acc;
    }
}

void RampPositive(bool held, float &acc, float &steer) {
    if (held) {
        acc += kKeyRamp;
        steer = acc;
    } else if (acc > 0) {
        acc -= kKeyReturn;
        if (acc < 0)
            acc = 0;
        steer = acc;
    }
}

} // namespace

int c_MyApp::p_AnalogueControl() {
    steerX = 0;
    steerY = 0;

    // Pointer stick, centred where the press began.
    if (pointerDown == 0)
        touchAnchorX = -1;
    if (pointerDown > 0) {
        if (touchAnchorX < 0) {
            touchAnchorX = pointerX;
            touchAnchorY = pointerY;
        } else {
            steerX = static_cast<float>(pointerX - touchAnchorX) / kPointerScale;
            steerY = static_cast<float>(pointerY - touchAnchorY) / kPointerScale;
            if (std::fabs(steerX) < kPointerDeadZone && std::fabs(steerY) < kPointerDeadZone) {
                steerX = 0;
                steerY = 0;
            }
            touchAnchorX = Follow(touchAnchorX, pointerX);
            touchAnchorY = Follow(touchAnchorY, pointerY);
            if (touchAnchorX < 0) {
                touchAnchorX = pointerX;
                touchAnchorY = pointerY;
            }
        }
        p_SetCol(0, 100, 250);
        p_Alpha(0.25f);
        p_Oval(static_cast<float>(touchAnchorX), static_cast<float>(touchAnchorY), 12, 12);
        p_Oval(static_cast<float>(pointerX), static_cast<float>(pointerY), 8, 8);
    }

    // Pad 0's first stick; its y grows upward, the screen's downward.
    const float jx = JoyX(0, 0);
    const float jy = JoyY(0, 0);
    if (std::fabs(jx) > kJoyDeadZone || std::fabs(jy) > kJoyDeadZone) {
        steerX = jx;
        steerY = -jy;
    }

    // Direction actions without the stick, which was read just above.
    RampNegative(p_PlayKey(ActionUp, 0, 0) != 0, keySteerY, steerY);
    RampPositive(p_PlayKey(ActionDown, 0, 0) != 0, keySteerY, steerY);
    RampNegative(p_PlayKey(ActionLeft, 0, 0) != 0, keySteerX, steerX);
    RampPositive(p_PlayKey(ActionRight, 0, 0) != 0, keySteerX, steerX);

    steerX = Clamp1(steerX);
    steerY = Clamp1(steerY);
    keySteerX = Clamp1(keySteerX);
    keySteerY = Clamp1(keySteerY);

    if ((std::fabs(steerX) > kDebugThreshold || std::fabs(steerY) > kDebugThreshold) &&
        bb_Quib_DebugMode == 1) {
        const float cx = bb_Quib_jscrw - 64;
        const float cy = bb_Quib_jscrh - 64;
        p_SetCol(0, 180, 250);
        p_Alpha(0.5f);
        p_Oval(cx, cy, 12, 12);
        p_Oval(cx + steerX * kDebugReach, cy + steerY * kDebugReach, 8, 8);
    }
    return 0;
}

// The kart: its position history, the trail of stars that follows it, its
// sprite, and the driving model (steering, speed, terrain grip and the grass
// penalty). The kart is a point on the grid; terrain never blocks it.
#include <algorithm>
#include <cmath>

#include "app/c_MyApp.h"

namespace {

constexpr float kCellPixels = 24.0f;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr float kTopSpeed = 8.0f;
constexpr float kCoast = 0.2f;
constexpr float kBrake = 0.4f;
constexpr float kGripRoad = 0.025f;
constexpr float kGripVerge = 0.014f;
constexpr float kGripGrass = 0.007f;
constexpr float kGripOffGrid = 0.005f;
constexpr float kGrassPenalty = 30.0f; // frames of race time per frame on grass

// Each half of the history (x, then y) ends in the recent places, which keep
// fixed spots and move down one every step: the trail reads them up to
// 3 x 51 steps back. The older places only ever drop out, so they go round a
// ring in the rest of the half rather than all moving every step.
constexpr int kHistoryLength = c_MyApp::kHistoryLength;
constexpr int kRecentPlaces = 160;
constexpr int kOlderPlaces = kHistoryLength - kRecentPlaces;
static_assert(3 * c_MyApp::kTrailEntries < kRecentPlaces, "the trail reads recent places only");

// One step of one half: its oldest recent place takes the ring's oldest spot,
// the other recent places move down one and `place` becomes the newest.
void PushPlace(float *half, int ringOldest, float place) {
    half[ringOldest] = half[kOlderPlaces];
    std::copy(half + kOlderPlaces + 1, half + kHistoryLength, half + kOlderPlaces);
    half[kHistoryLength - 1] = place;
}

// Speed added per frame of acceleration, by the speed at the frame's start.
float Acceleration(float v) {
    if (v <= 4)
        return 0.3f;
    if (v <= 5)
        return 0.25f;
    if (v <= 6)
        return 0.2f;
    if (v <= 7)
        return 0.15f;
    return 0.1f;
}

} // namespace

void c_MyApp::p_KartStep() {
    float *kart = players.data();

    // History: the oldest place drops out, the newest is where the kart is.
    float *hist = positionHistory.data();
    PushPlace(hist, historyOldest, kart[kCellX] + kart[kOffsetX]);
    PushPlace(hist + kHistoryLength, historyOldest, kart[kCellY] + kart[kOffsetY]);
    historyOldest = historyOldest + 1 < kOlderPlaces ? historyOldest + 1 : 0;

    p_ResetDraw();
    kart[kTrailCount] = 0;
    p_Trail();

    // The kart is drawn where it stands before this frame's move.
    p_SetSize(0.375f, 0.375f);
    kart[kPixelX] = (kart[kCellX] + kart[kOffsetX]) * kCellPixels;
    kart[kPixelY] = (kart[kCellY] + kart[kOffsetY]) * kCellPixels;
    drawRotation = -kart[kHeading];
    p_DrawImg(kImgGfx, kart[kPixelX] - scrollX, kart[kPixelY] - scrollY, 0);

    // Move, then carry whole cells over into the cell numbers.
    float v = kart[kSpeed];
    float a = kart[kHeading] * kDegToRad;
    kart[kOffsetX] += std::sin(a) * v * kart[kGrip];
    kart[kOffsetY] -= std::cos(a) * v * kart[kGrip];
    if (kart[kOffsetX] < -0.5f) {
        kart[kOffsetX] += 1;
        kart[kCellX] -= 1;
    }
    if (kart[kOffsetX] > 0.5f) {
        kart[kOffsetX] -= 1;
        kart[kCellX] += 1;
    }
    if (kart[kOffsetY] < -0.5f) {
        kart[kOffsetY] += 1;
        kart[kCellY] -= 1;
    }
    if (kart[kOffsetY] > 0.5f) {
        kart[kOffsetY] -= 1;
        kart[kCellY] += 1;
    }

    // The kart is held during the countdown and once the goal is reached.
    const bool racing = kart[kCountdown] < 60 && kart[kFinishTimer] == 0;
    if (racing)
        kart[kHeading] += steerX * 3;

    const bool accelerate = p_PlayKey(ActionButton1, 1, 0) != 0;
    const bool brake = p_PlayKey(ActionButton2, 1, 0) != 0;
    if (accelerate && racing)
        v += Acceleration(v);
    if (v > kTopSpeed)
        v = kTopSpeed;
    if (v > 0 && !accelerate)
        v -= kCoast;
    if (brake)
        v -= kBrake;
    if (v < 0)
        v = 0;
    kart[kSpeed] = v;

    // Grip eases toward what last frame's terrain asked for.
    kart[kGrip] = kart[kGrip] - (kart[kGrip] - kart[kGripTarget]) * 0.125f;
    kart[kGripTarget] = kGripRoad;

    // Terrain of the cell the kart is now in; the grid's rim is never read.
    const int cx = p_Trunc(kart[kCellX]);
    const int cy = p_Trunc(kart[kCellY]);
    if (cx < 1 || cx > 126 || cy < 1 || cy > 126) {
        kart[kGripTarget] = kGripOffGrid;
    } else {
        const float t = p_Grid(cx, cy, kTile);
        if (t == 0) {
            kart[kGripTarget] = kGripGrass;
            kart[kTimeLeft] -= kGrassPenalty;
            for (int k = 0; k < 3; ++k) {
                float speed = Rnd() * 4.0f + 8.0f;
                float angle = Rnd() * 360.0f;
                p_ThrowParticle(kart[kPixelX], kart[kPixelY], 1, angle, speed);
            }
            if (kart[kGrassSoundDelay] < 1) {
                kart[kGrassSoundDelay] = 6;
                p_PlaySFX(10, 1.0f);
            }
        }
        // Verges and three of the four line tiles are slower than road.
        if (t > 8 && t < 16)
            kart[kGripTarget] = kGripVerge;
    }

    if (hudHidden == 0)
        p_HudStars();
}

float c_MyApp::p_HistoryPlace(int age, int axis) const {
    const float *half = positionHistory.data() + axis * kHistoryLength;
    if (age < kRecentPlaces)
        return half[kHistoryLength - 1 - age];
    // The ring's newest place lies just before its oldest.
    int spot = historyOldest - 1 - (age - kRecentPlaces);
    if (spot < 0)
        spot += kOlderPlaces;
    return half[spot];
}

void c_MyApp::p_Trail() {
    for (int e = 0; e < kTrailEntries; ++e) {
        float *entry = &starTrail[e * kTrailFloats];
        // A gap closes by moving the rest of the trail up one entry.
        if (entry[kTrailState] == 0 && e < kTrailEntries - 1) {
            float *next = entry + kTrailFloats;
            if (next[kTrailState] == 1) {
                std::copy(next, next + kTrailFloats, entry);
                std::fill(next, next + kTrailFloats, 0.0f);
            }
        }
        if (!(entry[kTrailState] > 0))
            continue;
        if (entry[kTrailState] == 1)
            players[kTrailCount] += 1;

        // Entry e eases toward where the kart was 3 (e + 1) steps ago.
        const int age = 3 * (e + 1);
        entry[kTrailX] -= (entry[kTrailX] - p_HistoryPlace(age, 0)) / 6.0f;
        entry[kTrailY] -= (entry[kTrailY] - p_HistoryPlace(age, 1)) / 6.0f;
        entry[kTrailAngle] = std::fmod(entry[kTrailAngle] + entry[kTrailSpin], 360.0f);
        if (Rnd() * 60.0f < 1.0f)
            entry[kTrailSpin] = Rnd() * 12.0f - 6.0f;

        const float sx = entry[kTrailX] * kCellPixels - scrollX;
        const float sy = entry[kTrailY] * kCellPixels - scrollY;
        drawRotation = -entry[kTrailAngle];
        p_SetSize(0.1875f, 0.1875f);
        p_DrawImg(kImgGfx, sx, sy, 1);
        drawRotation = 0;
        p_SetSize(0.3f, 0.3f);
        p_DrawImg(kImgGfx, sx, sy, 2);
    }
}

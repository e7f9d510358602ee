// Sparks thrown by the race: a fixed pool of float records, each one a random
// frame of the parts picture flying straight, spinning and fading out.
#include <cmath>

#include "app/c_MyApp.h"

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// The life's spread is the single-precision difference of its two ends.
constexpr float kLifeSpread = 1.3f - 0.7f;
constexpr float kLifeMin = 0.7f;
constexpr float kLifeStep = 0.01f;
constexpr int kLastRecord = 5100 / c_MyApp::kParticleFloats - 1; // 509

} // namespace

int c_MyApp::p_ThrowParticle(float x, float y, int colour, float angle, float speed) {
    if (angle == kUnset)
        angle = Rnd() * 360.0f;
    if (speed == kUnset)
        speed = Rnd() * 5.0f + 3.0f;
    if (particleCount < 0)
        return 0;
    // New particles take the free record with the highest index.
    const int last = particleCount < kLastRecord ? particleCount : kLastRecord;
    int slot = last;
    while (slot >= 0 && particles[slot * kParticleFloats + kPartKind] != 0)
        --slot;
    if (slot < 0)
        return 0; // pool full: the particle is dropped
    float *p = &particles[slot * kParticleFloats];
    const float a = angle * kDegToRad;
    p[kPartKind] = 1;
    p[kPartX] = x;
    p[kPartY] = y;
    p[kPartVX] = std::sin(a) * speed;
    p[kPartVY] = -std::cos(a) * speed;
    p[kPartRot] = Rnd() * 360.0f;
    p[kPartSpin] = Rnd() * 16.0f - 8.0f;
    p[kPartLife] = Rnd() * kLifeSpread + kLifeMin;
    p[kPartColour] = static_cast<float>(colour);
    p[kPartFrame] = std::floor(Rnd() * 255.99f);
    return 0;
}

int c_MyApp::p_DoParticles() {
    p_ResetDraw();
    // The pool's bound is read again for every record.
    for (int r = 0; r <= particleCount && r <= kLastRecord; ++r) {
        float *p = &particles[r * kParticleFloats];
        if (!(p[kPartKind] > 0))
            continue;
        p[kPartX] += p[kPartVX];
        p[kPartY] += p[kPartVY];
        p[kPartRot] += p[kPartSpin];
        p_SetRot(p[kPartRot]);
        drawAlpha = p[kPartLife] > 1 ? 1.0f : p[kPartLife];
        p_SetSize(1, 1);
        p_Ink(p_Trunc(p[kPartColour]), 1);
        p_DrawImg(kImgParts, p[kPartX] - scrollX, p[kPartY] - scrollY, p[kPartFrame]);
        p[kPartLife] -= kLifeStep;
        if (p[kPartLife] < 0)
            p[kPartKind] = 0;
    }
    p_ResetDraw();
    return 0;
}

int c_MyApp::p_ResetParticles(int capacity) {
    if (capacity >= 1 && capacity <= 499)
        particleCount = capacity;
    const int last = particleCount < kLastRecord ? particleCount : kLastRecord;
    for (int r = 0; r <= last; ++r)
        particles[r * kParticleFloats + kPartKind] = 0;
    return 0;
}

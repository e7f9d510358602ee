// Sparks thrown by the race: a fixed pool of float records, each one a random
// frame of the parts picture flying straight, spinning and fading out.
#include <cmath>
#include <cstdint>

#include "app/c_MyApp.h"
#include "draw/image_run.h"

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;
// The life's spread is the single-precision difference of its two ends.
constexpr float kLifeSpread = 1.3f - 0.7f;
constexpr float kLifeMin = 0.7f;
constexpr float kLifeStep = 0.01f;
constexpr int kLastRecord = 5100 / c_MyApp::kParticleFloats - 1; // 509
static_assert(kLastRecord < 64 * 8, "every record has a bit in particleBusy");

// The highest record up to `last` whose busy bit is clear, or -1.
int HighestFree(const uint64_t *busy, int last) {
    int word = last / 64;
    uint64_t free = ~busy[word] & (~uint64_t(0) >> (63 - last % 64));
    while (free == 0) {
        if (--word < 0)
            return -1;
        free = ~busy[word];
    }
    return word * 64 + 63 - __builtin_clzll(free);
}

void SetBusy(uint64_t *busy, int record, bool on) {
    const uint64_t bit = uint64_t(1) << (record % 64);
    busy[record / 64] = on ? busy[record / 64] | bit : busy[record / 64] & ~bit;
}

} // namespace

int c_MyApp::p_ThrowParticle(float x, float y, int colour, float angle, float speed) {
    if (angle == kUnset)
        angle = Rnd() * 360.0f;
    if (speed == kUnset)
        speed = Rnd() * 5.0f + 3.0f;
    if (particleCount < 0)
        return 0;
    // New particles take the free record with the highest index. The late
    // stages keep the pool full and throw dozens a frame, so the busy bits
    // are searched rather than every record.
    const int last = particleCount < kLastRecord ? particleCount : kLastRecord;
    const int slot = HighestFree(particleBusy, last);
    if (slot < 0)
        return 0; // pool full: the particle is dropped
    SetBusy(particleBusy, slot, true);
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
    p_ResetDraw(); // the sparks' size is 1 on both axes
    // The ink is looked up again only when the colour differs from the
    // spark before: the pool is mostly runs of one colour.
    bool inked = false;
    float inkedColour = 0;
    // Each spark is drawn at its own turn and fade; the fields those set are
    // reset after the pool.
    ImageRun run(*this);
    const float viewX = scrollX, viewY = scrollY;
    // The pool's bound is read again for every record.
    for (int r = 0; r <= particleCount && r <= kLastRecord; ++r) {
        float *p = &particles[r * kParticleFloats];
        if (!(p[kPartKind] > 0))
            continue;
        p[kPartX] += p[kPartVX];
        p[kPartY] += p[kPartVY];
        p[kPartRot] += p[kPartSpin];
        run.rotation = -p[kPartRot]; // as p_SetRot sets it
        run.alpha = p[kPartLife] > 1 ? 1.0f : p[kPartLife];
        if (!inked || !(p[kPartColour] == inkedColour)) {
            p_Ink(p_Trunc(p[kPartColour]), 1);
            run.red = drawRed;
            run.green = drawGreen;
            run.blue = drawBlue;
            inked = true;
            inkedColour = p[kPartColour];
        }
        run.Put(*this, kImgParts, p[kPartX] - viewX, p[kPartY] - viewY, p[kPartFrame]);
        p[kPartLife] -= kLifeStep;
        if (p[kPartLife] < 0) {
            p[kPartKind] = 0;
            SetBusy(particleBusy, r, false);
        }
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
    // The busy bits start again from the records, the ones above the pool
    // included.
    for (int r = 0; r <= kLastRecord; ++r)
        SetBusy(particleBusy, r, particles[r * kParticleFloats + kPartKind] != 0);
    return 0;
}

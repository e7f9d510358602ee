// The game's random generator. Track layouts are seeded from it, so its exact
// sequence is part of the game.
#include "framework/framework.h"

uint32_t Seed = 1234;

float Rnd() {
    Seed = Seed * 1664525u + 1013904223u;
    // 24 bits fit a float exactly.
    return static_cast<float>(Seed >> 8) / 16777216.0f;
}

float Rnd(float a, float b) {
    return a + (b - a) * Rnd();
}

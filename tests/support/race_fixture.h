// A race on a fresh headless machine, stepped one race frame at a time, with
// helpers to lay out test ground, place the kart and read back what a frame
// drew and played.
#pragma once

#include <string>
#include <vector>

#include "support/game_fixture.h"

class RaceTest : public GameTest {
protected:
    using A = c_MyApp;

    void SetUp() override {
        GameTest::SetUp();
        headless::Create(*app);
        for (int slot : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 98})
            app->p_LoadSFX(slot);
    }
    void TearDown() override {
        for (int code :
             {int(kAccelerateKey), int(kBrakeKey), int(KEY_LEFT), int(KEY_RIGHT), int(KEY_ESCAPE)})
            headless::SetKeyDown(code, false);
    }

    static constexpr int kAccelerateKey = KEY_A + 25; // accelerate
    static constexpr int kBrakeKey = KEY_A + 23;      // brake

    float &Kart(int slot) { return app->players[slot]; }
    float &Cell(int x, int y, int slot) { return app->p_Grid(x, y, slot); }
    float &Trail(int entry, int slot) { return app->starTrail[entry * A::kTrailFloats + slot]; }

    // A new game of the course, its calls forgotten.
    void Start(int course) {
        app->course = course;
        app->p_LoadGame();
        headless::ClearCalls();
    }
    // Race frames, each one call of the race step.
    void Frames(int n = 1) {
        for (int k = 0; k < n; ++k)
            app->p_Game();
    }
    // Straight into the racing phase: countdown over, grip settled.
    void Racing() {
        Kart(A::kCountdown) = 0;
        Kart(A::kBeeps) = 4;
        Kart(A::kGrip) = 0.025f;
        Kart(A::kGripTarget) = 0.025f;
    }
    // Every cell 1..126 of one tile and with nothing on it; the rim stays grass.
    void Ground(float tile) {
        for (int x = 0; x < A::kGridSize; ++x)
            for (int y = 0; y < A::kGridSize; ++y) {
                bool inside = x >= 1 && x <= 126 && y >= 1 && y <= 126;
                Cell(x, y, A::kTile) = inside ? tile : 0;
                for (int s = 1; s < A::kCellFloats; ++s)
                    Cell(x, y, s) = 0;
            }
        app->starsOnTrack = 0;
    }
    void PlaceKart(float x, float y, float heading = 90) {
        Kart(A::kCellX) = x;
        Kart(A::kCellY) = y;
        Kart(A::kOffsetX) = 0;
        Kart(A::kOffsetY) = 0;
        Kart(A::kHeading) = heading;
        Kart(A::kPixelX) = x * 24;
        Kart(A::kPixelY) = y * 24;
    }
    void PutStar(int x, int y) {
        Cell(x, y, A::kMarker) = A::kMarkStar;
        ++app->starsOnTrack;
    }
    void FillTrail(int count) {
        for (int e = 0; e < count; ++e) {
            Trail(e, A::kTrailState) = 1;
            Trail(e, A::kTrailX) = Kart(A::kCellX);
            Trail(e, A::kTrailY) = Kart(A::kCellY);
        }
        Kart(A::kTrailCount) = static_cast<float>(count);
    }

    // Effects of a sound slot started since the calls were last cleared.
    int Played(int slot) const {
        int n = 0;
        for (const headless::Call &c : headless::CallsOf(headless::Call::PlaySound))
            if (c.i[0] == app->sounds[slot])
                ++n;
        return n;
    }
    int LiveParticles() const {
        int n = 0;
        for (int r = 0; r <= app->particleCount; ++r)
            if (app->particles[r * A::kParticleFloats + A::kPartKind] == 1)
                ++n;
        return n;
    }

    // The commands of the current draw list.
    struct Cmd {
        const float *f;
        float operator[](int slot) const { return f[slot]; }
    };
    std::vector<Cmd> Commands() const {
        std::vector<Cmd> out;
        for (int n = 0; n < app->drawCount; n += A::kCmdFloats)
            out.push_back({&app->drawList[n]});
        return out;
    }
    std::vector<Cmd> Images(int slot, int frame) const {
        std::vector<Cmd> out;
        for (Cmd c : Commands())
            if (c[A::kCmdKind] == slot && c[A::kCmdFrame] == frame)
                out.push_back(c);
        return out;
    }
    // The glyphs drawn on the line y within `reach` of x, as text; only
    // those of the given size when one is given.
    std::string TextAt(float x, float y, float reach = 80, float size = 0) const {
        std::string s;
        for (Cmd c : Commands())
            if (c[A::kCmdKind] == app->fontSlot && c[A::kCmdY] > y - 0.5f &&
                c[A::kCmdY] < y + 0.5f && c[A::kCmdX] > x - reach && c[A::kCmdX] < x + reach &&
                (size == 0 || c[A::kCmdSizeX] == size))
                s += static_cast<char>(static_cast<int>(c[A::kCmdFrame]) + 32);
        return s;
    }
    // The first glyph command of a text drawn at y near x.
    const float *GlyphAt(float x, float y, float reach = 80) const {
        for (Cmd c : Commands())
            if (c[A::kCmdKind] == app->fontSlot && c[A::kCmdY] > y - 0.5f &&
                c[A::kCmdY] < y + 0.5f && c[A::kCmdX] > x - reach && c[A::kCmdX] < x + reach)
                return c.f;
        return nullptr;
    }
};

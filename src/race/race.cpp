// The race step: one update of the race, simulated and drawn in a fixed
// order (camera, tiles, objects on the track, goal marker, kart, clock,
// countdown, particles, HUD and the stage results), plus the star spawning,
// the tile drawing, the marker pass and the goal marker.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/c_MyApp.h"
#include "draw/image_run.h"

namespace {

constexpr float kCellPixels = 24.0f;
constexpr float kDegToRad = 3.14159265358979f / 180.0f;
constexpr int kViewRadius = 18; // cells drawn on each side of the kart
constexpr int kMaxStarsOnTrack = 10;
constexpr float kSpinnerArm = 72.0f; // three cells
constexpr float kKnockReach = 10.0f; // pixels from a spinner tip to a trail star

// The window's loops never leave cells 1..126, whatever the caller passes.
int Low(int v) {
    return v < 1 ? 1 : v;
}
int High(int v) {
    return v > 126 ? 126 : v;
}

// The remainder of an angle by a whole turn: the angle itself while it is
// within one, as it nearly always is, without the library's division.
float WrapTurn(float angle) {
    return std::fabs(angle) < 360.0f ? angle : std::fmod(angle, 360.0f);
}

// p_Trunc of a spinner tip's coordinate, which lies within a few cells of
// the grid or is not a number (from an angle that is not one), so that the
// checks of the full range can go.
int TruncTip(float v) {
    return v == v ? static_cast<int>(v) : 0;
}

} // namespace

// The columns x0..x1 of the view, and in each the rows whose cell holds a
// marker: row y is bit y % 64 of rows[x][y / 64].
struct c_MyApp::ViewMarks {
    int x0 = 1, x1 = 0;
    uint64_t rows[kGridSize][2];
};

int c_MyApp::p_Game() {
    p_CLS2D(0, 128, 0, 1);

    // The camera covers a sixteenth of the way to last frame's target.
    scrollX = scrollX - (scrollX - scrollTargetX) * 0.0625f;
    scrollY = scrollY - (scrollY - scrollTargetY) * 0.0625f;

    p_AnalogueControl();
    p_ResetDraw();

    scrollTargetX = (players[kCellX] + players[kOffsetX]) * kCellPixels - bb_Quib_jscrw * 0.5f;
    scrollTargetY = (players[kCellY] + players[kOffsetY]) * kCellPixels - bb_Quib_jscrh * 0.5f;

    // The window of cells around the kart, kept inside the grid's rim.
    int x0 = p_Trunc(players[kCellX] - kViewRadius);
    int x1 = p_Trunc(players[kCellX] + kViewRadius);
    int y0 = p_Trunc(players[kCellY] - kViewRadius);
    int y1 = p_Trunc(players[kCellY] + kViewRadius);
    if (x0 < 1)
        x0 = 1;
    if (x1 > 126)
        x1 = 126;
    if (y0 < 1)
        y0 = 1;
    if (y1 > 126)
        y1 = 126;

    p_SpawnStar(x0, x1, y0, y1);
    ViewMarks marks;
    p_DrawTiles(x0, x1, y0, y1, marks);
    p_MarkerPass(marks);
    p_GoalMarker();
    if (paused == 0 && gameOver == 0)
        p_KartStep();
    p_RaceClock();
    p_Countdown();
    p_DoParticles();
    p_EaseScore();
    if (hudHidden == 0)
        p_HudScore();
    if (players[kFinishTimer] > 0)
        p_Finish();

    if (players[kHitSoundDelay] > -1)
        players[kHitSoundDelay] -= 1;
    if (players[kGrassSoundDelay] > -1)
        players[kGrassSoundDelay] -= 1;
    return 0;
}

void c_MyApp::p_SpawnStar(int x0, int x1, int y0, int y1) {
    if (starsOnTrack >= kMaxStarsOnTrack || players[kTrailCount] >= kTrailEntries)
        return;
    int gx = p_Trunc(Rnd() * 127.0f);
    int gy = p_Trunc(Rnd() * 127.0f);
    // Stars appear only away from the middle of the view on both axes.
    if ((x0 + 2 < gx && gx < x1 - 2) || (y0 + 4 < gy && gy < y1 - 4))
        return;
    float tile = p_Grid(gx, gy, kTile);
    float &marker = p_Grid(gx, gy, kMarker);
    if (marker == 0 && tile > 0 && tile < 9) {
        marker = kMarkStar;
        ++starsOnTrack;
    }
}

void c_MyApp::p_DrawTiles(int x0, int x1, int y0, int y1, ViewMarks &marks) {
    p_SetSize(0.75f, 0.75f);
    const ImageRun run(*this);
    marks.x0 = Low(x0);
    marks.x1 = High(x1);
    for (int x = marks.x0; x <= marks.x1; ++x) {
        const float px = x * kCellPixels - scrollX;
        uint64_t upper = 0, lower = 0;
        for (int y = Low(y0); y <= High(y1); ++y) {
            const float *cell = &trackGrid[p_Cell(x, y)];
            // The marker lies in the tile's cache line: noted here, the
            // marker pass need not walk the whole view again.
            const uint64_t marked = cell[kMarker] != 0;
            if (y < 64)
                upper |= marked << y;
            else
                lower |= marked << (y - 64);
            float tile = cell[kTile];
            if (tile > 0)
                run.Put(*this, kImgTrack, px, y * kCellPixels - scrollY, tile - 1);
        }
        marks.rows[x][0] = upper;
        marks.rows[x][1] = lower;
    }
}

void c_MyApp::p_MarkerPass(const ViewMarks &marks) {
    bool goalSeen = false;
    // The trail entries a spinner's tip can knock off (state 1), as bits in
    // entry order: the late stages have hundreds of spinners in view, and
    // most of the trail is empty. Kept up to date as entries come and go.
    static_assert(kTrailEntries <= 64, "the trail's entries fit one word");
    uint64_t onTrail = 0;
    for (int e = 0; e < kTrailEntries; ++e)
        if (starTrail[e * kTrailFloats + kTrailState] == 1)
            onTrail |= uint64_t(1) << e;
    // Hundreds of spinners a frame, drawn at their size and turn with the
    // rest of the state as it stands; the fields are left as p_SetSize and
    // p_SetRot would have left them after each.
    ImageRun spinner(*this);
    spinner.sizeX = spinner.sizeY = 0.375f;
    bool spinnerSeen = false;
    const bool moving = paused == 0;
    const float viewX = scrollX, viewY = scrollY;
    for (int x = marks.x0; x <= marks.x1; ++x) {
        // The column's marked cells, top to bottom. Only a cell's own marker
        // changes during the pass, so the marks hold for the cells to come.
        uint64_t upper = marks.rows[x][0], lower = marks.rows[x][1];
        while (upper != 0 || lower != 0) {
            int y;
            if (upper != 0) {
                y = __builtin_ctzll(upper);
                upper &= upper - 1;
            } else {
                y = 64 + __builtin_ctzll(lower);
                lower &= lower - 1;
            }
            float *cell = &trackGrid[p_Cell(x, y)];
            float marker = cell[kMarker];
            float px = x * kCellPixels;
            float py = y * kCellPixels;
            float reach = 32;

            if (marker == kMarkStar) {
                p_SetSize(0.1875f, 0.1875f);
                p_DrawImg(kImgGfx, px - scrollX, py - scrollY, 1);
                p_SetSize(0.75f, 0.75f);
                reach = 24;
            }
            if (marker == kMarkGoal) {
                if (!goalSeen) {
                    goalSeen = true;
                    players[kGoalX] = px;
                    players[kGoalY] = py + 12;
                }
                reach = 28;
            }
            if (marker == kMarkSpinner) {
                if (moving)
                    cell[kSpinAngle] = WrapTurn(cell[kSpinAngle] + cell[kSpinRate]);
                reach = 16;
                float a = cell[kSpinAngle] * kDegToRad;
                px = static_cast<float>(TruncTip(x * kCellPixels + std::sin(a) * kSpinnerArm));
                py = static_cast<float>(TruncTip(y * kCellPixels - std::cos(a) * kSpinnerArm));
                spinner.rotation = -(cell[kSpinAngle] * 18.0f);
                spinner.Put(*this, kImgGfx, px - viewX, py - viewY, 4);
                spinnerSeen = true;
                if (moving) {
                    // The tip knocks trail stars it passes over off the trail.
                    for (uint64_t left = onTrail; left != 0; left &= left - 1) {
                        const int e = __builtin_ctzll(left);
                        float *entry = &starTrail[e * kTrailFloats];
                        float sx = entry[kTrailX] * kCellPixels;
                        float sy = entry[kTrailY] * kCellPixels;
                        if (std::fabs(sx - px) < kKnockReach && std::fabs(sy - py) < kKnockReach) {
                            entry[kTrailState] = 0;
                            onTrail &= ~(uint64_t(1) << e);
                            p_PlaySFX(11, 1.0f);
                            for (int k = 0; k < 9; ++k)
                                p_ThrowParticle(sx, sy, 9);
                        }
                    }
                }
            }

            // The kart touching the cell (or the spinner's tip).
            if (!(marker > 0 && marker < 99))
                continue;
            if (!(std::fabs(px - players[kPixelX]) < reach &&
                  std::fabs(py - players[kPixelY]) < reach))
                continue;
            if (cell[kMarker] == kMarkStar) {
                int free = -1;
                for (int e = 0; e < kTrailEntries && free < 0; ++e)
                    if (starTrail[e * kTrailFloats + kTrailState] == 0)
                        free = e;
                if (free >= 0) {
                    float *entry = &starTrail[free * kTrailFloats];
                    entry[kTrailState] = 1;
                    onTrail |= uint64_t(1) << free;
                    entry[kTrailX] = static_cast<float>(x);
                    entry[kTrailY] = static_cast<float>(y);
                    players[kTrailCount] += 1;
                    score += 5;
                    if (players[kTrailCount] < players[kStarsNeeded])
                        p_PlaySFX(3, 1.0f);
                    if (players[kTrailCount] >= players[kStarsNeeded])
                        p_PlaySFX(5, 1.0f);
                    cell[kMarker] = 0;
                    if (starsOnTrack > 0)
                        --starsOnTrack;
                    for (int k = 0; k < 9; ++k)
                        p_ThrowParticle(px, py, 9);
                }
            }
            if (cell[kMarker] == kMarkSpinner) {
                players[kTimeLeft] -= 270;
                for (int k = 0; k < 9; ++k) {
                    float speed = Rnd() * 4.0f + 8.0f;
                    float angle = Rnd() * 360.0f;
                    p_ThrowParticle(players[kPixelX], players[kPixelY], 1, angle, speed);
                }
                if (players[kHitSoundDelay] < 1) {
                    players[kHitSoundDelay] = 12;
                    p_PlaySFX(9, 1.0f);
                }
            }
            if (cell[kMarker] == kMarkGoal && players[kTrailCount] >= players[kStarsNeeded]) {
                players[kSpeed] = 0;
                if (players[kFinishTimer] < 1) {
                    players[kFinishTimer] = 1;
                    StopMusic();
                    musicPlaying = 0;
                    p_PlaySFX(4, 1.0f);
                }
            }
        }
    }
    if (spinnerSeen) {
        drawSizeX = drawSizeY = 0.75f;
        drawRotation = 0;
    }
}

void c_MyApp::p_GoalMarker() {
    int d = p_Trunc(players[kStarsNeeded] - players[kTrailCount]);
    const float gx = players[kGoalX];
    const float gy = players[kGoalY];
    if (d <= 0) {
        // The open goal turns once every 4.32 seconds and sparkles.
        drawRotation = static_cast<float>(-(Millisecs() / 12));
        p_ThrowParticle(gx, gy, 9);
        p_Alpha(0.6f);
    } else {
        p_Alpha(0.3f);
    }
    p_SetSize(0.75f, 0.75f);
    p_DrawImg(kImgGfx, gx - scrollX, gy - scrollY, 1);
    p_Alpha(1);
    drawRotation = 0;
    p_SetSize(1.5f, 1.5f);
    if (d > 0)
        p_Text(gx - scrollX, gy - scrollY, std::to_string(d), 1, 1);
    else
        p_Text(gx - scrollX, gy - scrollY, "Goal!", 1, 1);
}

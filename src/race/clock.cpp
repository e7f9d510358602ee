// The clock side of a stage: the HUD star counter, the race clock and
// time-out, the start countdown, the eased score display, the score and time
// HUD, and the finish sequence with the stage results and the next stage.
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/c_MyApp.h"

namespace {

constexpr float kDegToRad = 3.14159265358979f / 180.0f;

} // namespace

void c_MyApp::p_HudStars() {
    const float w = bb_Quib_jscrw;
    p_ResetDraw();
    int n = p_Trunc(players[kStarsNeeded] - players[kTrailCount]);
    p_Alpha(0.5f);
    if (n <= 0)
        drawRotation = static_cast<float>(-(Millisecs() / 15));
    p_DrawImg(kImgGfx, w - 36, 36, 1);
    p_Alpha(1);
    p_SetSize(1.5f, 1.5f);
    drawRotation = 0;
    if (n > 0) {
        p_Text(w - 36, 38, std::to_string(n), 1, 1);
    } else if (n < 0) {
        p_Text(w - 36, 32, "Bonus!", 1, 1);
        p_Text(w - 36, 50, std::to_string(-n), 1, 1);
    } else {
        p_Text(w - 36, 38, "Goal!", 1, 1);
    }
}

void c_MyApp::p_RaceClock() {
    if (players[kCountdown] < 60 && players[kFinishTimer] == 0)
        players[kTimeLeft] -= 1;
    if (players[kTimeLeft] < 0) {
        players[kTimeLeft] = 0;
        // Once the goal is reached an empty clock no longer ends the game.
        if (players[kFinishTimer] < 1) {
            gameOver = 1;
            StopMusic();
            musicPlaying = 0;
        }
    }
}

void c_MyApp::p_Countdown() {
    if (!(players[kCountdown] > 0))
        return;
    const float w = bb_Quib_jscrw;
    const float h = bb_Quib_jscrh;
    players[kCountdown] -= 1;
    drawRotation = 0;
    p_SetCol(255, 255, 255, 1);
    drawBlend = 1;
    p_SetSize(3);
    p_Text(w * 0.5f, h * 0.42f, "Ready!", 1, 1);
    p_SetSize(5);
    int k = p_Trunc(players[kCountdown] / 60);
    if (k >= 1 && k <= 3) {
        p_Text(w * 0.5f, h * 0.52f, std::to_string(k), 1, 1);
        if (4 - k > players[kBeeps]) {
            players[kBeeps] = static_cast<float>(4 - k);
            p_PlaySFX(1, 1.0f);
        }
    }
    if (k == 0) {
        p_Text(w * 0.5f, h * 0.52f, "GO!", 1, 1);
        if (players[kBeeps] < 4) {
            p_PlayTune("ventricles", 0);
            players[kBeeps] = 4;
            p_PlaySFX(2, 1.0f);
        }
    }
}

void c_MyApp::p_EaseScore() {
    // A sixth of the gap per frame, snapping once the gap is below six.
    int d = shownScore - score;
    int next = shownScore - d / 6;
    shownScore = std::abs(next - score) >= 6 ? next : score;
}

void c_MyApp::p_HudScore() {
    const float w = bb_Quib_jscrw;
    drawRotation = 0;
    p_SetCol(100, 255, 100, 0.8f);
    drawBlend = 1;
    p_SetSize(2);
    p_Text(w * 0.3f, 24, p_rstr(shownScore, 8, "0"), 1, 1);

    // The time pulses in the last thirty seconds, faster in the last ten.
    int s = p_Trunc(players[kTimeLeft] / 60);
    float size = 2;
    if (s <= 10)
        size = 3 + 2 * std::sin(static_cast<float>(Millisecs() / 2) * kDegToRad);
    else if (s <= 30)
        size = 3 + 1.5f * std::sin(static_cast<float>(Millisecs() / 3) * kDegToRad);
    else if (s <= 60)
        size = 3;
    p_SetSize(size);
    p_Text(w * 0.7f, 24, p_rstr(s / 60, 1, "0") + ":" + p_rstr(s % 60, 2, "0"), 1, 1);
}

void c_MyApp::p_Finish() {
    const float w = bb_Quib_jscrw;
    const float h = bb_Quib_jscrh;
    const float o = bb_Quib_overscan;
    float *kart = players.data();

    kart[kFinishTimer] += 1;
    p_ResetDraw();

    // Two panels slide in from the sides, 16 pixels per frame.
    int panel = p_Trunc(kart[kFinishTimer] * 16);
    int widest = p_Trunc(w * 0.6f);
    if (panel > widest)
        panel = widest;
    const float pw = static_cast<float>(panel);
    p_SetCol(180, 180, 0);
    p_Rect(-(2 * o + 4), -(2 * o + 4), pw + 4 * o, h + 8 + 4 * o);
    p_SetCol(0, 100, 180, 1);
    p_Rect(w - (pw + 2 * o), -(2 * o + 4), pw + 4 * o, h + 8 + 4 * o);

    // Star tally: needed stars one per 5 frames, extra ones one per 6.
    if (kart[kFinishTimer] > 80 && kart[kTrailCount] > kart[kTallied]) {
        kart[kTallied] += 1;
        if (kart[kTallied] <= kart[kStarsNeeded]) {
            score += 50;
            kart[kStarsTallied] += 1;
            kart[kFinishTimer] = 76;
            p_PlaySFX(6, 1.0f);
        } else {
            score += 250;
            kart[kBonusTallied] += 1;
            kart[kFinishTimer] = 75;
            p_PlaySFX(7, 1.0f);
        }
    }

    // Time bonus: a tenth of each chunk of the remaining frames, a chunk
    // every third frame; the results slide in and, at the end, away.
    float q = 0;
    if (kart[kFinishTimer] > 85 && kart[kTimeLeft] > 0) {
        float chunk = 60;
        if (kart[kTimeLeft] > 2500)
            chunk = 120;
        if (kart[kTimeLeft] > 5000)
            chunk = 240;
        if (kart[kTimeLeft] > 7500)
            chunk = 500;
        int c = kart[kTimeLeft] < 60 ? p_Trunc(kart[kTimeLeft]) : p_Trunc(chunk);
        kart[kTimeLeft] -= static_cast<float>(c);
        int points = c / 10;
        kart[kTimeBonus] += static_cast<float>(points);
        p_PlaySFX(8, 1.0f);
        if (kart[kTimeLeft] < 0)
            kart[kTimeLeft] = 0;
        score += points;
        kart[kFinishTimer] = 83;
        q = 0;
    } else {
        q = kart[kFinishTimer] < 30 ? static_cast<float>(p_Trunc((kart[kFinishTimer] - 30) * 16))
                                    : 0.0f;
    }
    if (kart[kFinishTimer] > 130)
        q = static_cast<float>(p_Trunc((kart[kFinishTimer] - 130) * 16));

    drawRotation = 0;
    p_SetCol(255, 255, 255, 1);
    drawBlend = 1;
    p_SetSize(4);
    p_Text(w * 0.3f, h * 0.4f + q, std::to_string(p_Trunc(kart[kStarsTallied])), 1, 1);
    p_Text(w * 0.7f, h * 0.4f + q, std::to_string(p_Trunc(kart[kBonusTallied])), 1, 1);
    p_SetSize(2);
    p_Text(w * 0.3f, h * 0.4f - 32 + q, "Stars", 1, 1);
    p_Text(w * 0.7f, h * 0.4f - 32 + q, "Bonus", 1, 1);
    p_Text(w * 0.5f, h * 0.55f - 32 + q, "Time Bonus", 1, 1);
    p_SetSize(4);
    p_Text(w * 0.5f, h * 0.55f + q, std::to_string(p_Trunc(kart[kTimeBonus])), 1, 1);
    p_SetSize(5);
    p_Text(w * 0.5f, h * 0.7f + q, p_rstr(shownScore, 8, "0"), 1, 1);

    if (kart[kFinishTimer] > 160) {
        stage += 1;
        p_BuildTrack(stage);
        players[kFinishTimer] = 0;
    }
}

// A game around the race: starting one, pausing it from the keys or the
// on-screen button, and the GAME OVER overlay with the highscore placing
// that hands the game back to the menu.
#include <string>

#include "app/c_MyApp.h"

namespace {

constexpr int kPorts = 4;
constexpr int kTouchSlots = 10;
constexpr int kGameOverFrames = 90;
constexpr float kPauseButton = 16; // centre of the pause button, both axes

const char *const kPlacings[11] = {"",    "1st!", "2nd", "3rd", "4th", "5th",
                                   "6th", "7th",  "8th", "9th", "10th"};

} // namespace

int c_MyApp::p_LoadGame() {
    paused = 0;
    score = 0;
    gameOver = 0;
    gameOverTimer = 0;
    mode = 10;
    // The camera glides from the corner to the kart during the countdown.
    scrollX = 0;
    scrollY = 0;
    scrollTargetX = 0;
    scrollTargetY = 0;
    p_ResetParticles(250);
    stage = 1;
    p_BuildTrack(1);
    return 0;
}

int c_MyApp::p_InGame() {
    p_ResetDraw();
    menuIntro = -32;

    auto heldOnAnyPort = [&](int action) {
        for (int port = 0; port < kPorts; ++port)
            if (p_PlayKey(action, 1, port) != 0)
                return true;
        return false;
    };
    bool pauseKey = heldOnAnyPort(ActionBack);
    if (!pauseKey && bb_Quib_isOuya == 1 && heldOnAnyPort(ActionButton4))
        pauseKey = true;
    // A held key pauses once: the lock stays set until every key is released.
    if (pauseKey && paused == 0 && keyLock == 0) {
        keyLock = 1;
        paused = 1;
        pauseSlide = 1;
        pauseFocus = 0;
        p_PlaySFX(98, 0.5f);
    }

    if (hudHidden != 0) {
        if (paused == 1)
            p_PauseMenu();
        return 0;
    }

    if (inputKind != 2)
        p_Alpha(0.2f);
    p_DrawImg(kImgIcons, kPauseButton, kPauseButton, 0);
    const float hw = imageInfo[3 * kImgIcons] * assetScaleInv * drawSizeX * 0.5f;
    const float hh = imageInfo[3 * kImgIcons + 1] * assetScaleInv * drawSizeY * 0.5f;
    bool pressed = false;
    if (pointerDown > 0) {
        for (int j = 0; j < kTouchSlots && !pressed; ++j) {
            const float tx = static_cast<float>(touchX[j]);
            const float ty = static_cast<float>(touchY[j]);
            pressed = kPauseButton - hw < tx && tx < kPauseButton + hw && kPauseButton - hh < ty &&
                      ty < kPauseButton + hh;
        }
    }
    // The button answers whatever the locks say.
    if (pressed && paused == 0) {
        paused = 1;
        pauseSlide = 1;
        pointerLock = 1;
        pauseFocus = 0;
        p_PlaySFX(98, 0.5f);
    }
    p_Alpha(1);
    if (paused == 1)
        p_PauseMenu();
    return 0;
}

int c_MyApp::p_MyNth(std::string *placing) {
    int p = 0;
    if (course >= 1 && course <= 3) {
        const int *best = &records[10 * (course - 1)];
        for (int i = 1; i <= 10 && p == 0; ++i)
            if (score >= best[i - 1])
                p = i;
    }
    if (placing != nullptr)
        *placing = kPlacings[p];
    return p;
}

int c_MyApp::p_GameOver() {
    int t = gameOverTimer;
    const float w = bb_Quib_jscrw;
    const float h = bb_Quib_jscrh;
    if (t > 0) {
        // No menu reacts to input while the overlay is shown.
        keyLock = 1;
        pointerLock = 1;
        float veil = t / 40.0f;
        p_SetCol(0, 0, 0, veil > 0.7f ? 0.7f : veil);
        p_Rect(-1, -1, w + 2, h + 2);

        float y = static_cast<float>(t * 12);
        if (y > h * 0.45f)
            y = static_cast<float>(p_Trunc(h * 0.45f));

        p_SetSize(1);
        drawRotation = 0;
        drawBlend = 1;
        p_Alpha(0.5f);
        p_SetCol(255, 255, 0);
        p_Rect(-1, h * 0.45f - 8, 2 * y, 16);
        p_SetCol(255, 128, 0);
        p_Rect(w - 2 * y, h * 0.55f - 8, 2 * y + 1, 16);

        drawRotation = 0;
        p_SetCol(255, 180, 180, 1);
        drawBlend = 1;
        p_SetSize(4);
        p_Text(w * 0.35f, y, "GAME", 1, 1);
        p_Text(w * 0.65f, h - y, "OVER", 1, 1);

        std::string placing;
        if (p_MyNth(&placing) > 0) {
            p_SetSize(1);
            p_SetCol(0, 125, 255, 0.5f);
            p_Rect(w * 0.35f, h - y / 1.5f - 16, w * 0.3f, 32);
            p_SetSize(2);
            p_SetCol(100, 255, 100, 1);
            // The bitmap text breaks the line at a backslash followed by n.
            p_Text(w * 0.5f, h - y / 1.5f, "New Highscore\\n           " + placing, 0.5f, 2);
        }
    }

    if (mode == 10) {
        t += 1;
        if (t >= kGameOverFrames) {
            mode = 2;
            t = 73;
            if (bb_Quib_HasMusicStream == 1) {
                StopMusic();
                musicPlaying = 0;
            }
        }
    } else if (mode <= 9) {
        t -= 2;
        if (t < 0)
            t = 0;
    }
    gameOverTimer = t;
    return 0;
}

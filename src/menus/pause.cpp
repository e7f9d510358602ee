// The pause menu: a shade over the race and a small frame sliding down from
// above the screen with quit (left), resume (centre) and options (right).
// Pointer presses act on the buttons; keys and pad move a focus between them.
#include <cmath>

#include "app/c_MyApp.h"

namespace {

constexpr int kOverscanOption = 14;
constexpr int kSoundPause = 98;
constexpr int kSoundOptions = 99;
constexpr int kFocusQuit = -1, kFocusResume = 0, kFocusOptions = 1;

} // namespace

int c_MyApp::p_PauseMenu() {
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
    const bool wide = landscape != 0;
    const auto held = [this](int action) { return p_PlayKeyAll(action, 1) != 0; };
    const auto resumeSound = [this] { p_PlaySFX(kSoundPause, 1.0f, 0.5f, 0.0f); };
    const auto moveSound = [this](float rate) { p_PlaySFX(kSoundPause, rate, 0.5f, 0.0f); };

    // The shade follows the frame: darker as it slides in.
    p_SetSize(1);
    p_SetRot(0);
    p_SetCol(0, 0, 0);
    p_Alpha(std::fabs(static_cast<float>(pauseY)) / (0.8f * H));
    p_Rect(0, 0, W, H);

    if (pauseSlide == 1 && static_cast<float>(pauseY) < 0.5f * H)
        pauseY += 24;
    if (pauseSlide == -1) {
        if (pauseY < -63) {
            paused = 0;
        } else {
            pauseY -= 24;
            if (pauseY < -32)
                paused = 0;
        }
    }

    const float y = static_cast<float>(pauseY);
    p_ResetDraw();
    if (wide) {
        p_SetCol(255, 255, 10);
        p_Alpha(0.6f);
        p_Rect(W / 2 - 128, y - 64, 256, 8);
        p_SetCol(255, 150, 10);
        p_Alpha(0.7f);
        p_Rect(W / 2 - 140, y - 52, 280, 104);
        p_SetCol(10, 150, 255);
        p_Alpha(0.6f);
        p_Rect(W / 2 - 128, y + 56, 256, 8);
    } else {
        p_SetCol(255, 255, 10);
        p_Alpha(0.6f);
        p_Rect(W / 2 - 96, y - 92, 192, 8);
        p_SetCol(255, 150, 10);
        p_Alpha(0.7f);
        p_Rect(W / 2 - 128, y - 80, 256, 160);
        p_SetCol(10, 150, 255);
        p_Alpha(0.6f);
        p_Rect(W / 2 - 96, y + 84, 192, 8);
    }

    if (bb_Quib_isOuya == 1) {
        int &overscan = options[kOverscanOption];
        p_SetCol(255, 255, 255);
        p_Alpha(1);
        p_SetSize(2);
        p_Text(W / 2, y - 150, "L1 <      Overscan      > R1", 1, 1);
        p_SetSize(1);
        p_SetCol(0, 128, 255);
        p_Alpha(0.5f);
        p_Rect(W / 2 - 128, y - 154, 256, 9);
        p_SetCol(255, 255, 0);
        p_Alpha(0.75f);
        p_Rect(W / 2 - 132 + 2.67f * static_cast<float>(overscan), y - 158, 8, 16);
        if (p_MouseIn_Centered(W / 2, y - 158, 256, 16) && pointerLock == 0) {
            // A tap jumps between the two ends; both tests see the old value.
            pointerLock = 1;
            p_PlaySFX(kSoundPause, 1.0f);
            const float before = bb_Quib_overscan;
            if (before > 1)
                overscan = 1;
            if (before < 32)
                overscan = 96;
        }
        if (held(ActionButton5) && keyLock == 0 && overscan > 0) {
            overscan -= 16;
            keyLock = 1;
        }
        if (held(ActionButton6) && keyLock == 0 && overscan <= 95) {
            overscan += 16;
            keyLock = 1;
        }
        if (overscan < 1)
            overscan = 1;
        if (overscan > 96)
            overscan = 96;
        bb_Quib_overscan = static_cast<float>(overscan);
    }

    const float resumeX = W / 2;
    const float resumeY = y;
    const float sideDX = wide ? 140.0f : 96.0f;
    const float sideY = wide ? y - 64 : y - 96;
    const float quitX = static_cast<float>(p_Trunc(W / 2 - sideDX));
    const float optionsX = static_cast<float>(p_Trunc(W / 2 + sideDX));

    const auto ring = [this](float x, float ringY) {
        p_SetRot(0);
        p_SetSize(2.5f);
        p_SetCol(255, 255, 100);
        p_Alpha(1);
        p_DrawImg(kImgIcons, x, ringY, 6);
    };
    const auto quit = [this] {
        paused = 0;
        pauseSlide = -1;
        pauseY = -64;
        gameOver = 1;
        pointerLock = 1;
        p_PlaySFX(kSoundPause, 0.5f, 0.5f, 0.0f);
    };

    // The buttons set no alpha of their own: each keeps what was drawn last,
    // the frame's bottom bar (or the overscan marker) or a focus ring before
    // it. Resume: paused stays set until the frame has slid away.
    p_SetRot(0);
    p_SetSize(2);
    p_SetCol(50, 50, 250);
    if (p_Button(kImgIcons, resumeX, resumeY, 3) && pointerLock == 0) {
        pauseSlide = -1;
        pointerLock = 1;
        resumeSound();
    }
    if (pauseFocus == kFocusResume) {
        ring(resumeX, resumeY);
        if (keyLock == 0) {
            if (held(ActionButton1)) {
                pauseSlide = -1;
                keyLock = 1;
                resumeSound();
            } else if (held(ActionLeft) || held(ActionUp)) {
                pauseFocus = kFocusQuit;
                keyLock = 1;
                moveSound(0.8f);
            } else if (held(ActionRight)) {
                pauseFocus = kFocusOptions;
                keyLock = 1;
                moveSound(1.2f);
            }
        }
    }

    p_SetRot(0);
    p_SetSize(2);
    p_SetCol(255, 50, 50);
    if (p_Button(kImgIcons, quitX, sideY, 1) && pointerLock == 0)
        quit();
    if (pauseFocus == kFocusQuit) {
        ring(quitX, sideY);
        if (held(ActionButton1) && keyLock == 0) {
            quit();
            keyLock = 1;
        } else if ((held(ActionRight) || held(ActionDown)) && keyLock == 0) {
            pauseFocus = kFocusResume;
            keyLock = 1;
            moveSound(0.8f);
        }
    }

    // The options gear stands still while its panel is open.
    if (optionsOpen == 0)
        gearSpin += 0.2f;
    p_SetSize(1);
    p_SetCol(255, 255, 255);
    p_SetRot(-0.66f * gearSpin);
    p_DrawImg(kImgButtons, optionsX, sideY, 8);
    p_SetRot(0.33f * gearSpin);
    p_DrawImg(kImgButtons, optionsX, sideY, 9);
    if (p_Button(kImgButtons, optionsX, sideY, 10) && pointerLock == 0) {
        optionsOpen = 1;
        optionsFocus = 0;
        pointerLock = 1;
        p_PlaySFX(kSoundOptions, 1.0f);
    }
    if (pauseFocus == kFocusOptions) {
        ring(optionsX, sideY);
        if (held(ActionButton1) && keyLock == 0) {
            optionsOpen = 1;
            optionsFocus = 0;
            keyLock = 1;
            p_PlaySFX(kSoundPause, 1.0f, 0.5f, 0.0f);
        } else if ((held(ActionLeft) || held(ActionDown)) && keyLock == 0) {
            pauseFocus = kFocusResume;
            keyLock = 1;
            moveSound(0.8f);
        }
    }

    if (held(ActionBack) && keyLock == 0) {
        keyLock = 1;
        pauseSlide = -1;
        resumeSound();
    }
    return 0;
}

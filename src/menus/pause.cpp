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

// The frame's pieces, placed from the frame's centre.
struct Piece {
    float dx, dy, width, height;
    float red, green, blue, alpha;
};
// clang-format off
constexpr Piece kFrameWide[] = {
    // dx    dy   width height  colour           alpha
    {-128,  -64,  256,    8,    255, 255, 10,  0.6f}, // top bar
    {-140,  -52,  280,  104,    255, 150, 10,  0.7f}, // body
    {-128,   56,  256,    8,     10, 150, 255, 0.6f}, // bottom bar
};
constexpr Piece kFrameTall[] = {
    {-96,   -92,  192,    8,    255, 255, 10,  0.6f},
    {-128,  -80,  256,  160,    255, 150, 10,  0.7f},
    {-96,    84,  192,    8,     10, 150, 255, 0.6f},
};
// clang-format on

} // namespace

int c_MyApp::p_PauseMenu() {
    const float W = bb_Quib_jscrw;
    const bool wide = landscape != 0;

    p_PauseShade();
    p_PauseSlide();
    const float y = static_cast<float>(pauseY);
    p_PauseFrame(y);
    if (bb_Quib_isOuya == 1)
        p_PauseOverscan(y);

    // The buttons set no alpha of their own: each keeps what was drawn last,
    // the frame's bottom bar (or the overscan marker) or a focus ring before
    // it.
    const float sideDX = wide ? 140.0f : 96.0f;
    const float sideY = wide ? y - 64 : y - 96;
    p_PauseResume(W / 2, y);
    p_PauseQuitButton(static_cast<float>(p_Trunc(W / 2 - sideDX)), sideY);
    p_PauseOptionsButton(static_cast<float>(p_Trunc(W / 2 + sideDX)), sideY);

    if (p_MenuHeld(ActionBack) && keyLock == 0) {
        keyLock = 1;
        pauseSlide = -1;
        p_PlaySFX(kSoundPause, 1.0f, 0.5f, 0.0f);
    }
    return 0;
}

void c_MyApp::p_PauseShade() {
    // The shade follows the frame: darker as it slides in.
    p_SetSize(1);
    p_SetRot(0);
    p_SetCol(0, 0, 0);
    p_Alpha(std::fabs(static_cast<float>(pauseY)) / (0.8f * bb_Quib_jscrh));
    p_Rect(0, 0, bb_Quib_jscrw, bb_Quib_jscrh);
}

void c_MyApp::p_PauseSlide() {
    if (pauseSlide == 1 && static_cast<float>(pauseY) < 0.5f * bb_Quib_jscrh)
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
}

void c_MyApp::p_PauseFrame(float y) {
    const float centre = bb_Quib_jscrw / 2;
    p_ResetDraw();
    for (const Piece &p : landscape != 0 ? kFrameWide : kFrameTall) {
        p_SetCol(p.red, p.green, p.blue);
        p_Alpha(p.alpha);
        p_Rect(centre + p.dx, y + p.dy, p.width, p.height);
    }
}

void c_MyApp::p_PauseOverscan(float y) {
    const float centre = bb_Quib_jscrw / 2;
    int &overscan = options[kOverscanOption];
    p_OverscanSlider(centre, y - 150, y - 154);
    if (p_MouseIn_Centered(centre, y - 158, 256, 16) && pointerLock == 0) {
        // A tap jumps between the two ends; both tests see the old value.
        pointerLock = 1;
        p_PlaySFX(kSoundPause, 1.0f);
        const float before = bb_Quib_overscan;
        if (before > 1)
            overscan = 1;
        if (before < 32)
            overscan = 96;
    }
    if (p_MenuHeld(ActionButton5) && keyLock == 0 && overscan > 0) {
        overscan -= 16;
        keyLock = 1;
    }
    if (p_MenuHeld(ActionButton6) && keyLock == 0 && overscan <= 95) {
        overscan += 16;
        keyLock = 1;
    }
    p_ApplyOverscan();
}

void c_MyApp::p_PauseFocusRing(float x, float y) {
    p_SetRot(0);
    p_SetSize(2.5f);
    p_SetCol(255, 255, 100);
    p_Alpha(1);
    p_DrawImg(kImgIcons, x, y, 6);
}

void c_MyApp::p_PauseMoveFocus(int focus, float rate) {
    pauseFocus = focus;
    keyLock = 1;
    p_PlaySFX(kSoundPause, rate, 0.5f, 0.0f);
}

void c_MyApp::p_PauseResume(float x, float y) {
    // paused stays set until the frame has slid away.
    p_SetRot(0);
    p_SetSize(2);
    p_SetCol(50, 50, 250);
    if (p_Button(kImgIcons, x, y, 3) && pointerLock == 0) {
        pauseSlide = -1;
        pointerLock = 1;
        p_PlaySFX(kSoundPause, 1.0f, 0.5f, 0.0f);
    }
    if (pauseFocus != kFocusResume)
        return;
    p_PauseFocusRing(x, y);
    if (keyLock != 0)
        return;
    if (p_MenuHeld(ActionButton1)) {
        pauseSlide = -1;
        keyLock = 1;
        p_PlaySFX(kSoundPause, 1.0f, 0.5f, 0.0f);
    } else if (p_MenuHeld(ActionLeft) || p_MenuHeld(ActionUp)) {
        p_PauseMoveFocus(kFocusQuit, 0.8f);
    } else if (p_MenuHeld(ActionRight)) {
        p_PauseMoveFocus(kFocusOptions, 1.2f);
    }
}

void c_MyApp::p_PauseQuit() {
    paused = 0;
    pauseSlide = -1;
    pauseY = -64;
    gameOver = 1;
    pointerLock = 1;
    p_PlaySFX(kSoundPause, 0.5f, 0.5f, 0.0f);
}

void c_MyApp::p_PauseQuitButton(float x, float y) {
    p_SetRot(0);
    p_SetSize(2);
    p_SetCol(255, 50, 50);
    if (p_Button(kImgIcons, x, y, 1) && pointerLock == 0)
        p_PauseQuit();
    if (pauseFocus != kFocusQuit)
        return;
    p_PauseFocusRing(x, y);
    if (p_MenuHeld(ActionButton1) && keyLock == 0) {
        p_PauseQuit();
        keyLock = 1;
    } else if ((p_MenuHeld(ActionRight) || p_MenuHeld(ActionDown)) && keyLock == 0) {
        p_PauseMoveFocus(kFocusResume, 0.8f);
    }
}

void c_MyApp::p_PauseOptionsButton(float x, float y) {
    // The gear stands still while its panel is open.
    if (optionsOpen == 0)
        gearSpin += 0.2f;
    p_SetSize(1);
    p_SetCol(255, 255, 255);
    if (p_GearButton(x, y, 0.33f * gearSpin) && pointerLock == 0) {
        optionsOpen = 1;
        optionsFocus = 0;
        pointerLock = 1;
        p_PlaySFX(kSoundOptions, 1.0f);
    }
    if (pauseFocus != kFocusOptions)
        return;
    p_PauseFocusRing(x, y);
    if (p_MenuHeld(ActionButton1) && keyLock == 0) {
        optionsOpen = 1;
        optionsFocus = 0;
        keyLock = 1;
        p_PlaySFX(kSoundPause, 1.0f, 0.5f, 0.0f);
    } else if ((p_MenuHeld(ActionLeft) || p_MenuHeld(ActionDown)) && keyLock == 0) {
        p_PauseMoveFocus(kFocusResume, 0.8f);
    }
}

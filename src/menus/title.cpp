// The title menu: backdrop, side panel with the highscore lists, the carousel
// of the three courses and the options gear, the start button and the maker's
// logo that opens the credits.
#include <cmath>

#include "app/c_MyApp.h"

namespace {

constexpr float kPanelWidth = 140.0f;
constexpr float kItemSpacing = 88.0f;
constexpr int kOptionsItem = 4;
constexpr int kSoundMove = 99;  // moving the choice, opening the credits
constexpr int kSoundStart = 98; // starting a race, opening the options

} // namespace

int c_MyApp::p_Menu() {
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
    const auto panelOpen = [this] { return creditsOpen != 0 || optionsOpen != 0; };
    const auto held = [this](int action) { return p_PlayKeyAll(action, 1) != 0; };

    p_CLS2D(0, 80, 0, 1);
    if (menuIntro < 0)
        ++menuIntro;

    // Leaving the game. Under an open panel both locks are already set, so
    // Back never leaves from there.
    if (keyLock == 0 && pointerLock == 0) {
        if (bb_Quib_isOuya == 0 && held(ActionBack)) {
            EndApp(); // nothing is saved on the way out
            return 0;
        }
        if (bb_Quib_isOuya == 1 && (held(ActionBack) || KeyDown(KEY_ESCAPE))) {
            mode = 4;
            keyLock = 1;
            pointerLock = 1;
        }
    }

    const float intro = static_cast<float>(menuIntro);
    p_SetSize(3);
    p_Alpha(0.5f);
    p_DrawImg(kImgMenu, W / 2, H / 2 + 16.0f * intro, 0);
    p_SetSize(1.5f);
    p_Alpha(1);
    p_DrawImg(kImgLogo, 0.4f * W, 96.0f + 12.0f * intro, 0);
    const float panelX = W - kPanelWidth - 4.0f * intro;
    p_SetCol(0, 0, 0);
    p_Alpha(0.4f);
    p_Rect(panelX, 0, kPanelWidth, H);

    if (!panelOpen() && menuChoice <= 3)
        p_DrawHighscores(panelX);

    if (menuChoice < 1 || menuChoice > kOptionsItem)
        menuChoice = 1;
    if (menuChoice <= 3)
        course = menuChoice;
    else
        gearSpin += 0.5f;

    // Carousel motion: the offset eases toward the target, a fling decays.
    menuScrollTarget += menuScrollVelocity;
    menuScroll -= (menuScroll - menuScrollTarget) * 0.125f;
    if (menuScrollVelocity != 0.0f) {
        menuScrollVelocity *= 0.2f;
        if (std::fabs(menuScrollVelocity) < 3.0f)
            menuScrollVelocity = 0.0f;
    }

    // Item k sits at (itemX + dx * (k - 1), itemY + dy * (k - 1)); the chosen
    // item rests on R when menuScroll is (1 - menuChoice) * 88.
    const bool wide = landscape != 0;
    const int refX = p_Trunc((W - kPanelWidth) / 2);
    const int refY = wide ? p_Trunc(H - 96.0f) : p_Trunc(0.6f * H);
    const int itemX = wide ? p_Trunc((W - kPanelWidth) / 2 + menuScroll) : refX;
    const int itemY = wide ? refY : p_Trunc(menuScroll + 0.6f * H);
    const int stepX = wide ? static_cast<int>(kItemSpacing) : 0;
    const int stepY = wide ? 0 : static_cast<int>(kItemSpacing);

    const auto startRace = [this](int item) {
        course = item;
        mode = 11;
        pointerLock = 1;
        keyLock = 1;
        p_PlaySFX(kSoundStart, 1.0f);
    };
    const auto openOptions = [this] {
        pointerLock = 1;
        keyLock = 1;
        p_PlaySFX(kSoundStart, 1.0f);
        optionsOpen = 1;
        optionsFocus = 0;
    };
    const auto aimAt = [this](int item) {
        menuNavTarget = item;
        menuScrollTarget = static_cast<float>(1 - item) * kItemSpacing;
        menuScrollVelocity = 0.0f;
        p_PlaySFX(kSoundMove, 1.0f);
    };

    p_SetCol(255, 255, 255);
    p_Alpha(1);
    int nearest = 0;
    int nearestDistance = 1024;
    bool startDrawn = false;

    if (!panelOpen()) {
        for (int k = 1; k <= kOptionsItem; ++k) {
            const int x = itemX + stepX * (k - 1);
            const int y = itemY + stepY * (k - 1);
            const float fx = static_cast<float>(x);
            const float fy = static_cast<float>(y);

            // End stops keep the carousel from running off either end.
            if (wide) {
                if (k == 1 && fx > 0.75f * (W - kPanelWidth)) {
                    menuScrollTarget -= 8.0f;
                    menuChoice = 1;
                }
                if (k == kOptionsItem && fx < 0.25f * W) {
                    menuScrollTarget += 8.0f;
                    menuChoice = kOptionsItem;
                }
            } else {
                if (k == 1 && fy > 0.75f * H) {
                    menuScrollTarget -= 8.0f;
                    menuChoice = 1;
                }
                if (k == kOptionsItem && fy < 0.45f * H) {
                    menuScrollTarget += 8.0f;
                    menuChoice = kOptionsItem;
                }
            }

            p_SetSize(k == menuChoice ? 1.75f : 1.0f);
            p_SetRot(0);

            const float dx = static_cast<float>(x - refX);
            const float dy = static_cast<float>(y - refY);
            const float d = std::sqrt(dx * dx + dy * dy);
            if (d < static_cast<float>(nearestDistance)) {
                nearestDistance = p_Trunc(d);
                nearest = k;
            }

            const float r = d / 480.0f;
            float alpha = r < 0.0f ? 1.0f : (r > 0.5f ? 0.5f : 1.0f - r);
            if (k == menuChoice)
                alpha = 1.0f;
            p_Alpha(alpha);

            int pressed = 0;
            if (k < kOptionsItem) {
                pressed = p_Button(kImgButtons, fx, fy, k - 1);
            } else {
                p_SetRot(-0.66f * gearSpin);
                p_DrawImg(kImgButtons, fx, fy, 8);
                p_SetRot(0.33f * gearSpin);
                p_DrawImg(kImgButtons, fx, fy, 9);
                p_SetRot(gearSpin);
                pressed = p_Button(kImgButtons, fx, fy, 10);
            }

            // A tap on another item chooses it and centres it.
            if (pressed && pointerLock == 0 && keyLock == 0 && k != menuChoice) {
                menuChoice = k;
                pointerLock = 1;
                keyLock = 1;
                aimAt(k);
            }

            if (k == menuChoice && k <= 3 && !startDrawn) {
                p_SetSize(3, 2.5f);
                p_SetCol(100, 255, 100);
                p_Alpha(0.3f);
                pressed += p_Button(kImgIcons, W - 70.0f, H - 48.0f - 4.0f * intro, 3);
                p_SetSize(1);
                p_SetCol(255, 255, 255);
                p_Alpha(1);
                startDrawn = true;
            }

            if (pressed && pointerLock == 0 && keyLock == 0 && k == menuChoice) {
                if (k <= 3) {
                    startRace(k);
                    inputKind = 2;
                } else {
                    openOptions();
                }
            }
        }

        // After a drag the item nearest R becomes the choice, unless a key or
        // tap is still carrying the carousel to its own target.
        if (nearest != 0 && nearest != menuChoice && menuNavTarget == 0) {
            menuChoice = nearest;
            p_PlaySFX(kSoundMove, 1.0f);
        }
        if (std::fabs(menuScroll - menuScrollTarget) < 32.0f && menuNavTarget > 0)
            menuNavTarget = 0;
    }

    const bool previous = held(ActionUp) || held(ActionLeft);
    const bool next = held(ActionDown) || held(ActionRight);
    if (previous && menuChoice >= 2 && keyLock == 0 && !panelOpen()) {
        menuChoice -= 1;
        keyLock = 1;
        aimAt(menuChoice);
    }
    if (next && menuChoice <= 3 && keyLock == 0 && !panelOpen()) {
        menuChoice += 1;
        keyLock = 1;
        aimAt(menuChoice);
    }
    const bool select = held(ActionButton1) || held(ActionButton2) || held(ActionButton3) ||
                        (bb_Quib_isOuya != 1 && held(ActionButton4));
    if (select && keyLock == 0 && !panelOpen()) {
        if (menuChoice <= 3) {
            startRace(menuChoice);
            inputKind = bb_Quib_isOuya == 1 ? 1 : 0;
            // The keyboard alone counts as keys even on the console.
            const bool keyboard = p_PlayKey(ActionButton1, 1, -1) ||
                                  p_PlayKey(ActionButton2, 1, -1) ||
                                  p_PlayKey(ActionButton3, 1, -1) ||
                                  (bb_Quib_isOuya != 1 && p_PlayKey(ActionButton4, 1, -1));
            if (keyboard)
                inputKind = 0;
        } else if (menuChoice == kOptionsItem) {
            openOptions();
        }
    }
    p_ResetDraw();
    if (held(ActionButton6) && keyLock == 0 && !panelOpen()) {
        keyLock = 1;
        p_PlaySFX(kSoundMove, 1.0f);
        creditsOpen = 1;
    }

    // The maker's logo is the credits button.
    p_SetSize(0.35f);
    if (p_Button(kImgMakerLogo, W - 70.0f, 32.0f + 4.0f * intro, 0) && pointerLock == 0) {
        if (creditsOpen != 0)
            return 0;
        if (optionsOpen == 0) {
            pointerLock = 1;
            p_PlaySFX(kSoundMove, 1.0f);
            creditsOpen = 1;
        }
    }

    // Drag: a pointer moving off the items flings the carousel.
    if (pointerLock == 1 || panelOpen() || pointerDown == 0)
        return 0;
    const float a = wide ? 1.5f * static_cast<float>(pointerX - pointerPrevX)
                         : 1.5f * static_cast<float>(pointerY - pointerPrevY);
    if (a < -2.0f || a > 2.0f) {
        menuScrollVelocity += a;
        pointerLock = 2;
    }
    return 0;
}

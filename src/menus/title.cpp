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

// Items fade with their distance from the resting point.
float ItemAlpha(float distance) {
    const float r = distance / 480.0f;
    return r < 0.0f ? 1.0f : (r > 0.5f ? 0.5f : 1.0f - r);
}

} // namespace

int c_MyApp::p_Menu() {
    p_CLS2D(0, 80, 0, 1);
    if (menuIntro < 0)
        ++menuIntro;
    if (p_MenuLeave())
        return 0;

    const float panelX = p_MenuBackdrop();
    if (!p_MenuPanelOpen() && menuChoice <= 3)
        p_DrawHighscores(panelX);
    p_MenuCarouselMotion();
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    if (!p_MenuPanelOpen())
        p_MenuCarousel();
    p_MenuKeys();
    if (p_MenuLogo())
        p_MenuDrag();
    return 0;
}

bool c_MyApp::p_MenuLeave() {
    // Under an open panel both locks are already set, so Back never leaves
    // from there.
    if (keyLock != 0 || pointerLock != 0)
        return false;
    if (bb_Quib_isOuya == 0 && p_MenuHeld(ActionBack)) {
        EndApp(); // nothing is saved on the way out
        return true;
    }
    if (bb_Quib_isOuya == 1 && (p_MenuHeld(ActionBack) || KeyDown(KEY_ESCAPE))) {
        mode = 4;
        keyLock = 1;
        pointerLock = 1;
    }
    return false;
}

float c_MyApp::p_MenuBackdrop() {
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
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
    return panelX;
}

void c_MyApp::p_MenuCarouselMotion() {
    if (menuChoice < 1 || menuChoice > kOptionsItem)
        menuChoice = 1;
    if (menuChoice <= 3)
        course = menuChoice;
    else
        gearSpin += 0.5f;

    // The offset eases toward the target, a fling decays.
    menuScrollTarget += menuScrollVelocity;
    menuScroll -= (menuScroll - menuScrollTarget) * 0.125f;
    if (menuScrollVelocity != 0.0f) {
        menuScrollVelocity *= 0.2f;
        if (std::fabs(menuScrollVelocity) < 3.0f)
            menuScrollVelocity = 0.0f;
    }
}

void c_MyApp::p_MenuCarousel() {
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
    // Item k sits at (itemX + dx * (k - 1), itemY + dy * (k - 1)); the chosen
    // item rests on R when menuScroll is (1 - menuChoice) * 88.
    const bool wide = landscape != 0;
    const int refX = p_Trunc((W - kPanelWidth) / 2);
    const int refY = wide ? p_Trunc(H - 96.0f) : p_Trunc(0.6f * H);
    const int itemX = wide ? p_Trunc((W - kPanelWidth) / 2 + menuScroll) : refX;
    const int itemY = wide ? refY : p_Trunc(menuScroll + 0.6f * H);
    const int stepX = wide ? static_cast<int>(kItemSpacing) : 0;
    const int stepY = wide ? 0 : static_cast<int>(kItemSpacing);

    int nearest = 0;
    int nearestDistance = 1024;
    bool startDrawn = false;
    for (int k = 1; k <= kOptionsItem; ++k) {
        const int x = itemX + stepX * (k - 1);
        const int y = itemY + stepY * (k - 1);
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        p_MenuEndStops(k, fx, fy);

        p_SetSize(k == menuChoice ? 1.75f : 1.0f);
        p_SetRot(0);
        const float dx = static_cast<float>(x - refX);
        const float dy = static_cast<float>(y - refY);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < static_cast<float>(nearestDistance)) {
            nearestDistance = p_Trunc(d);
            nearest = k;
        }
        p_Alpha(k == menuChoice ? 1.0f : ItemAlpha(d));
        const int pressed = k < kOptionsItem ? p_Button(kImgButtons, fx, fy, k - 1)
                                             : p_GearButton(fx, fy, gearSpin);
        p_MenuItemPress(k, pressed, startDrawn);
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

void c_MyApp::p_MenuItemPress(int k, int pressed, bool &startDrawn) {
    // A tap on another item chooses it and centres it.
    if (pressed && pointerLock == 0 && keyLock == 0 && k != menuChoice) {
        menuChoice = k;
        pointerLock = 1;
        keyLock = 1;
        p_MenuAimAt(k);
    }
    // The start button goes with the chosen course and starts it too.
    if (k == menuChoice && k <= 3 && !startDrawn) {
        pressed += p_MenuStartButton();
        startDrawn = true;
    }
    if (pressed && pointerLock == 0 && keyLock == 0 && k == menuChoice) {
        if (k <= 3) {
            p_MenuStartRace(k);
            inputKind = 2;
        } else {
            p_MenuOpenOptions();
        }
    }
}

void c_MyApp::p_MenuEndStops(int k, float x, float y) {
    // They keep the carousel from running off either end.
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
    const bool wide = landscape != 0;
    const bool pastFirst = wide ? x > 0.75f * (W - kPanelWidth) : y > 0.75f * H;
    const bool pastLast = wide ? x < 0.25f * W : y < 0.45f * H;
    if (k == 1 && pastFirst) {
        menuScrollTarget -= 8.0f;
        menuChoice = 1;
    }
    if (k == kOptionsItem && pastLast) {
        menuScrollTarget += 8.0f;
        menuChoice = kOptionsItem;
    }
}

int c_MyApp::p_MenuStartButton() {
    p_SetSize(3, 2.5f);
    p_SetCol(100, 255, 100);
    p_Alpha(0.3f);
    const int pressed = p_Button(kImgIcons, bb_Quib_jscrw - 70.0f,
                                 bb_Quib_jscrh - 48.0f - 4.0f * static_cast<float>(menuIntro), 3);
    p_SetSize(1);
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    return pressed;
}

void c_MyApp::p_MenuStartRace(int item) {
    course = item;
    mode = 11;
    pointerLock = 1;
    keyLock = 1;
    p_PlaySFX(kSoundStart, 1.0f);
}

void c_MyApp::p_MenuOpenOptions() {
    pointerLock = 1;
    keyLock = 1;
    p_PlaySFX(kSoundStart, 1.0f);
    optionsOpen = 1;
    optionsFocus = 0;
}

void c_MyApp::p_MenuAimAt(int item) {
    menuNavTarget = item;
    menuScrollTarget = static_cast<float>(1 - item) * kItemSpacing;
    menuScrollVelocity = 0.0f;
    p_PlaySFX(kSoundMove, 1.0f);
}

void c_MyApp::p_MenuKeys() {
    const bool previous = p_MenuHeld(ActionUp) || p_MenuHeld(ActionLeft);
    const bool next = p_MenuHeld(ActionDown) || p_MenuHeld(ActionRight);
    if (previous && menuChoice >= 2 && keyLock == 0 && !p_MenuPanelOpen()) {
        menuChoice -= 1;
        keyLock = 1;
        p_MenuAimAt(menuChoice);
    }
    if (next && menuChoice <= 3 && keyLock == 0 && !p_MenuPanelOpen()) {
        menuChoice += 1;
        keyLock = 1;
        p_MenuAimAt(menuChoice);
    }
    const bool select = p_MenuHeld(ActionButton1) || p_MenuHeld(ActionButton2) ||
                        p_MenuHeld(ActionButton3) ||
                        (bb_Quib_isOuya != 1 && p_MenuHeld(ActionButton4));
    if (select && keyLock == 0 && !p_MenuPanelOpen()) {
        if (menuChoice <= 3) {
            p_MenuStartRace(menuChoice);
            inputKind = bb_Quib_isOuya == 1 ? 1 : 0;
            // The keyboard alone counts as keys even on the console.
            const bool keyboard = p_PlayKey(ActionButton1, 1, -1) ||
                                  p_PlayKey(ActionButton2, 1, -1) ||
                                  p_PlayKey(ActionButton3, 1, -1) ||
                                  (bb_Quib_isOuya != 1 && p_PlayKey(ActionButton4, 1, -1));
            if (keyboard)
                inputKind = 0;
        } else if (menuChoice == kOptionsItem) {
            p_MenuOpenOptions();
        }
    }
    p_ResetDraw();
    if (p_MenuHeld(ActionButton6) && keyLock == 0 && !p_MenuPanelOpen()) {
        keyLock = 1;
        p_PlaySFX(kSoundMove, 1.0f);
        creditsOpen = 1;
    }
}

bool c_MyApp::p_MenuLogo() {
    // The maker's logo is the credits button.
    p_SetSize(0.35f);
    if (p_Button(kImgMakerLogo, bb_Quib_jscrw - 70.0f, 32.0f + 4.0f * static_cast<float>(menuIntro),
                 0) &&
        pointerLock == 0) {
        if (creditsOpen != 0)
            return false;
        if (optionsOpen == 0) {
            pointerLock = 1;
            p_PlaySFX(kSoundMove, 1.0f);
            creditsOpen = 1;
        }
    }
    return true;
}

void c_MyApp::p_MenuDrag() {
    // A pointer moving off the items flings the carousel.
    if (pointerLock == 1 || p_MenuPanelOpen() || pointerDown == 0)
        return;
    const float a = landscape != 0 ? 1.5f * static_cast<float>(pointerX - pointerPrevX)
                                   : 1.5f * static_cast<float>(pointerY - pointerPrevY);
    if (a < -2.0f || a > 2.0f) {
        menuScrollVelocity += a;
        pointerLock = 2;
    }
}

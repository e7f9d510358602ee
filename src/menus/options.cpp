// The options panel: a brown sheet sliding up over the title menu or the
// paused race, with a back gear and rows for the sound, the arcade stick, the
// window mode and the credits. It keeps its own pair of input locks, because
// it holds the shared ones set for the screen beneath.
#include "app/c_MyApp.h"

namespace {

constexpr int kSoundOption = 5;
constexpr int kOverscanOption = 14;
constexpr int kSoundStep = 99;
constexpr int kPanelOpen = 30; // slide counter when fully open

enum Row { kRowSound, kRowArcade, kRowDisplay, kRowCredits };

// The actions whose release frees the panel's key lock.
constexpr int kWatchedActions[] = {ActionUp,      ActionLeft,    ActionRight,   ActionDown,
                                   ActionButton1, ActionButton2, ActionButton3, ActionButton4,
                                   ActionButton5, ActionButton6, ActionButton7, ActionButton8,
                                   ActionBack};

} // namespace

int c_MyApp::p_OptionBox() {
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
    const float c = static_cast<float>(optionsSlide);
    const auto held = [this](int action) { return p_PlayKeyAll(action, 1) != 0; };
    const auto unlocked = [this] { return optionsKeyLock == 0 && optionsPointerLock == 0; };

    p_ResetDraw();
    if (bb_Quib_isOuya == 1) {
        // Corner marks show where the overscan margin cuts the picture.
        p_Rect(0, 0, 16, 8);
        p_Rect(0, 0, 8, 16);
        p_Rect(0, H - 8, 16, 8);
        p_Rect(0, H - 16, 8, 16);
        p_Rect(W - 16, 0, 16, 8);
        p_Rect(W - 8, 0, 8, 16);
        p_Rect(W - 16, H - 8, 16, 8);
        p_Rect(W - 8, H - 16, 8, 16);
    }

    keyLock = 1;
    pointerLock = 1;
    if (optionsSlide != kPanelOpen) {
        optionsKeyLock = 1;
        optionsPointerLock = 1;
    }

    p_SetCol(150, 75, 0);
    p_Alpha(0.85f);
    p_Rect(50, 24.0f * (30.0f - c), W - 100, H);

    // The back gear.
    const float gearX = 12.0f * c - 260.0f;
    const float gearY = 60.0f;
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    p_SetSize(optionsFocus == 0 ? 2.0f : 1.5f);
    gearSpin += 0.2f;
    p_SetRot(-0.66f * gearSpin);
    p_DrawImg(kImgButtons, gearX, gearY, 8);
    p_SetRot(0.33f * gearSpin);
    p_DrawImg(kImgButtons, gearX, gearY, 9);
    p_SetRot(gearSpin);
    const int gearHit = p_Button(kImgButtons, gearX, gearY, 10);
    if ((gearHit || held(ActionBack)) && unlocked()) {
        optionsOpen = 0;
        p_PlaySFX(kSoundStep, 1.0f);
        p_Save();
    }
    p_SetRot(0);
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    p_SetSize(2);
    p_Text(gearX + 76.0f, 60, "<[BACK]", 0, 1);

    if (bb_Quib_isOuya == 1) {
        const float y = 12.0f * c - 268.0f;
        int &overscan = options[kOverscanOption];
        p_SetSize(2);
        p_Text(0.6f * W, y, "L1 <      Overscan      > R1", 1, 1);
        p_SetSize(1);
        p_SetCol(0, 128, 255);
        p_Alpha(0.5f);
        p_Rect(0.6f * W - 128.0f, y - 5.0f, 256, 9);
        p_SetCol(255, 255, 0);
        p_Alpha(0.75f);
        p_Rect(0.6f * W - 132.0f + 2.67f * static_cast<float>(overscan), y - 8.0f, 8, 16);
        if (held(ActionButton5) && optionsKeyLock == 0) {
            overscan -= 16;
            optionsKeyLock = 1;
        }
        if (held(ActionButton6) && optionsKeyLock == 0) {
            overscan += 16;
            optionsKeyLock = 1;
        }
        if (overscan < 1)
            overscan = 1;
        if (overscan > 96)
            overscan = 96;
        bb_Quib_overscan = static_cast<float>(overscan);
    }

    // The rows shown, in order; row numbers count from 1.
    Row rows[4];
    int rowCount = 0;
    rows[rowCount++] = kRowSound;
    if (bb_Quib_isOuya != 1)
        rows[rowCount++] = kRowArcade;
    rows[rowCount++] = kRowDisplay;
    if (paused == 0)
        rows[rowCount++] = kRowCredits;

    const bool anyButton = held(ActionButton1) || held(ActionButton2) || held(ActionButton3) ||
                           held(ActionButton4) || held(ActionButton5) || held(ActionButton6);
    float rowY = 24.0f * (30.0f - c) + 130.0f;
    for (int r = 0; r < rowCount; ++r) {
        const int number = r + 1;
        const Row row = rows[r];
        float rowX = 100.0f;
        if (r > 0)
            rowY += row == kRowCredits ? 50.0f : 40.0f;
        if (row == kRowCredits)
            rowX = static_cast<float>(p_Trunc(W - 264.0f));

        if (optionsFocus == number)
            p_SetCol(0, 180, 255);
        else
            p_SetCol(0, 0, 160);
        p_Alpha(0.5f);
        const int touched = row == kRowCredits ? p_Touch(rowX - 16.0f, rowY - 2.0f, 180, 24)
                                               : p_Touch(84, rowY - 2.0f, W - 168.0f, 24);
        if (touched)
            optionsFocus = number;
        bool active = touched != 0;
        if ((touched || optionsFocus == number) && anyButton)
            active = true;

        const char *label = nullptr;
        switch (row) {
        case kRowSound: {
            int &sound = options[kSoundOption];
            if (bb_Quib_HasMusicStream == 1) {
                static const char *const kLabels[4] = {"Sound : Off", "Sound : SFX + Music",
                                                       "Sound : SFX", "Sound : Music"};
                if (sound >= 0 && sound <= 3)
                    label = kLabels[sound];
            } else if (sound == 0 || sound == 1) {
                label = sound == 0 ? "Sound : Off" : "Sound : On";
            }
            break;
        }
        case kRowArcade:
            label = bb_Quib_iCadeControls == 1 ? "iCade : On" : "iCade : Off";
            break;
        case kRowDisplay:
            label = fullscreen == 0 ? "Fullscreen" : "Windowed";
            break;
        case kRowCredits:
            label = "Credits";
            break;
        }
        p_SetCol(255, 255, 255);
        p_Alpha(1);
        p_SetSize(2);
        if (label != nullptr)
            p_Text(rowX, rowY, label, 0, 0);
        else
            options[kSoundOption] = 0; // an unknown stored mode starts over from Off

        if (!active || !unlocked())
            continue;
        switch (row) {
        case kRowSound: {
            int &sound = options[kSoundOption];
            if (bb_Quib_HasMusicStream == 1) {
                sound = (sound + 1) % 4;
                // Off and SFX allow no music: stop the tune now.
                if (sound == 0 || sound == 2) {
                    StopMusic();
                    musicPlaying = 0;
                }
            } else {
                sound = sound == 0 ? 1 : 0;
            }
            break;
        }
        case kRowArcade:
            p_iCade(1 - bb_Quib_iCadeControls);
            for (int &b : virtualButtons)
                b = 0;
            break;
        case kRowDisplay:
            p_FullscreenFlip();
            break;
        case kRowCredits:
            // Hands over to the credits panel without a sound or a save.
            creditsOpen = 1;
            optionsOpen = 0;
            optionsKeyLock = 0;
            optionsPointerLock = 0;
            continue;
        }
        optionsKeyLock = 1;
        optionsPointerLock = 1;
        p_PlaySFX(kSoundStep, 1.0f);
    }

    if (optionsKeyLock == 0) {
        if ((held(ActionButton6) || held(ActionButton1) || held(ActionButton2)) &&
            optionsFocus == 0) {
            optionsKeyLock = 1;
            optionsOpen = 0;
            p_PlaySFX(kSoundStep, 1.0f);
            p_Save();
        } else if ((held(ActionUp) || held(ActionLeft)) && optionsFocus > 0) {
            optionsFocus -= 1;
            optionsKeyLock = 1;
            p_PlaySFX(kSoundStep, 1.0f);
        } else if ((held(ActionDown) || held(ActionRight)) && optionsFocus < rowCount) {
            optionsFocus += 1;
            optionsKeyLock = 1;
            p_PlaySFX(kSoundStep, 1.0f);
        }
    }

    if (pointerDown == 0)
        optionsPointerLock = 0;
    bool anyHeld = false;
    for (int action : kWatchedActions)
        if (held(action)) {
            anyHeld = true;
            break;
        }
    if (!anyHeld)
        optionsKeyLock = 0;
    p_ResetDraw();
    return 0;
}

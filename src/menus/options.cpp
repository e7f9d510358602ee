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

// A corner mark is two bars, flat and upright, in each corner of the screen.
struct Bar {
    float width, height;
};
constexpr Bar kMarkBars[] = {{16, 8}, {8, 16}};

// A row acts only while both of the panel's locks are free.
bool Unlocked(const c_MyApp &a) {
    return a.optionsKeyLock == 0 && a.optionsPointerLock == 0;
}

} // namespace

int c_MyApp::p_OptionBox() {
    const float c = static_cast<float>(optionsSlide);
    const float top = 24.0f * (30.0f - c);

    p_ResetDraw();
    if (bb_Quib_isOuya == 1)
        p_OverscanMarks();

    keyLock = 1;
    pointerLock = 1;
    if (optionsSlide != kPanelOpen) {
        optionsKeyLock = 1;
        optionsPointerLock = 1;
    }

    p_SetCol(150, 75, 0);
    p_Alpha(0.85f);
    p_Rect(50, top, bb_Quib_jscrw - 100, bb_Quib_jscrh);

    p_OptionsBackGear(12.0f * c - 260.0f);
    if (bb_Quib_isOuya == 1)
        p_OptionsOverscan(12.0f * c - 268.0f);
    const int rowCount = p_OptionRows(top + 130.0f);
    p_OptionKeys(rowCount);
    p_OptionRelease();
    p_ResetDraw();
    return 0;
}

void c_MyApp::p_OverscanMarks() {
    // They show where the overscan margin cuts the picture.
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
    for (const bool right : {false, true})
        for (const bool bottom : {false, true})
            for (const Bar &b : kMarkBars)
                p_Rect(right ? W - b.width : 0, bottom ? H - b.height : 0, b.width, b.height);
}

void c_MyApp::p_OptionsBackGear(float x) {
    const float y = 60.0f;
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    p_SetSize(optionsFocus == 0 ? 2.0f : 1.5f);
    gearSpin += 0.2f;
    const int hit = p_GearButton(x, y, gearSpin);
    if ((hit || p_MenuHeld(ActionBack)) && Unlocked(*this)) {
        optionsOpen = 0;
        p_PlaySFX(kSoundStep, 1.0f);
        p_Save();
    }
    p_SetRot(0);
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    p_SetSize(2);
    p_Text(x + 76.0f, 60, "<[BACK]", 0, 1);
}

void c_MyApp::p_OptionsOverscan(float y) {
    int &overscan = options[kOverscanOption];
    p_OverscanSlider(0.6f * bb_Quib_jscrw, y, y - 5.0f);
    if (p_MenuHeld(ActionButton5) && optionsKeyLock == 0) {
        overscan -= 16;
        optionsKeyLock = 1;
    }
    if (p_MenuHeld(ActionButton6) && optionsKeyLock == 0) {
        overscan += 16;
        optionsKeyLock = 1;
    }
    p_ApplyOverscan();
}

int c_MyApp::p_OptionRows(float y) {
    // The rows shown, in order; row numbers count from 1.
    Row rows[4];
    int rowCount = 0;
    rows[rowCount++] = kRowSound;
    if (bb_Quib_isOuya != 1)
        rows[rowCount++] = kRowArcade;
    rows[rowCount++] = kRowDisplay;
    if (paused == 0)
        rows[rowCount++] = kRowCredits;

    // Asked once: a row's effect may change what the keys mean.
    const bool anyButton = p_MenuHeld(ActionButton1) || p_MenuHeld(ActionButton2) ||
                           p_MenuHeld(ActionButton3) || p_MenuHeld(ActionButton4) ||
                           p_MenuHeld(ActionButton5) || p_MenuHeld(ActionButton6);
    for (int r = 0; r < rowCount; ++r) {
        const Row row = rows[r];
        if (r > 0)
            y += row == kRowCredits ? 50.0f : 40.0f;
        const float x =
            row == kRowCredits ? static_cast<float>(p_Trunc(bb_Quib_jscrw - 264.0f)) : 100.0f;
        p_OptionRow(row, r + 1, x, y, anyButton);
    }
    return rowCount;
}

void c_MyApp::p_OptionRow(int row, int number, float x, float y, bool anyButton) {
    if (optionsFocus == number)
        p_SetCol(0, 180, 255);
    else
        p_SetCol(0, 0, 160);
    p_Alpha(0.5f);
    const int touched = row == kRowCredits ? p_Touch(x - 16.0f, y - 2.0f, 180, 24)
                                           : p_Touch(84, y - 2.0f, bb_Quib_jscrw - 168.0f, 24);
    if (touched)
        optionsFocus = number;
    const bool active = touched != 0 || (optionsFocus == number && anyButton);

    const char *label = p_OptionLabel(row);
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    p_SetSize(2);
    if (label != nullptr)
        p_Text(x, y, label, 0, 0);
    else
        options[kSoundOption] = 0; // an unknown stored mode starts over from Off

    if (active && Unlocked(*this))
        p_OptionAct(row);
}

const char *c_MyApp::p_OptionLabel(int row) const {
    switch (row) {
    case kRowSound: {
        const int sound = options[kSoundOption];
        if (bb_Quib_HasMusicStream == 1) {
            static const char *const kLabels[4] = {"Sound : Off", "Sound : SFX + Music",
                                                   "Sound : SFX", "Sound : Music"};
            return sound >= 0 && sound <= 3 ? kLabels[sound] : nullptr;
        }
        if (sound == 0 || sound == 1)
            return sound == 0 ? "Sound : Off" : "Sound : On";
        return nullptr;
    }
    case kRowArcade:
        return bb_Quib_iCadeControls == 1 ? "iCade : On" : "iCade : Off";
    case kRowDisplay:
        return fullscreen == 0 ? "Fullscreen" : "Windowed";
    case kRowCredits:
        return "Credits";
    }
    return nullptr;
}

void c_MyApp::p_OptionAct(int row) {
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
        return;
    }
    optionsKeyLock = 1;
    optionsPointerLock = 1;
    p_PlaySFX(kSoundStep, 1.0f);
}

void c_MyApp::p_OptionKeys(int rowCount) {
    if (optionsKeyLock != 0)
        return;
    if ((p_MenuHeld(ActionButton6) || p_MenuHeld(ActionButton1) || p_MenuHeld(ActionButton2)) &&
        optionsFocus == 0) {
        optionsKeyLock = 1;
        optionsOpen = 0;
        p_PlaySFX(kSoundStep, 1.0f);
        p_Save();
    } else if ((p_MenuHeld(ActionUp) || p_MenuHeld(ActionLeft)) && optionsFocus > 0) {
        optionsFocus -= 1;
        optionsKeyLock = 1;
        p_PlaySFX(kSoundStep, 1.0f);
    } else if ((p_MenuHeld(ActionDown) || p_MenuHeld(ActionRight)) && optionsFocus < rowCount) {
        optionsFocus += 1;
        optionsKeyLock = 1;
        p_PlaySFX(kSoundStep, 1.0f);
    }
}

void c_MyApp::p_OptionRelease() {
    if (pointerDown == 0)
        optionsPointerLock = 0;
    for (int action : kWatchedActions)
        if (p_MenuHeld(action))
            return;
    optionsKeyLock = 0;
}

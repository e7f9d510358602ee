// One update of the game: function keys, music, rate measurement, pointer
// sampling, the input locks, the current mode and its overlays (or one loader
// step), the arcade stick, and the drawing-state reset.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/c_MyApp.h"

namespace {

// The actions that count as "something held" for the key lock, in order.
const int kLockActions[] = {ActionUp,      ActionLeft,    ActionRight,   ActionDown,
                            ActionButton1, ActionButton2, ActionButton3, ActionButton4,
                            ActionButton5, ActionButton6, ActionButton7, ActionButton8,
                            ActionBack};

// Uses %g for short text: 1.5 prints as "1.5", where std::to_string would give "1.500000".
std::string Decimal(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

} // namespace

// Update and render each pass their own three counters, so the two rates stay separate. A gap of
// 16 ms gives 1000 / 16 = 62, and a smooth value of 50 then moves to (62 + 450) / 10 = 51. When no
// millisecond has passed, rate keeps its old value.
void p_MeasureRate(int &last, int &rate, int &smooth) {
    int t = Millisecs();
    if (t - last > 0) {
        int dt = Millisecs() - last;
        // Guards the division; a gap longer than a second gives a rate of 0.
        if (dt > 0)
            rate = 1000 / dt;
    }
    smooth = (rate + 9 * smooth) / 10;
    last = Millisecs();
}

// Undoes the render's mapping, turning device pixels into virtual ones: with no overscan and a
// scale of 2, a mouse at 300 gives pointerX 150.
void c_MyApp::p_SamplePointer() {
    const float o = bb_Quib_overscan;
    const float w = static_cast<float>(DeviceWidth());
    const float h = static_cast<float>(DeviceHeight());
    // Must match the top offset that the render uses, or presses would land beside what is drawn.
    const float y0 = w > 0 ? o * h / w : 0.0f;
    // Until the first render has fitted the screen the scales are unknown;
    // the pointer keeps its last position rather than dividing by zero.
    const bool fitted = scaleX > 0 && scaleY > 0;

    pointerPrevX = pointerX;
    pointerPrevY = pointerY;
    if (fitted) {
        pointerX = p_Trunc((MouseX() - o) / scaleX);
        pointerY = p_Trunc((MouseY() - y0) / scaleY);
    }
    // On the first update of a press the previous position is set to the current one, so movement
    // since the last release does not count as a drag. mouseWasDown still holds the last update's
    // state here, which is why it is refreshed only further down.
    if (mouseWasDown == 0 && KeyDown(KEY_MOUSE1) == 1) {
        pointerPrevX = pointerX;
        pointerPrevY = pointerY;
    }
    pointerDown = KeyDown(KEY_MOUSE1);
    mouseHits = KeyHit(KEY_MOUSE1);
    for (int i = 0; i < 10; ++i) {
        touchDown[i] = 0;
        // Fingers that are up carry kUnset rather than a stale position.
        touchX[i] = static_cast<int>(kUnset);
        touchY[i] = static_cast<int>(kUnset);
        if (KeyDown(KEY_TOUCH0 + i) == 1) {
            touchDown[i] = 1;
            if (fitted) {
                touchX[i] = p_Trunc((TouchX(i) - o) / scaleX);
                touchY[i] = p_Trunc((TouchY(i) - y0) / scaleY);
            } else {
                touchX[i] = pointerX;
                touchY[i] = pointerY;
            }
            // A finger counts as the pointer too, so pointerDown can be 1 while the mouse button
            // is up.
            pointerDown = 1;
        }
    }
    mouseWasDown = KeyDown(KEY_MOUSE1);
    // The lock opens only once the mouse button and all ten touches are up, so one long press
    // cannot act twice.
    if (pointerDown == 0)
        pointerLock = 0;
}

int c_MyApp::p_OnUpdate() {
    // 1. The device's menu key counts for the back action.
    if (bb_Quib_isOuya == 0)
        virtualButtons[19] = KeyHit(KEY_BACK_REQUEST);
    else if (bb_Quib_isOuya == 1)
        virtualButtons[19] = KeyHit(JoyButtonCode(0, JOY_MENU)) > 0 ? 1 : 0;

    // 2. Function keys.
    if (KeyHit(KEY_F1) > 0)
        bb_Quib_DebugMode = 1 - bb_Quib_DebugMode;
    if (KeyHit(KEY_F2) > 0)
        hudHidden = 1 - hudHidden;
    if (KeyHit(KEY_F11) > 0)
        p_FullscreenFlip();
    if (KeyHit(KEY_F4) > 0 || KeyHit(KEY_CLOSE_REQUEST) > 0) {
        // Returning at once keeps the rest of the update from running after the request to end.
        EndApp();
        return 0;
    }

    // 3. The music follows the pause state.
    if (bb_Quib_HasMusicStream == 1 && musicPlaying == 1) {
        if (paused != 0)
            PauseMusic();
        else
            ResumeMusic();
    }

    // 4. Update rate.
    p_MeasureRate(lastUpdateTime, updateFps, smoothUpdateFps);

    // 5. Pointer and touches.
    p_SamplePointer();

    // 6. Input locks and the back action. An open lock has nothing to
    // release, so the held keys are only asked about while it is set.
    if (keyLock != 0) {
        bool anyHeld = false;
        for (int action : kLockActions) {
            // The search over the four ports stops at the first held action, since one is enough
            // to keep the lock.
            for (int port = 0; port < 4 && !anyHeld; ++port)
                anyHeld = p_PlayKey(action, 1, port) != 0;
            if (anyHeld)
                break;
        }
        if (!anyHeld)
            keyLock = 0;
    }
    if (keyLock == 0 && pointerLock == 0 && mode == 1) {
        int back = 0;
        for (int port = 0; port < 4; ++port)
            back += p_PlayKey(ActionBack, 1, port);
        // Both locks are set again, so the press that closed the credits must be released before
        // it can count for anything else.
        if (back != 0 && (creditsOpen == 1 || optionsOpen == 1)) {
            creditsOpen = 0;
            keyLock = 1;
            pointerLock = 1;
        }
    }
    // Repeated on every update while the options are open, because the release checks above may
    // just have opened the locks. The menu run below therefore sees them closed.
    if (optionsOpen == 1) {
        keyLock = 1;
        pointerLock = 1;
    }

    // 7. The current mode and the panels that lie over it.
    if (loadStep == 0) {
        switch (mode) {
        case 1:
            p_Menu();
            break;
        // Lasts a single update: mode is already 1 when the tests after the switch read it.
        case 2:
            p_LoadMenu();
            p_PlaySFX(96, 1.0f);
            mode = 1;
            break;
        case 4:
            p_OuyaQuit();
            break;
        case 10:
            p_Game();
            p_InGame();
            break;
        case 11:
            p_LoadGame();
            break;
        default:
            break;
        }
        if (mode == 10 && gameOver > 0)
            p_GameOver();
        if (mode == 1 || mode == 2)
            p_GameOver();
        if (mode == 1 && (creditsOpen == 1 || creditsSlide > 0))
            p_CreditBox();
        // creditsSlide climbs from 0 to 30, one step per update, and falls back after closing. The
        // box is called until it reaches 0, so at 60 updates a second it takes half a second to
        // leave.
        if (creditsOpen == 1 && creditsSlide <= 29)
            creditsSlide += 1;
        if (creditsOpen == 0 && creditsSlide > 0)
            creditsSlide -= 1;
        if (optionsOpen == 1 || optionsSlide > 0) {
            p_OptionBox();
            if (optionsOpen == 1 && optionsSlide <= 29)
                optionsSlide += 1;
            if (optionsOpen == 0 && optionsSlide > 0)
                optionsSlide -= 1;
        }
    }

    // 8. One loader step while loading.
    if (loadStep > 0)
        p_Loader();

    // 9. The arcade stick's letters.
    if (bb_Quib_iCadeControls == 1)
        p_ReadICade();

    // 10. One-update presses end here.
    for (int i = 0; i <= 18; ++i)
        if (virtualButtons[i] == 1)
            virtualButtons[i] = 0;

    // 11, 12. On-screen pad and tilt, off in this build.
    if (bb_Quib_OnScreenControls == 1 && mode > 5 && bb_Quib_iCadeControls == 0)
        p_OnScreenPad();
    if (bb_Quib_AccelerometerControls == 1 && bb_Quib_iCadeControls == 0)
        p_Tilt();

    // 13.
    if (bb_Quib_iCadeControls == 1) {
        // The tilt step is skipped while the stick is on, so its last values would otherwise
        // linger.
        tiltX = tiltY = tiltSmoothX = tiltSmoothY = 0;
    }

    // 14. Debug line.
    if (bb_Quib_DebugMode == 1) {
        p_ResetDraw();
        std::string line =
            std::to_string(smoothFps) + ":" + Decimal(scaleX) + "," + Decimal(scaleY);
        p_Text(16, bb_Quib_jscrh - 16, line, 0, 0);
    }

    // 15.
    p_ResetDraw();
    return 0;
}

// options[10] to options[12] hold the pad's x, its height above the bottom edge and its size in
// tenths. The references write the clamped values back. A stored size of 15 gives a scale of 1.5,
// and a height of 100 on a 480 high screen puts padY at 380.
void c_MyApp::p_OnScreenPad() {
    int &px = options[10], &py = options[11], &ps = options[12];
    // The upper bound is applied last, so it wins if a small screen puts it below the lower one.
    auto clampTo = [](int &v, int lo, float hi) {
        if (v < lo)
            v = lo;
        if (static_cast<float>(v) > hi)
            v = p_Trunc(hi);
    };
    clampTo(px, 32, bb_Quib_jscrw - 32);
    clampTo(py, 32, bb_Quib_jscrh - 32);
    clampTo(ps, 8, 25);
    padX = px;
    padY = p_Trunc(bb_Quib_jscrh - static_cast<float>(py));
    padScale = static_cast<float>(ps) / 10.0f;

    const float x = static_cast<float>(padX), y = static_cast<float>(padY), s = padScale;
    p_SetRot(0);
    p_SetCol(255, 255, 255);
    drawBlend = 1;
    p_Alpha(0.6f);
    p_SetSize(s, s);
    struct Arm {
        float dx, dy;
        int frame, button;
    };
    // Offsets are in unscaled units with negative y upwards, followed by the picture frame and the
    // virtualButtons index. At scale 1.5 the left arm sits 48 to the left of the centre.
    const Arm arms[4] = {{-32, 0, 4, 3}, {0, -32, 1, 0}, {0, 32, 9, 8}, {32, 0, 6, 5}};
    // p_Button comes before the pause test, so it runs for each arm even while paused. The 1 is
    // stored after this update's clearing step, so it lasts through the next update's mode code
    // and is cleared there.
    for (const Arm &arm : arms)
        if (p_Button(kImgDpad, x + arm.dx * s, y + arm.dy * s, arm.frame) && paused == 0)
            virtualButtons[arm.button] = 1;
    p_DrawImg(kImgDpad, x, y, 5);

    if (paused > 0) {
        p_SetSize(3, 3);
        // While paused, a single finger moves the pad. The position is stored unclamped and
        // brought into range on the next call.
        if (p_Button0(kImgDpad, x, y, 0) && touchDown[1] == 0) {
            options[10] = touchX[0];
            options[11] = p_Trunc(bb_Quib_jscrh - static_cast<float>(touchY[0]));
        }
        if (touchDown[1] == 0)
            pinchActive = 0;
        if (touchDown[0] == 1 && touchDown[1] == 1) {
            // The distance is negative, so spreading the fingers enlarges the pad: going from 320
            // to 400 apart changes d from -20 to -25 and adds 5, or 0.5 of scale. The first update
            // of a pinch only records the distance, as there is nothing to compare with.
            int d = -(std::abs(touchX[0] - touchX[1]) / 16);
            if (pinchActive)
                options[12] += pinchDistance - d;
            pinchDistance = d;
            pinchActive = 1;
        }
    }

    // These two buttons mirror the pad on the other side of the screen and, unlike the arms, do
    // not test paused.
    p_SetSize(1.5f * s, 1.5f * s);
    if (p_Button(kImgDpad, bb_Quib_jscrw - x + 24 * s, y - 24 * s, 0))
        virtualButtons[10] = 1;
    if (p_Button(kImgDpad, bb_Quib_jscrw - x - 24 * s, y + 24 * s, 0))
        virtualButtons[11] = 1;
}

void c_MyApp::p_Tilt() {
    tiltX = AccelX() - tiltZeroX;
    tiltY = AccelY() - tiltZeroY;
    // Closes a quarter of the gap per update, so a jump from 0 to 1 gives 0.25, then 0.4375. Below
    // 0.005 it snaps to the target, which it would otherwise only creep towards.
    auto ease = [](float &smooth, float raw) {
        smooth += (raw - smooth) * 0.25f;
        if (std::fabs(raw - smooth) < 0.005f)
            smooth = raw;
    };
    ease(tiltSmoothX, tiltX);
    ease(tiltSmoothY, tiltY);
    p_SetSize(1.5f, 1.5f);
    p_Alpha(0.8f);
    p_SetCol(255, 255, 255);
    // Takes the present attitude as the new level; tiltX and tiltY follow on the next call.
    if (p_Button(kImgIcons, 24, bb_Quib_jscrh - 24, 7)) {
        tiltZeroX = AccelX();
        tiltZeroY = AccelY();
    }
    p_SetCol(100, 255, 100);
    p_Alpha(0.6f);
    // The dot shows the smoothed tilt, shifted 20 units from the icon's centre for each unit of
    // tilt.
    p_Oval(24 + 20 * tiltSmoothX, bb_Quib_jscrh - 24 + 20 * tiltSmoothY, 4, 4);
}

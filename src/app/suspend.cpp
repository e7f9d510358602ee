// Losing and regaining the foreground, and switching between a window and
// full screen.
#include "app/c_MyApp.h"

namespace {

// A race suspended while running or loading always comes back paused, with
// its pause menu fully open.
void PauseRule(c_MyApp &a) {
    if (a.mode > 9) {
        a.paused = 1;
        a.pauseSlide = 1;
        a.pauseY = p_Trunc(bb_Quib_jscrh * 0.5f);
    } else {
        a.paused = 0;
        a.pauseSlide = 0;
        a.pauseY = 0;
    }
}

void ArcadeStickOff(c_MyApp &a) {
    DisableKeyboard();
    bb_Quib_iCadeControls = 0;
    for (int i = 0; i <= 18; ++i)
        a.virtualButtons[i] = 0;
}

} // namespace

int c_MyApp::p_OnSuspend() {
    ArcadeStickOff(*this);
    PauseRule(*this);
    SetUpdateRate(5);
    p_Save();
    return 0;
}

int c_MyApp::p_OnResume() {
    PauseRule(*this);
    SetUpdateRate(60);
    ArcadeStickOff(*this);
    return 0;
}

int c_MyApp::p_FullscreenFlip() {
    DesktopMode desk = GetGlfwDesktopMode();
    fullscreen = 1 - fullscreen;
    if (fullscreen == 1)
        SetGlfwWindow(desk.width, desk.height, desk.redBits, desk.greenBits, desk.blueBits, 0, 0, 0,
                      true);
    else
        SetGlfwWindow(640, 480, desk.redBits, desk.greenBits, desk.blueBits, 0, 0, 0, false);
    return 0;
}

// Pieces that more than one menu draws: the spinning gear button of the title
// menu, the pause menu and the options panel, and the console's overscan
// slider of the pause menu and the options panel.
#include "app/c_MyApp.h"

namespace {

constexpr int kOverscanOption = 14;

} // namespace

int c_MyApp::p_GearButton(float x, float y, float spin) {
    // Two cogs turning against each other, then the face that takes the press.
    p_SetRot(-0.66f * gearSpin);
    p_DrawImg(kImgButtons, x, y, 8);
    p_SetRot(0.33f * gearSpin);
    p_DrawImg(kImgButtons, x, y, 9);
    p_SetRot(spin);
    return p_Button(kImgButtons, x, y, 10);
}

void c_MyApp::p_OverscanSlider(float x, float y, float barY) {
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    p_SetSize(2);
    p_Text(x, y, "L1 <      Overscan      > R1", 1, 1);
    p_SetSize(1);
    p_SetCol(0, 128, 255);
    p_Alpha(0.5f);
    p_Rect(x - 128, barY, 256, 9);
    p_SetCol(255, 255, 0);
    p_Alpha(0.75f);
    p_Rect(x - 132 + 2.67f * static_cast<float>(options[kOverscanOption]), y - 8, 8, 16);
}

void c_MyApp::p_ApplyOverscan() {
    int &overscan = options[kOverscanOption];
    if (overscan < 1)
        overscan = 1;
    if (overscan > 96)
        overscan = 96;
    bb_Quib_overscan = static_cast<float>(overscan);
}

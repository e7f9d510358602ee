// Pointer buttons: hit tests of the mouse and the touch slots against boxes
// on the virtual screen. Two of them draw the button they test, so a button
// is always tested against the drawing state it was drawn with.
#include "app/c_MyApp.h"

namespace {

constexpr int kTouchSlots = 10;

// p_Touch reaches further right and down than left and up.
constexpr float kTouchMarginLow = 6.0f;
constexpr float kTouchMarginHigh = 12.0f;

// An open box: its edges belong to the outside.
struct Box {
    float left, top, right, bottom;
    bool Contains(int x, int y) const {
        const float fx = static_cast<float>(x);
        const float fy = static_cast<float>(y);
        return left < fx && fx < right && top < fy && fy < bottom;
    }
};

// The box of an image button: one frame of `slot` at the current drawing
// size, centred where the image is drawn. A slot the game never loaded has
// an all-zero frame size and so an empty box.
Box ButtonBox(const c_MyApp &app, int slot, float x, float y) {
    if (slot < 0 || slot >= c_MyApp::kImageSlots)
        return {x, y, x, y};
    const float frameW = static_cast<float>(app.imageInfo[3 * slot]);
    const float frameH = static_cast<float>(app.imageInfo[3 * slot + 1]);
    const float hw = frameW * app.assetScaleInv * app.drawSizeX / 2;
    const float hh = frameH * app.assetScaleInv * app.drawSizeY / 2;
    return {x - hw, y - hh, x + hw, y + hh};
}

} // namespace

int c_MyApp::p_Button(int slot, float x, float y, int frame) {
    p_DrawImg(slot, x, y, static_cast<float>(frame));
    if (pointerDown <= 0)
        return 0;
    const Box box = ButtonBox(*this, slot, x, y);
    // A slot that is up holds the far-away marker and so lies in no box.
    int hit = 0;
    for (int i = 0; i < kTouchSlots; ++i)
        if (box.Contains(touchX[i], touchY[i]))
            hit = 1;
    return hit;
}

int c_MyApp::p_Button(float x, float y, int frame) {
    return p_Button(kImgIcons, x, y, frame);
}

int c_MyApp::p_Button0(int slot, float x, float y, int frame) {
    p_DrawImg(slot, x, y, static_cast<float>(frame));
    if (pointerDown <= 0)
        return 0;
    return ButtonBox(*this, slot, x, y).Contains(touchX[0], touchY[0]) ? 1 : 0;
}

int c_MyApp::p_Touch(float x, float y, float width, float height) {
    p_Rect(x, y, width, height);
    const Box box{x - kTouchMarginLow, y - kTouchMarginLow, x + width + kTouchMarginHigh,
                  y + height + kTouchMarginHigh};
    int hit = 0;
    for (int i = 0; i < kTouchSlots; ++i)
        if (touchDown[i] != 0 && box.Contains(touchX[i], touchY[i]))
            hit = 1;
    return hit;
}

int c_MyApp::p_MouseIn_Centered(float centreX, float centreY, float width, float height) {
    const Box box{centreX - width / 2, centreY - height / 2, centreX + width / 2,
                  centreY + height / 2};
    int hit = 0;
    for (int i = 0; i < kTouchSlots; ++i)
        if (touchDown[i] != 0 && box.Contains(touchX[i], touchY[i]))
            hit = 1;
    return hit;
}

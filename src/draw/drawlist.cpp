// The draw list: every drawing call of an update appends one 15-float command,
// carrying its own copy of the drawing state, for the next render to replay.
#include <algorithm>

#include "app/c_MyApp.h"

namespace {

// An optional float argument counts as given only above the marker.
bool Given(float v) {
    return v > kUnset;
}

struct InkRow {
    float red, green, blue;
};

// p_Ink's palette of multipliers, by colour 1..9; anything else is grey.
const InkRow kInk[10] = {
    {0.3f, 0.3f, 0.3f}, // 0 and every other value
    {1.0f, 0.1f, 0.1f}, // 1 red
    {1.0f, 0.5f, 0.1f}, // 2 orange
    {1.0f, 1.0f, 0.1f}, // 3 yellow
    {0.1f, 1.0f, 0.1f}, // 4 green
    {0.1f, 1.0f, 1.0f}, // 5 cyan
    {0.1f, 0.1f, 1.0f}, // 6 blue
    {0.5f, 0.1f, 1.0f}, // 7 violet
    {1.0f, 0.1f, 0.5f}, // 8 pink
    {1.0f, 1.0f, 1.0f}, // 9 white
};

float Clamp255(float v) {
    return std::min(255.0f, std::max(0.0f, v));
}

} // namespace

int c_MyApp::p_ResetDraw() {
    drawSizeX = 1.0f;
    drawSizeY = 1.0f;
    drawRotation = 0.0f;
    drawRed = 255.0f;
    drawGreen = 255.0f;
    drawBlue = 255.0f;
    drawAlpha = 1.0f;
    drawBlend = 1;
    return 0;
}

int c_MyApp::p_CLS2D(float red, float green, float blue, float alpha) {
    if (Given(red)) {
        backRed = red;
        backGreen = green;
        backBlue = blue;
        backAlpha = alpha;
    }
    p_ResetDraw();
    drawCount = 0;
    return 0;
}

int c_MyApp::p_SetSize(float x, float y) {
    drawSizeX = x;
    drawSizeY = Given(y) ? y : x;
    return 0;
}

int c_MyApp::p_Alpha(float a) {
    drawAlpha = a;
    return 0;
}

int c_MyApp::p_SetCol(float red, float green, float blue, float alpha) {
    drawRed = red;
    drawGreen = green;
    drawBlue = blue;
    if (Given(alpha))
        drawAlpha = alpha;
    return 0;
}

int c_MyApp::p_SetRot(float angle) {
    drawRotation = -angle;
    return 0;
}

int c_MyApp::p_Ink(int colour, int brightness) {
    const InkRow &row = kInk[colour >= 1 && colour <= 9 ? colour : 0];
    float b = static_cast<float>(brightness) * 255.0f;
    drawRed = Clamp255(row.red * b);
    drawGreen = Clamp255(row.green * b);
    drawBlue = Clamp255(row.blue * b);
    return 0;
}

int c_MyApp::p_Rect(float x, float y, float width, float height) {
    p_AppendCmd(kKindRect, x, y, width, height, 0.0f);
    return 0;
}

int c_MyApp::p_Oval(float x, float y, float radiusX, float radiusY) {
    p_AppendCmd(kKindOval, x, y, radiusX, radiusY, 0.0f);
    return 0;
}

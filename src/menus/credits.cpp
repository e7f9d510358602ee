// The credits panel: a television test card flying in over the title menu,
// with the credit lines scrolling beside the round picture, the title logo at
// the bottom and four corner discs showing screen sizes and frame rates.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "app/c_MyApp.h"

namespace {

constexpr int kSoundClose = 99;
constexpr int kCreditLines = 50; // the last line is the end marker, never shown

int Clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// A line's alpha by its distance from the scroll origin: opaque near it,
// fading out above and below.
float LineAlpha(float offset) {
    const float g = std::fabs(offset / 40.0f) - 0.3f;
    return g < 0 ? 1.0f : (g > 1 ? 0.0f : 1.0f - g);
}

} // namespace

// The card's layout in this update: square cells of a twelfth of the longer
// side, centred on the screen, flying in and growing as the panel slides in.
struct c_MyApp::TestCard {
    float cell;
    int cols, rows;
    float originX, originY;
    int t;    // how far the squares still have to fly
    float ft; // the same as a float
    float a;  // the panel's alpha
    float f;  // the squares' size
};

int c_MyApp::p_CreditBox() {
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
    const int s = creditsSlide;
    TestCard card;
    card.cell = std::max(W / 12.0f, H / 12.0f);
    card.cols = p_Trunc(W / card.cell);
    card.rows = p_Trunc(H / card.cell);
    card.originX = W / 2 - static_cast<float>(card.cols) * card.cell / 2;
    card.originY = H / 2 - static_cast<float>(card.rows) * card.cell / 2;
    card.t = 30 - s;
    card.ft = static_cast<float>(card.t);
    card.a = static_cast<float>(s) / 30.0f;
    card.f = s >= 20 ? card.cell : static_cast<float>(s) / 20.0f * card.cell;

    p_SetSize(1);
    p_SetRot(0);
    p_SetCol(255, 255, 255);
    drawBlend = 1;
    p_Alpha(card.a);
    for (int n = 0; n <= card.cols; ++n)
        for (int m = 0; m <= card.rows; ++m)
            p_TestCardSquare(card, n, m);

    p_SetCol(255, 255, 255);
    p_Alpha(card.a);
    p_DrawImg(kImgTestcard, W / 2, H / 2 - 24.0f * card.ft, 0);

    p_ScrollCredits();
    p_CreditLines(card);

    p_SetCol(255, 255, 255);
    p_SetSize(0.4f);
    p_Alpha(card.a);
    p_DrawImg(kImgLogo, W / 2,
              card.originY + static_cast<float>(card.rows - 1) * card.cell + 4.0f * card.ft, 0);

    p_CreditDiscs(card);
    p_CloseCredits();
    return 0;
}

void c_MyApp::p_TestCardSquare(const TestCard &card, int n, int m) {
    // Every square flies in from its own side.
    const int cols = card.cols, rows = card.rows;
    const float f = card.f;
    int F = n - cols / 2;
    int G = m - rows / 2;
    if (F <= 0)
        F -= 1;
    if (G <= 0)
        G -= 1;
    const float x = card.originX + static_cast<float>(card.t * F * std::abs(F)) +
                    static_cast<float>(n) * card.cell - f / 2;
    const float y = card.originY + static_cast<float>(card.t * G * std::abs(G)) +
                    static_cast<float>(m) * card.cell - f / 2;
    const bool border = n == 0 || m == 0 || n == cols || m == rows;
    if (border)
        p_SetCol(0, 0, 0);
    else
        p_SetCol(255, 255, 255);
    p_Rect(x, y, f + 1, f + 1);

    if (!border) {
        // The last inner row's middle cells join into a bar.
        p_SetCol(128, 128, 128);
        if (m == rows - 1 && n >= 4 && n <= cols - 3)
            p_Rect(x - 6, y + 2, n == cols - 3 ? f + 4 : f + 24, f - 4);
        else
            p_Rect(x + 2, y + 2, f - 4, f - 4);
        return;
    }
    const bool corner = (n == 0 || n == cols) && (m == 0 || m == rows);
    if (!corner)
        p_TestCardInset(card, n, m, x, y);
}

void c_MyApp::p_TestCardInset(const TestCard &card, int n, int m, float x, float y) {
    // The border's colour ramps: red to green along the top, grey along the
    // bottom, green to blue down the left and red to blue down the right.
    const int cols = card.cols, rows = card.rows;
    const float f = card.f;
    const int p = cols > 2 ? (n - 1) * 512 / (cols - 2) : 0;
    const int q = rows > 2 ? (m - 1) * 512 / (rows - 2) : 0;
    if (m == 0) {
        p_SetCol(static_cast<float>(Clamp255(p)), static_cast<float>(Clamp255(512 - p)), 0);
        p_Rect(x + 8, y, f - 16, f);
    } else if (m == rows) {
        const float g = static_cast<float>(Clamp255(cols > 2 ? (n - 1) * 255 / (cols - 2) : 0));
        p_SetCol(g, g, g);
        p_Rect(x + 8, y, f - 16, f);
    } else if (n == 0) {
        p_SetCol(0, static_cast<float>(Clamp255(512 - q)), static_cast<float>(Clamp255(q)));
        p_Rect(x, y + 8, f, f - 16);
    } else {
        p_SetCol(static_cast<float>(Clamp255(512 - q)), 0, static_cast<float>(Clamp255(q)));
        p_Rect(x, y + 8, f, f - 16);
    }
}

void c_MyApp::p_ScrollCredits() {
    // Up and Down both speed the text up in the same direction.
    creditsScroll -= 0.3f;
    if (p_MenuHeld(ActionDown) || p_MenuHeld(ActionUp))
        creditsScroll -= 1.5f;
    if (creditsScroll < -16.0f) {
        creditsLine += 1;
        creditsScroll += 16.0f;
    }
}

void c_MyApp::p_CreditLines(const TestCard &card) {
    p_SetCol(255, 255, 255);
    p_SetSize(1);
    for (int j = -3; j <= 4; ++j) {
        int i = (j + creditsLine) % (kCreditLines - 1);
        if (i < 0)
            i += kCreditLines - 1;
        const float fj = static_cast<float>(j);
        p_Alpha(LineAlpha(creditsScroll + 16.0f * fj));
        p_Text(bb_Quib_jscrw / 2 + 24,
               creditsScroll + bb_Quib_jscrh / 2 - 24.0f * card.ft + 16.0f * fj,
               bb_Quib_CreditText[i], 0.8f, 0.8f);
    }
}

void c_MyApp::p_CreditDiscs(const TestCard &card) {
    // A white ring around a grey face in each corner.
    const float f = card.f;
    const auto disc = [this, f](float cx, float cy) {
        p_SetCol(255, 255, 255);
        p_Oval(cx, cy, f, f);
        p_SetCol(128, 128, 128);
        p_Oval(cx, cy, f - 3, f - 3);
        p_SetCol(255, 255, 255);
    };
    const auto numbers = [this](float cx, float cy, int top, int middle, int bottom) {
        p_Text(cx, cy - 16, std::to_string(top), 0.8f, 0.8f);
        p_Text(cx, cy, std::to_string(middle), 0.8f, 0.8f);
        p_Text(cx, cy + 16, std::to_string(bottom), 0.8f, 0.8f);
    };
    const float cols = static_cast<float>(card.cols), rows = static_cast<float>(card.rows);
    const float leftX = card.originX + 1.5f * card.cell - 6.0f * card.ft;
    const float rightX = card.originX + (cols - 1.5f) * card.cell + 6.0f * card.ft;
    const float topY = card.originY + 1.5f * card.cell - 3.0f * card.ft;
    const float bottomY = card.originY + (rows - 1.5f) * card.cell + 3.0f * card.ft;

    p_SetSize(1);
    p_SetRot(0);
    p_Alpha(card.a);
    disc(leftX, topY);
    numbers(leftX, topY, DeviceWidth(), DeviceHeight(), smoothUpdateFps);
    disc(rightX, topY);
    numbers(rightX, topY, p_Trunc(bb_Quib_jscrw), p_Trunc(bb_Quib_jscrh), smoothFps);
    disc(leftX, bottomY);
    p_SetSize(1);
    p_DrawImg(kImgButtons, leftX, bottomY, 12);
    disc(rightX, bottomY);
    p_SetSize(0.3f);
    p_DrawImg(kImgMakerLogo, rightX, bottomY, 0);
    p_SetSize(1);
}

void c_MyApp::p_CloseCredits() {
    // Any tap closes, unless the press that opened the panel is still held.
    if (pointerDown > 0 && pointerLock == 0) {
        pointerLock = 1;
        creditsOpen = 0;
        p_PlaySFX(kSoundClose, 1.0f);
    }
    if (keyLock == 0 &&
        (p_MenuHeld(ActionButton6) || p_MenuHeld(ActionButton1) || p_MenuHeld(ActionButton2))) {
        keyLock = 1;
        creditsOpen = 0;
        p_PlaySFX(kSoundClose, 1.0f);
    }
}

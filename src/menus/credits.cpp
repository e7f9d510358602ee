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

} // namespace

int c_MyApp::p_CreditBox() {
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
    const int s = creditsSlide;
    const auto held = [this](int action) { return p_PlayKeyAll(action, 1) != 0; };

    const float cell = std::max(W / 12.0f, H / 12.0f);
    const int cols = p_Trunc(W / cell);
    const int rows = p_Trunc(H / cell);
    const float originX = W / 2 - static_cast<float>(cols) * cell / 2;
    const float originY = H / 2 - static_cast<float>(rows) * cell / 2;
    const int t = 30 - s; // how far the squares still have to fly
    const float ft = static_cast<float>(t);
    const float a = static_cast<float>(s) / 30.0f;
    const float f = s >= 20 ? cell : static_cast<float>(s) / 20.0f * cell;

    p_SetSize(1);
    p_SetRot(0);
    p_SetCol(255, 255, 255);
    drawBlend = 1;
    p_Alpha(a);

    // The test-card grid; every square flies in from its own side.
    for (int n = 0; n <= cols; ++n) {
        for (int m = 0; m <= rows; ++m) {
            int F = n - cols / 2;
            int G = m - rows / 2;
            if (F <= 0)
                F -= 1;
            if (G <= 0)
                G -= 1;
            const float x = originX + static_cast<float>(t * F * std::abs(F)) +
                            static_cast<float>(n) * cell - f / 2;
            const float y = originY + static_cast<float>(t * G * std::abs(G)) +
                            static_cast<float>(m) * cell - f / 2;
            const bool border = n == 0 || m == 0 || n == cols || m == rows;
            if (border)
                p_SetCol(0, 0, 0);
            else
                p_SetCol(255, 255, 255);
            p_Rect(x, y, f + 1, f + 1);

            if (!border) {
                p_SetCol(128, 128, 128);
                if (m == rows - 1 && n >= 4 && n <= cols - 3)
                    p_Rect(x - 6, y + 2, n == cols - 3 ? f + 4 : f + 24, f - 4);
                else
                    p_Rect(x + 2, y + 2, f - 4, f - 4);
                continue;
            }
            const bool corner = (n == 0 || n == cols) && (m == 0 || m == rows);
            if (corner)
                continue;
            const int p = cols > 2 ? (n - 1) * 512 / (cols - 2) : 0;
            const int q = rows > 2 ? (m - 1) * 512 / (rows - 2) : 0;
            if (m == 0) {
                p_SetCol(static_cast<float>(Clamp255(p)), static_cast<float>(Clamp255(512 - p)), 0);
                p_Rect(x + 8, y, f - 16, f);
            } else if (m == rows) {
                const float g =
                    static_cast<float>(Clamp255(cols > 2 ? (n - 1) * 255 / (cols - 2) : 0));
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
    }

    p_SetCol(255, 255, 255);
    p_Alpha(a);
    p_DrawImg(kImgTestcard, W / 2, H / 2 - 24.0f * ft, 0);

    // Up and Down both speed the text up in the same direction.
    creditsScroll -= 0.3f;
    if (held(ActionDown) || held(ActionUp))
        creditsScroll -= 1.5f;
    if (creditsScroll < -16.0f) {
        creditsLine += 1;
        creditsScroll += 16.0f;
    }

    p_SetCol(255, 255, 255);
    p_SetSize(1);
    for (int j = -3; j <= 4; ++j) {
        int i = (j + creditsLine) % (kCreditLines - 1);
        if (i < 0)
            i += kCreditLines - 1;
        const float g = std::fabs((creditsScroll + 16.0f * static_cast<float>(j)) / 40.0f) - 0.3f;
        p_Alpha(g < 0 ? 1.0f : (g > 1 ? 0.0f : 1.0f - g));
        p_Text(W / 2 + 24, creditsScroll + H / 2 - 24.0f * ft + 16.0f * static_cast<float>(j),
               bb_Quib_CreditText[i], 0.8f, 0.8f);
    }

    p_SetCol(255, 255, 255);
    p_SetSize(0.4f);
    p_Alpha(a);
    p_DrawImg(kImgLogo, W / 2, originY + static_cast<float>(rows - 1) * cell + 4.0f * ft, 0);

    // Corner discs: a white ring around a grey face.
    p_SetSize(1);
    p_SetRot(0);
    p_Alpha(a);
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
    const float leftX = originX + 1.5f * cell - 6.0f * ft;
    const float rightX = originX + (static_cast<float>(cols) - 1.5f) * cell + 6.0f * ft;
    const float topY = originY + 1.5f * cell - 3.0f * ft;
    const float bottomY = originY + (static_cast<float>(rows) - 1.5f) * cell + 3.0f * ft;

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

    // Any tap closes, unless the press that opened the panel is still held.
    if (pointerDown > 0 && pointerLock == 0) {
        pointerLock = 1;
        creditsOpen = 0;
        p_PlaySFX(kSoundClose, 1.0f);
    }
    if (keyLock == 0 && (held(ActionButton6) || held(ActionButton1) || held(ActionButton2))) {
        keyLock = 1;
        creditsOpen = 0;
        p_PlaySFX(kSoundClose, 1.0f);
    }
    return 0;
}

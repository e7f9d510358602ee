// The loading screen: the maker's logo on dark blue with a ring of dots
// spinning round it.
#include <algorithm>
#include <cmath>

#include "app/c_MyApp.h"

namespace {

constexpr float kDegToRad = 0.017453292f;

// Eleven dots stand 16 degrees apart on a circle of radius m / 4, with angle 0 straight up. Alpha
// climbs from 0 at j = 0 to 1 at j = 10, so the leading dot is solid and the tail fades over 160
// degrees.
void Ring(c_MyApp &a, float r, float g, float b, int start, float w, float h, float m) {
    for (int j = 0; j <= 10; ++j) {
        a.p_SetCol(r, g, b);
        a.p_Alpha(static_cast<float>(j) / 10.0f);
        const float theta = static_cast<float>(start + 16 * j) * kDegToRad;
        a.p_Oval(w * 0.5f + std::sin(theta) * m * 0.25f, h * 0.5f - std::cos(theta) * m * 0.25f, 8,
                 8);
    }
}

} // namespace

int c_MyApp::p_WaitStart(int variant) {
    const float w = bb_Quib_jscrw, h = bb_Quib_jscrh;
    const float m = static_cast<float>(p_Trunc(std::min(w, h)));
    // Empties the draw list, so it has to come before the drawing calls.
    p_CLS2D(40, 40, 80, 1);
    const int s = loadingSpin;
    // One dot spacing per call: each dot lands where its neighbour stood.
    loadingSpin = s + 16;
    if (variant == 1)
        Ring(*this, 250, 250, 250, s + 196, w, h, m);
    p_SetCol(255, 255, 0);
    p_Alpha(0.8f);
    p_Oval(w * 0.5f, h * 0.5f, m * 0.3f, m * 0.3f);
    p_SetCol(250, 160, 60);
    p_Alpha(0.7f);
    p_Rect(0, h * 0.4f, w, h * 0.2f);
    p_SetSize(1);
    p_SetRot(0);
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    drawBlend = 1;
    p_DrawImg(kImgMakerLogo, w * 0.5f, h * 0.48f, 0);
    if (variant == 1)
        Ring(*this, 50, 50, 50, s + 16, w, h, m);
    return 0;
}

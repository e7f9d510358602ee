// The render: fit the virtual screen to the device and replay the draw list
// that the last update recorded, in device pixels.
#include "app/c_MyApp.h"

int c_MyApp::p_OnRender() {
    p_MeasureRate(lastRenderTime, renderFps, smoothFps);

    const int w = DeviceWidth();
    const int h = DeviceHeight();
    const float W = static_cast<float>(w);
    const float H = static_cast<float>(h);

    // Background, one pixel larger than the device on every side.
    SetColor(backRed, backGreen, backBlue);
    SetAlpha(backAlpha);
    DrawRect(-1, -1, W + 2, H + 2);
    SetColor(255, 255, 255);
    SetAlpha(1.0f);

    // A new device size reloads every picture at the matching resolution.
    if (w != lastDeviceWidth || h != lastDeviceHeight) {
        loadStep = 1;
        lastDeviceWidth = w;
        lastDeviceHeight = h;
    }
    if (w <= 0 || h <= 0)
        return 0; // nothing can be fitted into an empty window

    const float o = bb_Quib_overscan;
    const float sx = (W - 2 * o) / bb_Quib_rawscrw;
    const float sy = (H - 2 * o) / bb_Quib_rawscrh;
    scaleX = sx;
    scaleY = sy;
    if (sy > sx) {
        fitAxis = 2;
        scaleX = sy;
        bb_Quib_jscrw = W / (H / bb_Quib_rawscrh);
        bb_Quib_jscrh = H / (H / bb_Quib_rawscrh);
    } else {
        fitAxis = 1;
        scaleY = sx;
        bb_Quib_jscrw = W / (W / bb_Quib_rawscrw);
        bb_Quib_jscrh = H / (W / bb_Quib_rawscrw);
    }
    landscape = bb_Quib_jscrh <= bb_Quib_jscrw ? 1 : 0;

    const float x0 = o;
    const float y0 = o * H / W;
    const float s = scaleX;
    const float *list = drawList.data();
    if (drawCount > 14) {
        for (int p = 0; p < drawCount - 14; p += kCmdFloats) {
            const float *e = list + p;
            SetAlpha(e[kCmdAlpha]);
            SetColor(e[kCmdRed], e[kCmdGreen], e[kCmdBlue]);
            SetBlend(0);
            if (e[kCmdBlend] == 3.0f)
                SetBlend(1);
            const float kind = e[kCmdKind];
            if (kind == kKindRect) {
                DrawRect(x0 + s * e[kCmdX], y0 + s * e[kCmdY], s * e[kCmdSizeX], s * e[kCmdSizeY]);
            } else if (kind == kKindOval) {
                const float cx = x0 + s * e[kCmdX], cy = y0 + s * e[kCmdY];
                DrawOval(cx - s * e[kCmdSizeX], cy - s * e[kCmdSizeY], 2 * s * e[kCmdSizeX],
                         2 * s * e[kCmdSizeY]);
            } else if (kind == kKindLine) {
                DrawLine(x0 + s * e[kCmdX], y0 + s * e[kCmdY], x0 + s * e[kCmdSizeX],
                         y0 + s * e[kCmdSizeY]);
            } else if (kind > -1.0f) {
                // Only slots 0..99 name a picture; anything beyond draws nothing.
                const int slot = p_Trunc(kind);
                if (slot < kImageSlots && images[slot] != 0)
                    DrawImage(images[slot], x0 + s * e[kCmdX], y0 + s * e[kCmdY], e[kCmdRot],
                              s * e[kCmdSizeX] * assetScaleInv, s * e[kCmdSizeY] * assetScaleInv,
                              p_Trunc(e[kCmdFrame]));
            }
        }
    }
    SetAlpha(0.5f);
    SetColor(255, 255, 255);
    return 0;
}

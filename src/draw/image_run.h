// A run of image commands drawn with one state: the race draws hundreds of
// tiles, spinners and sparks a frame, each a command as p_DrawImg records
// it. The state is read from the fields once for the run. Written through
// p_DrawImg, every command's float stores might, to the compiler, be stores
// to those float fields, and it read them all again for each command.
#pragma once

#include "app/c_MyApp.h"

struct ImageRun {
    float rotation, sizeX, sizeY, alpha, red, green, blue, blend;

    explicit ImageRun(const c_MyApp &app)
        : rotation(app.drawRotation), sizeX(app.drawSizeX), sizeY(app.drawSizeY),
          alpha(app.drawAlpha), red(app.drawRed), green(app.drawGreen), blue(app.drawBlue),
          blend(static_cast<float>(app.drawBlend)) {}

    // As p_DrawImg(slot, x, y, frame) with the run's state: the same slots
    // written, and nothing when the list is full.
    void Put(c_MyApp &app, int slot, float x, float y, float frame) const {
        const int n = app.drawCount;
        if (n > c_MyApp::kDrawListLimit - 1)
            return;
        float *cmd = app.drawList.data() + n;
        cmd[c_MyApp::kCmdKind] = static_cast<float>(slot);
        cmd[c_MyApp::kCmdX] = x;
        cmd[c_MyApp::kCmdY] = y;
        cmd[c_MyApp::kCmdRot] = rotation;
        cmd[c_MyApp::kCmdSizeX] = sizeX;
        cmd[c_MyApp::kCmdSizeY] = sizeY;
        cmd[c_MyApp::kCmdFrame] = frame;
        cmd[c_MyApp::kCmdAlpha] = alpha;
        cmd[c_MyApp::kCmdRed] = red;
        cmd[c_MyApp::kCmdGreen] = green;
        cmd[c_MyApp::kCmdBlue] = blue;
        cmd[c_MyApp::kCmdBlend] = blend;
        app.drawCount = n + c_MyApp::kCmdFloats;
    }
};

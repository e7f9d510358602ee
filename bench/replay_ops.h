// A recorded frame turned into device-pixel drawing, as the game's render
// replays it: the background first, then one operation per command with the
// virtual screen fitted to the window. The peer benchmarks draw these with
// their own libraries; the game's backend replays the list through the game.
#pragma once

#include <cstdint>
#include <vector>

#include "frame_file.h"

namespace bench {

struct Op {
    enum Kind { Rect, Oval, Line, Image } kind = Rect;
    int slot = 0;       // Image: the image slot
    int frame = 0;      // Image: the frame
    float x = 0, y = 0; // Rect, Oval: top left; Line: start; Image: handle
    float w = 0, h = 0; // Rect, Oval: size; Line: end point
    float rotation = 0; // Image: degrees, counter-clockwise on the screen
    float scaleX = 1, scaleY = 1;
    uint8_t r = 255, g = 255, b = 255, a = 255;
    bool additive = false;
};

struct DeviceFrame {
    bool opaqueBackground = true; // the background may be painted by a clear
    uint8_t back[3] = {0, 0, 0};
    std::vector<Op> ops; // the background rectangle is ops[0]
};

DeviceFrame ToDevice(const RecordedFrame &frame, int width, int height);

// Edges of an ellipse whose larger radius is `radius` device pixels: enough
// that no chord strays more than a quarter pixel from the curve.
int OvalEdges(float radius);

// Where frame `frame` of a picture `pictureW` wide lies.
void FrameCorner(int pictureW, int frameW, int frameH, int frame, int &x, int &y);

} // namespace bench

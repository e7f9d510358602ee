// The renderer: a frame's drawing queued and drawn in as few draw calls as
// it takes. No GL, GLFW or OpenAL headers here, so the benchmarks and pixel
// checks can reach it.
#pragma once

#include <string>

namespace backend {

bool InitRenderer(std::string &error);
void BeginFrame(int width, int height);
void EndFrame();     // draws everything queued for this frame
void FlushDrawing(); // draws what is queued so far (before textures change)
// Whether the frame just ended repeats what the screen shows, pixel for
// pixel: then nothing was drawn, and the frame need not be shown.
bool FrameRepeatsScreen();
// The screen may have lost what it showed (exposed, resized): the next frame
// is drawn and shown, even if it repeats the last one.
void ShowNextFrame();
void ShutdownRenderer();

// From the next frame on, draws the plain way: every drawing call its own
// draw call, always blended, nothing culled, trimmed or folded into the
// background, the background drawn as a rectangle. The picture must come
// out the same either way.
void SetPlainRendering(bool on);

} // namespace backend

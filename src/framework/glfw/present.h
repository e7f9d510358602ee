// How a drawn frame reaches the window (see present.cpp).
#pragma once

struct GLFWwindow;

namespace backend {

// With the window's context current and its framebuffer width x height:
// chooses how frames are shown, and tells the renderer whether the back
// buffer is left as it was.
void ChoosePresent(int width, int height);
// Before a frame of width x height is drawn.
void BeforeDrawing(GLFWwindow *window, int width, int height);
// Shows the frame drawn in the back buffer.
void Present(GLFWwindow *window, int width, int height);

} // namespace backend

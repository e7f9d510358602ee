// What the pieces of the desktop backend share with each other. Only the
// backend's own files include this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"
#include "framework/glfw/gl_api.h"
#include "framework/glfw/images.h"

struct GLFWwindow;

namespace backend {

// --- window.cpp -------------------------------------------------------------------
GLFWwindow *Window(); // nullptr before RunApp opened it
double Now();         // seconds on the monotonic clock since the program started
int FramebufferWidth();
int FramebufferHeight();
bool InRender(); // inside p_OnRender
// The data folder (found on first use) and a file in it.
const std::string &DataDir();
std::string DataPath(std::string_view relative);
// One line on stderr, prefixed with the program's name.
void Warn(const std::string &message);

// --- input.cpp ----------------------------------------------------------------------
void InstallInputCallbacks(GLFWwindow *window);
// Moves what the devices did since the last call into what the next update
// reads. Everything the game can learn about input in one update passes
// through here, so this is where recording and replaying will sit.
void SampleInput();
// Forgets held keys and buttons (the window lost focus).
void ReleaseAllInput();

// --- scaled.cpp -----------------------------------------------------------------------
// Copies of pictures resampled to the size their frames are drawn at (see
// there). The copy of `image` to draw instead, and the place of its handle,
// for a frame drawn unturned at `scaleX` x `scaleY` with its top left corner
// at (cornerX, cornerY); 0 when there is none to use.
Image ScaledCopy(Image image, float cornerX, float cornerY, float scaleX, float scaleY, float &x,
                 float &y);
void NextScaledCopyFrame(); // a new frame begins
// Drops the copies of `source`, or all copies for 0.
void DropScaledCopies(Image source);

// --- render.cpp -------------------------------------------------------------------------
bool InitRenderer(std::string &error);
void BeginFrame(int width, int height);
void EndFrame();     // draws everything queued for this frame
void FlushDrawing(); // draws what is queued so far (before textures change)
void ShutdownRenderer();

// --- audio.cpp ------------------------------------------------------------------------------
void InitAudio(); // opens the sound device (or says once that there is none)
void ShutdownAudio();

} // namespace backend

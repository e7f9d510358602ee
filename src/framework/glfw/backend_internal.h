// What the pieces of the desktop backend share with each other. Only the
// backend's own files include this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"
#include "framework/glfw/gl_api.h"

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

// --- images.cpp -----------------------------------------------------------------------
struct Picture {
    GLuint texture = 0;
    int width = 0, height = 0; // texels
    int frameW = 0, frameH = 0, frameCount = 0, columns = 1;
    bool midHandle = false;
    std::vector<uint8_t> opaqueFrame; // 1 when every texel of the frame is fully opaque
    GLint filter = 0;                 // the filter now set on the texture
};
const Picture *FindPicture(Image image);
void SetPictureFilter(Image image, GLint filter);
void ShutdownImages(); // worker threads stopped, textures released
// A texture of w x h texels in the pictures' layout, clamped at its edges,
// bound, its texels not yet given.
GLuint NewTexture(int w, int h);
// A picture of the backend's own making: premultiplied B, G, R, A texels,
// rows from the top. Its handle is never given to the game.
Image MakePicture(const uint8_t *bgra, int w, int h, int frameW, int frameH, int frameCount,
                  bool midHandle);
// A picture's texels as uploaded, read back from its texture.
bool ReadPicture(Image image, std::vector<uint8_t> &bgra);
// Gives a picture's texture back for reuse and its handle up.
void ReleasePicture(Image image);
// Counts up whenever any picture's texels change (one is made or given up).
uint32_t PictureGeneration();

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

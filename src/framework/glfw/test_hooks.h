// Ways for the backend's own tests to look inside: read a drawn frame back
// and see what the renderer kept from frame to frame. No GL, GLFW or OpenAL
// headers here.
#pragma once

#include <cstdint>
#include <vector>

namespace backend {

// The next frame, once drawn and before it is shown, is copied into
// `pixels` as RGBA rows from the top; its size goes to width and height.
void CaptureNextFrame(std::vector<uint8_t> *pixels, int *width, int *height);

// How many copies of pictures resampled to the size they are drawn at are held.
int ScaledCopyCount();
// How many frames of pictures drawn smaller at a moving place have been
// resampled for the place they were drawn at, since the start.
int ResampledFrameCount();

// How many filled ovals that held still are drawn from pictures of their own.
int OvalCopyCount();

// Whether the last frame's opening draws came from a copy of the screen.
bool DrawnFromScreenCopy();
// How many runs of draws the copy of the screen holds.
int ScreenCopyHeldRuns();
// Whether frames are shown in a way that leaves the back buffer as it was,
// and whether the last frame drew the copy of the screen only where the
// back buffer no longer held it.
bool BackBufferKept();
bool DrawnOverKeptBack();
// Whether the last frame, over the one before it in the back buffer, was
// drawn only where it differed from that one.
bool DrawnWhereChanged();

// How many of the software rasterizer's threads are placed on cores (none
// with another driver, or with one core to choose from), and whether they
// now share one core rather than every core the game may use.
int RasterizerThreadCount();
bool RasterizerThreadsTogether();
// Gives the rasterizer's threads every core the game may use, for good: for
// frames drawn as fast as they come rather than paced.
void FreeRasterizerThreads();

// Whether what holds still from frame to frame may be drawn from copies
// (pictures drawn smaller, the screen's repeated opening draws); on unless
// turned off. Off shows what a frame costs when everything in it moves.
void KeepStillFrameCopies(bool on);

// While on, the decode-ahead workers stop each file after its header
// checks, before decoding it: LoadImage then meets files still coming.
void HoldDecodingAfterChecks(bool hold);

} // namespace backend

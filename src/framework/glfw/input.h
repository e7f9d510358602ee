// Keyboard, mouse and joysticks as one update sees them, and the ways a
// replay or the backend itself stands in for the player.
#pragma once

#include "framework/common/replay.h"

struct GLFWwindow;

namespace backend {

void InstallInputCallbacks(GLFWwindow *window);
// Moves what the devices did since the last call into what the next update
// reads. Everything the game can learn about input in one update passes
// through here, so this is where recording and replaying will sit.
void SampleInput();
// Forgets held keys and buttons (the window lost focus).
void ReleaseAllInput();
// What the current update reads, with the characters GetChar has handed out
// so far in it.
const replay::Input &CurrentInput();
// Replaces what the devices did: the next update reads `input` (its
// characters are what GetChar hands out).
void ReplayInput(const replay::Input &input);
// A press and release of `code` that the next sample reports, as if the
// player had tapped the key.
void InjectTap(int code);
// Whether the screenshot key was pressed since the last call.
bool TakeScreenshotRequest();

} // namespace backend

// What the window, the input and the desktop chores of the backend share
// beyond backend_internal.h: replays, screenshots and pad mappings. Only the
// backend's own files include this.
#pragma once

#include "framework/common/replay.h"

namespace backend {

// --- window.cpp ----------------------------------------------------------------
// $HOME, or the password database's home when it is unset; nullptr when
// there is none.
const char *HomeDir();

// --- input.cpp -----------------------------------------------------------------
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

// --- gamepad_db.cpp --------------------------------------------------------------
// Adds the player's own pad mappings to GLFW's (after glfwInit).
void LoadGamepadMappings();

} // namespace backend

// GLFW's keys and pad buttons in the framework's codes. No GLFW headers
// here, so the tests reach the tables without a display.
#pragma once

namespace backend {

// A GLFW key token to the framework's key code (Windows virtual-key number),
// or -1 when the game has no code for it.
int TranslateKey(int glfwKey);
// Number of GLFW gamepad buttons and the framework's button for each.
inline constexpr int kGamepadButtons = 15;
int GamepadButton(int glfwGamepadButton);

} // namespace backend

// The window and what comes with it: the clock, the framebuffer's size, the
// data folder and the program's voice on stderr.
#pragma once

#include <string>
#include <string_view>

struct GLFWwindow;

namespace backend {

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
// $HOME, or the password database's home when it is unset; nullptr when
// there is none.
const char *HomeDir();

} // namespace backend

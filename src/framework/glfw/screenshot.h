// Screenshots: where they go, how they are named, and writing one. No
// window needed, so the tests reach them directly.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace backend {

// $XDG_CONFIG_HOME/user-dirs.dirs (or ~/.config/user-dirs.dirs).
std::string UserDirsFile(const char *xdgConfigHome, const char *home);
// The pictures folder: $XDG_PICTURES_DIR when absolute, else its line in
// user-dirs.dirs (`userDirs` is that file's text), else ~/Pictures. Empty
// when there is no home at all.
std::string PicturesDir(const char *env, std::string_view userDirs, const char *home);
// "tarvolo-2026-12-18-15-04-05.png", and "-2", "-3"... before ".png" for
// the second and later pictures of the same second.
std::string ScreenshotName(const std::tm &when, int number);
// Writes RGBA rows (top first) as an RGB PNG into `dir` (made when missing)
// under the first free name for `when`; an existing file is never replaced.
bool SaveScreenshot(const std::string &dir, const std::tm &when, const uint8_t *rgba, int width,
                    int height, std::string &path, std::string &error);

} // namespace backend

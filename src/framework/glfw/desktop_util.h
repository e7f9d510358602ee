// Desktop chores that need no window: the pad mapping file, where
// screenshots go and how they are named. Kept apart so the tests reach them
// without a display.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "framework/glfw/skipped_lines.h"

namespace backend {

// --- the player's own files ------------------------------------------------------------
// $XDG_CONFIG_HOME/tarvolo/NAME, or ~/.config/tarvolo/NAME when XDG_CONFIG_HOME
// is unset or not absolute. Empty when there is no home.
std::string ConfigFile(const char *xdgConfigHome, const char *home, std::string_view name);

// --- pad mappings -------------------------------------------------------------------
// $XDG_CONFIG_HOME/tarvolo/gamecontrollerdb.txt, or ~/.config/tarvolo/... when
// XDG_CONFIG_HOME is unset or not absolute. Empty when there is no home.
std::string GamepadMappingFile(const char *xdgConfigHome, const char *home);

// One line of a mapping file: "GUID,name,key:value,key:value,...". Blank
// lines and '#' comments are no mappings; a bad line says why.
enum class MappingLine { Blank, Good, Bad };
MappingLine CheckMappingLine(std::string_view line, std::string *why = nullptr);

struct MappingFilter {
    std::string good; // the good lines, one per line, for GLFW
    int goodCount = 0;
    SkippedLines skipped; // the bad lines, and why
};
MappingFilter FilterMappings(std::string_view text);

// --- screenshots -----------------------------------------------------------------------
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

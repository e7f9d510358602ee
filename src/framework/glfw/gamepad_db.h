// The player's own pad mappings: where the file is, which of its lines are
// good, and handing those to GLFW. Only the last needs GLFW; no GLFW headers
// here, so the tests reach the rest without a display.
#pragma once

#include <string>
#include <string_view>

#include "framework/glfw/skipped_lines.h"

namespace backend {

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

// Adds the player's own pad mappings to GLFW's (after glfwInit).
void LoadGamepadMappings();

} // namespace backend

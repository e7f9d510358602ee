// The player's own keys. $XDG_CONFIG_HOME/tarvolo/keys.txt gives an action
// all of its keys, one line per action ("accelerate = Space, J"). The game
// asks for its actions by the framework's key codes, so the keys are bound by
// a table from each GLFW key to the codes it presses. Without the file every
// key presses the code TranslateKey gives it, as always.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/glfw/skipped_lines.h"

namespace backend {

class KeyMap {
public:
    KeyMap(); // every key as TranslateKey has it
    // The framework codes a GLFW key presses: none, one, or one per action
    // the file gave it. Empty for keys outside GLFW's range.
    const std::vector<int> &Codes(int glfwKey) const;

private:
    friend struct KeyFile;
    std::vector<std::vector<int>> codes_;
};

// A key file read: the keys it gives, and its bad lines, which are skipped.
struct KeyFile {
    KeyMap map;
    SkippedLines skipped;
    static KeyFile Parse(std::string_view text);
};

// $XDG_CONFIG_HOME/tarvolo/keys.txt (~/.config/tarvolo/keys.txt). Empty
// when there is no home.
std::string KeyBindingFile(const char *xdgConfigHome, const char *home);

// Reads the player's key file, when there is one, into the keys the window's
// keyboard uses; its bad lines are reported on stderr. Once, at start.
void LoadKeyBindings();
const KeyMap &CurrentKeyMap();

} // namespace backend

// Where things live: the data folder, the saved state and the player's own
// files. Only path choices here, kept apart so the tests reach them directly.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// $XDG_DATA_HOME/tarvolo/state.txt, or ~/.local/share/tarvolo/state.txt when
// XDG_DATA_HOME is unset or not absolute. Empty when there is no home at all.
std::string DefaultStateFile(const char *xdgDataHome, const char *home);

// $XDG_CONFIG_HOME/tarvolo/NAME, or ~/.config/tarvolo/NAME when XDG_CONFIG_HOME
// is unset or not absolute. Empty when there is no home.
std::string ConfigFile(const char *xdgConfigHome, const char *home, std::string_view name);

struct DataDirChoice {
    std::string path; // the folder to read from (even when it is missing)
    bool found = false;
    std::string looked; // the places looked at, for the message when not found
};
// The data folder: the option, else the environment, else the first of
// <exe dir>/data, <exe dir>/../share/tarvolo and the install path that is a
// folder. `isDir` is asked about candidate paths.
DataDirChoice ChooseDataDir(const std::string &option, const char *env, const std::string &exeDir,
                            const std::string &installDir,
                            const std::function<bool(const std::string &)> &isDir);

// "" when the chosen data folder is there, can be read and holds at least
// one of `pictures` (paths relative to it); else a line naming the folder,
// what is wrong and what was expected.
std::string DataFolderProblem(const DataDirChoice &choice,
                              const std::vector<std::string> &pictures);

} // namespace backend

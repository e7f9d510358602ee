// Where the game's data folder is.
#include "framework/glfw/backend_util.h"

namespace backend {

DataDirChoice ChooseDataDir(const std::string &option, const char *env, const std::string &exeDir,
                            const std::string &installDir,
                            const std::function<bool(const std::string &)> &isDir) {
    DataDirChoice c;
    // An explicit choice is never second-guessed: when it is wrong the player
    // should hear about that folder, not get another one silently.
    std::string chosen = !option.empty() ? option : (env != nullptr && env[0] ? env : "");
    if (!chosen.empty()) {
        c.path = chosen;
        c.looked = chosen;
        c.found = isDir(chosen);
        return c;
    }
    std::vector<std::string> candidates;
    if (!exeDir.empty()) {
        candidates.push_back(exeDir + "/data");
        candidates.push_back(exeDir + "/../share/tarvolo");
    }
    if (!installDir.empty())
        candidates.push_back(installDir);
    for (const std::string &p : candidates) {
        if (!c.looked.empty())
            c.looked += ", ";
        c.looked += p;
        if (isDir(p)) {
            c.path = p;
            c.found = true;
            return c;
        }
    }
    c.path = candidates.empty() ? std::string("data") : candidates.front();
    return c;
}

} // namespace backend

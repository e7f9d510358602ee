// Where the game's files live: the data folder (and whether it holds the
// game), the saved state and the player's own settings.
#include "framework/glfw/paths.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace backend {

// Settles where files live by building path strings, and explains in one line why a data folder
// cannot be used. ChooseDataDir does no file access of its own but asks isDir, and its result is
// what DataFolderProblem then examines on the real disk. The state and config paths are worked out
// from the environment values passed in, without checking or creating anything. No state is kept
// between calls.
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
    // Order is priority: a data folder beside the executable wins over a shared or installed one.
    std::vector<std::string> candidates;
    if (!exeDir.empty()) {
        candidates.push_back(exeDir + "/data");
        candidates.push_back(exeDir + "/../share/tarvolo");
    }
    if (!installDir.empty())
        candidates.push_back(installDir);
    for (const std::string &p : candidates) {
        // Grows with each miss, so with exeDir "/opt/t" and no install path a failed search leaves
        // "/opt/t/data, /opt/t/../share/tarvolo".
        if (!c.looked.empty())
            c.looked += ", ";
        c.looked += p;
        if (isDir(p)) {
            c.path = p;
            c.found = true;
            return c;
        }
    }
    // Nothing matched, so found stays false, but path still names a folder: the first candidate,
    // or "data" relative to the working directory.
    c.path = candidates.empty() ? std::string("data") : candidates.front();
    return c;
}

std::string DataFolderProblem(const DataDirChoice &choice,
                              const std::vector<std::string> &pictures) {
    const std::string expected = "; expected the game's pictures and sounds";
    struct stat st;
    if (!choice.found) {
        // When looked equals path only one place was tried, so something that exists there must be
        // of the wrong kind. After a longer search the message lists every place instead.
        if (stat(choice.path.c_str(), &st) == 0 && choice.looked == choice.path)
            return "the data folder " + choice.path + " is not a folder" + expected;
        return "no data folder at " + choice.looked + expected;
    }
    DIR *dir = opendir(choice.path.c_str());
    if (dir == nullptr)
        return "cannot read the data folder " + choice.path + " (" + std::strerror(errno) + ")" +
               expected;
    // Even an empty folder lists "." and "..", so those are passed over and the first other name
    // settles it.
    bool empty = true;
    while (const dirent *entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    closedir(dir);
    if (empty)
        return "the data folder " + choice.path + " is empty" + expected;
    // One regular file from the list is enough; a folder bearing a picture's name does not count.
    for (const std::string &p : pictures)
        if (stat((choice.path + "/" + p).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return "";
    std::string some;
    // Names three at most: five pictures give "a, b, c and the others", exactly three give no
    // ending.
    for (size_t i = 0; i < pictures.size() && i < 3; ++i)
        some += (i > 0 ? ", " : "") + pictures[i];
    return "the data folder " + choice.path + " holds none of the game's pictures; expected " +
           some + (pictures.size() > 3 ? " and the others" : "");
}

// A relative XDG_DATA_HOME is ignored in favour of home, which only has to be non-empty.
std::string DefaultStateFile(const char *xdgDataHome, const char *home) {
    std::string base;
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/')
        base = xdgDataHome;
    else if (home != nullptr && home[0] != '\0')
        base = std::string(home) + "/.local/share";
    else
        return std::string();
    // Trailing slashes go, so "/srv/d//" becomes "/srv/d"; the size test keeps a lone "/" from
    // being emptied.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/tarvolo/state.txt";
}

std::string ConfigFile(const char *xdgConfigHome, const char *home, std::string_view name) {
    std::string base;
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        base = xdgConfigHome;
    else if (home != nullptr && home[0] != '\0')
        base = std::string(home) + "/.config";
    else
        return std::string();
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The view is copied into a string first because + does not join a std::string and a
    // string_view.
    return base + "/tarvolo/" + std::string(name);
}

} // namespace backend

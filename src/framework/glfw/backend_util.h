// The parts of the desktop backend that need no window, no GL and no sound
// card: file formats, file safety, path choices and key tables. Kept apart so
// the tests can reach them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

// --- WAV ----------------------------------------------------------------------
struct WavData {
    int channels = 0;      // 1 or 2
    int bitsPerSample = 0; // 8 or 16
    int sampleRate = 0;
    std::vector<uint8_t> samples; // whole frames only, as stored in the file
};
// Reads a RIFF/WAVE file holding uncompressed PCM. Anything else, or any
// damage that leaves no sound to play, gives false with a short reason.
bool ParseWav(const uint8_t *bytes, size_t size, WavData &out, std::string *why = nullptr);

// --- files ---------------------------------------------------------------------
// The first `limit` bytes of a regular file. False (and `out` empty) when the
// file is missing, unreadable or not a regular file.
bool ReadFileLimited(const std::string &path, size_t limit, std::string &out);
// Replaces `path` so that a crash at any moment leaves either the old or the
// new contents: temporary file beside it, write, fsync, rename, fsync of the
// folder. Missing folders are made. A symbolic link (or a chain of them) is
// followed and the file it ends at is replaced, so the links stay links. On
// failure the old file is untouched and `error` says why.
bool WriteFileAtomically(const std::string &path, std::string_view data, std::string &error);
// Makes `folder` and the folders above it that are missing (mode 0700).
bool MakeFolders(const std::string &folder);

// --- where things live -----------------------------------------------------------
// $XDG_DATA_HOME/tarvolo/state.txt, or ~/.local/share/tarvolo/state.txt when
// XDG_DATA_HOME is unset or not absolute. Empty when there is no home at all.
std::string DefaultStateFile(const char *xdgDataHome, const char *home);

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

// --- input tables -----------------------------------------------------------------
// A GLFW key token to the framework's key code (Windows virtual-key number),
// or -1 when the game has no code for it.
int TranslateKey(int glfwKey);
// Number of GLFW gamepad buttons and the framework's button for each.
inline constexpr int kGamepadButtons = 15;
int GamepadButton(int glfwGamepadButton);

// --- pictures --------------------------------------------------------------------
// Where frame `frame` lies in a picture cut into frames of fw x fh, left to
// right and row by row. False when the frame is outside the picture.
struct FrameRect {
    int x, y;
};
bool FrameOrigin(int pictureWidth, int frameWidth, int frameHeight, int frame, FrameRect &out);
// Whether a picture of w x h holds `count` frames of fw x fh.
bool FramesFit(int w, int h, int fw, int fh, int count);

} // namespace backend

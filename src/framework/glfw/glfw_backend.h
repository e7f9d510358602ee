// What the program entry tells the desktop backend before RunApp: where the
// data and the saved state live and how the window starts. No GL, GLFW or
// OpenAL headers here, so the entry point stays free of them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace backend {

struct Config {
    std::string dataDir;     // empty: look in the usual places
    std::string stateFile;   // empty: $XDG_DATA_HOME/tarvolo/state.txt
    bool fullscreen = false; // start in full screen at the desktop resolution
    int windowWidth = 0;     // the window's size at start; 0: 640 x 480
    int windowHeight = 0;
    std::string recordFile;  // non-empty: write a replay of this run there
    std::string replayFile;  // non-empty: play this replay instead of the devices
    std::string gameVersion; // written into replays; a replay of another version is refused
    // The recording is one the game keeps on its own: failing to write it
    // costs only the replay, and it is made without a word on stdout.
    bool keptReplay = false;
    // Pictures of which the data folder must hold at least one, else the game
    // does not start; empty: any folder will do.
    std::vector<std::string> dataPictures;
};

// Must come before RunApp; later calls are ignored by a running window.
void Configure(const Config &config);
// Whether RunApp got as far as creating the game (and so has a game to tell of).
bool GameRan();

// The command line: which of the few things the program was asked to do.
enum class Command { Run, Help, Version, Usage, ListReplays };
struct CommandLine {
    Command command = Command::Run;
    Config config;
    bool noRecord = false; // --no-record: this run is not kept
    std::string error;     // for Command::Usage: what was wrong
};
CommandLine ParseCommandLine(int argc, const char *const *argv);
std::string UsageText();

} // namespace backend

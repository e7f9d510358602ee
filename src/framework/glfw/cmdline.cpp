// The command line. A handful of options, so a small parser of our own.
#include "framework/glfw/glfw_backend.h"

#include <cstring>

namespace backend {

namespace {

// "--name VALUE" or "--name=VALUE". Returns false when `arg` is not `name`;
// otherwise stores the value (or the error) and advances `i` past it.
bool TakeValue(const char *name, int argc, const char *const *argv, int &i, std::string &value,
               std::string &error) {
    const char *arg = argv[i];
    // The match below covers just the first n characters, so the character after them decides the
    // case: for "--record" n is 8, and arg[8] is '=' in "--record=a", the terminator in "--record"
    // and '-' in "--record-x". Reading arg[n] stays in bounds because an argument shorter than the
    // name already differs at its own terminator.
    size_t n = std::strlen(name);
    if (std::strncmp(arg, name, n) != 0)
        return false;
    if (arg[n] == '=') {
        // Only the first '=' splits, so "--record=a=b" gives the value "a=b".
        value = arg + n + 1;
    } else if (arg[n] == '\0') {
        if (i + 1 >= argc) {
            error = std::string("option ") + name + " needs an argument";
            // True here means "this was my option", not success: it ends the caller's || chain,
            // and the caller then looks at `error`. `value` is left as it was.
            return true;
        }
        // `i` is the caller's loop index; moving it onto the value keeps the loop from parsing
        // that value as an option.
        value = argv[++i];
    } else {
        return false; // a longer option that merely starts with `name`
    }
    if (value.empty())
        error = std::string("option ") + name + " needs a non-empty argument";
    return true;
}

} // namespace

// Goes through the arguments from left to right and stops at the first one that settles the
// outcome, so "--help --bogus" shows the help while "--bogus --help" is a usage error. Repeated
// options overwrite each other and the last one wins.
CommandLine ParseCommandLine(int argc, const char *const *argv) {
    CommandLine out;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        // Fresh for each argument, so a non-empty text after TakeValue belongs to this one.
        std::string error;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            out.command = Command::Help;
            return out;
        }
        if (std::strcmp(arg, "--version") == 0) {
            out.command = Command::Version;
            return out;
        }
        if (std::strcmp(arg, "--list-replays") == 0) {
            out.command = Command::ListReplays;
            return out;
        }
        if (std::strcmp(arg, "--no-record") == 0) {
            out.noRecord = true;
        } else if (std::strcmp(arg, "--fullscreen") == 0) {
            out.config.fullscreen = true;
        } else if (std::strcmp(arg, "--windowed") == 0) {
            out.config.fullscreen = false;
        } else if (TakeValue("--data-dir", argc, argv, i, out.config.dataDir, error) ||
                   TakeValue("--state-file", argc, argv, i, out.config.stateFile, error) ||
                   TakeValue("--record", argc, argv, i, out.config.recordFile, error) ||
                   TakeValue("--replay", argc, argv, i, out.config.replayFile, error)) {
            if (!error.empty()) {
                out.command = Command::Usage;
                out.error = error;
                return out;
            }
        } else {
            out.command = Command::Usage;
            // An empty argument also lands in the second case, since its first character is the
            // terminator.
            out.error = arg[0] == '-' ? std::string("unknown option ") + arg
                                      : std::string("unexpected argument ") + arg;
            return out;
        }
    }
    // Checked after the loop so that the order of the two options does not matter. TakeValue turns
    // down empty values, so an option that was given has left a non-empty string here.
    if (!out.config.recordFile.empty() && !out.config.replayFile.empty()) {
        out.command = Command::Usage;
        out.error = "--record and --replay cannot be used together";
    }
    return out;
}

// Kept by hand beside ParseCommandLine: an option added or renamed there has to be changed here
// too. "last" and "best:N" get no special treatment in the parser, which stores them in replayFile
// like any file name.
std::string UsageText() {
    return "Usage: tarvolo [OPTION]...\n"
           "A small top-down arcade go-kart game.\n"
           "\n"
           "  --fullscreen         start in full screen at the desktop resolution\n"
           "  --windowed           start in a 640x480 window (the default)\n"
           "  --data-dir DIR       read the game's pictures and sounds from DIR\n"
           "                       (default $TARVOLO_DATA_DIR, else the installed data)\n"
           "  --state-file FILE    keep settings and highscores in FILE\n"
           "                       (default $XDG_DATA_HOME/tarvolo/state.txt)\n"
           "  --record FILE        write everything the game is told into the replay FILE\n"
           "  --replay FILE        play the replay FILE back instead of reading the keys,\n"
           "                       pad and mouse; the saved state is left alone\n"
           "  --replay last        play back the last game, kept on its own\n"
           "  --replay best:N      play back the best run kept of course N (1 to 3)\n"
           "  --list-replays       list the kept replays and exit\n"
           "  --no-record          keep no replay of this game\n"
           "  -h, --help           show this help and exit\n"
           "  --version            show the version and exit\n"
           "Options that take a value also accept --option=VALUE.\n"
           "\n"
           "F11 switches full screen, F12 saves a screenshot, F4 quits.\n"
           "Keys are rebound in $XDG_CONFIG_HOME/tarvolo/keys.txt, pad mappings read\n"
           "from $XDG_CONFIG_HOME/tarvolo/gamecontrollerdb.txt.\n"
           "Every game is recorded into $XDG_STATE_HOME/tarvolo/replays (the newest 20\n"
           "and each course's best run are kept); \"record = off\" in\n"
           "$XDG_CONFIG_HOME/tarvolo/settings.txt turns that off. See tarvolo(6).\n";
}

} // namespace backend

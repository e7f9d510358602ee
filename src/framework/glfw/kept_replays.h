// Every game kept: each run of the game is recorded into the replays folder
// under the date and time it started, the newest few are kept, and each
// course's best run is kept beside them until a better one comes. Played back
// by name: "last", "best:N" or a file. No GL, GLFW or OpenAL headers here, so
// the program entry and the tests reach it directly.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace backend {

struct CommandLine;

inline constexpr int kKeptReplays = 20; // dated recordings kept, the newest
inline constexpr int kKeptCourses = 3;  // each with a best run

// --- where things live ----------------------------------------------------------------
// $XDG_STATE_HOME/tarvolo/replays, or ~/.local/state/tarvolo/replays when
// XDG_STATE_HOME is unset or not absolute. Empty when there is no home.
std::string ReplaysFolder(const char *xdgStateHome, const char *home);
// $XDG_CONFIG_HOME/tarvolo/settings.txt, or ~/.config/tarvolo/settings.txt.
std::string SettingsFile(const char *xdgConfigHome, const char *home);
// Whether the settings leave recording on: "record = off" turns it off,
// "record = on" keeps it. Blank lines and '#' comments are skipped; a line
// it cannot read is named in `complaints` ("line N: why") and changes nothing.
bool RecordingWanted(std::string_view settings, std::vector<std::string> &complaints);

// --- names ------------------------------------------------------------------------------
// "tarvolo-2026-12-18-15-04-05.rpl", with "-2", "-3"... before ".rpl" for the
// second and later recordings started in the same second.
std::string KeptReplayName(const std::tm &when, int number);
// "best-course-2.rpl".
std::string BestReplayName(int course);
// The summary written beside a kept replay: "x.rpl" -> "x.summary".
std::string SummaryPath(const std::string &replayPath);

// --- keeping --------------------------------------------------------------------------------
// Makes the folder, claims a new name there for a recording started at
// `when` (never one that exists), then removes all but the newest `keep` of
// the game's dated recordings. False, with why, when no recording can be
// made there.
bool StartKeptReplay(const std::string &folder, const std::tm &when, int keep, std::string &path,
                     std::string &error);
// Removes the oldest of the dated recordings beyond the newest `keep`, and
// their summaries. Only names the game makes are looked at.
void RemoveOldReplays(const std::string &folder, int keep);

// What became of a recorded run, for its summary.
struct RunSummary {
    int course = 0;         // where the game got to
    int score = 0;          // its final score
    int seconds = 0;        // how long the run lasted
    std::string started;    // "2026-12-18 15:04:05"
    std::string finalState; // the state string the game had at the end
};
enum class Kept { Yes, Unreadable, Failed };
// After the run: reads the recording back; one that cannot be read (its
// writing failed, which was reported then) is removed and Unreadable comes
// back. A readable one gets its summary and becomes the best run of every
// course whose first place in the best-ten table it took, replacing the
// previous best atomically. Failed, with why, when a summary or a best run
// could not be written; the recording itself is kept then.
Kept FinishKeptReplay(const std::string &path, std::string_view gameVersion, const RunSummary &run,
                      std::string &error);

// The first place of `course`'s best-ten table in a saved state string; 0
// when the state holds no such table (a first run).
int FirstPlace(std::string_view state, int course);

// --- playing back ------------------------------------------------------------------------------
// "last" is the newest dated recording in `folder`, "best:N" the best run of
// course N; anything else is a file and comes back as it is. False, with a
// one-line reason, when the name asks for something that is not kept.
bool ResolveReplay(const std::string &folder, const std::string &name, std::string &path,
                   std::string &error);
// One line per kept replay, the newest recording first and the best runs
// last: name, date, course, final score, length.
std::vector<std::string> ListKeptReplays(const std::string &folder, std::string_view gameVersion);

// --- for the program entry
// ------------------------------------------------------------------------ The kept replay of this
// run, or an empty path when none is made: asked not to (--no-record, the settings), another
// recording or a replay was asked for, or the folder cannot take one (said in one line).
struct KeptRun {
    std::string path;
    std::time_t started = 0;
};
KeptRun StartKeptRun(const CommandLine &commandLine);
// After RunApp: true when the run's replay is kept.
bool FinishKeptRun(const KeptRun &run, std::string_view gameVersion, int course, int score,
                   const std::string &finalState);
// "--replay last" and "--replay best:N" made into a path; false after one
// line on stderr when it names nothing kept.
bool ResolveReplayOption(std::string &replayFile);
// --list-replays: exit status 0.
int PrintKeptReplays(std::string_view gameVersion);

} // namespace backend

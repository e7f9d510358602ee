// Kept replays: the replays folder, the names of its recordings, which of
// them stay, each course's best run, and playing them back by name.
//
// The folder holds only what the game made there: dated recordings
// ("tarvolo-<date>-<time>[-n].rpl"), the best runs ("best-course-N.rpl") and
// beside each a one-line summary of how the run ended (".summary"), which
// the replay itself does not say. Nothing else in the folder is touched.
#include "framework/glfw/kept_replays.h"

#include "framework/common/replay.h"
#include "framework/glfw/files.h"
#include "framework/glfw/glfw_backend.h"
#include "framework/glfw/window.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {

namespace {

constexpr const char *kPrefix = "tarvolo-";
constexpr const char *kSuffix = ".rpl";
constexpr const char *kSummarySuffix = ".summary";
// Saved-state fields: a table of 20 values and its check per course, after
// the 25 settings, their check, 8 flag words and theirs. Row 0 of the best
// list comes first in each table.
constexpr int kFirstTableField = 35;
constexpr int kTableFields = 21;

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// $XDG_<x>_HOME when absolute, else ~/<fallback>.
std::string XdgBase(const char *env, const char *home, const char *fallback) {
    if (env != nullptr && env[0] == '/')
        return WithoutTrailingSlashes(env);
    if (home != nullptr && home[0] != '\0')
        return WithoutTrailingSlashes(home) + "/" + fallback;
    return std::string();
}

std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r'))
        --b;
    return std::string(s.substr(a, b - a));
}

bool AllDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A dated recording's name as its sort key: the date and time digits, then
// the number within the second. False for every other name.
struct DatedKey {
    std::string stamp; // "20261218150405"
    int number = 1;
    bool operator<(const DatedKey &o) const {
        return stamp != o.stamp ? stamp < o.stamp : number < o.number;
    }
};
bool ParseDatedName(std::string_view name, DatedKey &key) {
    const std::string_view prefix = kPrefix, suffix = kSuffix;
    // tarvolo-YYYY-MM-DD-hh-mm-ss[-n].rpl
    if (name.size() < prefix.size() + 19 + suffix.size() ||
        name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix)
        return false;
    std::string_view body = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    static const int kFieldSizes[] = {4, 2, 2, 2, 2, 2};
    key = DatedKey();
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        std::string_view field = body.substr(at, size_t(kFieldSizes[i]));
        if (field.size() != size_t(kFieldSizes[i]) || !AllDigits(field))
            return false;
        key.stamp += std::string(field);
        at += field.size();
        if (i < 5) {
            if (at >= body.size() || body[at] != '-')
                return false;
            ++at;
        }
    }
    if (at == body.size())
        return true;
    std::string_view number = body.substr(at + 1);
    if (body[at] != '-' || !AllDigits(number) || number.size() > 6 || number[0] == '0')
        return false;
    key.number = std::atoi(std::string(number).c_str());
    return key.number >= 2;
}

struct Dated {
    DatedKey key;
    std::string name;
};
// The dated recordings in `folder`, oldest first.
std::vector<Dated> DatedReplays(const std::string &folder) {
    std::vector<Dated> out;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return out;
    while (const dirent *entry = readdir(dir)) {
        Dated d;
        d.name = entry->d_name;
        if (ParseDatedName(d.name, d.key))
            out.push_back(d);
    }
    closedir(dir);
    std::sort(out.begin(), out.end(), [](const Dated &a, const Dated &b) { return a.key < b.key; });
    return out;
}

bool IsRegularFile(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The part file a recording into `folder/name` was written to
// ("name.XXXXXX.part"), when the game that made it was killed before it took
// its name; empty when there is none.
std::string PartFileOf(const std::string &folder, const std::string &name) {
    std::string found;
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return found;
    const std::string suffix = ".part";
    while (const dirent *entry = readdir(dir)) {
        std::string_view entryName = entry->d_name;
        if (entryName.size() == name.size() + 1 + 6 + suffix.size() &&
            entryName.compare(0, name.size(), name) == 0 && entryName[name.size()] == '.' &&
            entryName.substr(entryName.size() - suffix.size()) == suffix) {
            found = folder + "/" + std::string(entryName);
            break;
        }
    }
    closedir(dir);
    return IsRegularFile(found) ? found : std::string();
}

// A recording's file, or its part file while the name is still empty (the
// game was killed, or is still playing): what was flushed of it plays.
std::string RecordingFile(const std::string &folder, const std::string &name) {
    const std::string path = folder + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        std::string part = PartFileOf(folder, name);
        if (!part.empty())
            return part;
    }
    return path;
}

std::string Hex32(uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// The summary's line: "course 2 score 1234 seconds 95 started 2026-12-18 15:04:05
// replay <crc>", the CRC being that of the replay file it belongs to, so that
// a summary left from another replay is not believed.
std::string SummaryText(const RunSummary &run, uint32_t replayCrc) {
    return "course " + std::to_string(run.course) + " score " + std::to_string(run.score) +
           " seconds " + std::to_string(run.seconds) + " replay " + Hex32(replayCrc) + " started " +
           run.started + "\n";
}

struct ReadSummary {
    bool found = false;
    int course = 0, score = 0, seconds = 0;
    std::string started;
};
ReadSummary ParseSummary(const std::string &text, uint32_t replayCrc) {
    ReadSummary s;
    int course = 0, score = 0, seconds = 0;
    char crc[16] = {}, date[16] = {}, time[16] = {};
    if (std::sscanf(text.c_str(), "course %d score %d seconds %d replay %8s started %10s %8s",
                    &course, &score, &seconds, crc, date, time) != 6 ||
        crc != Hex32(replayCrc))
        return s;
    s.found = true;
    s.course = course;
    s.score = score;
    s.seconds = seconds;
    s.started = std::string(date) + " " + time;
    return s;
}

std::string FormatLength(int seconds) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d", seconds / 60, seconds % 60);
    return buf;
}

std::string FormatDate(const std::tm &when) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return buf;
}

std::string ReplaysFolderHere() {
    return ReplaysFolder(std::getenv("XDG_STATE_HOME"), HomeDir());
}

} // namespace

// --- where things live ----------------------------------------------------------------

std::string ReplaysFolder(const char *xdgStateHome, const char *home) {
    std::string base = XdgBase(xdgStateHome, home, ".local/state");
    return base.empty() ? base : base + "/tarvolo/replays";
}

std::string SettingsFile(const char *xdgConfigHome, const char *home) {
    std::string base = XdgBase(xdgConfigHome, home, ".config");
    return base.empty() ? base : base + "/tarvolo/settings.txt";
}

bool RecordingWanted(std::string_view settings, std::vector<std::string> &complaints) {
    bool wanted = true;
    int lineNo = 0;
    size_t at = 0;
    while (at < settings.size()) {
        size_t eol = settings.find('\n', at);
        if (eol == std::string_view::npos)
            eol = settings.size();
        std::string line = Trim(settings.substr(at, eol - at));
        at = eol + 1;
        ++lineNo;
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        std::string key = Trim(line.substr(0, eq == std::string::npos ? line.size() : eq));
        std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
        std::string why;
        if (eq == std::string::npos)
            why = "not \"name = value\"";
        else if (key != "record")
            why = "no setting called \"" + key.substr(0, 40) + "\"";
        else if (value == "on")
            wanted = true;
        else if (value == "off")
            wanted = false;
        else
            why = "record is \"on\" or \"off\", not \"" + value.substr(0, 40) + "\"";
        if (!why.empty())
            complaints.push_back("line " + std::to_string(lineNo) + ": " + why);
    }
    return wanted;
}

// --- names ------------------------------------------------------------------------------

std::string KeptReplayName(const std::tm &when, int number) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%s%04d-%02d-%02d-%02d-%02d-%02d", kPrefix, when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    std::string name = buf;
    if (number > 1)
        name += "-" + std::to_string(number);
    return name + kSuffix;
}

std::string BestReplayName(int course) {
    return "best-course-" + std::to_string(course) + kSuffix;
}

std::string SummaryPath(const std::string &replayPath) {
    const std::string suffix = kSuffix;
    std::string stem = replayPath;
    if (stem.size() >= suffix.size() &&
        stem.compare(stem.size() - suffix.size(), suffix.size(), suffix) == 0)
        stem.resize(stem.size() - suffix.size());
    return stem + kSummarySuffix;
}

// --- keeping --------------------------------------------------------------------------------

bool StartKeptReplay(const std::string &folder, const std::tm &when, int keep, std::string &path,
                     std::string &error) {
    if (folder.empty()) {
        error = "there is no home folder to keep it in";
        return false;
    }
    if (!MakeFolders(folder)) {
        error = "cannot make the folder " + folder + ": " + std::strerror(errno);
        return false;
    }
    // The name is claimed with O_EXCL: two games started in the same second
    // each get their own.
    for (int number = 1; number <= 1000; ++number) {
        path = folder + "/" + KeptReplayName(when, number);
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
        close(fd);
        RemoveOldReplays(folder, keep);
        return true;
    }
    error = "too many recordings started in the same second";
    return false;
}

void RemoveOldReplays(const std::string &folder, int keep) {
    std::vector<Dated> all = DatedReplays(folder);
    if (int(all.size()) <= keep)
        return;
    for (size_t i = 0; i + size_t(std::max(keep, 0)) < all.size(); ++i) {
        std::string path = folder + "/" + all[i].name;
        if (!IsRegularFile(path))
            continue; // a folder or a link of that name is not one of ours
        unlink(path.c_str());
        std::string summary = SummaryPath(path);
        if (IsRegularFile(summary))
            unlink(summary.c_str());
        std::string part = PartFileOf(folder, all[i].name);
        if (!part.empty())
            unlink(part.c_str());
    }
}

int FirstPlace(std::string_view state, int course) {
    if (course < 1 || course > kKeptCourses)
        return 0;
    const int field = kFirstTableField + kTableFields * (course - 1);
    size_t at = 0;
    for (int i = 0; i < field; ++i) {
        at = state.find('|', at);
        if (at == std::string_view::npos)
            return 0;
        ++at;
    }
    // A complete table is there only when its check field is.
    size_t end = state.find('|', at);
    std::string_view rest = state.substr(at);
    int separators = int(std::count(rest.begin(), rest.end(), '|'));
    if (end == std::string_view::npos || separators < kTableFields)
        return 0;
    return int(std::strtol(std::string(state.substr(at, end - at)).c_str(), nullptr, 10));
}

Kept FinishKeptReplay(const std::string &path, std::string_view gameVersion, const RunSummary &run,
                      std::string &error) {
    replay::Player player;
    if (!player.Load(path, gameVersion, error)) {
        unlink(path.c_str());
        return Kept::Unreadable;
    }
    std::string bytes;
    if (!ReadFileLimited(path, replay::kMaxFileSize, bytes)) {
        error = "cannot read back " + path;
        return Kept::Failed;
    }
    const uint32_t crc = replay::Crc32(bytes);
    std::string why;
    if (!WriteFileAtomically(SummaryPath(path), SummaryText(run, crc), why)) {
        error = "cannot write the summary of " + path + ": " + why;
        return Kept::Failed;
    }
    // The tables only ever gain a new first place from a game that beat it,
    // so a first place higher than at the start is this run's.
    const std::string folder = path.substr(0, path.find_last_of('/'));
    for (int course = 1; course <= kKeptCourses; ++course) {
        const int before = FirstPlace(player.State(), course);
        const int after = FirstPlace(run.finalState, course);
        if (after <= before)
            continue;
        RunSummary best = run;
        best.course = course;
        best.score = after;
        const std::string bestPath = folder + "/" + BestReplayName(course);
        // The summary goes first: one that does not match the replay beside
        // it is not believed, so a crash between the two is harmless.
        if (!WriteFileAtomically(SummaryPath(bestPath), SummaryText(best, crc), why) ||
            !WriteFileAtomically(bestPath, bytes, why)) {
            error = "cannot keep the best run of course " + std::to_string(course) + " in " +
                    bestPath + ": " + why;
            return Kept::Failed;
        }
    }
    return Kept::Yes;
}

// --- playing back ------------------------------------------------------------------------------

bool ResolveReplay(const std::string &folder, const std::string &name, std::string &path,
                   std::string &error) {
    path = name;
    if (name == "last") {
        std::vector<Dated> all = DatedReplays(folder);
        if (folder.empty() || all.empty()) {
            error = "no replay is kept in " + (folder.empty() ? std::string("(no home)") : folder) +
                    " yet";
            return false;
        }
        path = RecordingFile(folder, all.back().name);
        return true;
    }
    if (name.compare(0, 5, "best:") != 0)
        return true;
    const std::string n = name.substr(5);
    if (n.size() != 1 || n[0] < '1' || n[0] > '0' + kKeptCourses) {
        error = "--replay best:N takes a course number from 1 to " + std::to_string(kKeptCourses) +
                ", not \"" + n.substr(0, 20) + "\"";
        return false;
    }
    path = folder + "/" + BestReplayName(n[0] - '0');
    if (folder.empty() || !IsRegularFile(path)) {
        error = "no best run of course " + n + " is kept in " +
                (folder.empty() ? std::string("(no home)") : folder) + " yet";
        return false;
    }
    return true;
}

std::vector<std::string> ListKeptReplays(const std::string &folder, std::string_view gameVersion) {
    std::vector<std::string> names;
    std::vector<Dated> dated = DatedReplays(folder);
    for (auto it = dated.rbegin(); it != dated.rend(); ++it)
        names.push_back(it->name);
    for (int course = 1; course <= kKeptCourses; ++course)
        if (IsRegularFile(folder + "/" + BestReplayName(course)))
            names.push_back(BestReplayName(course));

    std::vector<std::string> lines;
    for (const std::string &name : names) {
        const std::string path = folder + "/" + name;
        std::string bytes, summaryText;
        ReadFileLimited(RecordingFile(folder, name), replay::kMaxFileSize, bytes);
        ReadFileLimited(SummaryPath(path), 4096, summaryText);
        ReadSummary summary = ParseSummary(summaryText, replay::Crc32(bytes));
        std::string date = summary.started;
        DatedKey key;
        if (date.empty() && ParseDatedName(name, key)) {
            const std::string &s = key.stamp;
            date = s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + " " +
                   s.substr(8, 2) + ":" + s.substr(10, 2) + ":" + s.substr(12, 2);
        }
        if (date.empty())
            date = "-";
        std::string line = name + "  " + date + "  ";
        replay::Player player;
        std::string error;
        if (!player.Parse(bytes, name, gameVersion, error)) {
            // "the replay NAME is damaged: ..." -> "is damaged: ..."
            const std::string lead = "the replay " + name + " ";
            if (error.compare(0, lead.size(), lead) == 0)
                error = error.substr(lead.size());
            lines.push_back(line + "cannot be played: " + error);
            continue;
        }
        if (summary.found)
            line += "course " + std::to_string(summary.course) + "  score " +
                    std::to_string(summary.score) + "  " + FormatLength(summary.seconds);
        else
            line += "course ?  score ?";
        line += " (" + std::to_string(player.Updates()) + " updates";
        line += player.CutShort() ? ", cut short)" : ")";
        lines.push_back(line);
    }
    return lines;
}

// --- for the program entry
// ------------------------------------------------------------------------

KeptRun StartKeptRun(const CommandLine &commandLine) {
    KeptRun run;
    const Config &config = commandLine.config;
    // A replay played back is never recorded again, and --record chose its own file.
    if (commandLine.noRecord || !config.recordFile.empty() || !config.replayFile.empty())
        return run;
    const std::string settingsPath = SettingsFile(std::getenv("XDG_CONFIG_HOME"), HomeDir());
    std::string settings;
    if (!settingsPath.empty() && ReadFileLimited(settingsPath, 64 * 1024, settings)) {
        std::vector<std::string> complaints;
        bool wanted = RecordingWanted(settings, complaints);
        for (size_t i = 0; i < complaints.size() && i < 3; ++i)
            Warn(settingsPath + " " + complaints[i]);
        if (!wanted)
            return run;
    }
    run.started = std::time(nullptr);
    std::tm when{};
    localtime_r(&run.started, &when);
    std::string error;
    if (!StartKeptReplay(ReplaysFolderHere(), when, kKeptReplays, run.path, error)) {
        Warn("this game is not recorded: " + error);
        run.path.clear();
    }
    return run;
}

bool FinishKeptRun(const KeptRun &run, std::string_view gameVersion, int course, int score,
                   const std::string &finalState) {
    // No file: no game ran (the window never opened).
    if (run.path.empty() || !IsRegularFile(run.path))
        return false;
    RunSummary summary;
    summary.course = course;
    summary.score = score;
    summary.seconds = int(std::max<std::time_t>(0, std::time(nullptr) - run.started));
    std::tm when{};
    localtime_r(&run.started, &when);
    summary.started = FormatDate(when);
    summary.finalState = finalState;
    std::string error;
    switch (FinishKeptReplay(run.path, gameVersion, summary, error)) {
    case Kept::Yes:
        return true;
    case Kept::Unreadable:
        return false; // what went wrong was said when the writing failed
    case Kept::Failed:
        Warn(error);
        return true;
    }
    return false;
}

bool ResolveReplayOption(std::string &replayFile) {
    if (replayFile.empty())
        return true;
    std::string path, error;
    if (!ResolveReplay(ReplaysFolderHere(), replayFile, path, error)) {
        Warn(error);
        return false;
    }
    replayFile = path;
    return true;
}

int PrintKeptReplays(std::string_view gameVersion) {
    const std::string folder = ReplaysFolderHere();
    std::vector<std::string> lines = ListKeptReplays(folder, gameVersion);
    if (lines.empty())
        std::printf("no replays are kept in %s\n",
                    folder.empty() ? "(no home folder)" : folder.c_str());
    for (const std::string &line : lines)
        std::printf("%s\n", line.c_str());
    return 0;
}

} // namespace backend

// The replays the game keeps on its own: which recordings stay, when a run
// becomes a course's best, the names "last" and "best:N", the settings line
// that turns recording off, and a disk that fills up under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <dirent.h>

#include "app/c_MyApp.h"
#include "framework/common/replay.h"
#include "framework/glfw/files.h"
#include "framework/glfw/glfw_backend.h"
#include "framework/glfw/kept_replays.h"

namespace {

// Goes into each recording when it is opened, and is passed again when the recording is finished
// or listed, so reader and writer agree on the game's version.
const char *kVersion = "9.9.9";

// Gives a fixed local time, so expected file names can be written out in full. The fields follow
// std::tm: years count from 1900 and months from 0, so 11 is December and the default is
// 2026-12-18 15:04:05. Only the second varies, which is enough to make one recording older or
// newer than another.
std::tm When(int second = 5) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 18;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_sec = second;
    return t;
}

// A saved state whose three best-ten tables start with `first`; the rest
// of every table is 0 and the checks are left to the game.
std::string StateWithFirstPlaces(int c1, int c2, int c3) {
    std::string s;
    // The tables come after 35 leading fields, and each is 21 fields long. Counting fields from 0,
    // the three first places are therefore fields 35, 56 and 77. FirstPlaceReadsTheGamesOwnState
    // checks the same places against a state string the game itself makes, so a change to the
    // layout has to be made here as well.
    for (int i = 0; i < 35; ++i)
        s += "0|";
    for (int first : {c1, c2, c3}) {
        s += std::to_string(first) + "|";
        for (int i = 1; i < 21; ++i)
            s += "0|";
    }
    return s;
}

// Gives each test its own temporary tree and the helpers that play a game's part: Record claims a
// name and writes a recording, Finish ends the run and may make it a course's best. Read, Entries
// and Best then look at what is left on disk. GoogleTest builds a new object for each test, so
// nothing carries over.
class KeptReplays : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/tarvolo-kept-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        folder = root + "/state/tarvolo/replays"; // made on the way
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }

    // The temporary stream is flushed and closed at the end of the statement, so the bytes can be
    // read back at once. It makes no folders and reports no failure: the parent folder must exist
    // before the call.
    static void Write(const std::string &path, const std::string &bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // A file that is missing reads as an empty string. OnlyANewFirstPlaceReplacesACoursesBest
    // relies on this to compare a best run that does not exist yet with "".
    static std::string Read(const std::string &path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // Bare names, without the folder, and in a set so that the order readdir gives does not
    // matter. A folder that does not exist gives an empty set.
    std::set<std::string> Entries() const {
        std::set<std::string> out;
        if (DIR *d = opendir(folder.c_str())) {
            while (const dirent *e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                    out.insert(e->d_name);
            closedir(d);
        }
        return out;
    }
    // A recording of a game that started from `state`, into a freshly
    // claimed name; `updates` (each moving the mouse) tells one from another.
    // False when its writing failed.
    bool Record(const std::string &state, int updates, int second, std::string &path) {
        std::string error;
        // Claiming the name also makes the folder and rotates the oldest recordings out, so each
        // call to Record can remove files from earlier calls.
        if (!backend::StartKeptReplay(folder, When(second), backend::kKeptReplays, path, error))
            return false;
        replay::Recorder r;
        if (!r.Open(path, kVersion, state, error))
            return false;
        replay::Seen seen;
        seen.deviceW = 640;
        seen.deviceH = 480;
        seen.desktop = {1920, 1080, 8, 8, 8};
        seen.rate = 60;
        seen.clock = 100;
        // One outcome serves for all events and for the commit: the saved state stays what it was
        // at the start. A new first place comes in later, through the final state handed to
        // Finish.
        replay::Outcome after;
        after.seed = 1234;
        after.saved = state;
        r.Record(replay::Event::Create, seen, after);
        int64_t clock = seen.clock;
        for (int i = 0; i < updates; ++i) {
            // The clock is kept as a 64-bit local because AdvanceClock changes it by reference,
            // and is then narrowed into what the recorder sees. The remainder is a member, so it
            // carries on from one recording to the next within a test.
            replay::AdvanceClock(clock, remainder, 60);
            seen.clock = static_cast<int>(clock);
            seen.input.mouseX = float(i);
            r.Record(replay::Event::Update, seen, after);
            r.Record(replay::Event::Render, seen, after);
        }
        // The results of the single events are not looked at, so a write that failed on the way
        // has to show here, as it does when AFullDiskCostsOnlyThatRecording limits the file size.
        return r.Commit(after, error);
    }
    // The short form for tests that expect success. It returns a value, so it cannot use
    // ASSERT_TRUE, which returns from a void function; after a failure the test goes on with
    // whatever path was set.
    std::string Record(const std::string &state, int updates, int second = 5) {
        std::string path;
        EXPECT_TRUE(Record(state, updates, second, path));
        return path;
    }
    // Ends a run the way the game would. The 75 seconds are what the list shows as 1:15. Course
    // and score only describe the run: whether it becomes a best is decided by the first places in
    // its starting and final states.
    backend::Kept Finish(const std::string &path, const std::string &finalState, int course,
                         int score, std::string &error) {
        backend::RunSummary run;
        run.course = course;
        run.score = score;
        run.seconds = 75;
        run.started = "2026-12-18 15:04:05";
        run.finalState = finalState;
        return backend::FinishKeptReplay(path, kVersion, run, error);
    }
    std::string Best(int course) const { return folder + "/" + backend::BestReplayName(course); }

    // The root exists once SetUp is done, but the folder does not: a test that writes into it
    // directly must first call MakeFolders or start a replay.
    std::string root, folder;
    int remainder = 0;
};

// The first recording of a second has no number, so the next one is -2 and there is no -1.
TEST(KeptReplayNames, DatedByTheSecondAndNumberedAfterTheFirst) {
    EXPECT_EQ(backend::KeptReplayName(When(), 1), "tarvolo-2026-12-18-15-04-05.rpl");
    EXPECT_EQ(backend::KeptReplayName(When(), 12), "tarvolo-2026-12-18-15-04-05-12.rpl");
    EXPECT_EQ(backend::BestReplayName(3), "best-course-3.rpl");
    EXPECT_EQ(backend::SummaryPath("/r/best-course-3.rpl"), "/r/best-course-3.summary");
}

TEST(KeptReplayNames, FolderAndSettingsFollowTheXdgHomes) {
    EXPECT_EQ(backend::ReplaysFolder("/st", "/home/p"), "/st/tarvolo/replays");
    EXPECT_EQ(backend::ReplaysFolder("/st//", "/home/p"), "/st/tarvolo/replays");
    // A home that is not an absolute path counts as not set and the default under the user's home
    // is used; an empty one does too, as the settings case below shows. With neither home known
    // the result is empty, which StartKeptReplay refuses.
    EXPECT_EQ(backend::ReplaysFolder("relative", "/home/p"),
              "/home/p/.local/state/tarvolo/replays");
    EXPECT_EQ(backend::ReplaysFolder(nullptr, "/home/p/"), "/home/p/.local/state/tarvolo/replays");
    EXPECT_EQ(backend::ReplaysFolder(nullptr, nullptr), "");
    EXPECT_EQ(backend::SettingsFile("/cfg", "/home/p"), "/cfg/tarvolo/settings.txt");
    EXPECT_EQ(backend::SettingsFile("", "/home/p"), "/home/p/.config/tarvolo/settings.txt");
}

TEST(KeptReplaySettings, RecordOffTurnsItOffAndBadLinesAreNamed) {
    struct Case {
        const char *settings;
        bool wanted;
        std::vector<std::string> complaints;
    } cases[] = {
        {"", true, {}},
        {"record = off\n", false, {}},
        {"record=off", false, {}},
        {"  record\t=  off \r\n", false, {}},
        {"# record = off\n\n", true, {}},
        {"record = off\nrecord = on\n", true, {}},
        {"record = maybe\n", true, {"line 1: record is \"on\" or \"off\", not \"maybe\""}},
        {"\ncolour = red\nrecord = off\n", false, {"line 2: no setting called \"colour\""}},
        {"record off\n", true, {"line 1: not \"name = value\""}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> complaints;
        EXPECT_EQ(backend::RecordingWanted(c.settings, complaints), c.wanted) << c.settings;
        EXPECT_EQ(complaints, c.complaints) << c.settings;
    }
}

TEST(KeptReplayState, FirstPlaceOfEachCourse) {
    // The values cover a score below zero and the largest 32-bit int, so neither the sign nor the
    // top of the range may be lost.
    const std::string state = StateWithFirstPlaces(900, -5, 2147483647);
    EXPECT_EQ(backend::FirstPlace(state, 1), 900);
    EXPECT_EQ(backend::FirstPlace(state, 2), -5);
    EXPECT_EQ(backend::FirstPlace(state, 3), 2147483647);
    // An empty state gives 0, so a first run has to score above 0 to take a first place.
    EXPECT_EQ(backend::FirstPlace("", 1), 0); // a first run
    // A state cut inside the third table holds only the first two.
    const std::string cut = state.substr(0, state.size() - 10);
    // The last 10 characters are five "0|" fields, so the third table keeps 16 of its 21. Its
    // first place is still there in the text, yet it must read as 0, because a table counts only
    // when it is whole.
    EXPECT_EQ(backend::FirstPlace(cut, 2), -5);
    EXPECT_EQ(backend::FirstPlace(cut, 3), 0);
}

TEST(KeptReplayState, FirstPlaceReadsTheGamesOwnState) {
    bbInit();
    auto app = std::make_unique<c_MyApp>();
    // With 3 in all the other rows, reading from a wrong offset gives 3 and not one of the
    // expected values. Each course has ten rows, so the first places are at 0, 10 and 20.
    std::fill(app->records.begin(), app->records.end(), 3); // every row of every list
    const int firsts[] = {4100, -20, 77};
    for (int course = 1; course <= 3; ++course)
        app->records[size_t(10 * (course - 1))] = firsts[course - 1];
    const std::string state = app->p_StateString();
    for (int course = 1; course <= 3; ++course)
        EXPECT_EQ(backend::FirstPlace(state, course), firsts[course - 1]) << "course " << course;
}

TEST_F(KeptReplays, TwentyOneRunsKeepTheNewestTwentyAndNothingElseIsTouched) {
    // Write makes no folders, and here files are put in the folder before the first replay is
    // started.
    ASSERT_TRUE(backend::MakeFolders(folder));
    // What the player or another program put there, and names that are
    // nearly ours, stay.
    const std::set<std::string> foreign = {"notes.txt",
                                           "tarvolo-2026-12-18.rpl",
                                           "tarvolo-2026-12-18-15-04-05-01.rpl",
                                           "tarvolo-2026-12-18-15-04-05.rpl.bak",
                                           "mine.summary",
                                           "best-course-1.rpl",
                                           "best-course-1.summary"};
    for (const std::string &name : foreign)
        Write(folder + "/" + name, "not the game's");
    std::vector<std::string> made;
    for (int run = 0; run < 21; ++run) {
        std::string path, error;
        // All in the same second: the numbers order them, -10 after -9.
        ASSERT_TRUE(backend::StartKeptReplay(folder, When(), backend::kKeptReplays, path, error))
            << error;
        // Nothing is recorded here, because StartKeptReplay leaves an empty file under the name it
        // claims. The summary is added by hand to show that it goes together with its recording.
        Write(backend::SummaryPath(path), "summary");
        made.push_back(path.substr(folder.size() + 1));
    }
    EXPECT_EQ(made[0], "tarvolo-2026-12-18-15-04-05.rpl");
    EXPECT_EQ(made[20], "tarvolo-2026-12-18-15-04-05-21.rpl");
    std::set<std::string> want = foreign;
    // Starting the 21st run removes the oldest, made[0], and its summary. What stays is made[1] to
    // made[20], that is the numbers -2 to -21.
    for (int run = 1; run < 21; ++run) {
        want.insert(made[size_t(run)]);
        want.insert(backend::SummaryPath(made[size_t(run)]));
    }
    EXPECT_EQ(Entries(), want);

    // A later second sorts after every number of an earlier one.
    std::string path, error;
    // This is the 22nd start, so exactly one more goes: made[1], numbered -2. Sorted as plain
    // text, -10 would come before -2 and the wrong recording would be removed.
    ASSERT_TRUE(backend::StartKeptReplay(folder, When(6), backend::kKeptReplays, path, error));
    EXPECT_EQ(Entries().count(made[1]), 0u);
    EXPECT_EQ(Entries().count(made[2]), 1u);
}

TEST_F(KeptReplays, OnlyANewFirstPlaceReplacesACoursesBest) {
    // The steps run in order on one folder, each starting from the first places the one before it
    // ended with. The entries in `replaces` stand for courses 1 to 3.
    struct Step {
        const char *what;
        int before[3], after[3];
        bool replaces[3];
    } steps[] = {
        {"a first run's first game", {0, 0, 0}, {500, 0, 0}, {true, false, false}},
        {"a second-place game", {500, 0, 0}, {500, 0, 0}, {false, false, false}},
        {"a game that beats the best", {500, 0, 0}, {800, 0, 0}, {true, false, false}},
        {"a score of 0 on a fresh course", {800, 0, 0}, {800, 0, 0}, {false, false, false}},
        {"new bests on two courses in one run", {800, 0, 0}, {800, 40, 7}, {false, true, true}},
    };
    // What each best file should hold now. Empty means that no best run has been kept for that
    // course.
    std::string kept[3] = {"", "", ""};
    int updates = 1;
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        // Step n records n updates, so no two recordings have the same bytes, and the counts in
        // the list below tell which step a best run came from.
        const std::string path =
            Record(StateWithFirstPlaces(s.before[0], s.before[1], s.before[2]), updates++);
        std::string error;
        // Course 1 and score 123 are the same in every step and match none of the first places, so
        // a best chosen by the summary and not by the states would show up here.
        ASSERT_EQ(
            Finish(path, StateWithFirstPlaces(s.after[0], s.after[1], s.after[2]), 1, 123, error),
            backend::Kept::Yes)
            << error;
        for (int c = 0; c < 3; ++c) {
            if (s.replaces[c])
                kept[c] = Read(path);
            EXPECT_EQ(Read(Best(c + 1)), kept[c]) << "course " << c + 1;
        }
    }
    // The list tells the best runs by their course and score.
    std::vector<std::string> lines = backend::ListKeptReplays(folder, kVersion);
    // Five recordings, newest first, and then the three best runs.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0].rfind("tarvolo-2026-12-18-15-04-05-5.rpl  2026-12-18 15:04:05  course 1  "
                             "score 123  1:15 (5 updates)",
                             0),
              0u)
        << lines[0];
    // The score is the course's first place, 800, and not the 123 given to Finish. The 3 updates
    // show that it is still the third step's recording.
    EXPECT_EQ(lines[5], "best-course-1.rpl  2026-12-18 15:04:05  course 1  score 800  1:15 "
                        "(3 updates)");
    EXPECT_EQ(lines[7], "best-course-3.rpl  2026-12-18 15:04:05  course 3  score 7  1:15 "
                        "(5 updates)");
}

TEST_F(KeptReplays, DamagedAndStrayFilesInTheList) {
    const std::string good = Record("", 2);
    std::string error;
    ASSERT_EQ(Finish(good, "", 2, 40, error), backend::Kept::Yes) << error;
    // A recording cut short (the game was killed), a summary of another
    // replay beside a good one, and a best run that is not a replay at all.
    Write(folder + "/tarvolo-2026-12-18-15-04-04.rpl", "tarvolo-replay 2\ngame 9.9.9\nstate\n");
    // This recording is from second 6, but the summary put beside it belongs to the one from
    // second 5. The list must not take course, score or length from it, so it shows question
    // marks, with the date from the file's own name.
    const std::string other = Record("", 3, 6);
    Write(backend::SummaryPath(other), Read(backend::SummaryPath(good)));
    Write(Best(2), "junk");
    std::vector<std::string> lines = backend::ListKeptReplays(folder, kVersion);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "tarvolo-2026-12-18-15-04-06.rpl  2026-12-18 15:04:06  course ?  score ?"
                        " (3 updates)");
    EXPECT_EQ(lines[1], "tarvolo-2026-12-18-15-04-05.rpl  2026-12-18 15:04:05  course 2  "
                        "score 40  1:15 (2 updates)");
    EXPECT_EQ(lines[2], "tarvolo-2026-12-18-15-04-04.rpl  2026-12-18 15:04:04  cannot be played: "
                        "is truncated: it has no end line and stops before the recording's "
                        "first flush (the recording did not finish)");
    // The name of a best run holds no date, so with nothing readable inside, the list shows a
    // dash.
    EXPECT_EQ(lines[3], "best-course-2.rpl  -  cannot be played: is not a Tarvolo replay");
}

// A game killed while it played leaves its claimed name empty and what was
// flushed in the part file beside it: that is what "last" plays, and the part
// file goes when its recording is rotated out.
TEST_F(KeptReplays, AKilledGameIsPlayedFromWhatWasFlushed) {
    std::string path, error;
    // Second 4 makes this the oldest recording, so it is the first to go when the later ones are
    // made.
    ASSERT_TRUE(backend::StartKeptReplay(folder, When(4), backend::kKeptReplays, path, error));
    std::string part;
    {
        replay::Recorder r;
        ASSERT_TRUE(r.Open(path, kVersion, "", error)) << error;
        replay::Seen seen;
        seen.deviceW = 640;
        seen.deviceH = 480;
        seen.desktop = {1920, 1080, 8, 8, 8};
        seen.rate = 60;
        replay::Outcome after;
        r.Record(replay::Event::Create, seen, after);
        for (int i = 0; i < 300; ++i) {
            seen.clock += 17;
            r.Record(replay::Event::Update, seen, after);
        }
        r.Flush();
        // The path is taken while the recorder still exists. The block then ends before "last" is
        // looked up, so the recorder is gone by then, as it would be after a kill.
        part = r.PartPath();
        // Gone without Commit or Abandon, as in a kill.
    }
    ASSERT_FALSE(part.empty());
    ASSERT_TRUE(backend::ResolveReplay(folder, "last", path, error)) << error;
    EXPECT_EQ(path, part);
    std::vector<std::string> lines = backend::ListKeptReplays(folder, kVersion);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("cut short"), std::string::npos) << lines[0];

    // Twenty newer recordings, one a second, push the killed one out. The count after them also
    // shows that a committed recording leaves a single file: no part file stays beside it.
    for (int second = 5; second < 5 + backend::kKeptReplays; ++second)
        Record("", 1, second);
    EXPECT_EQ(Entries().count(part.substr(folder.size() + 1)), 0u);
    EXPECT_EQ(Entries().size(), size_t(backend::kKeptReplays));
}

TEST_F(KeptReplays, LastAndBestNamesAndWhatIsMissing) {
    std::string path, error;
    // Nothing kept yet, not even the folder.
    for (const char *name : {"last", "best:1"}) {
        EXPECT_FALSE(backend::ResolveReplay(folder, name, path, error)) << name;
        EXPECT_NE(error.find(folder), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // Ten recordings in one second, so "last" has to choose -10 over -9, which an order by plain
    // text would get wrong.
    Record("", 1);
    for (int n = 0; n < 9; ++n)
        Record("", 1); // -2 .. -10 of the same second
    Write(Best(2), "best of course 2");
    struct Case {
        const char *name;
        bool ok;
        std::string path;
    } cases[] = {
        {"last", true, folder + "/tarvolo-2026-12-18-15-04-05-10.rpl"},
        {"best:2", true, Best(2)},
        {"best:1", false, ""},
        {"best:0", false, ""},
        {"best:4", false, ""},
        {"best:22", false, ""},
        {"best:", false, ""},
        {"best:x", false, ""},
        {"run.rpl", true, "run.rpl"},
        {"lastgame.rpl", true, "lastgame.rpl"},
        {"./last", true, "./last"},
    };
    // "best:" takes one course from 1 to 3, and that course must have a kept run: best:1 is a
    // valid name but fails because only course 2 has one. Anything that is not exactly "last" and
    // does not start with "best:" is passed on unchanged as a path, so "./last" reaches a file of
    // that name.
    for (const Case &c : cases) {
        // A message left from the case before would otherwise pass for this one's.
        error.clear();
        EXPECT_EQ(backend::ResolveReplay(folder, c.name, path, error), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(path, c.path) << c.name;
        else
            EXPECT_FALSE(error.empty()) << c.name;
    }
}

// Runs `body` in a child with files limited to `limit` bytes, as a disk
// that fills up would: writes past it fail with EFBIG instead of a signal.
int WithFileSizeLimit(rlim_t limit, const std::function<int()> &body) {
    // The limit is set in a child because a lowered hard limit cannot normally be raised again,
    // and it would hold for all the later tests. The child has its own memory, so a failed EXPECT
    // in it is lost to the parent: the body has to report by its exit code, and only its files can
    // be checked afterwards.
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit l = {limit, limit};
        // _exit leaves without running the exit handlers or writing out the stdio buffers the
        // child copied from the test program. 99 means that the limit could not be set.
        _exit(setrlimit(RLIMIT_FSIZE, &l) == 0 ? body() : 99);
    }
    int raw = 0;
    // -1 stands for a failed fork, a failed wait or a child ended by a signal, so none of these
    // can be taken for the 0 the tests expect.
    return pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST_F(KeptReplays, AFullDiskCostsOnlyThatRecording) {
    // An earlier best run that must survive.
    const std::string earlier = Record(StateWithFirstPlaces(0, 0, 0), 1);
    std::string error;
    ASSERT_EQ(Finish(earlier, StateWithFirstPlaces(300, 0, 0), 1, 300, error), backend::Kept::Yes);
    const std::string best = Read(Best(1));

    // The disk fills up during the game: the recording stops, is removed at
    // the end, and nothing else changes.
    EXPECT_EQ(WithFileSizeLimit(2048,
                                [&] {
                                    std::string path, why;
                                    // The form of Record that returns false is used because
                                    // failing is what is expected here. 3000 updates are meant to
                                    // go well past 2048 bytes; if they all fit, the 2 tells this
                                    // apart from a wrong result of Finish.
                                    if (Record("", 3000, 6, path))
                                        return 2; // the limit did not bite
                                    backend::Kept k =
                                        Finish(path, StateWithFirstPlaces(900, 0, 0), 1, 900, why);
                                    return k == backend::Kept::Unreadable ? 0 : 1;
                                }),
              0);
    // The path was set in the child and is not known here, so the name is written out from second
    // 6.
    EXPECT_EQ(Entries().count("tarvolo-2026-12-18-15-04-06.rpl"), 0u);
    EXPECT_EQ(Read(Best(1)), best);

    // The game was recorded, but its best run no longer fits: the recording
    // stays, the old best is whole and the reason comes back.
    const std::string path = Record(StateWithFirstPlaces(300, 0, 0), 300, 7);
    // The best run can only fail to fit if the recording is larger than the 512 bytes allowed
    // below. The limit stops writing and not reading, so the recording can still be read in full.
    ASSERT_GT(Read(path).size(), 1024u);
    EXPECT_EQ(WithFileSizeLimit(512,
                                [&] {
                                    std::string why;
                                    backend::Kept k =
                                        Finish(path, StateWithFirstPlaces(900, 0, 0), 1, 900, why);
                                    return k == backend::Kept::Failed &&
                                                   why.find("best run of course 1") !=
                                                       std::string::npos &&
                                                   why.find('\n') == std::string::npos
                                               ? 0
                                               : 1;
                                }),
              0);
    EXPECT_EQ(Read(Best(1)), best);
    EXPECT_EQ(Entries().count("tarvolo-2026-12-18-15-04-07.rpl"), 1u);
}

TEST_F(KeptReplays, AFolderThatCannotBeMadeSaysWhy) {
    // A plain file named "state" stands where the first folder on the way should be, so nothing
    // can be made below it.
    Write(root + "/state", "a file where the folder should be");
    std::string path, error;
    EXPECT_FALSE(backend::StartKeptReplay(folder, When(), backend::kKeptReplays, path, error));
    EXPECT_NE(error.find("cannot make the folder"), std::string::npos) << error;
    EXPECT_FALSE(backend::StartKeptReplay("", When(), backend::kKeptReplays, path, error));
}

TEST(KeptReplayOptions, CommandLine) {
    using backend::Command;
    struct Case {
        std::vector<const char *> args;
        Command command;
        bool noRecord;
        std::string replay;
    } cases[] = {
        {{}, Command::Run, false, ""},
        {{"--no-record"}, Command::Run, true, ""},
        {{"--no-record", "--record", "run.rpl"}, Command::Run, true, ""},
        {{"--list-replays"}, Command::ListReplays, false, ""},
        {{"--windowed", "--list-replays", "--bogus"}, Command::ListReplays, false, ""},
        {{"--replay", "last"}, Command::Run, false, "last"},
        {{"--replay=best:3"}, Command::Run, false, "best:3"},
        {{"--no-recording"}, Command::Usage, false, ""},
    };
    // Two cases show how options combine: --no-record holds even when --record names a file, and
    // --list-replays decides the command even with an unknown option after it. "--no-recording"
    // leads to the usage text, so a longer word does not pass for the option it begins with.
    for (const Case &c : cases) {
        std::vector<const char *> argv = {"tarvolo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        backend::CommandLine cl = backend::ParseCommandLine(int(argv.size()), argv.data());
        // The first case has no arguments, so its args[0] must not be read.
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(cl.command, c.command);
        // The other two commands do not start a game, so what they leave in these fields is not
        // checked.
        if (c.command == Command::Run) {
            EXPECT_EQ(cl.noRecord, c.noRecord);
            EXPECT_EQ(cl.config.replayFile, c.replay);
        }
    }
    for (const char *option :
         {"--replay last", "--replay best:N", "--list-replays", "--no-record", "settings.txt"})
        EXPECT_NE(backend::UsageText().find(option), std::string::npos) << option;
}

} // namespace

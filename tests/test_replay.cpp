// Replays: the file keeps exactly what the game was told, a recorded game
// played back into a fresh game object ends the same, a replay cut short
// plays to its last mark, and one that is damaged, of another format or
// another game is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/c_MyApp.h"
#include "framework/common/replay.h"
#include "framework/common/replay_headless.h"
#include "framework/headless.h"
#include "support/steering_bot.h"

namespace {

using replay::Event;
using replay::Outcome;
using replay::Player;
using replay::Recorder;
using replay::Seen;

// Recording and playing must name the same version, since a replay of another one is refused.
const char *const kVersion = "9.8.7";

std::string TempPath(const char *stem) {
    // mkstemp writes the unique part over the X's, so the name has to be a writable array. The
    // returned path adds the stem and is therefore not the file mkstemp has just created.
    char name[] = "/tmp/tarvolo-replay-XXXXXX";
    int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    return std::string(name) + "-" + stem;
}

// Binary mode keeps the bytes as written, which the checksums and cut positions depend on. A file
// that can't be opened reads as an empty string.
std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Eight lower-case digits with leading zeros, the form of the checksums in marks and the end line.
std::string Hex(uint32_t v) {
    char crc[16];
    std::snprintf(crc, sizeof crc, "%08x", v);
    return crc;
}

// The file with its marks and end line made to vouch for it again, so that
// an edit is judged by what it says rather than by the checksum.
std::string Reseal(const std::string &bytes) {
    std::string out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t e = bytes.find('\n', at);
        // A last line without a newline is taken as it is, so cut files pass through too.
        std::string line = bytes.substr(at, e == std::string::npos ? e : e + 1 - at);
        at = e == std::string::npos ? bytes.size() : e + 1;
        // A mark vouches for the bytes before it, here those already rebuilt in `out`, so one edit
        // changes each later mark as well. For the end line, the text up to the space after the
        // count is kept, so an edited "end 4001" stays 4001 and only its checksum is renewed.
        if (line[0] == '~')
            line = "~" + Hex(replay::Crc32(out)) + "\n";
        else if (line.rfind("end ", 0) == 0)
            line = line.substr(0, line.find(' ', 4)) + " " + Hex(replay::Crc32(out)) + "\n";
        // Appended after its checksum was taken: a mark covers the earlier marks but not itself.
        out += line;
    }
    return out;
}

// Stops at the first difference and names it in `why`. With `update` false the comparison ends
// after device, desktop, clock and rate, so input is held to the recording for updates only.
bool SameSeen(const Seen &a, const Seen &b, bool update, std::string &why) {
    auto differ = [&](const std::string &what) {
        why = what;
        return false;
    };
    if (a.deviceW != b.deviceW || a.deviceH != b.deviceH)
        return differ("device size");
    if (std::memcmp(&a.desktop, &b.desktop, sizeof a.desktop) != 0)
        return differ("desktop mode");
    if (a.clock != b.clock)
        return differ("clock " + std::to_string(a.clock) + " vs " + std::to_string(b.clock));
    if (a.rate != b.rate)
        return differ("rate");
    if (!update)
        return true;
    const replay::Input &x = a.input, &y = b.input;
    // Held keys compare as yes or no, while presses compare by number: a key hit twice within one
    // update must come back as two.
    for (int c = 0; c < KEY_CODE_COUNT; ++c)
        if ((x.down[c] != 0) != (y.down[c] != 0) || x.hits[c] != y.hits[c])
            return differ("key " + std::to_string(c));
    // Floats are compared by their bits, because == would take -0.0 for 0.0 and so miss a lost
    // sign, which the script puts into a touch.
    if (std::memcmp(&x.mouseX, &y.mouseX, sizeof(float)) != 0 ||
        std::memcmp(&x.mouseY, &y.mouseY, sizeof(float)) != 0)
        return differ("mouse");
    if (std::memcmp(x.touchX, y.touchX, sizeof x.touchX) != 0 ||
        std::memcmp(x.touchY, y.touchY, sizeof x.touchY) != 0)
        return differ("touch");
    if (std::memcmp(x.joyX, y.joyX, sizeof x.joyX) != 0 ||
        std::memcmp(x.joyY, y.joyY, sizeof x.joyY) != 0)
        return differ("sticks");
    if (x.accelX != y.accelX || x.accelY != y.accelY)
        return differ("tilt");
    if (x.chars != y.chars)
        return differ("characters");
    return true;
}

// --- the file keeps every answer ---------------------------------------------------

struct Step {
    Event event;
    // What the callback is shown, settled before it runs.
    Seen seen;
    // What the game is left with after it. In playback this goes back to Player::Next as
    // `previous`, to be checked before the next callback is handed out.
    Outcome after;
};

// Callbacks with something new in most of them: every kind of input, odd
// floats, negative characters, size and mode changes, clock jumps and a rate
// change (whose ticks the clock then follows).
std::vector<Step> Script() {
    std::vector<Step> steps;
    Seen s;
    s.deviceW = 640;
    s.deviceH = 480;
    s.desktop = {1920, 1080, 8, 8, 8};
    s.clock = 5000;
    s.rate = 60;
    int remainder = 0;
    uint32_t seed = 1234;
    std::string saved = "loaded|1|2";
    // Each callback moves the seed, so its outcome differs from the one before. Characters and
    // presses belong to a single callback and are cleared once it is stored; held keys, pointer
    // and sticks stay until changed.
    auto push = [&](Event e) {
        seed = seed * 1664525u + 1013904223u;
        steps.push_back({e, s, {seed, saved}});
        s.input.chars.clear();
        std::memset(s.input.hits, 0, sizeof s.input.hits);
    };
    // Uses the same clock rule as the replay code, with the remainder carried over because 1000 /
    // 60 ms isn't a whole number. Only the jumps further down leave this course.
    auto tick = [&] {
        int64_t clock = s.clock;
        replay::AdvanceClock(clock, remainder, s.rate);
        s.clock = int(clock);
    };
    push(Event::Create);
    for (int k = 0; k < 4000; ++k) {
        // The clock moves before the changes below, so update 2000 already shows rate 5 but was
        // reached by a step at 60. The slow steps of 200 ms run from 2001 to 2100.
        tick();
        if (k % 7 == 0)
            s.input.down[KEY_LEFT] ^= 1;
        if (k % 7 == 0 && s.input.down[KEY_LEFT])
            s.input.hits[KEY_LEFT] = 1;
        if (k % 11 == 3)
            s.input.hits[KEY_ENTER] = 2; // pressed twice, not held
        if (k % 13 == 5) {
            s.input.down[JoyButtonCode(2, JOY_A)] = 1; // held without a press
        }
        if (k % 17 == 0) {
            s.input.mouseX = 0.1f * k;
            s.input.mouseY = -1.0f / 3.0f;
            s.input.touchX[0] = s.input.mouseX;
            s.input.touchY[0] = s.input.mouseY;
        }
        // Comes after the pointer block so that at k = 0, 323 and so on, where both apply, the
        // touch still ends up apart from the mouse.
        if (k % 19 == 0) {
            s.input.touchX[0] = 7; // a touch apart from the pointer
            s.input.touchX[31] = 1e-7f;
            s.input.touchY[31] = -0.0f;
        }
        if (k % 23 == 0) {
            s.input.joyX[3][1] = 0.00392163f * k;
            s.input.joyY[0][0] = -1;
        }
        if (k % 29 == 0) {
            s.input.accelX = 0.5f;
            s.input.accelY = 1e30f;
        }
        if (k % 31 == 0)
            s.input.chars = {'h', 'i', -5, 0x1F600};
        if (k == 1000)
            s.clock += 12345; // the backlog dropped
        if (k == 2000)
            s.rate = 5;
        if (k == 2100)
            s.rate = 60;
        if (k == 500)
            s.desktop = {2560, 1440, 10, 10, 10};
        if (k % 997 == 0)
            saved = "saved " + std::to_string(k) + " with spaces\nand a line";
        push(Event::Update);
        // Every fifth update has no render after it, so the file can't take updates and renders as
        // strict pairs. The script comes to 1 + 4000 + 3200 + 2 = 7203 callbacks.
        if (k % 5 != 4) {
            // The size changes between an update and its render, which makes the render the first
            // callback to see it.
            if (k == 1500) {
                s.deviceW = 1920;
                s.deviceH = 1080;
            }
            push(Event::Render);
        }
        if (k == 3000) {
            push(Event::Suspend);
            // One millisecond outside the tick, so the clock at the resume can't be worked out
            // from the rate.
            s.clock += 1;
            push(Event::Resume);
        }
    }
    return steps;
}

std::string RecordScript(const std::vector<Step> &steps, const std::string &path,
                         const std::string &state = "loaded|1|2") {
    // `steps` must not be empty, as the last outcome closes the file. `state` should be what the
    // saved string was before the first callback, because playback starts its checks from there.
    Recorder rec;
    std::string error;
    EXPECT_TRUE(rec.Open(path, kVersion, state, error)) << error;
    for (const Step &st : steps)
        rec.Record(st.event, st.seen, st.after);
    EXPECT_TRUE(rec.Commit(steps.back().after, error)) << error;
    return ReadAll(path);
}

TEST(ReplayFile, GivesBackEveryCallbackAsRecorded) {
    std::vector<Step> steps = Script();
    std::string path = TempPath("script");
    RecordScript(steps, path);

    Player player;
    std::string error;
    ASSERT_TRUE(player.Load(path, kVersion, error)) << error;
    EXPECT_EQ(player.State(), "loaded|1|2");
    Outcome previous;
    // Has to equal the seed and saved string that Script starts from, since Next checks the
    // outcome before the first callback too.
    previous.seed = 1234;
    previous.saved = "loaded|1|2";
    size_t k = 0;
    for (;; ++k) {
        Event event;
        Seen seen;
        Player::Step step = player.Next(previous, event, seen, error);
        ASSERT_NE(step, Player::Step::Mismatch) << error;
        if (step == Player::Step::End)
            break;
        // Guards the index below against a replay that gives more callbacks than were recorded;
        // the count after the loop catches one that gives fewer.
        ASSERT_LT(k, steps.size());
        ASSERT_EQ(event, steps[k].event) << "callback " << k;
        std::string why;
        ASSERT_TRUE(SameSeen(seen, steps[k].seen, event == Event::Update, why))
            << "callback " << k << ": " << why;
        previous = steps[k].after;
    }
    EXPECT_EQ(k, steps.size());
    std::remove(path.c_str());
}

TEST(ReplayFile, RunsOfQuietCyclesTakeOneShortLine) {
    Seen s;
    s.deviceW = 640;
    s.deviceH = 480;
    s.desktop = {1920, 1080, 8, 8, 8};
    s.rate = 60;
    std::vector<Step> steps = {{Event::Create, s, {1, ""}}};
    int remainder = 0;
    int64_t clock = s.clock;
    for (int k = 0; k < 36000; ++k) { // ten minutes of nothing
        replay::AdvanceClock(clock, remainder, s.rate);
        s.clock = int(clock);
        // Seed, saved string and input stay the same and the clock follows AdvanceClock, so a
        // cycle brings nothing new to write down.
        steps.push_back({Event::Update, s, {1, ""}});
        steps.push_back({Event::Render, s, {1, ""}});
    }
    std::string path = TempPath("quiet");
    std::string bytes = RecordScript(steps, path, "");
    std::remove(path.c_str());
    // The header, the creation, the generator checks every ten seconds, a
    // mark every two and the end: no line per cycle (that would be 72 KB).
    EXPECT_LT(bytes.size(), 6000u) << bytes;
}

// --- refusals -------------------------------------------------------------------------

TEST(ReplayFile, RefusesWhatItCannotPlayTruly) {
    std::vector<Step> steps = Script();
    std::string path = TempPath("good");
    const std::string good = RecordScript(steps, path);
    std::string error;
    {
        // The untouched bytes must load first; otherwise the refusals below could come from
        // something other than the edit.
        Player p;
        ASSERT_TRUE(p.Parse(good, "good", kVersion, error)) << error;
    }
    // Changes the first match in a copy and leaves `good` alone. If the text isn't there, the
    // check fails and string::replace then throws, so a case can't quietly test an unedited file.
    auto replace = [&](const std::string &from, const std::string &to) {
        std::string b = good;
        size_t at = b.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return b.replace(at, from.size(), to);
    };
    const size_t endAt = good.rfind("end ");
    // The + 1 steps over the newline onto the '~' itself.
    const size_t firstMark = good.find("\n~") + 1;
    std::string flipped = good;
    flipped[good.size() / 2] ^= 0x04;
    std::string markChanged = good;
    // Picks a digit that is sure to differ from the one there, so the mark is really changed while
    // still being a hex number.
    markChanged[firstMark + 3] = markChanged[firstMark + 3] == '0' ? '1' : '0';
    // `says` is a piece of the message the refusal must contain, which shows that the right check
    // refused the file. Edits that go through Reseal have correct checksums, so they are refused
    // for their content; without it they would count merely as damaged.
    struct Case {
        const char *name;
        std::string bytes;
        const char *says;
    } cases[] = {
        {"empty", "", "is empty"},
        {"some other file", "PNG\n\x1a\n", "not a Tarvolo replay"},
        {"newer format", replace("tarvolo-replay 2\n", "tarvolo-replay 3\n"), "format 3"},
        {"cut before its first mark", good.substr(0, firstMark), "truncated"},
        {"cut in its header", good.substr(0, good.find("state")), "truncated"},
        {"one bit flipped", flipped, "damaged"},
        {"a mark changed", markChanged, "damaged"},
        {"a line after the end", good + "10\n", "more follows its end line"},
        {"bad checksum", good.substr(0, endAt) + "end " + std::to_string(4000) + " 00000000\n",
         "damaged"},
        {"other game version", Reseal(replace("game 9.8.7", "game 9.8.6")), "Tarvolo 9.8.6"},
        {"update count wrong", Reseal(replace("end 4000", "end 4001")), "4000 updates"},
        {"fewer updates said", Reseal(replace("end 4000", "end 3999")),
         "more updates than the 3999"},
        {"unknown token", Reseal(replace(" u ", " u Z9 ")), "cannot read"},
        {"key out of range", Reseal(replace(" u ", " D512 u ")), "cannot read"},
        {"stray spaces", Reseal(replace(" u ", " u  ")), "two spaces"},
        {"check before the game", Reseal(replace("c #", "#00000001 c #")), "cannot read"},
        {"no game", Reseal(good.substr(0, good.find('\n', good.find("state")) + 1) + "end 0 0\n"),
         "holds no game"},
        {"state unreadable", Reseal(replace("state loaded", "state %G1loaded")), "state line"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Player p;
        // Cleared so that a refusal without a message can't pass on the text of the case before.
        error.clear();
        EXPECT_FALSE(p.Parse(c.bytes, "x.rpl", kVersion, error));
        EXPECT_NE(error.find("x.rpl"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    {
        Player p;
        EXPECT_FALSE(p.Load("/nonexistent/dir/x.rpl", kVersion, error));
        EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
    }
    std::remove(path.c_str());
}

// --- cut short -------------------------------------------------------------------------

// The callbacks `player` hands out, as the game would meet them.
std::vector<Event> PlayAll(Player &player, const std::vector<Step> &steps, std::string &error) {
    std::vector<Event> events;
    Outcome previous;
    previous.seed = 1234;
    previous.saved = "loaded|1|2";
    for (;;) {
        Event event;
        Seen seen;
        Player::Step step = player.Next(previous, event, seen, error);
        // Leaves on the end and on a mismatch alike; the caller tells them apart by whether
        // `error` is empty.
        if (step != Player::Step::Event)
            break;
        // Read before the push, while events.size() is still the index of the callback just handed
        // out.
        previous = steps[events.size()].after;
        events.push_back(event);
    }
    return events;
}

TEST(ReplayFile, ACutShortReplayPlaysToItsLastMark) {
    std::vector<Step> steps = Script();
    std::string path = TempPath("cut");
    const std::string good = RecordScript(steps, path);
    std::remove(path.c_str());
    // A mark every two seconds of the game's clock: 4000 updates at 60 a
    // second (one stretch at 5) and a jump of 12 seconds make about 40.
    size_t marks = 0;
    for (size_t at = good.find("\n~"); at != std::string::npos; at = good.find("\n~", at + 1))
        ++marks;
    EXPECT_GE(marks, 30u);
    EXPECT_LE(marks, 60u);

    const size_t endAt = good.rfind("end ");
    const size_t lastMark = good.rfind("\n~") + 1;
    // The last mark that starts at or before the middle of the file, which is the one a cut at the
    // middle falls back to.
    const size_t middleMark = good.rfind("\n~", good.size() / 2) + 1;
    // A cut loses what follows the last whole mark before it. A cut four characters into a mark
    // spoils that mark, so play ends at the one before; its search starts at middleMark - 2 to
    // skip the newline that leads into the spoiled one.
    struct Cut {
        const char *name;
        size_t at;      // where the file stops
        size_t playsTo; // the mark it plays to
    } cuts[] = {
        {"no end line", endAt, lastMark},
        {"cut inside its end line", endAt + 3, lastMark},
        {"cut in a line", good.size() / 2, middleMark},
        {"cut right after a mark", good.find('\n', middleMark) + 1, middleMark},
        {"cut inside a mark", middleMark + 4, good.rfind("\n~", middleMark - 2) + 1},
    };
    for (const Cut &c : cuts) {
        SCOPED_TRACE(c.name);
        Player player;
        std::string error;
        ASSERT_TRUE(player.Parse(good.substr(0, c.at), "x.rpl", kVersion, error)) << error;
        EXPECT_TRUE(player.CutShort());
        // Exactly the updates written before the mark it stops at.
        Player upToMark;
        // The same file ended right after the expected mark, newline included. Its update count is
        // the yardstick, so no number has to be written into the test.
        ASSERT_TRUE(
            upToMark.Parse(good.substr(0, good.find('\n', c.playsTo) + 1), "y", kVersion, error))
            << error;
        EXPECT_EQ(player.Updates(), upToMark.Updates());
        std::vector<Event> events = PlayAll(player, steps, error);
        EXPECT_EQ(error, "");
        int64_t updates = 0;
        for (size_t k = 0; k < events.size(); ++k) {
            // What is played has to be an unbroken beginning of the script, with no callback
            // skipped or swapped on the way to the mark.
            ASSERT_EQ(events[k], steps[k].event) << "callback " << k;
            updates += events[k] == Event::Update;
        }
        EXPECT_EQ(updates, player.Updates());
        EXPECT_EQ(updates, player.UpdatesPlayed());
        EXPECT_GT(updates, 0);
        // Even with only the end line gone, the updates after the last mark are given up.
        EXPECT_LT(updates, 4000);
    }
    Player whole;
    std::string error;
    ASSERT_TRUE(whole.Parse(good, "x.rpl", kVersion, error)) << error;
    EXPECT_FALSE(whole.CutShort());
}

TEST(ReplayFile, AKilledRecordingLeavesItsPartFileAndNotTheTarget) {
    std::vector<Step> steps = Script();
    std::string path = TempPath("target");
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // recorder opens.
    std::ofstream(path) << "the player's own file";
    std::string partPath;
    {
        Recorder rec;
        std::string error;
        ASSERT_TRUE(rec.Open(path, kVersion, "loaded|1|2", error)) << error;
        partPath = rec.PartPath();
        // The part file's name begins with the whole target path, so it lies in the same
        // directory.
        EXPECT_EQ(partPath.rfind(path + ".", 0), 0u) << partPath;
        EXPECT_EQ(partPath.substr(partPath.size() - 5), ".part");
        // Half of the 7203 steps is the creation and updates 0 to 1999 with their renders. That
        // stops just short of the stretch at rate 5, so two seconds are 2 * 60 updates in the
        // bound below.
        for (size_t k = 0; k < steps.size() / 2; ++k)
            rec.Record(steps[k].event, steps[k].seen, steps[k].after);
        // What a kill leaves: the file as it was last flushed.
        std::string flushed = ReadAll(partPath);
        // Checked while the recorder is still open: recording alone must not touch the target.
        EXPECT_EQ(ReadAll(path), "the player's own file");
        Player player;
        ASSERT_TRUE(player.Parse(flushed, "part", kVersion, error)) << error;
        EXPECT_TRUE(player.CutShort());
        EXPECT_GT(player.Updates(), 0);
        // Never more than two seconds behind the game.
        EXPECT_GE(player.Updates(), rec.Updates() - 2 * 60);
        rec.Abandon();
    }
    EXPECT_EQ(ReadAll(path), "the player's own file");
    EXPECT_NE(access(partPath.c_str(), F_OK), 0) << "abandoned, the part file is gone";
    {
        // Committed, the replay takes the target's place.
        RecordScript(steps, path);
        Player player;
        std::string error;
        EXPECT_TRUE(player.Load(path, kVersion, error)) << error;
        EXPECT_FALSE(player.CutShort());
    }
    std::remove(path.c_str());
}

TEST(ReplayFile, StateStringSurvivesEveryByte) {
    std::string raw;
    // Each byte is appended as a character, so the zero byte stays inside the string instead of
    // ending it.
    for (int b = 0; b < 256; ++b)
        raw += char(b);
    // A percent sign that is already in the text must survive: "%41" has to come back as these
    // three characters and not as "A".
    raw += "% %41|";
    std::string word = replay::Escape(raw);
    // The state is a single word on its line in the file, so a blank or line break left in it
    // would split it.
    EXPECT_EQ(word.find_first_of(" \n\r\t"), std::string::npos);
    std::string back;
    ASSERT_TRUE(replay::Unescape(word, back));
    EXPECT_EQ(back, raw);
    // A percent sign needs two hex digits after it, and a bare space is refused because Escape
    // wouldn't leave one.
    for (const char *bad : {"%", "%4", "%4g", "a b", "%zz"})
        EXPECT_FALSE(replay::Unescape(bad, back)) << bad;
}

// --- a whole game, recorded and played again -------------------------------------------------

struct Final {
    // What has to agree between the recorded game and its playback. `state` is built from the
    // game's tables at that moment, while `saved` is the string last stored.
    int score, course, stage, mode, gameOver;
    int64_t updates;
    uint32_t seed;
    std::vector<int> records, options;
    std::vector<float> players;
    std::string state, saved;
};

Final Snapshot(c_MyApp &a, int64_t updates) {
    return {a.score, a.course,  a.stage,   a.mode,    a.gameOver,        updates,
            Seed,    a.records, a.options, a.players, a.p_StateString(), headless::State()};
}

class ReplayGame : public ::testing::Test {
protected:
    void SetUp() override {
        headless::Reset();
        bbInit();
        app = std::make_unique<c_MyApp>();
        // Tables from earlier games, so that the state string read at start
        // matters to this one.
        c_MyApp earlier;
        earlier.options[5] = 1;
        for (int i = 0; i < 10; ++i) {
            // The 4000 written here is searched for later, in the state line of a recording, to
            // make an edited replay.
            earlier.records[10 + i] = 4000 - 100 * i;
            earlier.records[40 + i] = 50 * i;
        }
        // Stored before RecordGame creates the game, so that the recorded start reads these
        // tables.
        headless::State() = earlier.p_StateString();
        path = TempPath("game");
    }
    void TearDown() override {
        // Setting KEEP_REPLAY to any value, even an empty one, keeps the file for a look at it.
        if (!std::getenv("KEEP_REPLAY"))
            std::remove(path.c_str());
        else
            std::printf("kept %s\n", path.c_str());
    }

    // Goes through the recorder so that the waiting frames are in the file as well. The condition
    // is asked before each frame and once more at the end, so success on the last allowed frame
    // still counts.
    template <class Pred> bool Until(Pred done, int limit) {
        for (int k = 0; k < limit && !done(); ++k)
            rec.Frames(*app);
        return done();
    }
    // The frame after the release lets the game see the key up, so a second Tap of the same key is
    // a new press.
    void Tap(int key) {
        headless::Press(key);
        rec.Frames(*app);
        headless::Release(key);
        rec.Frames(*app);
    }

    // From the start to a race on course 2, with a detour through full
    // screen, a lost focus and the pointer, then `raceUpdates` updates driven
    // by the steering bot (or by `drive`, which sets the keys for update k),
    // then F4.
    Final RecordGame(int raceUpdates, const std::function<void(int)> &drive = nullptr) {
        std::string error;
        EXPECT_TRUE(rec.Open(path, kVersion, error)) << error;
        rec.Create(*app);
        rec.Render(*app);
        // Keys are only sent once loading and the menu intro are over. Each switch of F11 is
        // likewise followed by a wait for loading to finish.
        EXPECT_TRUE(Until([&] { return app->loadStep == 0 && app->menuIntro == 0; }, 200));
        Tap(KEY_F11);
        EXPECT_EQ(app->fullscreen, 1);
        EXPECT_TRUE(Until([&] { return app->loadStep == 0; }, 100));
        Tap(KEY_F11);
        EXPECT_TRUE(Until([&] { return app->loadStep == 0; }, 100));
        rec.Suspend(*app);
        // Two seconds pass without an update, a jump that the file has to carry because the tick
        // rule wouldn't give it.
        headless::AdvanceClock(2000);
        rec.Resume(*app);
        Tap(KEY_DOWN);
        Tap(KEY_ENTER);
        EXPECT_TRUE(Until([&] { return app->mode == 10; }, 20));
        SteeringBot bot(*app);
        for (int k = 0; k < raceUpdates; ++k) {
            if (drive)
                drive(k);
            else
                bot.Drive();
            if (k % 400 == 0)
                headless::SetMouse(float(k % 640), 100.5f);
            // One recorded frame for each turn of the loop, after the keys and the pointer are
            // set, so that frame already sees them.
            rec.Frames(*app);
        }
        bot.Release();
        headless::Press(KEY_F4);
        // A single update without a render: F4 asks the game to end, and the recording stops on
        // that callback.
        rec.Update(*app);
        EXPECT_TRUE(headless::EndRequested());
        // The file is closed before the snapshot, and the update count is taken from the recorder
        // for comparison with the playback's.
        EXPECT_TRUE(rec.Close(error)) << error;
        return Snapshot(*app, rec.Updates());
    }

    std::unique_ptr<c_MyApp> app;
    // The callbacks of a recorded game have to go through this object; one made on `app` directly
    // would be absent from the file.
    replay::HeadlessRecorder rec;
    std::string path;
};

// The floats in `players` are compared exactly, since a true playback repeats the same arithmetic
// and a small drift is already a failure. An equal seed shows that the random generator ended at
// the same point.
void ExpectSame(const Final &a, const Final &b) {
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.course, b.course);
    EXPECT_EQ(a.stage, b.stage);
    EXPECT_EQ(a.mode, b.mode);
    EXPECT_EQ(a.gameOver, b.gameOver);
    EXPECT_EQ(a.updates, b.updates);
    EXPECT_EQ(a.seed, b.seed);
    EXPECT_EQ(a.records, b.records);
    EXPECT_EQ(a.options, b.options);
    EXPECT_EQ(a.players, b.players);
    EXPECT_EQ(a.state, b.state);
    EXPECT_EQ(a.saved, b.saved);
}

TEST_F(ReplayGame, PlaysBackIntoAFreshGameToTheSameEnd) {
    const Final recorded = RecordGame(4000);
    EXPECT_EQ(recorded.mode, 10);
    EXPECT_GT(recorded.score, 0); // the bot picked up stars: the race really ran
    // The bot flicks its steering keys nearly every update, far more often
    // than a player would: the file's size is reported, not judged, here.
    RecordProperty("bytes_per_minute", int(ReadAll(path).size() * 3600.0 / recorded.updates));

    // Starts from a clean machine and a new game object, so nothing but the file can bring the
    // recorded game back.
    headless::Reset();
    bbInit();
    headless::State() = "something else entirely"; // the replay brings its own
    app = std::make_unique<c_MyApp>();
    Player player;
    std::string error;
    ASSERT_TRUE(player.Load(path, kVersion, error)) << error;
    replay::HeadlessPlay play = replay::PlayHeadless(player, *app);
    ASSERT_TRUE(play.matched) << play.error;
    EXPECT_TRUE(headless::EndRequested());
    ExpectSame(Snapshot(*app, play.updates), recorded);
}

TEST_F(ReplayGame, HeldKeysCostAFewKilobytesAMinute) {
    // Three minutes as a player drives: accelerate held, the steering keys
    // held for a quarter to two thirds of a second at a time.
    uint32_t r = 99;
    // `next` is the update at which the steering changes again. With the fixed start value of `r`,
    // each run of the test drives the same way.
    int next = 0, key = 0;
    const Final recorded = RecordGame(3 * 3600, [&](int k) {
        headless::SetKeyDown(KEY_A + 25, true); // Z accelerates
        if (k >= next) {
            r = r * 1664525u + 1013904223u;
            // Each hold lasts 15 to 39 updates, 0.25 to 0.65 seconds at 60 a second. From 99 the
            // first `r` is 1178692198: 4604266 % 25 = 16 makes the hold 31 updates, and 1124 % 3 =
            // 2 steers right.
            next = k + 15 + int(r >> 8) % 25;
            // 0 steers neither way, 1 left and 2 right, so both keys are never held together.
            key = int(r >> 20) % 3;
            headless::SetKeyDown(KEY_LEFT, key == 1);
            headless::SetKeyDown(KEY_RIGHT, key == 2);
        }
    });
    // 3600 updates make a minute. The menu updates before the race count in both the size and the
    // divisor.
    const double perMinute = ReadAll(path).size() * 3600.0 / recorded.updates;
    RecordProperty("bytes_per_minute", int(perMinute));
    EXPECT_LT(perMinute, 4096.0);
}

TEST_F(ReplayGame, AReplayThatGoesAnotherWayIsCaught) {
    RecordGame(1300);
    const std::string bytes = ReadAll(path);
    struct Case {
        const char *name;
        std::string bytes;
    };
    std::vector<Case> cases;
    // The first time accelerate is pressed in the race, it is not.
    {
        std::string b = bytes;
        // 90 is the code of KEY_A + 25, the accelerate key. The six characters erased are the
        // token with its leading space, which leaves the line well formed.
        size_t at = b.find(" D90:0"); // held by the bot, without a press
        ASSERT_NE(at, std::string::npos);
        b.erase(at, 6);
        cases.push_back({"a key press left out", Reseal(b)});
    }
    // Started from other tables, the game saves other ones.
    {
        std::string b = bytes;
        // The search begins at the state line, so the 4000 found is the record set up in SetUp.
        // Turning it into 4001 keeps the line's length and form.
        size_t at = b.find("4000", b.find("state "));
        ASSERT_NE(at, std::string::npos);
        b[at + 3] = '1';
        cases.push_back({"another saved state", Reseal(b)});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        bbInit();
        app = std::make_unique<c_MyApp>();
        Player player;
        std::string error;
        // The edited file must still load, as its checksums were renewed. The difference can only
        // show while playing, when the outcomes no longer agree with those recorded.
        ASSERT_TRUE(player.Parse(c.bytes, "edited", kVersion, error)) << error;
        replay::HeadlessPlay play = replay::PlayHeadless(player, *app);
        EXPECT_FALSE(play.matched);
        EXPECT_NE(play.error.find("update"), std::string::npos) << play.error;
    }
}

} // namespace

// Recorded games. The game is deterministic given what the framework tells
// it, so a replay is the list of callbacks the game received (create, update,
// render, suspend, resume) with what it could read in each: keys, pointer,
// touches, sticks, typed characters, device size, desktop mode and clock, plus
// the state string it loaded at start. Either backend can record; playing a
// replay feeds the same answers back and checks on the way that the game goes
// the same way (the generator's state, the state strings it saves).
//
// The file is text, a few KB per minute of play. Its first lines name the
// format and the game's version; then one line per update-and-render cycle
// that changed something, and a number for a run of cycles that changed
// nothing. Every two seconds of play (and at least every thousand callbacks)
// a mark line carries a CRC-32 of all that came before it; last an "end" line
// with the number of updates and a CRC-32 of everything before it. A damaged
// file is refused as a whole; a file cut short (the game was killed) plays up
// to its last mark.
//
// This library holds the replays and the game's random generator, whose
// state they check; the core and both backends link it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"

namespace replay {

inline constexpr int kFormatVersion = 2;
inline constexpr const char *kMagic = "tarvolo-replay";
inline constexpr int kTouchSlots = 32;
inline constexpr int kJoyPorts = 4;
inline constexpr int kJoySticks = 2;
// The generator's state is written down after every this many updates.
inline constexpr int kSeedCheckEvery = 600;
// A mark is written, and the file handed to the system, after this much of
// the game's clock or this many callbacks, whichever comes first.
inline constexpr int kFlushEveryMs = 2000;
inline constexpr int kFlushEveryCallbacks = 1000;

// --- the limits of a real game ----------------------------------------------------
// Whatever a file says, reading it stays within these, so that no file can
// keep the game busy, make it allocate without end or overflow a count.
//
// A replay file larger than this is not one of ours.
inline constexpr size_t kMaxFileSize = 64u << 20;
// 24 hours of updates at the game's 60 a second: longer than any session.
inline constexpr int64_t kMaxUpdates = 24LL * 3600 * 60;
// All callbacks: a render and now and then a suspend or a redraw per update,
// four times over.
inline constexpr int64_t kMaxCallbacks = 4 * kMaxUpdates;
// Between two marks (and before the first, and after the last): the flush's
// callbacks and a line's worth more, with room to spare. Reading a file so
// does work in proportion to its size.
inline constexpr int kMaxCallbacksBetweenMarks = 2 * kFlushEveryCallbacks;
// A window or desktop no real display has: more pixels on a side than X can
// address (16 bits, signed), or more than two 7680 x 4320 monitors hold.
inline constexpr int kMaxSide = 32767;
inline constexpr int64_t kMaxPixels = 2LL * 7680 * 4320;

// What the framework reports about the devices during one update.
struct Input {
    uint8_t down[KEY_CODE_COUNT] = {};
    int hits[KEY_CODE_COUNT] = {};
    float mouseX = 0, mouseY = 0;
    float touchX[kTouchSlots] = {}, touchY[kTouchSlots] = {};
    float joyX[kJoyPorts][kJoySticks] = {}, joyY[kJoyPorts][kJoySticks] = {};
    float accelX = 0, accelY = 0;
    std::vector<int> chars; // what GetChar handed out during the update, in order
};

// Everything the game can learn from the framework in one callback. The input
// matters for updates only; the game reads no devices elsewhere.
struct Seen {
    Input input;
    int deviceW = 0, deviceH = 0;
    DesktopMode desktop = {0, 0, 0, 0, 0};
    int clock = 0; // Millisecs, the same for the whole callback
    int rate = 0;  // UpdateRate
};

enum class Event : char {
    Create = 'c',
    Update = 'u',
    Render = 'r',
    Suspend = 's',
    Resume = 'e',
};

// What a replay checks after each callback: the generator's state and the
// state string most recently saved (or loaded, before any save).
struct Outcome {
    uint32_t seed = 0;
    std::string saved;
};

// One tick of the update clock: 1000 / rate ms with the thousandths carried,
// as the backends advance their clocks between updates. 64 bits, so that no
// clock a file gives can overflow it.
void AdvanceClock(int64_t &ms, int &remainder, int rate);

uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

// The state string as one word of printable ASCII (%XX for the rest) and back.
std::string Escape(std::string_view raw);
bool Unescape(std::string_view word, std::string &raw);

// Writes a replay as the callbacks happen, into a temporary file beside the
// target (TARGET.XXXXXX.part) that is flushed every few seconds of play and
// renamed over the target by Commit. Until then the target is not touched; a
// game killed half-way leaves the part file, which plays up to its last
// flush. Every call after a failed write is ignored; Commit reports the
// first failure.
class Recorder {
public:
    Recorder() = default;
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    // A recording neither committed nor abandoned is flushed and left in its
    // part file, as a killed game leaves it.
    ~Recorder();

    // Creates the part file and writes the header. Refused when the target
    // is there but is not a regular file.
    bool Open(const std::string &path, std::string_view gameVersion, std::string_view loadedState,
              std::string &error);
    bool IsOpen() const { return file_ != nullptr; }
    // One callback the game has just received, with what it saw in it and
    // what came of it.
    void Record(Event event, const Seen &seen, const Outcome &after);
    // Writes all that is held back and a mark vouching for it, and hands the
    // file to the system: a game killed after this leaves a replay up to here.
    void Flush();
    // Writes the end line (`after` is the outcome of the last callback),
    // syncs the file and renames it over the target.
    bool Commit(const Outcome &after, std::string &error);
    // Removes the part file; the target stays as it was.
    void Abandon();
    int64_t Updates() const { return updates_; }
    const std::string &Target() const { return path_; }
    const std::string &PartPath() const { return temp_; }

private:
    // The tokens of what changed since the last callback: size, desktop,
    // rate and clock, and for an update the input.
    void DeviceNews(Event event, const Seen &seen);
    void InputNews(const Input &in);
    void Remember(Event event, const Seen &seen); // what the next callback is compared with
    void Token(const std::string &token);
    void EndLine();
    void FlushRun();
    void Write(std::string_view bytes);
    void Fail(const char *what); // "cannot write", ...: the first failure is kept
    void CloseFile();

    std::FILE *file_ = nullptr;
    std::string path_, temp_, error_;
    uint32_t crc_ = 0;
    // The previous callback's view, to write only what changed.
    Seen last_;
    bool haveAny_ = false;
    int64_t lastUpdateClock_ = 0, lastFlushClock_ = 0;
    int callbacksSinceFlush_ = 0;
    int remainder_ = 0;
    std::string lastSaved_;
    int64_t updates_ = 0;
    // The line being built, the last finished one and how often it repeated.
    std::string line_, runLine_;
    int64_t runCount_ = 0;
};

// Reads a replay. Load checks the whole file before anything is played;
// Next then hands out the callbacks one by one.
class Player {
public:
    Player();
    ~Player();
    Player(const Player &) = delete;
    Player &operator=(const Player &) = delete;

    // Reads and checks `path`, which must be a regular file. `gameVersion` is
    // this game's version: a replay of another version is refused, since the
    // game may play differently.
    bool Load(const std::string &path, std::string_view gameVersion, std::string &error);
    // The same from the file's bytes; `name` is for the messages.
    bool Parse(std::string bytes, std::string_view name, std::string_view gameVersion,
               std::string &error);

    const std::string &State() const; // what LoadState returns
    int64_t Updates() const;          // in the whole file (up to its last mark when cut short)
    int64_t UpdatesPlayed() const;
    // Whether the file stops before its end line (the recording did not
    // finish); it then plays up to its last mark.
    bool CutShort() const;
    // The widest and the tallest window and desktop the file asks for.
    int LargestWidth() const;
    int LargestHeight() const;

    enum class Step { Event, End, Mismatch };
    // The next callback and what the game sees in it. `previous` is what came
    // of the callback before; when the file recorded something else the
    // replay does not match this game, and `error` says where.
    Step Next(const Outcome &previous, Event &event, Seen &seen, std::string &error);

private:
    struct File;
    std::unique_ptr<File> file_;
};

} // namespace replay

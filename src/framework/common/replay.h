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
// nothing; last an "end" line with the number of updates and a CRC-32 of
// everything before it, so a damaged or cut file is refused as a whole.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"

namespace replay {

inline constexpr int kFormatVersion = 1;
inline constexpr const char *kMagic = "tarvolo-replay";
inline constexpr int kTouchSlots = 32;
inline constexpr int kJoyPorts = 4;
inline constexpr int kJoySticks = 2;
// The generator's state is written down after every this many updates.
inline constexpr int kSeedCheckEvery = 600;
// A replay file larger than this is not one of ours.
inline constexpr size_t kMaxFileSize = 64u << 20;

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
// as the backends advance their clocks between updates.
void AdvanceClock(int &ms, int &remainder, int rate);

uint32_t Crc32(std::string_view bytes, uint32_t crc = 0);

// The state string as one word of printable ASCII (%XX for the rest) and back.
std::string Escape(std::string_view raw);
bool Unescape(std::string_view word, std::string &raw);

// Writes a replay as the callbacks happen. Every call after a failed write is
// ignored; Close reports the first failure.
class Recorder {
public:
    Recorder() = default;
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    ~Recorder();

    // Creates the file (replacing an old one) and writes the header.
    bool Open(const std::string &path, std::string_view gameVersion, std::string_view loadedState,
              std::string &error);
    bool IsOpen() const { return file_ != nullptr; }
    // One callback the game has just received, with what it saw in it and
    // what came of it.
    void Record(Event event, const Seen &seen, const Outcome &after);
    // Writes the end line; `after` is the outcome of the last callback.
    bool Close(const Outcome &after, std::string &error);
    int Updates() const { return updates_; }

private:
    void Token(const std::string &token);
    void EndLine();
    void FlushRun();
    void Write(std::string_view bytes);

    std::FILE *file_ = nullptr;
    std::string path_, error_;
    uint32_t crc_ = 0;
    // The previous callback's view, to write only what changed.
    Seen last_;
    bool haveUpdate_ = false, haveAny_ = false;
    int lastUpdateClock_ = 0, remainder_ = 0;
    std::string lastSaved_;
    int updates_ = 0;
    // The line being built, the last finished one and how often it repeated.
    std::string line_, runLine_;
    int runCount_ = 0;
};

// Reads a replay. Load checks the whole file before anything is played;
// Next then hands out the callbacks one by one.
class Player {
public:
    // Reads and checks `path`. `gameVersion` is this game's version: a replay
    // of another version is refused, since the game may play differently.
    bool Load(const std::string &path, std::string_view gameVersion, std::string &error);
    // The same from the file's bytes; `name` is for the messages.
    bool Parse(std::string bytes, std::string_view name, std::string_view gameVersion,
               std::string &error);

    const std::string &State() const { return state_; } // what LoadState returns
    int Updates() const { return totalUpdates_; }       // in the whole file
    int UpdatesPlayed() const { return decoder_.updates; }

    enum class Step { Event, End, Mismatch };
    // The next callback and what the game sees in it. `previous` is what came
    // of the callback before; when the file recorded something else the
    // replay does not match this game, and `error` says where.
    Step Next(const Outcome &previous, Event &event, Seen &seen, std::string &error);

private:
    struct Decoder {
        std::string_view body; // lines after the header, before the end line
        size_t pos = 0;
        int lineNo = 0;
        std::vector<std::string_view> tokens; // of the current line
        size_t next = 0;
        int repeat = 0; // further passes over `tokens`
        Seen seen;      // the running view
        bool clockGiven = false;
        bool haveSize = false, haveDesktop = false, haveRate = false;
        bool created = false, afterEvent = false;
        int lastClock = 0, lastUpdateClock = 0, remainder = 0;
        int updates = 0;
        std::string lastSaved; // the state string the game last loaded or saved
    };
    // Decodes one more callback. With `checks` false the seed and save
    // checks are skipped (the dry run of Load).
    Step Decode(Decoder &d, bool checks, const Outcome &previous, Event &event,
                std::string &error) const;
    bool NextToken(Decoder &d, std::string_view &token, std::string &error) const;

    std::string bytes_, name_, state_;
    int totalUpdates_ = 0;
    Decoder decoder_;
};

} // namespace replay

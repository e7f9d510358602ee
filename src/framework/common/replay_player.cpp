// Reading a replay back: the file checked whole before anything plays, then
// handed out callback by callback while checking that the game goes the
// same way.
//
// After the header every line is a list of tokens read in order. Upper-case
// tokens change what the next callbacks see, a lone letter is a callback, and
// '#'/'$' tokens check what came of the callback before:
//   D<code>[:n]  key or button held from now on, with n presses (default 1)
//   U<code>[:n]  released, with n presses (default 0)
//   H<code>:n    n presses, held state unchanged
//   M<x>,<y>     pointer position (touch slot 0 follows it)
//   P<slot>:<x>,<y>   touch slot position
//   J<port>.<stick>:<x>,<y>   stick axes
//   A<x>,<y>     tilt
//   C<code>      a character GetChar hands out
//   S<w>x<h>     device size
//   Q<w>x<h>:<r>,<g>,<b>   desktop mode
//   V<rate>      update rate
//   K<ms>        the clock, when it is not the usual one tick on
//   c u r s e    create, update, render, suspend, resume
//   #<hex>       the random generator's state afterwards
//   $<hex>       CRC-32 of the state string just saved
// Presses and characters last one update. A line that is only a number N is
// N update-and-render cycles with nothing new; a line with news but no
// callback letter is one such cycle with that news ("D37" is "D37 u r");
// "*N rest" is rest N times. A line "~<hex>" is a mark: the CRC-32 of all
// the file before it.
#include "framework/common/replay.h"
#include "framework/common/replay_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replay {

using text::ParseHex32;
using text::ParseInt;
using text::ParsePair;
using text::Split;

namespace {

constexpr int kMaxHits = 1 << 20;    // presses in one update
constexpr size_t kMaxLine = 1 << 20; // bytes on one line

// What a line's tokens stand for, read one by one.
struct Decoder {
    std::string_view body; // lines after the header, up to the end line or last mark
    size_t pos = 0;
    int64_t lineNo = 0;
    std::vector<std::string_view> tokens; // of the current line
    size_t next = 0;
    int64_t repeat = 0; // further passes over `tokens`
    Seen seen;          // the running view
    bool hitsGiven = false;
    bool clockGiven = false;
    bool haveSize = false, haveDesktop = false, haveRate = false;
    bool created = false, afterEvent = false;
    int64_t lastClock = 0, lastUpdateClock = 0;
    int remainder = 0;
    int64_t updates = 0, callbacks = 0;
    int sinceMark = 0; // callbacks
    int largestW = 0, largestH = 0;
    bool beyond = false;   // the error is a limit of real games passed, not damage
    std::string lastSaved; // the state string the game last loaded or saved
};

// A limit of real games passed: `why` says which.
bool Beyond(Decoder &d, std::string &error, const std::string &why) {
    d.beyond = true;
    error = why;
    return false;
}

// --- the tokens that change what the game sees ----------------------------------------
// Each reads its argument (the token without its letter) into the decoder;
// false when it cannot, with `why` when there is more to say than that.

bool ReadKey(char kind, std::string_view arg, Decoder &d, std::string &) {
    std::string_view a, b;
    int code = 0, n = 0;
    bool counted = Split(arg, ':', a, b);
    if (!counted)
        a = arg;
    if (!ParseInt(a, 0, KEY_CODE_COUNT - 1, code) || (counted && !ParseInt(b, 0, kMaxHits, n)) ||
        (!counted && kind == 'H'))
        return false;
    Input &in = d.seen.input;
    if (kind != 'H')
        in.down[code] = kind == 'D' ? 1 : 0;
    in.hits[code] = counted ? n : (kind == 'D' ? 1 : 0);
    d.hitsGiven = true;
    return true;
}

bool ReadPointer(char, std::string_view arg, Decoder &d, std::string &) {
    float x = 0, y = 0;
    if (!ParsePair(arg, x, y))
        return false;
    Input &in = d.seen.input;
    in.mouseX = in.touchX[0] = x;
    in.mouseY = in.touchY[0] = y;
    return true;
}

bool ReadTouch(char, std::string_view arg, Decoder &d, std::string &) {
    std::string_view a, b;
    int slot = 0;
    float x = 0, y = 0;
    if (!Split(arg, ':', a, b) || !ParseInt(a, 0, kTouchSlots - 1, slot) || !ParsePair(b, x, y))
        return false;
    d.seen.input.touchX[slot] = x;
    d.seen.input.touchY[slot] = y;
    return true;
}

bool ReadStick(char, std::string_view arg, Decoder &d, std::string &) {
    std::string_view a, b, p, s;
    int port = 0, stick = 0;
    float x = 0, y = 0;
    if (!Split(arg, ':', a, b) || !Split(a, '.', p, s) || !ParseInt(p, 0, kJoyPorts - 1, port) ||
        !ParseInt(s, 0, kJoySticks - 1, stick) || !ParsePair(b, x, y))
        return false;
    d.seen.input.joyX[port][stick] = x;
    d.seen.input.joyY[port][stick] = y;
    return true;
}

bool ReadTilt(char, std::string_view arg, Decoder &d, std::string &) {
    return ParsePair(arg, d.seen.input.accelX, d.seen.input.accelY);
}

bool ReadChar(char, std::string_view arg, Decoder &d, std::string &) {
    int code = 0;
    if (!ParseInt(arg, INT_MIN, INT_MAX, code))
        return false;
    d.seen.input.chars.push_back(code);
    return true;
}

// A size no display has is refused before anything else: see kMaxSide.
bool ReadArea(const char *what, std::string_view w, std::string_view h, int &width, int &height,
              Decoder &d, std::string &why) {
    int64_t wide = 0, high = 0;
    if (!ParseInt(w, 0, 1LL << 40, wide) || !ParseInt(h, 0, 1LL << 40, high))
        return false;
    if (wide > kMaxSide || high > kMaxSide || wide * high > kMaxPixels)
        return Beyond(d, why,
                      std::string(what) + " of " + std::to_string(wide) + " x " +
                          std::to_string(high) + " pixels, more than any display has (at most " +
                          std::to_string(kMaxSide) + " on a side and " +
                          std::to_string(kMaxPixels) + " in all)");
    width = int(wide);
    height = int(high);
    d.largestW = std::max(d.largestW, width);
    d.largestH = std::max(d.largestH, height);
    return true;
}

bool ReadSize(char, std::string_view arg, Decoder &d, std::string &why) {
    std::string_view a, b;
    int w = 0, h = 0;
    if (!Split(arg, 'x', a, b) || !ReadArea("a window", a, b, w, h, d, why))
        return false;
    d.seen.deviceW = w;
    d.seen.deviceH = h;
    d.haveSize = true;
    return true;
}

bool ReadDesktop(char, std::string_view arg, Decoder &d, std::string &why) {
    std::string_view size, bits, w, h, r, rest, g, bl;
    DesktopMode m{};
    if (!Split(arg, ':', size, bits) || !Split(size, 'x', w, h) || !Split(bits, ',', r, rest) ||
        !Split(rest, ',', g, bl) || !ReadArea("a desktop", w, h, m.width, m.height, d, why) ||
        !ParseInt(r, 0, 64, m.redBits) || !ParseInt(g, 0, 64, m.greenBits) ||
        !ParseInt(bl, 0, 64, m.blueBits))
        return false;
    d.seen.desktop = m;
    d.haveDesktop = true;
    return true;
}

bool ReadRate(char, std::string_view arg, Decoder &d, std::string &) {
    // 0 is what a backend says before any rate was set; both clamp to 1000.
    if (!ParseInt(arg, 0, 1000, d.seen.rate))
        return false;
    d.haveRate = true;
    return true;
}

bool ReadClock(char, std::string_view arg, Decoder &d, std::string &) {
    if (!ParseInt(arg, INT_MIN, INT_MAX, d.seen.clock))
        return false;
    d.clockGiven = true;
    return true;
}

using TokenReader = bool (*)(char kind, std::string_view arg, Decoder &d, std::string &why);

struct TokenRule {
    char kind;
    TokenReader read;
};

constexpr TokenRule kNews[] = {
    {'D', ReadKey},   {'U', ReadKey},     {'H', ReadKey},  {'M', ReadPointer},
    {'P', ReadTouch}, {'J', ReadStick},   {'A', ReadTilt}, {'C', ReadChar},
    {'S', ReadSize},  {'Q', ReadDesktop}, {'V', ReadRate}, {'K', ReadClock},
};

// The reader of each token letter, or null.
constexpr std::array<TokenReader, 128> ReaderTable() {
    std::array<TokenReader, 128> table{};
    for (const TokenRule &rule : kNews)
        table[size_t(rule.kind)] = rule.read;
    return table;
}
constexpr std::array<TokenReader, 128> kReaders = ReaderTable();

TokenReader ReaderOf(char kind) {
    return (unsigned char)kind < kReaders.size() ? kReaders[size_t(kind)] : nullptr;
}

std::string UpdateName(const Decoder &d) {
    return "update " + std::to_string(d.updates);
}

// --- reading the lines --------------------------------------------------------------

// The next token, from the current line or the next ones; false at the end of
// the body or (with `error`) at a line that cannot be read.
bool NextToken(Decoder &d, std::string_view &token, std::string &error) {
    for (;;) {
        if (d.next < d.tokens.size()) {
            token = d.tokens[d.next++];
            return true;
        }
        if (d.repeat > 0) {
            --d.repeat;
            d.next = 0;
            continue;
        }
        if (d.pos >= d.body.size())
            return false;
        size_t e = d.body.find('\n', d.pos);
        std::string_view text = d.body.substr(d.pos, e - d.pos);
        d.pos = e + 1;
        ++d.lineNo;
        d.tokens.clear();
        d.next = 0;
        d.repeat = 0;
        if (text.empty() || text.size() > kMaxLine) {
            error = text.empty() ? "an empty line" : "an overlong line";
            return false;
        }
        if (text[0] == text::kMark) {
            d.sinceMark = 0; // its checksum was checked with the whole file
            continue;
        }
        size_t at = 0;
        while (at <= text.size()) {
            size_t sp = text.find(' ', at);
            if (sp == std::string_view::npos)
                sp = text.size();
            if (sp == at) {
                error = "two spaces in a row";
                return false;
            }
            d.tokens.push_back(text.substr(at, sp - at));
            at = sp + 1;
        }
        // A count of cycles alone, or "*N" before the line it repeats.
        const bool quiet = d.tokens.size() == 1 && d.tokens[0][0] >= '0' && d.tokens[0][0] <= '9';
        if (quiet || d.tokens[0][0] == '*') {
            std::string_view digits = quiet ? d.tokens[0] : d.tokens[0].substr(1);
            int64_t count = 0;
            if ((!quiet && d.tokens.size() < 2) || !ParseInt(digits, 1, 1LL << 40, count) ||
                (!quiet && count < 2)) {
                error = "a bad repeat count \"" + std::string(d.tokens[0].substr(0, 20)) + "\"";
                return false;
            }
            if (count > kMaxUpdates)
                return Beyond(d, error,
                              "a line repeated " + std::to_string(count) +
                                  " times, more than 24 hours of updates");
            if (quiet)
                d.tokens = {"u", "r"};
            else
                d.tokens.erase(d.tokens.begin());
            d.repeat = count - 1;
        }
        if (text::ImpliesCycle(d.tokens)) {
            d.tokens.push_back("u");
            d.tokens.push_back("r");
        }
    }
}

// A callback letter: the clock it happens at, and the rules of their order.
// False (with `error`) when the file breaks them.
bool TakeCallback(Decoder &d, Event ev, std::string &error) {
    if (ev == Event::Create) {
        if (d.created) {
            error = "the game is created twice";
            return false;
        }
        if (!d.haveSize || !d.haveDesktop || !d.haveRate || !d.clockGiven) {
            error = "the game is created before the device is described";
            return false;
        }
        d.created = true;
    } else if (!d.created) {
        error = "a callback before the game was created";
        return false;
    }
    int64_t clock = d.lastClock;
    if (ev == Event::Update) {
        clock = d.lastUpdateClock;
        AdvanceClock(clock, d.remainder, d.seen.rate);
    }
    if (d.clockGiven)
        clock = d.seen.clock;
    if (clock < INT_MIN || clock > INT_MAX)
        return Beyond(d, error,
                      "its clock runs past what the game can count (" + std::to_string(clock) +
                          " ms)");
    if (ev == Event::Update && ++d.updates > kMaxUpdates)
        return Beyond(d, error, "it goes on for more than 24 hours of updates");
    if (++d.callbacks > kMaxCallbacks)
        return Beyond(d, error, "it holds more callbacks than 24 hours of play");
    if (++d.sinceMark > kMaxCallbacksBetweenMarks)
        return Beyond(d, error,
                      "more than " + std::to_string(kMaxCallbacksBetweenMarks) +
                          " callbacks without a mark, where the game writes one every " +
                          std::to_string(kFlushEveryCallbacks) + " at most");
    d.clockGiven = false;
    d.seen.clock = int(clock);
    d.lastClock = clock;
    if (ev == Event::Update || ev == Event::Create)
        d.lastUpdateClock = clock;
    d.afterEvent = true;
    return true;
}

// A '#' or '$' check of what came of the callback before. With `checks`
// false (the dry run) only its form is read.
enum class Check { Holds, Unreadable, Differs };
Check TakeCheck(Decoder &d, char kind, std::string_view arg, bool checks, const Outcome &previous,
                std::string &error) {
    uint32_t value = 0;
    if (!d.created || !ParseHex32(arg, value))
        return Check::Unreadable;
    if (!checks)
        return Check::Holds;
    if (kind == '#' && value != previous.seed) {
        error = "after " + UpdateName(d) + " the game went another way than when it was recorded";
        return Check::Differs;
    }
    if (kind == '$') {
        if (value != Crc32(previous.saved)) {
            error =
                "at " + UpdateName(d) + " the game saved another state than when it was recorded";
            return Check::Differs;
        }
        d.lastSaved = previous.saved;
    }
    return Check::Holds;
}

// Decodes one more callback. With `checks` false the seed and save checks
// are skipped (the dry run of Parse).
Player::Step Decode(Decoder &d, bool checks, const Outcome &previous, Event &event,
                    std::string &error) {
    using Step = Player::Step;
    error.clear();
    if (d.afterEvent) {
        // Presses and characters lasted the update just handed out.
        if (d.hitsGiven)
            std::memset(d.seen.input.hits, 0, sizeof d.seen.input.hits);
        d.hitsGiven = false;
        d.seen.input.chars.clear();
    }
    bool savedChecked = false;
    // A save the recording did not make shows at the next callback or the end.
    auto unsavedHolds = [&] {
        if (checks && d.created && !savedChecked && previous.saved != d.lastSaved) {
            error = "at " + UpdateName(d) + " the game saved its state where the recording did not";
            return false;
        }
        return true;
    };
    std::string_view t;
    while (NextToken(d, t, error)) {
        const char kind = t[0];
        const std::string_view arg = t.substr(1);
        if (t.size() == 1 && text::IsEvent(kind)) {
            if (!unsavedHolds())
                return Step::Mismatch;
            if (!TakeCallback(d, Event(kind), error))
                return Step::End;
            event = Event(kind);
            return Step::Event;
        }
        bool ok = false;
        if (text::IsCheck(t)) {
            Check c = TakeCheck(d, kind, arg, checks, previous, error);
            if (c == Check::Differs)
                return Step::Mismatch;
            ok = c == Check::Holds;
            savedChecked = savedChecked || (ok && kind == '$');
        } else if (TokenReader read = ReaderOf(kind)) {
            ok = read(kind, arg, d, error);
        }
        if (!ok) {
            if (error.empty())
                error = "cannot read \"" + std::string(t.substr(0, 40)) + "\"";
            return Step::End;
        }
    }
    if (!error.empty())
        return Step::End;
    if (!unsavedHolds())
        return Step::Mismatch;
    return Step::End;
}

// --- checking a whole file ------------------------------------------------------------
// Each step gives why the file is refused, or nothing.

// The header's three lines: the format, the game's version, the state string
// it started with. The format comes first, so that a file of another format
// version is called that and not "damaged".
std::string ReadHeader(std::string_view all, std::string_view gameVersion, std::string &state,
                       size_t &bodyStart) {
    if (all.size() > kMaxFileSize)
        return "is too large to be a replay";
    if (all.empty())
        return "is empty";
    size_t eol = all.find('\n');
    std::string_view first = all.substr(0, eol == std::string_view::npos ? all.size() : eol);
    std::string_view magic, version;
    int v = 0;
    if (!Split(first, ' ', magic, version) || magic != kMagic || !ParseInt(version, 0, 1 << 30, v))
        return "is not a Tarvolo replay";
    if (v != kFormatVersion)
        return "is in replay format " + std::to_string(v) + "; this game reads format " +
               std::to_string(kFormatVersion) + " only";
    if (eol == std::string_view::npos)
        return "is truncated: it stops in its first line";
    size_t pos = eol + 1;
    auto headerLine = [&](std::string_view &out) {
        size_t e = all.find('\n', pos);
        if (e == std::string_view::npos)
            return false;
        out = all.substr(pos, e - pos);
        pos = e + 1;
        return true;
    };
    std::string_view gameLine, stateLine;
    if (!headerLine(gameLine) || gameLine.substr(0, 5) != "game ")
        return gameLine.empty() && pos >= all.size()
                   ? "is truncated: it stops in its header"
                   : "is damaged: it does not say which game version made it";
    std::string_view recordedVersion = gameLine.substr(5);
    if (recordedVersion != gameVersion)
        return "was recorded with Tarvolo " + std::string(recordedVersion.substr(0, 40)) +
               " and this is Tarvolo " + std::string(gameVersion) +
               ": the game may play differently, so it cannot be replayed";
    if (!headerLine(stateLine))
        return "is truncated: it stops in its header";
    if (stateLine.substr(0, 5) != "state" || (stateLine.size() > 5 && stateLine[5] != ' ') ||
        !Unescape(stateLine.size() > 6 ? stateLine.substr(6) : std::string_view(), state))
        return "is damaged: its saved state line is unreadable";
    bodyStart = pos;
    return std::string();
}

// The lines after the header that play: up to the end line, or in a file
// cut short up to its last mark.
struct Body {
    size_t start = 0, end = 0;
    int64_t declared = -1; // the updates the end line says; -1 without one
};

// Every mark and the end line vouch for all before them.
std::string FindBody(std::string_view all, Body &body) {
    uint32_t crc = Crc32(all.substr(0, body.start));
    size_t endLineAt = std::string_view::npos;
    int64_t lineNo = 3;
    body.end = body.start;
    for (size_t at = body.start; at < all.size();) {
        size_t e = all.find('\n', at);
        if (e == std::string_view::npos)
            break; // a line cut in two: what a kill leaves
        std::string_view line = all.substr(at, e - at);
        const std::string where = "line " + std::to_string(++lineNo);
        if (line.substr(0, 4) == "end ") {
            if (e + 1 != all.size())
                return "is damaged: " + where + ": more follows its end line";
            endLineAt = at;
            break;
        }
        if (!line.empty() && line[0] == text::kMark) {
            uint32_t said = 0;
            if (!ParseHex32(line.substr(1), said))
                return "is damaged: " + where + ": a mark that cannot be read";
            if (said != crc)
                return "is damaged: its checksum at " + where + " does not match its contents";
            body.end = e + 1;
        }
        crc = Crc32(all.substr(at, e + 1 - at), crc);
        at = e + 1;
    }
    if (endLineAt == std::string_view::npos)
        return body.end > body.start ? std::string()
                                     : "is truncated: it has no end line and stops before the "
                                       "recording's first flush (the recording did not finish)";
    std::string_view last = all.substr(endLineAt + 4, all.size() - 1 - endLineAt - 4);
    std::string_view updatesText, crcText;
    uint32_t said = 0;
    if (!Split(last, ' ', updatesText, crcText) ||
        !ParseInt(updatesText, 0, 1LL << 40, body.declared) || !ParseHex32(crcText, said))
        return "is damaged: its end line is unreadable";
    if (said != crc)
        return "is damaged: its checksum does not match its contents";
    if (body.declared > kMaxUpdates)
        return "goes past what any real game holds: its end line says " +
               std::to_string(body.declared) + " updates, more than 24 hours";
    body.end = endLineAt;
    return std::string();
}

// A dry run through the whole body finds any damage before play starts. It
// stops as soon as the file holds more than it says.
std::string DryRun(Decoder &dry, const Body &body) {
    Outcome none;
    auto where = [&] { return "line " + std::to_string(dry.lineNo + 3) + ": "; };
    for (;;) {
        Event event;
        std::string why;
        Player::Step step = Decode(dry, false, none, event, why);
        if (!why.empty())
            return (dry.beyond ? "goes past what any real game holds: " : "is damaged: ") +
                   where() + why;
        if (step == Player::Step::End)
            break;
        if (body.declared >= 0 && dry.updates > body.declared)
            return "is damaged: " + where() + "it holds more updates than the " +
                   std::to_string(body.declared) + " it says";
    }
    if (!dry.created)
        return body.declared < 0 ? "is truncated: it stops before the game began"
                                 : "is damaged: it holds no game";
    if (body.declared >= 0 && dry.updates != body.declared)
        return "is damaged: it holds " + std::to_string(dry.updates) + " updates but says " +
               std::to_string(body.declared);
    return std::string();
}

// A regular file's bytes, at most kMaxFileSize of them. Opened without
// blocking, so that a pipe in its place cannot keep the game waiting.
bool ReadReplayFile(const std::string &path, std::string &bytes, std::string &error) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = "cannot read the replay " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st;
    std::string why;
    if (fstat(fd, &st) != 0)
        why = std::string(": ") + std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = ": it is a folder";
    else if (S_ISFIFO(st.st_mode))
        why = ": it is a named pipe, not a file";
    else if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))
        why = ": it is a device, not a file";
    else if (!S_ISREG(st.st_mode))
        why = ": it is not a regular file";
    else if (uint64_t(st.st_size) > kMaxFileSize)
        why = " of " + std::to_string(st.st_size) + " bytes: too large to be a replay";
    if (!why.empty()) {
        close(fd);
        error = "cannot read the replay " + path + why;
        return false;
    }
    bytes.resize(size_t(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
        ssize_t n = read(fd, &bytes[got], bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read the replay " + path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break; // it shrank under us: what is there is judged as it is
        got += size_t(n);
    }
    bytes.resize(got);
    close(fd);
    return true;
}

// The decoder's view handed out, array by array: the copy the compiler
// writes goes byte by byte, and this runs for every callback of a replay.
void Give(const Seen &from, Seen &to) {
    static_assert(sizeof(Input) == sizeof(Input::down) + sizeof(Input::hits) + 2 * sizeof(float) +
                                       sizeof(Input::touchX) + sizeof(Input::touchY) +
                                       sizeof(Input::joyX) + sizeof(Input::joyY) +
                                       2 * sizeof(float) + sizeof(std::vector<int>),
                  "a field of Input is not handed out here");
    Input &in = to.input;
    const Input &was = from.input;
    std::memcpy(in.down, was.down, sizeof in.down);
    std::memcpy(in.hits, was.hits, sizeof in.hits);
    in.mouseX = was.mouseX;
    in.mouseY = was.mouseY;
    std::memcpy(in.touchX, was.touchX, sizeof in.touchX);
    std::memcpy(in.touchY, was.touchY, sizeof in.touchY);
    std::memcpy(in.joyX, was.joyX, sizeof in.joyX);
    std::memcpy(in.joyY, was.joyY, sizeof in.joyY);
    in.accelX = was.accelX;
    in.accelY = was.accelY;
    in.chars = was.chars;
    to.deviceW = from.deviceW;
    to.deviceH = from.deviceH;
    to.desktop = from.desktop;
    to.clock = from.clock;
    to.rate = from.rate;
}

} // namespace

struct Player::File {
    std::string bytes, name, state;
    int64_t totalUpdates = 0;
    bool cutShort = false;
    int largestW = 0, largestH = 0;
    Decoder decoder;
};

Player::Player() : file_(std::make_unique<File>()) {}
Player::~Player() = default;

const std::string &Player::State() const {
    return file_->state;
}
int64_t Player::Updates() const {
    return file_->totalUpdates;
}
int64_t Player::UpdatesPlayed() const {
    return file_->decoder.updates;
}
bool Player::CutShort() const {
    return file_->cutShort;
}
int Player::LargestWidth() const {
    return file_->largestW;
}
int Player::LargestHeight() const {
    return file_->largestH;
}

bool Player::Load(const std::string &path, std::string_view gameVersion, std::string &error) {
    std::string bytes;
    if (!ReadReplayFile(path, bytes, error))
        return false;
    return Parse(std::move(bytes), path, gameVersion, error);
}

bool Player::Parse(std::string bytes, std::string_view name, std::string_view gameVersion,
                   std::string &error) {
    File &f = *file_;
    f = File();
    f.bytes = std::move(bytes);
    f.name = std::string(name);
    const std::string_view all = f.bytes;
    Body body;
    Decoder dry;
    std::string why = ReadHeader(all, gameVersion, f.state, body.start);
    if (why.empty())
        why = FindBody(all, body);
    if (why.empty()) {
        dry.body = all.substr(body.start, body.end - body.start);
        why = DryRun(dry, body);
    }
    if (!why.empty()) {
        error = "the replay " + f.name + " " + why;
        return false;
    }
    f.cutShort = body.declared < 0;
    f.totalUpdates = dry.updates;
    f.largestW = dry.largestW;
    f.largestH = dry.largestH;
    f.decoder.body = dry.body;
    f.decoder.lastSaved = f.state;
    return true;
}

Player::Step Player::Next(const Outcome &previous, Event &event, Seen &seen, std::string &error) {
    Decoder &d = file_->decoder;
    Step step = Decode(d, true, previous, event, error);
    if (step == Step::Event)
        Give(d.seen, seen);
    return step;
}

} // namespace replay

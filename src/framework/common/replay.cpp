// The replay file: writing what the game saw, reading it back and checking
// that the game goes the same way.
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
// "*N rest" is rest N times.
#include "framework/common/replay.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace replay {

namespace {

std::string Hex32(uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// The shortest text that reads back as exactly the same float.
std::string FormatFloat(float v) {
    char buf[40];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        float back = std::strtof(buf, nullptr);
        if (std::memcmp(&back, &v, sizeof v) == 0)
            break;
    }
    return buf;
}

bool SameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool ParseInt(std::string_view s, long long lo, long long hi, int &out) {
    if (s.empty() || s.size() > 12)
        return false;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-') {
        negative = true;
        i = 1;
    }
    if (i == s.size())
        return false;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    if (negative)
        v = -v;
    if (v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

bool ParseHex32(std::string_view s, uint32_t &out) {
    if (s.empty() || s.size() > 8)
        return false;
    uint32_t v = 0;
    for (char ch : s) {
        int d = ch >= '0' && ch <= '9' ? ch - '0' : (ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : -1);
        if (d < 0)
            return false;
        v = v * 16 + uint32_t(d);
    }
    out = v;
    return true;
}

bool ParseFloat(std::string_view s, float &out) {
    if (s.empty() || s.size() > 32)
        return false;
    char buf[40];
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = '\0';
    char *end = nullptr;
    errno = 0;
    float v = std::strtof(buf, &end);
    if (end != buf + s.size())
        return false;
    out = v;
    return true;
}

// "a<sep>b" split at the first `sep`.
bool Split(std::string_view s, char sep, std::string_view &a, std::string_view &b) {
    size_t at = s.find(sep);
    if (at == std::string_view::npos)
        return false;
    a = s.substr(0, at);
    b = s.substr(at + 1);
    return true;
}

bool ParsePair(std::string_view s, float &x, float &y) {
    std::string_view a, b;
    return Split(s, ',', a, b) && ParseFloat(a, x) && ParseFloat(b, y);
}

constexpr int kMaxSize = 1 << 16;    // pixels on a side
constexpr int kMaxHits = 1 << 20;    // presses in one update
constexpr int kMaxRepeat = 1 << 28;  // cycles on one line
constexpr size_t kMaxLine = 1 << 20; // bytes on one line

bool IsEvent(char ch) {
    return ch == 'c' || ch == 'u' || ch == 'r' || ch == 's' || ch == 'e';
}

bool IsCheck(std::string_view token) {
    return token[0] == '#' || token[0] == '$';
}

// Whether a line without callback letters stands for one cycle: it has news
// in it, not only checks (the last line of a file may be only a check).
bool ImpliesCycle(const std::vector<std::string_view> &tokens) {
    bool news = false;
    for (std::string_view t : tokens) {
        if (t.size() == 1 && IsEvent(t[0]))
            return false;
        if (!IsCheck(t))
            news = true;
    }
    return news;
}

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t at = 0;
    while (at < line.size()) {
        size_t sp = line.find(' ', at);
        if (sp == std::string_view::npos)
            sp = line.size();
        out.push_back(line.substr(at, sp - at));
        at = sp + 1;
    }
    return out;
}

} // namespace

void AdvanceClock(int &ms, int &remainder, int rate) {
    int r = rate > 0 ? rate : 60;
    int micro = 1000000 / r + remainder;
    ms += micro / 1000;
    remainder = micro % 1000;
}

uint32_t Crc32(std::string_view bytes, uint32_t crc) {
    static uint32_t table[256];
    static bool ready = false;
    if (!ready) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
        ready = true;
    }
    crc = ~crc;
    for (unsigned char ch : bytes)
        crc = table[(crc ^ ch) & 0xff] ^ (crc >> 8);
    return ~crc;
}

std::string Escape(std::string_view raw) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : raw) {
        if (ch > ' ' && ch < 0x7f && ch != '%') {
            out += char(ch);
        } else {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        }
    }
    return out;
}

bool Unescape(std::string_view word, std::string &raw) {
    raw.clear();
    for (size_t i = 0; i < word.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(word[i]);
        if (ch == '%') {
            auto digit = [](char c) {
                return c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
            };
            if (i + 2 >= word.size())
                return false;
            int hi = digit(word[i + 1]), lo = digit(word[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            raw += char(hi * 16 + lo);
            i += 2;
        } else if (ch > ' ' && ch < 0x7f) {
            raw += char(ch);
        } else {
            return false;
        }
    }
    return true;
}

// --- writing -------------------------------------------------------------------

Recorder::~Recorder() {
    if (file_ != nullptr)
        std::fclose(file_);
}

bool Recorder::Open(const std::string &path, std::string_view gameVersion,
                    std::string_view loadedState, std::string &error) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        error = "cannot write the replay " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    lastSaved_ = std::string(loadedState);
    Write(std::string(kMagic) + " " + std::to_string(kFormatVersion) + "\n");
    Write("game " + std::string(gameVersion) + "\n");
    std::string state = Escape(loadedState);
    Write(state.empty() ? std::string("state\n") : "state " + state + "\n");
    return true;
}

void Recorder::Write(std::string_view bytes) {
    if (file_ == nullptr || !error_.empty())
        return;
    crc_ = Crc32(bytes, crc_);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        error_ = std::string("cannot write the replay ") + path_ + ": " + std::strerror(errno);
}

void Recorder::Token(const std::string &token) {
    if (!line_.empty())
        line_ += ' ';
    line_ += token;
}

void Recorder::FlushRun() {
    if (runCount_ == 0)
        return;
    if (runLine_ == "u r")
        Write(std::to_string(runCount_) + "\n");
    else if (runCount_ > 1)
        Write("*" + std::to_string(runCount_) + " " + runLine_ + "\n");
    else
        Write(runLine_ + "\n");
    runCount_ = 0;
    runLine_.clear();
}

void Recorder::EndLine() {
    if (line_.empty())
        return;
    // The usual cycle goes without saying.
    const std::string_view cycle = " u r";
    if (line_.size() > cycle.size() &&
        line_.compare(line_.size() - cycle.size(), cycle.size(), cycle) == 0) {
        std::string head = line_.substr(0, line_.size() - cycle.size());
        if (ImpliesCycle(Words(head)))
            line_ = head;
    }
    if (runCount_ > 0 && line_ == runLine_ && runCount_ < kMaxRepeat) {
        ++runCount_;
    } else {
        FlushRun();
        runLine_ = line_;
        runCount_ = 1;
    }
    line_.clear();
}

void Recorder::Record(Event event, const Seen &seen, const Outcome &after) {
    if (file_ == nullptr)
        return;
    if (!haveAny_ || seen.deviceW != last_.deviceW || seen.deviceH != last_.deviceH)
        Token("S" + std::to_string(seen.deviceW) + "x" + std::to_string(seen.deviceH));
    const DesktopMode &d = seen.desktop, &ld = last_.desktop;
    if (!haveAny_ || d.width != ld.width || d.height != ld.height || d.redBits != ld.redBits ||
        d.greenBits != ld.greenBits || d.blueBits != ld.blueBits)
        Token("Q" + std::to_string(d.width) + "x" + std::to_string(d.height) + ":" +
              std::to_string(d.redBits) + "," + std::to_string(d.greenBits) + "," +
              std::to_string(d.blueBits));
    if (!haveAny_ || seen.rate != last_.rate)
        Token("V" + std::to_string(seen.rate));

    int predicted = last_.clock;
    if (event == Event::Update) {
        predicted = lastUpdateClock_;
        AdvanceClock(predicted, remainder_, seen.rate);
    }
    if (!haveAny_ || seen.clock != predicted)
        Token("K" + std::to_string(seen.clock));

    if (event == Event::Update) {
        const Input &in = seen.input, &was = last_.input;
        for (int code = 0; code < KEY_CODE_COUNT; ++code) {
            bool down = in.down[code] != 0, wasDown = was.down[code] != 0;
            int hits = in.hits[code];
            std::string c = std::to_string(code);
            if (down != wasDown) {
                int usual = down ? 1 : 0;
                Token((down ? "D" : "U") + c + (hits != usual ? ":" + std::to_string(hits) : ""));
            } else if (hits != 0) {
                Token("H" + c + ":" + std::to_string(hits));
            }
        }
        float touchX0 = was.touchX[0], touchY0 = was.touchY[0];
        if (!SameFloat(in.mouseX, was.mouseX) || !SameFloat(in.mouseY, was.mouseY)) {
            Token("M" + FormatFloat(in.mouseX) + "," + FormatFloat(in.mouseY));
            touchX0 = in.mouseX;
            touchY0 = in.mouseY;
        }
        for (int slot = 0; slot < kTouchSlots; ++slot) {
            float wx = slot == 0 ? touchX0 : was.touchX[slot];
            float wy = slot == 0 ? touchY0 : was.touchY[slot];
            if (!SameFloat(in.touchX[slot], wx) || !SameFloat(in.touchY[slot], wy))
                Token("P" + std::to_string(slot) + ":" + FormatFloat(in.touchX[slot]) + "," +
                      FormatFloat(in.touchY[slot]));
        }
        for (int port = 0; port < kJoyPorts; ++port)
            for (int stick = 0; stick < kJoySticks; ++stick)
                if (!SameFloat(in.joyX[port][stick], was.joyX[port][stick]) ||
                    !SameFloat(in.joyY[port][stick], was.joyY[port][stick]))
                    Token("J" + std::to_string(port) + "." + std::to_string(stick) + ":" +
                          FormatFloat(in.joyX[port][stick]) + "," +
                          FormatFloat(in.joyY[port][stick]));
        if (!SameFloat(in.accelX, was.accelX) || !SameFloat(in.accelY, was.accelY))
            Token("A" + FormatFloat(in.accelX) + "," + FormatFloat(in.accelY));
        for (int ch : in.chars)
            Token("C" + std::to_string(ch));
    }

    Token(std::string(1, char(event)));

    // Remember this view; presses and characters do not carry over.
    Input keep;
    const Input &from = event == Event::Update ? seen.input : last_.input;
    std::memcpy(keep.down, from.down, sizeof keep.down);
    for (int code = 0; code < KEY_CODE_COUNT; ++code)
        keep.down[code] = keep.down[code] != 0 ? 1 : 0;
    keep.mouseX = from.mouseX;
    keep.mouseY = from.mouseY;
    std::memcpy(keep.touchX, from.touchX, sizeof keep.touchX);
    std::memcpy(keep.touchY, from.touchY, sizeof keep.touchY);
    std::memcpy(keep.joyX, from.joyX, sizeof keep.joyX);
    std::memcpy(keep.joyY, from.joyY, sizeof keep.joyY);
    keep.accelX = from.accelX;
    keep.accelY = from.accelY;
    last_.input = std::move(keep);
    last_.deviceW = seen.deviceW;
    last_.deviceH = seen.deviceH;
    last_.desktop = seen.desktop;
    last_.rate = seen.rate;
    last_.clock = seen.clock;
    if (event == Event::Update || event == Event::Create)
        lastUpdateClock_ = seen.clock;
    haveAny_ = true;

    if (event == Event::Update)
        ++updates_;
    if (event == Event::Create || (event == Event::Update && updates_ % kSeedCheckEvery == 0))
        Token("#" + Hex32(after.seed));
    if (after.saved != lastSaved_) {
        Token("$" + Hex32(Crc32(after.saved)));
        lastSaved_ = after.saved;
    }
    if (event == Event::Render || line_.size() > 160)
        EndLine();
}

bool Recorder::Close(const Outcome &after, std::string &error) {
    if (file_ == nullptr) {
        error = "no replay is being recorded";
        return false;
    }
    if (haveAny_)
        Token("#" + Hex32(after.seed));
    if (after.saved != lastSaved_) {
        // Saved outside any callback: nothing the replay can check.
        lastSaved_ = after.saved;
    }
    EndLine();
    FlushRun();
    char end[64];
    std::snprintf(end, sizeof end, "end %d %s\n", updates_, Hex32(crc_).c_str());
    Write(end);
    if (std::fclose(file_) != 0 && error_.empty())
        error_ = "cannot write the replay " + path_ + ": " + std::strerror(errno);
    file_ = nullptr;
    error = error_;
    return error_.empty();
}

// --- reading ---------------------------------------------------------------------

bool Player::Load(const std::string &path, std::string_view gameVersion, std::string &error) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot read the replay " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
        if (bytes.size() > kMaxFileSize)
            break;
    }
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) {
        error = "cannot read the replay " + path;
        return false;
    }
    return Parse(std::move(bytes), path, gameVersion, error);
}

bool Player::Parse(std::string bytes, std::string_view name, std::string_view gameVersion,
                   std::string &error) {
    bytes_ = std::move(bytes);
    name_ = std::string(name);
    const std::string_view all = bytes_;
    auto refuse = [&](const std::string &why) {
        error = "the replay " + name_ + " " + why;
        return false;
    };
    if (all.size() > kMaxFileSize)
        return refuse("is too large to be a replay");

    // The format's name and version come first, so that a file of another
    // format version is called that and not "damaged".
    size_t eol = all.find('\n');
    std::string_view first = all.substr(0, eol == std::string_view::npos ? all.size() : eol);
    std::string_view magic, version;
    if (!Split(first, ' ', magic, version) || magic != kMagic)
        return refuse("is not a Tarvolo replay");
    int v = 0;
    if (!ParseInt(version, 0, 1 << 30, v))
        return refuse("is not a Tarvolo replay");
    if (v != kFormatVersion)
        return refuse("is in replay format " + std::to_string(v) + "; this game reads format " +
                      std::to_string(kFormatVersion) + " only");

    // The end line vouches for everything before it.
    if (all.empty() || all.back() != '\n')
        return refuse("is truncated: it stops in the middle of a line");
    size_t lastStart = all.rfind('\n', all.size() - 2);
    lastStart = lastStart == std::string_view::npos ? 0 : lastStart + 1;
    std::string_view last = all.substr(lastStart, all.size() - 1 - lastStart);
    if (last.substr(0, 4) != "end ")
        return refuse("is truncated: it has no end line (the recording did not finish)");
    std::string_view updatesText, crcText;
    uint32_t crc = 0;
    if (!Split(last.substr(4), ' ', updatesText, crcText) ||
        !ParseInt(updatesText, 0, 1 << 30, totalUpdates_) || !ParseHex32(crcText, crc))
        return refuse("is damaged: its end line is unreadable");
    if (Crc32(all.substr(0, lastStart)) != crc)
        return refuse("is damaged: its checksum does not match its contents");

    // Header: the game's version and the state string it started with.
    size_t pos = eol + 1;
    auto line = [&](std::string_view &out) {
        if (pos >= lastStart)
            return false;
        size_t e = all.find('\n', pos);
        out = all.substr(pos, e - pos);
        pos = e + 1;
        return true;
    };
    std::string_view gameLine, stateLine;
    if (!line(gameLine) || gameLine.substr(0, 5) != "game ")
        return refuse("is damaged: it does not say which game version made it");
    std::string_view recordedVersion = gameLine.substr(5);
    if (recordedVersion != gameVersion)
        return refuse("was recorded with Tarvolo " + std::string(recordedVersion) +
                      " and this is Tarvolo " + std::string(gameVersion) +
                      ": the game may play differently, so it cannot be replayed");
    if (!line(stateLine) || stateLine.substr(0, 5) != "state" ||
        (stateLine.size() > 5 && stateLine[5] != ' ') ||
        !Unescape(stateLine.size() > 6 ? stateLine.substr(6) : std::string_view(), state_))
        return refuse("is damaged: its saved state line is unreadable");

    // A dry run through the whole body finds any damage before play starts.
    Decoder dry;
    dry.body = all.substr(pos, lastStart - pos);
    Outcome none;
    for (;;) {
        Event event;
        std::string why;
        Step step = Decode(dry, false, none, event, why);
        if (!why.empty())
            return refuse("is damaged: line " + std::to_string(dry.lineNo + 3) + ": " + why);
        if (step == Step::End)
            break;
    }
    if (!dry.created)
        return refuse("is damaged: it holds no game");
    if (dry.updates != totalUpdates_)
        return refuse("is damaged: it holds " + std::to_string(dry.updates) + " updates but says " +
                      std::to_string(totalUpdates_));
    decoder_ = Decoder();
    decoder_.body = dry.body;
    decoder_.lastSaved = state_;
    return true;
}

bool Player::NextToken(Decoder &d, std::string_view &token, std::string &error) const {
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
        int count = 0;
        if (d.tokens.size() == 1 && ParseInt(d.tokens[0], 1, kMaxRepeat, count)) {
            d.tokens = {"u", "r"};
            d.repeat = count - 1;
        } else if (d.tokens[0][0] == '*') {
            if (d.tokens.size() < 2 || !ParseInt(d.tokens[0].substr(1), 2, kMaxRepeat, count)) {
                error = "a bad repeat count";
                return false;
            }
            d.tokens.erase(d.tokens.begin());
            d.repeat = count - 1;
        }
        if (ImpliesCycle(d.tokens)) {
            d.tokens.push_back("u");
            d.tokens.push_back("r");
        }
    }
}

Player::Step Player::Decode(Decoder &d, bool checks, const Outcome &previous, Event &event,
                            std::string &error) const {
    error.clear();
    if (d.afterEvent) {
        // Presses and characters lasted the update just handed out.
        std::memset(d.seen.input.hits, 0, sizeof d.seen.input.hits);
        d.seen.input.chars.clear();
    }
    bool savedChecked = false;
    auto updateName = [&] { return "update " + std::to_string(d.updates); };
    auto finishChecks = [&]() {
        if (checks && d.created && !savedChecked && previous.saved != d.lastSaved) {
            error = "at " + updateName() + " the game saved its state where the recording did not";
            return false;
        }
        return true;
    };
    Input &in = d.seen.input;
    std::string_view t;
    while (NextToken(d, t, error)) {
        char kind = t[0];
        std::string_view arg = t.substr(1);
        std::string_view a, b;
        int code = 0, n = 0;
        float x = 0, y = 0;
        bool ok = true;
        if (t.size() == 1 && IsEvent(kind)) {
            if (!finishChecks())
                return Step::Mismatch;
            Event ev = Event(kind);
            if (ev == Event::Create) {
                if (d.created) {
                    error = "the game is created twice";
                    return Step::End;
                }
                if (!d.haveSize || !d.haveDesktop || !d.haveRate || !d.clockGiven) {
                    error = "the game is created before the device is described";
                    return Step::End;
                }
                d.created = true;
            } else if (!d.created) {
                error = "a callback before the game was created";
                return Step::End;
            }
            int clock = d.lastClock;
            if (ev == Event::Update) {
                clock = d.lastUpdateClock;
                AdvanceClock(clock, d.remainder, d.seen.rate);
            }
            if (d.clockGiven)
                clock = d.seen.clock;
            d.clockGiven = false;
            d.seen.clock = clock;
            d.lastClock = clock;
            if (ev == Event::Update || ev == Event::Create)
                d.lastUpdateClock = clock;
            if (ev == Event::Update)
                ++d.updates;
            d.afterEvent = true;
            event = ev;
            return Step::Event;
        }
        switch (kind) {
        case 'D':
        case 'U':
        case 'H': {
            bool counted = Split(arg, ':', a, b);
            if (!counted)
                a = arg;
            ok = ParseInt(a, 0, KEY_CODE_COUNT - 1, code) &&
                 (!counted || ParseInt(b, 0, kMaxHits, n)) && (counted || kind != 'H');
            if (ok && kind != 'H') {
                in.down[code] = kind == 'D' ? 1 : 0;
                in.hits[code] = counted ? n : (kind == 'D' ? 1 : 0);
            } else if (ok) {
                in.hits[code] = n;
            }
            break;
        }
        case 'M':
            ok = ParsePair(arg, x, y);
            if (ok) {
                in.mouseX = in.touchX[0] = x;
                in.mouseY = in.touchY[0] = y;
            }
            break;
        case 'P':
            ok = Split(arg, ':', a, b) && ParseInt(a, 0, kTouchSlots - 1, code) &&
                 ParsePair(b, x, y);
            if (ok) {
                in.touchX[code] = x;
                in.touchY[code] = y;
            }
            break;
        case 'J': {
            std::string_view p, s;
            ok = Split(arg, ':', a, b) && Split(a, '.', p, s) &&
                 ParseInt(p, 0, kJoyPorts - 1, code) && ParseInt(s, 0, kJoySticks - 1, n) &&
                 ParsePair(b, x, y);
            if (ok) {
                in.joyX[code][n] = x;
                in.joyY[code][n] = y;
            }
            break;
        }
        case 'A':
            ok = ParsePair(arg, x, y);
            if (ok) {
                in.accelX = x;
                in.accelY = y;
            }
            break;
        case 'C':
            ok = ParseInt(arg, -(1LL << 31), (1LL << 31) - 1, code);
            if (ok)
                in.chars.push_back(code);
            break;
        case 'S': {
            int w = 0, h = 0;
            ok =
                Split(arg, 'x', a, b) && ParseInt(a, 0, kMaxSize, w) && ParseInt(b, 0, kMaxSize, h);
            if (ok) {
                d.seen.deviceW = w;
                d.seen.deviceH = h;
                d.haveSize = true;
            }
            break;
        }
        case 'Q': {
            std::string_view size, bits, w, h, r, rest, g, bl;
            DesktopMode m{};
            ok = Split(arg, ':', size, bits) && Split(size, 'x', w, h) &&
                 Split(bits, ',', r, rest) && Split(rest, ',', g, bl) &&
                 ParseInt(w, 0, kMaxSize, m.width) && ParseInt(h, 0, kMaxSize, m.height) &&
                 ParseInt(r, 0, 64, m.redBits) && ParseInt(g, 0, 64, m.greenBits) &&
                 ParseInt(bl, 0, 64, m.blueBits);
            if (ok) {
                d.seen.desktop = m;
                d.haveDesktop = true;
            }
            break;
        }
        case 'V':
            ok = ParseInt(arg, 0, 1000000, n);
            if (ok) {
                d.seen.rate = n;
                d.haveRate = true;
            }
            break;
        case 'K':
            ok = ParseInt(arg, -(1LL << 31), (1LL << 31) - 1, n);
            if (ok) {
                d.seen.clock = n;
                d.clockGiven = true;
            }
            break;
        case '#':
        case '$': {
            uint32_t value = 0;
            ok = d.created && ParseHex32(arg, value);
            if (!ok)
                break;
            if (kind == '#' && checks && value != previous.seed) {
                error = "after " + updateName() +
                        " the game went another way than when it was recorded";
                return Step::Mismatch;
            }
            if (kind == '$') {
                if (checks && value != Crc32(previous.saved)) {
                    error = "at " + updateName() +
                            " the game saved another state than when it was recorded";
                    return Step::Mismatch;
                }
                if (checks)
                    d.lastSaved = previous.saved;
                savedChecked = true;
            }
            break;
        }
        default:
            ok = false;
            break;
        }
        if (!ok) {
            error = "cannot read \"" + std::string(t.substr(0, 40)) + "\"";
            return Step::End;
        }
    }
    if (!error.empty())
        return Step::End;
    if (!finishChecks())
        return Step::Mismatch;
    return Step::End;
}

Player::Step Player::Next(const Outcome &previous, Event &event, Seen &seen, std::string &error) {
    Step step = Decode(decoder_, true, previous, event, error);
    if (step == Step::Event)
        seen = decoder_.seen;
    return step;
}

} // namespace replay

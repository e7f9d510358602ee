// What the replay's writer and reader share: the clock, the checksum, the
// escaped state string and the words of the file.
#include "framework/common/replay.h"
#include "framework/common/replay_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace replay {

void AdvanceClock(int64_t &ms, int &remainder, int rate) {
    int r = rate > 0 ? rate : 60;
    // In microseconds. At rate 60 a tick is 16666: the first adds 16 ms and carries 666, the
    // second makes 17332, adding 17 ms and carrying 332. A rate of 0 or less counts as 60.
    int micro = 1000000 / r + remainder;
    ms += micro / 1000;
    remainder = micro % 1000;
}

// The inversions on entry and exit cancel between calls, so passing the last result as crc
// continues the sum: Crc32(b, Crc32(a)) equals the sum of a followed by b. The table is built
// once, on the first call.
uint32_t Crc32(std::string_view bytes, uint32_t crc) {
    static const struct Table {
        uint32_t entry[256];
        Table() {
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                entry[n] = c;
            }
        }
    } table;
    crc = ~crc;
    for (unsigned char ch : bytes)
        crc = table.entry[(crc ^ ch) & 0xff] ^ (crc >> 8);
    return ~crc;
}

std::string Escape(std::string_view raw) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : raw) {
        // Spaces must be escaped because Words splits on them, and '%' because it opens an escape:
        // "a b%" becomes "a%20b%25".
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

// Takes upper-case hex only, as Escape writes it. On failure raw holds whatever was decoded before
// the bad character.
bool Unescape(std::string_view word, std::string &raw) {
    raw.clear();
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
    };
    for (size_t i = 0; i < word.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(word[i]);
        if (ch == '%') {
            // Both digits must lie inside the word, so "%4" at its end is refused.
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

namespace text {

std::string Hex32(uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

std::string FormatFloat(float v) {
    char buf[40];
    // Finds the shortest form that reads back to the same bits. 0.1f passes at 6 digits, 16777216
    // needs 8, and 9 are enough for any finite float.
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(v));
        float back = std::strtof(buf, nullptr);
        if (std::memcmp(&back, &v, sizeof v) == 0)
            break;
    }
    return buf;
}

// Compares bits, not values: 0 and -0 differ, and a NaN equals an identical NaN.
bool SameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool ParseInt(std::string_view s, int64_t lo, int64_t hi, int64_t &out) {
    // 12 characters: 11 digits and a sign at most, far inside 64 bits.
    if (s.empty() || s.size() > 12)
        return false;
    size_t i = 0;
    bool negative = s[0] == '-';
    if (negative)
        i = 1;
    // A lone "-" has no digits.
    if (i == s.size())
        return false;
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    if (negative)
        v = -v;
    if (v < lo || v > hi)
        return false;
    out = v;
    return true;
}

bool ParseInt(std::string_view s, int64_t lo, int64_t hi, int &out) {
    int64_t v = 0;
    // Bounds outside int refuse every input, which keeps the cast below lossless. The int64_t v
    // selects the other overload; an int here would make this one call itself.
    if (lo < INT32_MIN || hi > INT32_MAX || !ParseInt(s, lo, hi, v))
        return false;
    out = int(v);
    return true;
}

bool ParseHex32(std::string_view s, uint32_t &out) {
    // Eight digits fill 32 bits exactly, so v cannot overflow.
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
    // strtof needs a terminating NUL, which a string_view does not promise.
    char buf[40];
    std::memcpy(buf, s.data(), s.size());
    buf[s.size()] = '\0';
    char *end = nullptr;
    errno = 0;
    float v = std::strtof(buf, &end);
    // The number must use up the whole text, so "1.5x" is refused.
    if (end != buf + s.size())
        return false;
    out = v;
    return true;
}

bool Split(std::string_view s, char sep, std::string_view &a, std::string_view &b) {
    // Splits at the first separator only: "1,2,3" gives "1" and "2,3", which ParsePair then
    // refuses because "2,3" is not one float.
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

// True when no token is an event letter and at least one is not a check; an empty list or one of
// checks alone gives false.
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

// The views point into line, whose bytes must outlive them. Two spaces in a row yield an empty
// word, but a single trailing space adds none.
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

} // namespace text

} // namespace replay

// The words of the replay file that its writer and its reader share (see
// replay_player.cpp for the whole vocabulary). Only the replay's own files
// include this.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace replay::text {

// A mark line: '~' and the CRC-32 of everything before it.
inline constexpr char kMark = '~';

std::string Hex32(uint32_t v);
// The shortest text that reads back as exactly the same float.
std::string FormatFloat(float v);
bool SameFloat(float a, float b);

// Decimal in [lo, hi], at most 12 characters, no overflow on the way.
bool ParseInt(std::string_view s, int64_t lo, int64_t hi, int64_t &out);
bool ParseInt(std::string_view s, int64_t lo, int64_t hi, int &out);
bool ParseHex32(std::string_view s, uint32_t &out);
bool ParseFloat(std::string_view s, float &out);
// "a<sep>b" split at the first `sep`.
bool Split(std::string_view s, char sep, std::string_view &a, std::string_view &b);
bool ParsePair(std::string_view s, float &x, float &y);

inline bool IsEvent(char ch) {
    return ch == 'c' || ch == 'u' || ch == 'r' || ch == 's' || ch == 'e';
}
inline bool IsCheck(std::string_view token) {
    return token[0] == '#' || token[0] == '$';
}
// Whether a line without callback letters stands for one cycle: it has news
// in it, not only checks (the last line of a file may be only a check).
bool ImpliesCycle(const std::vector<std::string_view> &tokens);
// The tokens of a line, split at single spaces.
std::vector<std::string_view> Words(std::string_view line);

} // namespace replay::text

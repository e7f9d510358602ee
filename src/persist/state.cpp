// The saved state: settings, 256 flags and the highscore tables as one string
// of decimal integers, each followed by "|", in five sections that each carry
// their own check value.
//
// Layout (field numbers from 0):
//   0..24   options[0..24]
//   25      settings check = sum of options[i] * (7i + 3)
//   26..33  flag words 0..7 (bit b of word k is savedFlags[32k + b])
//   34      flags check = sum of the eight words
//   35..55  table 0 (course 1): best[0], last[0], ..., best[9], last[9], check
//   56..76  table 1 (course 2), the same layout
//   77..97  table 2 (course 3), the same layout
// A table check is the sum of best[i] * (5i + 17t + 11) plus
// last[i] * (5i + 17t + 13) for table t. Every check is 32-bit arithmetic that
// wraps around. These weights are part of the format: changing them makes
// every stored state read as damaged.
//
// A field is read as a decimal number from its first 63 characters (leading
// blanks and a sign allowed, stopping at the first other character, no digits
// reads 0). Digits beyond what 32 bits hold wrap the way a 32-bit integer
// does, so an overlong number is read in a defined way and left for the
// section's check to reject.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/c_MyApp.h"

namespace {

constexpr int kOptionCount = 25;
constexpr int kFlagWords = 8;
constexpr int kTables = 3;
constexpr int kTableRows = 10;
constexpr int kSoundOption = 5;
constexpr int kPadXOption = 10;
constexpr int kPadHeightOption = 11;
constexpr int kPadSizeOption = 12;
constexpr int kOverscanOption = 14;
constexpr std::size_t kFieldChars = 63; // only this much of a field counts

uint32_t SettingsWeight(int i) {
    return static_cast<uint32_t>(i) * 7u + 3u;
}
uint32_t BestWeight(int table, int row) {
    return static_cast<uint32_t>(row) * 5u + static_cast<uint32_t>(table) * 17u + 11u;
}
uint32_t LastWeight(int table, int row) {
    return BestWeight(table, row) + 2u;
}

int BestIndex(int table, int row) {
    return 10 * table + row;
}
int LastIndex(int table, int row) {
    return 10 * table + 30 + row;
}

// Two's-complement reinterpretation of the 32 bits, written so that it is
// defined for every input.
int32_t ToSigned(uint32_t v) {
    return v <= 0x7fffffffu ? static_cast<int32_t>(v) : -static_cast<int32_t>(~v) - 1;
}

int32_t ReadField(std::string_view field) {
    if (field.size() > kFieldChars)
        field = field.substr(0, kFieldChars);
    std::size_t i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t' || field[i] == '\n' ||
                                field[i] == '\r' || field[i] == '\v' || field[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(field[i] - '0');
    return ToSigned(negative ? 0u - value : value);
}

void AppendField(std::string &out, int32_t value) {
    out += std::to_string(value);
    out += '|';
}

void ResetSettings(std::vector<int> &options) {
    for (int i = 0; i < kOptionCount; ++i)
        options[i] = 0;
    options[kSoundOption] = 1;
}

} // namespace

std::string c_MyApp::p_StateString() {
    std::string out;
    out.reserve(1200);

    uint32_t check = 0;
    for (int i = 0; i < kOptionCount; ++i) {
        AppendField(out, options[i]);
        check += static_cast<uint32_t>(options[i]) * SettingsWeight(i);
    }
    AppendField(out, ToSigned(check));

    check = 0;
    for (int k = 0; k < kFlagWords; ++k) {
        uint32_t word = 0;
        for (int b = 0; b < 32; ++b)
            if (savedFlags[32 * k + b])
                word |= 1u << b;
        AppendField(out, ToSigned(word));
        check += word;
    }
    AppendField(out, ToSigned(check));

    for (int t = 0; t < kTables; ++t) {
        check = 0;
        for (int i = 0; i < kTableRows; ++i) {
            const int best = records[BestIndex(t, i)];
            const int last = records[LastIndex(t, i)];
            AppendField(out, best);
            AppendField(out, last);
            check += static_cast<uint32_t>(best) * BestWeight(t, i) +
                     static_cast<uint32_t>(last) * LastWeight(t, i);
        }
        AppendField(out, ToSigned(check));
    }
    return out;
}

int c_MyApp::p_Save() {
    const std::string state = p_StateString();
    if (bb_Quib_DebugMode == 1)
        Print(state);
    SaveState(state);
    return 0;
}

int c_MyApp::p_Load() {
    const std::string state = LoadState();
    if (bb_Quib_DebugMode == 1)
        Print(state);

    // Split at every "|": "a|b|" gives "a", "b" and a last empty field.
    std::vector<std::string_view> fields;
    fields.reserve(100);
    {
        std::string_view rest = state;
        for (;;) {
            const std::size_t bar = rest.find('|');
            if (bar == std::string_view::npos) {
                fields.push_back(rest);
                break;
            }
            fields.push_back(rest.substr(0, bar));
            rest.remove_prefix(bar + 1);
        }
    }
    const std::size_t count = fields.size();
    std::size_t cursor = 0;

    if (count >= kOptionCount + 1) {
        uint32_t check = 0;
        for (int i = 0; i < kOptionCount; ++i) {
            options[i] = ReadField(fields[i]);
            check += static_cast<uint32_t>(options[i]) * SettingsWeight(i);
        }
        const int32_t stored = ReadField(fields[kOptionCount]);
        cursor = kOptionCount + 1;
        if (stored == ToSigned(check)) {
            Print("Settings Loaded");
        } else {
            Print("Settings Checksum Invalid");
            ResetSettings(options);
        }
    }

    // The layout settings are repaired even on the first run.
    if (options[kPadXOption] < 64)
        options[kPadXOption] = 64;
    if (options[kPadHeightOption] < 64)
        options[kPadHeightOption] = 64;
    if (options[kPadSizeOption] <= 7)
        options[kPadSizeOption] = 10;
    if (options[kOverscanOption] <= 0)
        options[kOverscanOption] = 64;
    if (bb_Quib_isOuya == 1) {
        bb_Quib_overscan = static_cast<float>(options[kOverscanOption]);
    } else if (bb_Quib_isOuya == 0) {
        options[kOverscanOption] = 1;
        bb_Quib_overscan = 0.0f;
    }

    if (cursor + kFlagWords < count) {
        uint32_t check = 0;
        for (int k = 0; k < kFlagWords; ++k) {
            const uint32_t word = static_cast<uint32_t>(ReadField(fields[cursor + k]));
            for (int b = 0; b < 32; ++b)
                savedFlags[32 * k + b] = (word >> b) & 1u;
            check += word;
        }
        cursor += kFlagWords;
        const int32_t stored = ReadField(fields[cursor]);
        ++cursor;
        if (stored == ToSigned(check)) {
            Print("Badges Loaded");
        } else {
            Print("Badge Checksum Invalid");
            for (int f = 0; f < 32 * kFlagWords; ++f)
                savedFlags[f] = 0;
        }
    }

    for (int t = 0; t < kTables; ++t) {
        if (!(cursor + 2 * kTableRows < count))
            continue;
        uint32_t check = 0;
        for (int i = 0; i < kTableRows; ++i) {
            const int32_t best = ReadField(fields[cursor + 2 * i]);
            const int32_t last = ReadField(fields[cursor + 2 * i + 1]);
            records[BestIndex(t, i)] = best;
            records[LastIndex(t, i)] = last;
            check += static_cast<uint32_t>(best) * BestWeight(t, i) +
                     static_cast<uint32_t>(last) * LastWeight(t, i);
        }
        cursor += 2 * kTableRows;
        const int32_t stored = ReadField(fields[cursor]);
        ++cursor;
        const std::string name = "Highscore " + std::to_string(t);
        if (stored == ToSigned(check)) {
            Print(name + " Loaded");
        } else {
            Print(name + " Checksum Invalid");
            for (int i = 0; i < kTableRows; ++i) {
                records[BestIndex(t, i)] = 0;
                records[LastIndex(t, i)] = 0;
            }
        }
    }
    return 0;
}

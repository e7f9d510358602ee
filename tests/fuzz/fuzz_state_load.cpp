// Any text at all as the saved state, through p_Load. Whatever it holds:
//  - only the known load messages are printed, section by section in order;
//  - a section not reported as loaded is left at its defaults (the layout
//    repairs included), a loaded one obeys the repairs;
//  - what the game would save next reads back whole: five " Loaded"
//    messages and the same values;
//  - damaging one field of that good state costs at most its own section:
//    the other four still load with their values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"

namespace {

constexpr int kTables = 3;
enum Status { kMissing, kInvalid, kLoaded };

struct Report {
    Status settings = kMissing, flags = kMissing, table[kTables] = {kMissing, kMissing, kMissing};
};

Report Read(const std::vector<std::string> &log) {
    Report r;
    size_t i = 0;
    auto take = [&](const std::string &loaded, const std::string &invalid, Status &into) {
        if (i < log.size() && log[i] == loaded) {
            into = kLoaded;
            ++i;
        } else if (i < log.size() && log[i] == invalid) {
            into = kInvalid;
            ++i;
        }
    };
    take("Settings Loaded", "Settings Checksum Invalid", r.settings);
    take("Badges Loaded", "Badge Checksum Invalid", r.flags);
    for (int t = 0; t < kTables; ++t) {
        const std::string name = "Highscore " + std::to_string(t);
        take(name + " Loaded", name + " Checksum Invalid", r.table[t]);
        if (r.table[t] == kMissing)
            break; // a missing table leaves no fields for the next one
    }
    if (i != log.size())
        fuzz::Fail("unexpected load message", log[i]);
    return r;
}

void CheckDefaults(const c_MyApp &a, const Report &r) {
    if (bb_Quib_overscan != 0)
        fuzz::Fail("the desktop overscan is not 0");
    if (a.options[10] < 64 || a.options[11] < 64 || a.options[12] <= 7 || a.options[14] != 1)
        fuzz::Fail("the layout settings were not repaired");
    if (r.settings != kLoaded)
        for (int i = 0; i < 25; ++i) {
            int want = i == 5 ? 1 : i == 10 || i == 11 ? 64 : i == 12 ? 10 : i == 14 ? 1 : 0;
            if (a.options[i] != want)
                fuzz::Fail("settings not loaded but not at their defaults",
                           "option " + std::to_string(i) + " = " + std::to_string(a.options[i]));
        }
    for (int f = 0; f < 256; ++f) {
        if (a.savedFlags[f] > 1)
            fuzz::Fail("a flag is neither 0 nor 1");
        if (r.flags != kLoaded && a.savedFlags[f] != 0)
            fuzz::Fail("flags not loaded but one is set", std::to_string(f));
    }
    for (int t = 0; t < kTables; ++t)
        for (int i = 0; i < 10; ++i)
            if (r.table[t] != kLoaded && (a.records[10 * t + i] != 0 || a.records[10 * t + 30 + i]))
                fuzz::Fail("a table not loaded but not empty", std::to_string(t));
    for (int i = 60; i < 150; ++i)
        if (a.records[i] != 0)
            fuzz::Fail("a record beyond the tables was written", std::to_string(i));
}

bool SameSettings(const c_MyApp &a, const c_MyApp &b) {
    return a.options == b.options;
}
bool SameFlags(const c_MyApp &a, const c_MyApp &b) {
    return a.savedFlags == b.savedFlags;
}
bool SameTable(const c_MyApp &a, const c_MyApp &b, int t) {
    for (int i = 0; i < 10; ++i)
        if (a.records[10 * t + i] != b.records[10 * t + i] ||
            a.records[10 * t + 30 + i] != b.records[10 * t + 30 + i])
            return false;
    return true;
}

std::vector<std::string> Fields(const std::string &state) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t bar; (bar = state.find('|', start)) != std::string::npos; start = bar + 1)
        out.push_back(state.substr(start, bar - start));
    return out;
}

// Sections of a whole state: first field and number of fields.
constexpr int kSectionStart[5] = {0, 26, 35, 56, 77};
constexpr int kSectionLength[5] = {26, 9, 21, 21, 21};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string input(reinterpret_cast<const char *>(data), size);
    c_MyApp &first = fuzz::App(0);
    c_MyApp &again = fuzz::App(1);
    c_MyApp &damaged = fuzz::App(2);

    const Report r = Read(fuzz::Load(first, input));
    CheckDefaults(first, r);

    // What the game saves next must read back whole.
    const std::string saved = first.p_StateString();
    const Report back = Read(fuzz::Load(again, saved));
    if (back.settings != kLoaded || back.flags != kLoaded || back.table[0] != kLoaded ||
        back.table[1] != kLoaded || back.table[2] != kLoaded)
        fuzz::Fail("a saved state does not read back whole", saved);
    if (!SameSettings(first, again) || !SameFlags(first, again) || !SameTable(first, again, 0) ||
        !SameTable(first, again, 1) || !SameTable(first, again, 2))
        fuzz::Fail("a saved state reads back with other values", saved);
    if (again.p_StateString() != saved)
        fuzz::Fail("saving a reloaded state gives another text", saved);

    // One damaged field: the other sections keep loading.
    if (size >= 2) {
        std::vector<std::string> fields = Fields(saved);
        if (fields.size() != 98)
            fuzz::Fail("a saved state has other than 98 fields", saved);
        const int k = data[0] % 5;
        std::string junk;
        for (size_t i = 2; i < size && junk.size() < 80; ++i)
            if (data[i] != '|')
                junk += static_cast<char>(data[i]);
        fields[kSectionStart[k] + data[1] % kSectionLength[k]] = junk;
        std::string text;
        for (const std::string &f : fields)
            text += f + '|';
        const Report d = Read(fuzz::Load(damaged, text));
        CheckDefaults(damaged, d);
        const Status status[5] = {d.settings, d.flags, d.table[0], d.table[1], d.table[2]};
        const bool same[5] = {SameSettings(first, damaged), SameFlags(first, damaged),
                              SameTable(first, damaged, 0), SameTable(first, damaged, 1),
                              SameTable(first, damaged, 2)};
        for (int s = 0; s < 5; ++s) {
            if (s != k && (status[s] != kLoaded || !same[s]))
                fuzz::Fail("an intact section did not load beside a damaged one", text);
            if (s == k && status[s] == kMissing)
                fuzz::Fail("a damaged section was skipped", text);
        }
    }

    // On the console the overscan comes from the settings, never below 1.
    bb_Quib_isOuya = 1;
    fuzz::Load(damaged, input);
    const bool consoleOk =
        damaged.options[14] >= 1 && bb_Quib_overscan == static_cast<float>(damaged.options[14]);
    bb_Quib_isOuya = 0;
    bb_Quib_overscan = 0;
    if (!consoleOk)
        fuzz::Fail("the console overscan does not follow its setting");
    return 0;
}

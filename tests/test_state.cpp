// The saved state: the text written by p_Save, what p_Load restores from it,
// and how it copes with damaged, short and odd text.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

constexpr int kSentinelOption = 4242;
constexpr int kSentinelRecord = 777;
constexpr int kUnusedRecord = 555; // records 60..149 are not part of the state

std::vector<std::string> Split(const std::string &s) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        auto bar = s.find('|', start);
        if (bar == std::string::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, bar - start));
        start = bar + 1;
    }
}

std::string Join(const std::vector<std::string> &fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += '|';
        out += fields[i];
    }
    return out;
}

// Distinct values for every persisted slot, chosen to survive the layout
// repairs (pad values of at least 64, pad size above 7, overscan 1 on the
// desktop), with the extremes of 32 bits among them.
void FillPersisted(c_MyApp &a) {
    for (int i = 0; i < 25; ++i)
        a.options[i] = 100 + 37 * i;
    a.options[0] = -5;
    a.options[5] = 2;
    a.options[14] = 1;
    a.options[20] = INT_MIN;
    a.options[21] = INT_MAX;
    for (int f = 0; f < 256; ++f)
        a.savedFlags[f] = (f * 7) % 5 == 0 || f == 31 || f == 255;
    for (int t = 0; t < 3; ++t)
        for (int i = 0; i < 10; ++i) {
            a.records[10 * t + i] = 10000 * (t + 1) - 100 * i;
            a.records[10 * t + 30 + i] = 37 * i + t;
        }
    a.records[9] = -12;
    a.records[45] = INT_MAX;
    a.records[21] = INT_MIN;
}

// The state text of a fresh object filled by FillPersisted.
std::string GoodState() {
    c_MyApp writer;
    FillPersisted(writer);
    return writer.p_StateString();
}

// What a section looks like after a load that read it, rejected it, or found
// too few fields to read it.
enum Outcome { Loaded, Rejected, Skipped };

struct Expected {
    Outcome settings, flags, table[3];
};

std::vector<std::string> MessagesFor(const Expected &e) {
    std::vector<std::string> m;
    if (e.settings != Skipped)
        m.push_back(e.settings == Loaded ? "Settings Loaded" : "Settings Checksum Invalid");
    if (e.flags != Skipped)
        m.push_back(e.flags == Loaded ? "Badges Loaded" : "Badge Checksum Invalid");
    for (int t = 0; t < 3; ++t)
        if (e.table[t] != Skipped)
            m.push_back("Highscore " + std::to_string(t) +
                        (e.table[t] == Loaded ? " Loaded" : " Checksum Invalid"));
    return m;
}

class StateTest : public GameTest {
protected:
    // Values that p_Load must either replace or leave alone.
    void FillSentinels() {
        for (int &v : app->options)
            v = kSentinelOption;
        for (auto &f : app->savedFlags)
            f = 1;
        for (int r = 0; r < 150; ++r)
            app->records[r] = r < 60 ? kSentinelRecord : kUnusedRecord;
    }

    void Load(const std::string &state) {
        headless::State() = state;
        headless::PrintLog().clear();
        app->p_Load();
    }

    void ExpectSections(const Expected &e) {
        c_MyApp good;
        FillPersisted(good);
        for (int i = 0; i < 25; ++i) {
            int want = e.settings == Loaded    ? good.options[i]
                       : e.settings == Skipped ? kSentinelOption
                                               : (i == 5 ? 1 : 0);
            // The layout repairs apply whatever the section's outcome.
            if (i == 10 || i == 11)
                want = std::max(want, 64);
            if (i == 12 && want <= 7)
                want = 10;
            if (i == 14)
                want = 1;
            EXPECT_EQ(app->options[i], want) << "option " << i;
        }
        for (int f = 0; f < 256; ++f) {
            const int want = e.flags == Loaded ? good.savedFlags[f] : e.flags == Skipped ? 1 : 0;
            ASSERT_EQ(app->savedFlags[f], want) << "flag " << f;
        }
        for (int t = 0; t < 3; ++t)
            for (int i = 0; i < 10; ++i)
                for (int r : {10 * t + i, 10 * t + 30 + i}) {
                    const int want = e.table[t] == Loaded    ? good.records[r]
                                     : e.table[t] == Skipped ? kSentinelRecord
                                                             : 0;
                    EXPECT_EQ(app->records[r], want) << "table " << t << " record " << r;
                }
        for (int r = 60; r < 150; ++r)
            ASSERT_EQ(app->records[r], kUnusedRecord) << "record " << r;
    }
};

TEST_F(StateTest, SaveThenLoadRestoresEveryPersistedValue) {
    FillPersisted(*app);
    app->p_Save();
    const std::string saved = headless::State();
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '|'), 98);
    EXPECT_EQ(saved.back(), '|');

    bbInit();
    app = std::make_unique<c_MyApp>();
    FillSentinels();
    Load(saved);
    EXPECT_EQ(headless::PrintLog(),
              (std::vector<std::string>{"Settings Loaded", "Badges Loaded", "Highscore 0 Loaded",
                                        "Highscore 1 Loaded", "Highscore 2 Loaded"}));
    ExpectSections({Loaded, Loaded, {Loaded, Loaded, Loaded}});
    EXPECT_EQ(app->p_StateString(), saved);
}

TEST_F(StateTest, SaveWritesFieldsInFormatOrder) {
    FillPersisted(*app);
    const auto f = Split(app->p_StateString());
    ASSERT_EQ(f.size(), 99u);
    EXPECT_EQ(f[0], "-5");
    EXPECT_EQ(f[5], "2");
    EXPECT_EQ(f[20], std::to_string(INT_MIN));
    // Table 1 starts after the settings, the flags and table 0: best and
    // last interleaved row by row.
    EXPECT_EQ(f[56], "20000");
    EXPECT_EQ(f[57], "1");
    EXPECT_EQ(f[58], "19900");
    EXPECT_EQ(f[59], "38");
    EXPECT_EQ(f[67], std::to_string(INT_MAX)); // table 1, last[5]
    EXPECT_EQ(f[79], std::to_string(INT_MIN)); // table 2, best[1]
}

// The flag bits 0 and 31 make word 0 the most negative number but one; the
// plain-sum check is then that same word.
TEST_F(StateTest, SignBitFlagWordIsWrittenAsNegativeNumber) {
    app->savedFlags[0] = 1;
    app->savedFlags[31] = 1;
    const auto f = Split(app->p_StateString());
    EXPECT_EQ(f[26], "-2147483647");
    EXPECT_EQ(f[34], "-2147483647");
}

// Small hand-made state: pins the check weights, which belong to the format.
TEST_F(StateTest, KnownStateTextLoads) {
    std::vector<std::string> f(99, "0");
    f[98] = "";
    f[5] = "1";
    f[25] = "38";  // 1 * (5 * 7 + 3)
    f[35] = "100"; // table 0 best[0], weight 11
    f[36] = "50";  // table 0 last[0], weight 13
    f[55] = "1750";
    Load(Join(f));
    EXPECT_EQ(headless::PrintLog(),
              (std::vector<std::string>{"Settings Loaded", "Badges Loaded", "Highscore 0 Loaded",
                                        "Highscore 1 Loaded", "Highscore 2 Loaded"}));
    EXPECT_EQ(app->records[0], 100);
    EXPECT_EQ(app->records[30], 50);
}

struct DamageCase {
    const char *name;
    // Turns the good state's fields into the text to load.
    std::string (*make)(std::vector<std::string> f);
    Expected expected;
};

const DamageCase kDamageCases[] = {
    {"settings value changed",
     [](auto f) {
         f[3] = "1";
         return Join(f);
     },
     {Rejected, Loaded, {Loaded, Loaded, Loaded}}},
    {"settings check changed",
     [](auto f) {
         f[25] = std::to_string(std::stoll(f[25]) + 1);
         return Join(f);
     },
     {Rejected, Loaded, {Loaded, Loaded, Loaded}}},
    {"flag word changed",
     [](auto f) {
         f[29] = "12345";
         return Join(f);
     },
     {Loaded, Rejected, {Loaded, Loaded, Loaded}}},
    {"flags check changed",
     [](auto f) {
         f[34] = "0";
         return Join(f);
     },
     {Loaded, Rejected, {Loaded, Loaded, Loaded}}},
    {"table 0 last score changed",
     [](auto f) {
         f[36] = "99";
         return Join(f);
     },
     {Loaded, Loaded, {Rejected, Loaded, Loaded}}},
    {"table 1 best score changed, check kept",
     [](auto f) {
         f[58] = "19901";
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Rejected, Loaded}}},
    {"table 2 check changed",
     [](auto f) {
         f[97] = "1";
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Loaded, Rejected}}},
    {"best and last of one row swapped",
     [](auto f) {
         std::swap(f[77], f[78]);
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Loaded, Rejected}}},
    {"empty state: the first run",
     [](auto) { return std::string(); },
     {Skipped, Skipped, {Skipped, Skipped, Skipped}}},
    // 25 fields are too few for the settings, so the flags are read from
    // field 0 on: here the good flag words and their check lie there.
    {"25 fields",
     [](auto f) {
         std::vector<std::string> g(f.begin() + 26, f.begin() + 35);
         g.insert(g.end(), f.begin(), f.begin() + 16);
         return Join(g);
     },
     {Skipped, Loaded, {Skipped, Skipped, Skipped}}},
    {"26 fields: the settings alone",
     [](auto f) {
         return Join({f.begin(), f.begin() + 26});
     },
     {Loaded, Skipped, {Skipped, Skipped, Skipped}}},
    {"state cut inside table 1",
     [](auto f) {
         return Join({f.begin(), f.begin() + 70});
     },
     {Loaded, Loaded, {Loaded, Skipped, Skipped}}},
    {"non-numeric text in a table",
     [](auto f) {
         f[80] = "abc";
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Loaded, Rejected}}},
    // A field without digits reads 0, so text standing for a 0 passes.
    {"non-numeric text where a 0 is stored",
     [](auto f) {
         f[36] = "none"; // table 0, last[0]
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Loaded, Loaded}}},
    {"blanks, a plus sign and trailing text",
     [](auto f) {
         f[1] = "  +137 points";
         f[0] = "\t-5x";
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Loaded, Loaded}}},
    // Only the first 63 characters count: of 61 blanks and "137" the value
    // read is 13, and the check fails.
    {"64-character field",
     [](auto f) {
         f[1] = std::string(61, ' ') + "137";
         return Join(f);
     },
     {Rejected, Loaded, {Loaded, Loaded, Loaded}}},
    {"63-character field still reads whole",
     [](auto f) {
         f[1] = std::string(60, ' ') + "137";
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Loaded, Loaded}}},
    // A number beyond 32 bits wraps like a 32-bit integer: 2^32 + 137 is
    // read as 137 and passes; a huge number reads as garbage and fails.
    {"number beyond 32 bits that wraps onto the stored value",
     [](auto f) {
         f[1] = "4294967433";
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Loaded, Loaded}}},
    {"huge number in a table",
     [](auto f) {
         f[60] = "-99999999999999999999999999999999";
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Rejected, Loaded}}},
    {"check written as its unsigned 32-bit form",
     [](auto f) {
         const long long check = std::stoll(f[25]);
         f[25] = std::to_string(check < 0 ? check + 4294967296LL : check - 4294967296LL);
         return Join(f);
     },
     {Loaded, Loaded, {Loaded, Loaded, Loaded}}},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const DamageCase &c, std::ostream *os) {
    *os << c.name;
}

class StateDamage : public StateTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(StateDamage, OnlyTheDamagedSectionIsRejected) {
    const DamageCase &c = GetParam();
    const std::string state = c.make(Split(GoodState()));
    FillSentinels();
    Load(state);
    EXPECT_EQ(headless::PrintLog(), MessagesFor(c.expected));
    ExpectSections(c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, StateDamage, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<DamageCase> &param) {
                             std::string n;
                             for (const char *p = param.param.name; *p; ++p)
                                 n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Flag words with the sign bit: the negative form and the unsigned form of
// the same 32 bits both give flags 0 and 31.
TEST_F(StateTest, SignBitFlagWordLoads) {
    for (const char *word : {"-2147483647", "2147483649"}) {
        std::vector<std::string> f(99, "0");
        f[98] = "";
        f[5] = "1";
        f[25] = "38";
        f[26] = word;
        f[34] = "-2147483647";
        bbInit();
        app = std::make_unique<c_MyApp>();
        Load(Join(f));
        EXPECT_EQ(headless::PrintLog()[1], "Badges Loaded") << word;
        for (int b = 0; b < 256; ++b)
            EXPECT_EQ(app->savedFlags[b], b == 0 || b == 31 ? 1 : 0) << word << " flag " << b;
    }
}

TEST_F(StateTest, FirstRunRepairsTheLayoutSettingsSilently) {
    app->options[12] = 7;
    Load("");
    EXPECT_TRUE(headless::PrintLog().empty());
    EXPECT_EQ(app->options[10], 64);
    EXPECT_EQ(app->options[11], 64);
    EXPECT_EQ(app->options[12], 10);
    // On the desktop the overscan is 1 and no margin is kept.
    EXPECT_EQ(app->options[14], 1);
    EXPECT_EQ(bb_Quib_overscan, 0.0f);
    EXPECT_EQ(app->options[5], 0); // untouched: the defaults are p_OnCreate's
}

TEST_F(StateTest, FirstRunOnTheConsoleKeepsTheOverscanMargin) {
    bb_Quib_isOuya = 1;
    Load("");
    EXPECT_EQ(app->options[14], 64);
    EXPECT_EQ(bb_Quib_overscan, 64.0f);
}

TEST_F(StateTest, RepairsKeepGoodLayoutValues) {
    std::vector<std::string> f = Split(GoodState());
    c_MyApp good;
    FillPersisted(good);
    Load(Join(f));
    EXPECT_EQ(app->options[10], good.options[10]);
    EXPECT_EQ(app->options[11], good.options[11]);
    EXPECT_EQ(app->options[12], good.options[12]);
}

TEST_F(StateTest, CreateLoadsTheSavedStateOverTheDefaults) {
    FillPersisted(*app);
    app->p_Save();
    const std::string saved = headless::State();
    bbInit();
    app = std::make_unique<c_MyApp>();
    headless::PrintLog().clear();
    CreateAndLoad();
    EXPECT_EQ(app->options[5], 2);
    EXPECT_EQ(app->records[45], INT_MAX);
    EXPECT_EQ(app->p_StateString(), saved);
}

TEST_F(StateTest, DebugModePrintsTheStateOnSaveAndLoad) {
    bb_Quib_DebugMode = 1;
    app->p_Save();
    const std::string saved = headless::State();
    ASSERT_EQ(headless::PrintLog().size(), 1u);
    EXPECT_EQ(headless::PrintLog()[0], saved);
    Load(saved);
    ASSERT_FALSE(headless::PrintLog().empty());
    EXPECT_EQ(headless::PrintLog()[0], saved);
    EXPECT_EQ(headless::PrintLog()[1], "Settings Loaded");
}

} // namespace

// The player's key file: which lines bind what, which are skipped and why,
// the keys no file can take away, and that what a bound key presses is what
// the game reads as that action. Also the cap on the messages about bad lines
// that the key file shares with the pad mappings.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <memory>
#include <string>
#include <vector>

#include "app/c_MyApp.h"
#include "framework/glfw/gamepad_db.h"
#include "framework/glfw/input.h"
#include "framework/glfw/key_bindings.h"
#include "framework/glfw/keys.h"
#include "framework/glfw/skipped_lines.h"

namespace {

using backend::KeyFile;
using backend::KeyMap;
using Codes = std::vector<int>;

// What a key presses with no file at all.
Codes Usual(int key) {
    int code = backend::TranslateKey(key);
    return code >= 0 ? Codes{code} : Codes{};
}

TEST(KeyFile, EachLineIsJudgedOnItsOwn) {
    struct Key {
        int key;
        Codes want;
    };
    struct Case {
        const char *what;
        std::string line;
        std::vector<Key> keys; // for a bad line: what the usual keys still press
        const char *why;       // nullptr: a good line
    } cases[] = {
        {"the usual example",
         "accelerate = Space, J",
         {{GLFW_KEY_SPACE, {KEY_SPACE}},
          {GLFW_KEY_J, {KEY_SPACE}},
          {GLFW_KEY_Z, {}},
          {GLFW_KEY_ENTER, {}},
          {GLFW_KEY_KP_ENTER, {}}},
         nullptr},
        {"any case, no spaces, Windows line ending",
         "ACCELERATE=space,j\r",
         {{GLFW_KEY_J, {KEY_SPACE}}, {GLFW_KEY_Z, {}}},
         nullptr},
        {"one of a pair",
         "brake = Left Control",
         {{GLFW_KEY_LEFT_CONTROL, {KEY_CONTROL}},
          {GLFW_KEY_RIGHT_CONTROL, {}},
          {GLFW_KEY_X, {}},
          {GLFW_KEY_K, {}}},
         nullptr},
        {"both of a pair",
         "brake = ctrl",
         {{GLFW_KEY_LEFT_CONTROL, {KEY_CONTROL}}, {GLFW_KEY_RIGHT_CONTROL, {KEY_CONTROL}}},
         nullptr},
        {"GLFW's token name",
         "brake = right_control",
         {{GLFW_KEY_RIGHT_CONTROL, {KEY_CONTROL}}, {GLFW_KEY_LEFT_CONTROL, {}}},
         nullptr},
        {"a US character",
         "up = ;",
         {{GLFW_KEY_SEMICOLON, {KEY_UP}}, {GLFW_KEY_W, {}}, {GLFW_KEY_UP, {}}},
         nullptr},
        {"the comma by name",
         "back = Comma, Escape",
         {{GLFW_KEY_COMMA, {KEY_ESCAPE}},
          {GLFW_KEY_ESCAPE, {KEY_ESCAPE}},
          {GLFW_KEY_GRAVE_ACCENT, {}},
          {GLFW_KEY_DELETE, {}},
          {GLFW_KEY_BACKSPACE, {}}},
         nullptr},
        {"the keypad", "left = KP 4", {{GLFW_KEY_KP_4, {KEY_LEFT}}, {GLFW_KEY_A, {}}}, nullptr},
        {"another action's key does only what the file says",
         "accelerate = W",
         {{GLFW_KEY_W, {KEY_SPACE}}, {GLFW_KEY_UP, {KEY_UP}}, {GLFW_KEY_S, {'S'}}},
         nullptr},
        {"a function key the game leaves alone",
         "button6 = F5",
         {{GLFW_KEY_F5, {'N'}}, {GLFW_KEY_N, {}}, {GLFW_KEY_O, {}}},
         nullptr},
        {"a key named twice counts once",
         "accelerate = Space, space",
         {{GLFW_KEY_SPACE, {KEY_SPACE}}},
         nullptr},
        {"no equals sign", "accelerate Space", {{GLFW_KEY_SPACE, {KEY_SPACE}}}, "is not"},
        {"no such action", "jump = Space", {{GLFW_KEY_SPACE, {KEY_SPACE}}}, "not an action"},
        {"no key", "accelerate =", {{GLFW_KEY_Z, {'Z'}}}, "no key"},
        {"an empty name between commas", "accelerate = J,,K", {{GLFW_KEY_J, {'J'}}}, "missing"},
        {"a trailing comma", "accelerate = J,", {{GLFW_KEY_J, {'J'}}}, "missing"},
        {"no such key", "accelerate = Spacebar", {{GLFW_KEY_Z, {'Z'}}}, "not a key"},
        {"past F25", "accelerate = F26", {{GLFW_KEY_Z, {'Z'}}}, "not a key"},
        // The game's own keys: a line that would take one is skipped whole,
        // its good keys too.
        {"F1",
         "accelerate = J, F1",
         {{GLFW_KEY_J, {'J'}}, {GLFW_KEY_F1, {KEY_F1}}},
         "cannot be bound"},
        {"F2",
         "back = F2",
         {{GLFW_KEY_F2, {KEY_F2}}, {GLFW_KEY_ESCAPE, {KEY_ESCAPE}}},
         "cannot be bound"},
        {"F4", "back = f4", {{GLFW_KEY_F4, {KEY_F4}}}, "cannot be bound"},
        {"F11", "up = F11", {{GLFW_KEY_F11, {KEY_F11}}}, "cannot be bound"},
        {"F12", "down = F12", {{GLFW_KEY_F12, {KEY_F12}}}, "cannot be bound"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KeyFile f = KeyFile::Parse(c.line);
        const std::vector<std::string> &named = f.skipped.named;
        if (c.why == nullptr) {
            EXPECT_EQ(f.skipped.count, 0u) << named.front();
        } else {
            ASSERT_EQ(f.skipped.count, 1u);
            EXPECT_EQ(named[0].rfind("line 1: ", 0), 0u) << named[0];
            EXPECT_NE(named[0].find(c.why), std::string::npos) << named[0];
        }
        for (const Key &k : c.keys)
            EXPECT_EQ(f.map.Codes(k.key), k.want) << "GLFW key " << k.key;
    }
}

TEST(KeyFile, BadLinesAreNamedByNumberAndTheGoodOnesStillCount) {
    KeyFile f = KeyFile::Parse("# my keys\n"
                               "\n"
                               "accelerate = J\n"
                               "brake = Nothing\n"
                               "accelerate = K\n"
                               "   back = Q   \n"
                               "left = F4");
    const std::vector<std::string> &named = f.skipped.named;
    ASSERT_EQ(f.skipped.count, 3u);
    ASSERT_EQ(named.size(), 3u);
    EXPECT_EQ(named[0].rfind("line 4: ", 0), 0u) << named[0];
    EXPECT_EQ(named[1], "line 5: accelerate is bound on line 3 already");
    EXPECT_EQ(named[2].rfind("line 7: ", 0), 0u) << named[2];
    EXPECT_EQ(f.map.Codes(GLFW_KEY_J), Codes{KEY_SPACE});
    EXPECT_EQ(f.map.Codes(GLFW_KEY_K), Codes{'K'}); // brake's: its line was skipped
    EXPECT_EQ(f.map.Codes(GLFW_KEY_Q), Codes{KEY_ESCAPE});
    EXPECT_EQ(f.map.Codes(GLFW_KEY_LEFT), Codes{KEY_LEFT});
}

TEST(KeyFile, WithoutBindingsEveryKeyPressesWhatItAlwaysDid) {
    for (const char *text : {"", "# nothing yet\n\n   \n", "jump = Space\n"}) {
        SCOPED_TRACE(text);
        KeyFile f = KeyFile::Parse(text);
        for (int key = 0; key <= GLFW_KEY_LAST; ++key)
            ASSERT_EQ(f.map.Codes(key), Usual(key)) << "GLFW key " << key;
    }
    EXPECT_TRUE(KeyMap().Codes(-1).empty());
    EXPECT_TRUE(KeyMap().Codes(GLFW_KEY_LAST + 1).empty());
}

TEST(KeyFile, KeyBindingFileSitsBesideThePadMappings) {
    EXPECT_EQ(backend::KeyBindingFile("/cfg/", "/home/p"), "/cfg/tarvolo/keys.txt");
    EXPECT_EQ(backend::KeyBindingFile("relative", "/home/p"), "/home/p/.config/tarvolo/keys.txt");
    EXPECT_EQ(backend::KeyBindingFile(nullptr, nullptr), "");
}

// Whatever the key file's table says, the game is the judge: every key that
// drove an action before stops driving it once the action is rebound, and
// the new key drives it, in both arcade-stick modes.
TEST(KeyFile, AReboundActionAnswersToItsNewKeyInTheGame) {
    struct Action {
        const char *name;
        int action;
    } actions[] = {
        {"up", ActionUp},           {"down", ActionDown},          {"left", ActionLeft},
        {"right", ActionRight},     {"accelerate", ActionButton1}, {"brake", ActionButton2},
        {"button3", ActionButton3}, {"button4", ActionButton4},    {"button5", ActionButton5},
        {"button6", ActionButton6}, {"back", ActionBack},
    };
    bbInit();
    auto app = std::make_unique<c_MyApp>();
    bb_Quib_isOuya = 0;
    auto drives = [&](const Codes &codes, int action) {
        replay::Input input;
        for (int code : codes)
            input.down[code] = 1;
        backend::ReplayInput(input);
        return app->p_PlayKey(action, 0, -1) != 0;
    };
    for (int arcade : {0, 1}) {
        bb_Quib_iCadeControls = arcade;
        for (const Action &a : actions) {
            SCOPED_TRACE(std::string(a.name) + (arcade ? ", arcade-stick mode" : ""));
            KeyFile f = KeyFile::Parse(std::string(a.name) + " = F3");
            ASSERT_EQ(f.skipped.count, 0u);
            bool hadKey = false;
            for (int key = 0; key <= GLFW_KEY_LAST; ++key) {
                if (key == GLFW_KEY_F3 || !drives(Usual(key), a.action))
                    continue;
                hadKey = true;
                EXPECT_FALSE(drives(f.map.Codes(key), a.action)) << "GLFW key " << key;
            }
            // The arcade stick types the letters, so there some actions have no key.
            EXPECT_EQ(drives(f.map.Codes(GLFW_KEY_F3), a.action), hadKey);
            if (!arcade) {
                EXPECT_TRUE(hadKey);
            }
        }
    }
    bb_Quib_iCadeControls = 0;
    backend::ReplayInput(replay::Input());
}

// However many bad lines a file has, a handful are kept and named; the rest
// are one count, in memory as on stderr.
TEST(SkippedLines, TheFirstFewAreNamedThenCounted) {
    auto named = [](int n) {
        std::vector<std::string> out;
        for (int i = 1; i <= n; ++i)
            out.push_back("/k line " + std::to_string(i) + ": no; that line is skipped");
        return out;
    };
    auto plus = [](std::vector<std::string> v, const std::string &last) {
        v.push_back(last);
        return v;
    };
    struct Case {
        int bad;
        std::vector<std::string> want;
    } cases[] = {
        {0, {}},
        {1, named(1)},
        {5, named(5)},
        {6, plus(named(5), "/k: 1 more bad line skipped as well")},
        {2000000, plus(named(5), "/k: 1999995 more bad lines skipped as well")},
    };
    for (const Case &c : cases) {
        backend::SkippedLines lines;
        for (int i = 1; i <= c.bad; ++i)
            lines.Add(i, "no");
        EXPECT_LE(lines.named.size(), backend::kNamedBadLines);
        EXPECT_EQ(backend::SkippedLineMessages("/k", lines), c.want) << c.bad << " bad lines";
    }
    // Both files report through it: a flood of bad pad lines is five and a count.
    std::string flood;
    for (int i = 0; i < 100000; ++i)
        flood += "not a pad\n";
    backend::MappingFilter pads = backend::FilterMappings(flood);
    EXPECT_EQ(pads.skipped.count, 100000u);
    EXPECT_EQ(pads.skipped.named.size(), backend::kNamedBadLines);
    backend::KeyFile keys = backend::KeyFile::Parse(flood);
    EXPECT_EQ(keys.skipped.count, 100000u);
    EXPECT_EQ(keys.skipped.named.size(), backend::kNamedBadLines);
}

} // namespace

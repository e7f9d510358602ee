#include "framework/glfw/key_bindings.h"

#include "framework/framework.h"
#include "framework/glfw/files.h"
#include "framework/glfw/keys.h"
#include "framework/glfw/paths.h"
#include "framework/glfw/skipped_lines.h"
#include "framework/glfw/window.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdlib>
#include <unistd.h>

namespace backend {

namespace {

constexpr size_t kMaxFile = 1u << 20;
constexpr int kKeyCount = GLFW_KEY_LAST + 1;

// An action the file can name: the code its keys press, and the game's own
// keys for it, whose codes are taken from them when the file rebinds it. The
// code pressed is one the game reads in the arcade-stick mode too, when it
// reads any key for the action there.
struct Action {
    const char *name;
    int code;
    int own[4]; // 0: no more
};

// clang-format off
constexpr Action kActions[] = {
    // name        code pressed   the game's own keys
    {"up",         KEY_UP,        {KEY_UP, 'W'}},
    {"down",       KEY_DOWN,      {KEY_DOWN, 'S'}},
    {"left",       KEY_LEFT,      {KEY_LEFT, 'A'}},
    {"right",      KEY_RIGHT,     {KEY_RIGHT, 'D'}},
    {"accelerate", KEY_SPACE,     {'Z', 'J', KEY_SPACE, KEY_ENTER}},
    {"brake",      KEY_CONTROL,   {'X', 'K', KEY_CONTROL}},
    {"button3",    KEY_SHIFT,     {'C', 'L', KEY_SHIFT}},
    {"button4",    'V',           {'V', 'I'}},
    {"button5",    'B',           {'B', 'U'}},
    {"button6",    'N',           {'N', 'O'}},
    {"back",       KEY_ESCAPE,    {KEY_ESCAPE, KEY_TILDE, KEY_DELETE, KEY_BACKSPACE}},
};
constexpr int kActionCount = int(sizeof kActions / sizeof kActions[0]);

// The keys that keep their jobs whatever the file says.
struct Protected {
    int key;
    const char *job;
};
constexpr Protected kProtected[] = {
    {GLFW_KEY_F1,  "shows the frame-rate line"},
    {GLFW_KEY_F2,  "hides the race display"},
    {GLFW_KEY_F4,  "quits at once"},
    {GLFW_KEY_F11, "switches full screen"},
    {GLFW_KEY_F12, "saves a screenshot"},
};

// Key names as GLFW's key tokens have them (GLFW_KEY_LEFT_CONTROL is
// "Left Control" or "left_control"), lower case, words joined by '_'.
// Letters, digits and F1 to F25 are made up in KeysNamed. Some names stand
// for both keys of a pair.
struct KeyName {
    const char *name;
    int key, other;
};
constexpr KeyName kKeyNames[] = {
    // name           key                       and the other of a pair
    {"space",          GLFW_KEY_SPACE,            0},
    {"apostrophe",     GLFW_KEY_APOSTROPHE,       0},
    {"comma",          GLFW_KEY_COMMA,            0},
    {"minus",          GLFW_KEY_MINUS,            0},
    {"period",         GLFW_KEY_PERIOD,           0},
    {"slash",          GLFW_KEY_SLASH,            0},
    {"semicolon",      GLFW_KEY_SEMICOLON,        0},
    {"equal",          GLFW_KEY_EQUAL,            0},
    {"left_bracket",   GLFW_KEY_LEFT_BRACKET,     0},
    {"backslash",      GLFW_KEY_BACKSLASH,        0},
    {"right_bracket",  GLFW_KEY_RIGHT_BRACKET,    0},
    {"grave_accent",   GLFW_KEY_GRAVE_ACCENT,     0},
    {"world_1",        GLFW_KEY_WORLD_1,          0},
    {"world_2",        GLFW_KEY_WORLD_2,          0},
    {"escape",         GLFW_KEY_ESCAPE,           0},
    {"esc",            GLFW_KEY_ESCAPE,           0},
    {"enter",          GLFW_KEY_ENTER,            0},
    {"return",         GLFW_KEY_ENTER,            0},
    {"tab",            GLFW_KEY_TAB,              0},
    {"backspace",      GLFW_KEY_BACKSPACE,        0},
    {"insert",         GLFW_KEY_INSERT,           0},
    {"delete",         GLFW_KEY_DELETE,           0},
    {"right",          GLFW_KEY_RIGHT,            0},
    {"left",           GLFW_KEY_LEFT,             0},
    {"down",           GLFW_KEY_DOWN,             0},
    {"up",             GLFW_KEY_UP,               0},
    {"page_up",        GLFW_KEY_PAGE_UP,          0},
    {"page_down",      GLFW_KEY_PAGE_DOWN,        0},
    {"home",           GLFW_KEY_HOME,             0},
    {"end",            GLFW_KEY_END,              0},
    {"caps_lock",      GLFW_KEY_CAPS_LOCK,        0},
    {"scroll_lock",    GLFW_KEY_SCROLL_LOCK,      0},
    {"num_lock",       GLFW_KEY_NUM_LOCK,         0},
    {"print_screen",   GLFW_KEY_PRINT_SCREEN,     0},
    {"pause",          GLFW_KEY_PAUSE,            0},
    {"kp_decimal",     GLFW_KEY_KP_DECIMAL,       0},
    {"kp_divide",      GLFW_KEY_KP_DIVIDE,        0},
    {"kp_multiply",    GLFW_KEY_KP_MULTIPLY,      0},
    {"kp_subtract",    GLFW_KEY_KP_SUBTRACT,      0},
    {"kp_add",         GLFW_KEY_KP_ADD,           0},
    {"kp_enter",       GLFW_KEY_KP_ENTER,         0},
    {"kp_equal",       GLFW_KEY_KP_EQUAL,         0},
    {"left_shift",     GLFW_KEY_LEFT_SHIFT,       0},
    {"left_control",   GLFW_KEY_LEFT_CONTROL,     0},
    {"left_alt",       GLFW_KEY_LEFT_ALT,         0},
    {"left_super",     GLFW_KEY_LEFT_SUPER,       0},
    {"right_shift",    GLFW_KEY_RIGHT_SHIFT,      0},
    {"right_control",  GLFW_KEY_RIGHT_CONTROL,    0},
    {"right_alt",      GLFW_KEY_RIGHT_ALT,        0},
    {"right_super",    GLFW_KEY_RIGHT_SUPER,      0},
    {"menu",           GLFW_KEY_MENU,             0},
    {"shift",          GLFW_KEY_LEFT_SHIFT,       GLFW_KEY_RIGHT_SHIFT},
    {"control",        GLFW_KEY_LEFT_CONTROL,     GLFW_KEY_RIGHT_CONTROL},
    {"ctrl",           GLFW_KEY_LEFT_CONTROL,     GLFW_KEY_RIGHT_CONTROL},
    {"alt",            GLFW_KEY_LEFT_ALT,         GLFW_KEY_RIGHT_ALT},
};

// The printable keys by what they type on a US keyboard, as GLFW names them
// there. A comma separates keys, so that one goes by its name only.
struct KeyChar {
    char c;
    int key;
};
constexpr KeyChar kKeyChars[] = {
    {'\'',  GLFW_KEY_APOSTROPHE},
    {'-',   GLFW_KEY_MINUS},
    {'.',   GLFW_KEY_PERIOD},
    {'/',   GLFW_KEY_SLASH},
    {';',   GLFW_KEY_SEMICOLON},
    {'=',   GLFW_KEY_EQUAL},
    {'[',   GLFW_KEY_LEFT_BRACKET},
    {'\\',  GLFW_KEY_BACKSLASH},
    {']',   GLFW_KEY_RIGHT_BRACKET},
    {'`',   GLFW_KEY_GRAVE_ACCENT},
};
// clang-format on

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    return s;
}

// Lower case, runs of spaces and underscores as one '_'.
std::string Normal(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' || c == '_' || c == '\t') {
            if (!out.empty() && out.back() != '_')
                out += '_';
        } else {
            out += char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return out;
}

std::string Quoted(std::string_view s) {
    return "\"" + std::string(s.substr(0, 40)) + "\"";
}

// The GLFW keys a name stands for (one or a pair); empty when it names none.
std::vector<int> KeysNamed(std::string_view raw) {
    if (raw.size() == 1) {
        char c = raw[0];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return {int(c)}; // GLFW's letters and digits are their ASCII codes
        for (const KeyChar &k : kKeyChars)
            if (k.c == c)
                return {k.key};
        return {};
    }
    std::string name = Normal(raw);
    for (const KeyName &k : kKeyNames)
        if (name == k.name)
            return k.other != 0 ? std::vector<int>{k.key, k.other} : std::vector<int>{k.key};
    auto number = [](std::string_view digits, int most) {
        if (digits.empty() || digits.size() > 2 || digits[0] == '0')
            return -1;
        int n = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return -1;
            n = n * 10 + (c - '0');
        }
        return n <= most ? n : -1;
    };
    if (name.size() >= 2 && name[0] == 'f') {
        int n = number(std::string_view(name).substr(1), 25);
        if (n >= 1)
            return {GLFW_KEY_F1 + n - 1};
    }
    if (name.size() == 4 && name.compare(0, 3, "kp_") == 0 && name[3] >= '0' && name[3] <= '9')
        return {GLFW_KEY_KP_0 + (name[3] - '0')};
    return {};
}

const Protected *ProtectedKey(int key) {
    for (const Protected &p : kProtected)
        if (p.key == key)
            return &p;
    return nullptr;
}

int ActionNamed(std::string_view raw) {
    std::string name = Normal(raw);
    for (int a = 0; a < kActionCount; ++a)
        if (name == kActions[a].name)
            return a;
    return -1;
}

std::string ActionList() {
    std::string out;
    for (int a = 0; a < kActionCount; ++a)
        out += std::string(a == 0 ? "" : ", ") + kActions[a].name;
    return out;
}

// One line of the file: the action and its keys, or why it is not one.
struct Binding {
    int action = -1;
    std::vector<int> keys;
};
bool ParseLine(std::string_view line, Binding &out, std::string &why) {
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        why = Quoted(line) + " is not \"action = key, key...\"";
        return false;
    }
    std::string_view action = Trim(line.substr(0, eq));
    out.action = ActionNamed(action);
    if (out.action < 0) {
        why = Quoted(action) + " is not an action (" + ActionList() + ")";
        return false;
    }
    std::string_view rest = line.substr(eq + 1);
    if (Trim(rest).empty()) {
        why = std::string(kActions[out.action].name) + " is given no key";
        return false;
    }
    for (;;) {
        size_t comma = rest.find(',');
        std::string_view name = Trim(rest.substr(0, comma));
        if (name.empty()) {
            why = "a key name is missing between commas";
            return false;
        }
        std::vector<int> keys = KeysNamed(name);
        if (keys.empty()) {
            why = Quoted(name) + " is not a key's name";
            return false;
        }
        for (int key : keys) {
            if (const Protected *p = ProtectedKey(key)) {
                why = Quoted(name) + " " + p->job + " and cannot be bound";
                return false;
            }
            if (std::find(out.keys.begin(), out.keys.end(), key) == out.keys.end())
                out.keys.push_back(key);
        }
        if (comma == std::string_view::npos)
            return true;
        rest.remove_prefix(comma + 1);
    }
}

KeyMap live;

} // namespace

KeyMap::KeyMap() : codes_(kKeyCount) {
    for (int key = 0; key < kKeyCount; ++key) {
        int code = TranslateKey(key);
        if (code >= 0)
            codes_[key].push_back(code);
    }
}

const std::vector<int> &KeyMap::Codes(int glfwKey) const {
    static const std::vector<int> kNone;
    return glfwKey >= 0 && glfwKey < kKeyCount ? codes_[glfwKey] : kNone;
}

KeyFile KeyFile::Parse(std::string_view text) {
    KeyFile out;
    std::vector<Binding> bindings;
    int boundOn[kActionCount] = {}; // the line that bound each action, 0 for none
    int number = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        std::string_view line =
            Trim(text.substr(at, eol == std::string_view::npos ? text.npos : eol - at));
        at = eol == std::string_view::npos ? text.size() : eol + 1;
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        Binding b;
        std::string why;
        if (ParseLine(line, b, why) && boundOn[b.action] != 0)
            why = std::string(kActions[b.action].name) + " is bound on line " +
                  std::to_string(boundOn[b.action]) + " already";
        if (!why.empty()) {
            out.skipped.Add(number, why);
            continue;
        }
        boundOn[b.action] = number;
        bindings.push_back(std::move(b));
    }

    // A rebound action leaves its old keys; a key the file names does only
    // what the file says.
    std::vector<bool> named(kKeyCount, false);
    for (const Binding &b : bindings)
        for (int key : b.keys)
            named[key] = true;
    auto taken = [&](int code) {
        for (const Binding &b : bindings)
            for (int own : kActions[b.action].own)
                if (own != 0 && own == code)
                    return true;
        return false;
    };
    for (int key = 0; key < kKeyCount; ++key) {
        std::vector<int> &codes = out.map.codes_[key];
        if (named[key])
            codes.clear();
        codes.erase(std::remove_if(codes.begin(), codes.end(), taken), codes.end());
    }
    for (const Binding &b : bindings)
        for (int key : b.keys) {
            std::vector<int> &codes = out.map.codes_[key];
            if (std::find(codes.begin(), codes.end(), kActions[b.action].code) == codes.end())
                codes.push_back(kActions[b.action].code);
        }
    return out;
}

std::string KeyBindingFile(const char *xdgConfigHome, const char *home) {
    return ConfigFile(xdgConfigHome, home, "keys.txt");
}

void LoadKeyBindings() {
    std::string path = KeyBindingFile(std::getenv("XDG_CONFIG_HOME"), HomeDir());
    if (path.empty() || access(path.c_str(), F_OK) != 0)
        return; // no file: the keys as they always were
    std::string text;
    if (!ReadFileLimited(path, kMaxFile, text)) {
        Warn("cannot read the keys in " + path + "; playing with the usual keys");
        return;
    }
    KeyFile file = KeyFile::Parse(text);
    WarnSkippedLines(path, file.skipped);
    live = std::move(file.map);
}

const KeyMap &CurrentKeyMap() {
    return live;
}

} // namespace backend

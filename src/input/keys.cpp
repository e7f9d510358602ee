// Action keys: every digital question the game asks ("is Up held at port 2?")
// is answered here from the keyboard, the joystick at the port, the first
// stick of that joystick and the virtual buttons fed by the arcade stick, the
// on-screen pad and the device's menu key.
#include "app/c_MyApp.h"

#include <cstddef>

namespace {

constexpr int kNo = -1; // unused cell of a table row

// Which way the first stick must be pushed to count as a direction.
enum class Stick { None, Up, Left, Right, Down };

constexpr float kStickThreshold = 0.4f;

// Entries of virtualButtons beyond the action codes: the arcade stick's two
// back buttons and the device's menu key.
constexpr int kArcadeBackO = 16;
constexpr int kArcadeBackL = 17;
constexpr int kMenuKey = 19;
constexpr int kVirtualCount = 20;

// Up to four codes; unused cells hold kNo.
struct Codes {
    int code[4];
    constexpr Codes(int a = kNo, int b = kNo, int c = kNo, int d = kNo) : code{a, b, c, d} {}
};

struct KeyRow {
    int action;
    Codes keys;                // keyboard key codes
    Codes buttons;             // joystick buttons of the asked port
    Codes virtuals;            // virtualButtons entries
    Stick stick = Stick::None; // counts only when the caller asks for the stick
};

// One row per action code; the inputs are tried in the order written.
// clang-format off
// Arcade-stick mode off: letters and the stick count.
constexpr KeyRow kKeysPlain[] = {
    // action      keyboard keys                     joystick     virtual buttons / stick
    {ActionUp,      {KEY_UP, 'W'},                    {JOY_UP},    {ActionUp},    Stick::Up},
    {ActionLeft,    {KEY_LEFT, 'A'},                  {JOY_LEFT},  {ActionLeft},  Stick::Left},
    {ActionRight,   {KEY_RIGHT, 'D'},                 {JOY_RIGHT}, {ActionRight}, Stick::Right},
    {ActionDown,    {KEY_DOWN, 'S'},                  {JOY_DOWN},  {ActionDown},  Stick::Down},
    {ActionButton1, {'Z', 'J', KEY_SPACE, KEY_ENTER}, {JOY_A},     {ActionButton1}},
    {ActionButton2, {'X', 'K', KEY_CONTROL},          {JOY_B},     {ActionButton2}},
    {ActionButton3, {'C', 'L', KEY_SHIFT},            {JOY_X},     {ActionButton3}},
    {ActionButton4, {'V', 'I'},                       {JOY_Y},     {ActionButton4}},
    {ActionButton5, {'B', 'U'},                       {JOY_LB},    {ActionButton5}},
    {ActionButton6, {'N', 'O'},                       {JOY_RB},    {ActionButton6}},
    {ActionBack,    {KEY_ESCAPE, KEY_TILDE, KEY_DELETE, KEY_BACKSPACE},
                    {JOY_BACK, JOY_START, JOY_MENU},
                    {kArcadeBackO, kArcadeBackL, kMenuKey}},
};

// Arcade-stick mode on: the stick types letters, so the letter keys and the
// stick thresholds are left out.
constexpr KeyRow kKeysArcade[] = {
    // action      keyboard keys            joystick     virtual buttons
    {ActionUp,      {KEY_UP},               {JOY_UP},    {ActionUp}},
    {ActionLeft,    {KEY_LEFT},             {JOY_LEFT},  {ActionLeft}},
    {ActionRight,   {KEY_RIGHT},            {JOY_RIGHT}, {ActionRight}},
    {ActionDown,    {KEY_DOWN},             {JOY_DOWN},  {ActionDown}},
    {ActionButton1, {KEY_SPACE, KEY_ENTER}, {JOY_A},     {ActionButton1}},
    {ActionButton2, {KEY_CONTROL},          {JOY_B},     {ActionButton2}},
    {ActionButton3, {KEY_SHIFT},            {JOY_X},     {ActionButton3}},
    {ActionButton4, {},                     {JOY_Y},     {ActionButton4}},
    {ActionButton5, {},                     {JOY_LB},    {ActionButton5}},
    {ActionButton6, {},                     {JOY_RB},    {ActionButton6}},
    {ActionBack,    {KEY_ESCAPE, KEY_DELETE, KEY_BACKSPACE},
                    {JOY_START, JOY_BACK, JOY_MENU},
                    {kArcadeBackO, kArcadeBackL, kMenuKey}},
};
// clang-format on

template <std::size_t N> const KeyRow *FindRow(const KeyRow (&table)[N], int action) {
    for (const KeyRow &row : table)
        if (row.action == action)
            return &row;
    return nullptr;
}

bool StickPushed(Stick stick, int port) {
    switch (stick) {
    case Stick::Up:
        return JoyY(0, port) > kStickThreshold;
    case Stick::Left:
        return JoyX(0, port) < -kStickThreshold;
    case Stick::Right:
        return JoyX(0, port) > kStickThreshold;
    case Stick::Down:
        return JoyY(0, port) < -kStickThreshold;
    case Stick::None:
        break;
    }
    return false;
}

// One arcade-stick button: the letter it types when pressed and released.
struct ArcadeLetter {
    char press, release;
    int entry;
};

// clang-format off
constexpr ArcadeLetter kArcadeLetters[] = {
    // press release  entry
    {'W', 'E', ActionUp},
    {'X', 'Z', ActionDown},
    {'A', 'Q', ActionLeft},
    {'D', 'C', ActionRight},
    {'Y', 'T', ActionButton4},
    {'U', 'F', ActionButton5},
    {'I', 'M', ActionButton6},
    {'O', 'G', kArcadeBackO},
    {'H', 'R', ActionButton1},
    {'J', 'N', ActionButton2},
    {'K', 'P', ActionButton3},
    {'L', 'V', kArcadeBackL},
};
// clang-format on

constexpr int kArcadePressed = 2; // held until the release letter arrives

bool SameLetter(int ch, char upper) {
    return ch == upper || ch == upper - 'A' + 'a';
}

} // namespace

int c_MyApp::p_PlayKey(int action, int stickMode, int port) {
    if (port < -1)
        return 0;
    const bool arcade = bb_Quib_iCadeControls == 1;

    // On the console only the pad's menu button, fed in through entry 19 by the
    // frame update, means back; any other console setting has no back at all.
    if (action == ActionBack && !arcade && bb_Quib_isOuya != 0) {
        if (bb_Quib_isOuya != 1)
            return 0;
        return virtualButtons[kMenuKey] != 0 ? 1 : 0;
    }

    const KeyRow *row = arcade ? FindRow(kKeysArcade, action) : FindRow(kKeysPlain, action);
    if (!row)
        return 0;

    for (int key : row->keys.code)
        if (key != kNo && KeyDown(key))
            return 1;

    // Only ports 0..3 have a joystick; a larger port would alias the touch codes.
    if (port >= 0 && port <= 3) {
        for (int button : row->buttons.code)
            if (button != kNo && KeyDown(JoyButtonCode(port, button)))
                return 1;
        if (stickMode == 1 && StickPushed(row->stick, port))
            return 1;
    }

    for (int entry : row->virtuals.code)
        if (entry >= 0 && entry < kVirtualCount && virtualButtons[entry] != 0)
            return 1;
    return 0;
}

int c_MyApp::p_PlayKeyAll(int action, int stickMode) {
    int sum = 0;
    for (int port = 0; port < 4; ++port)
        sum += p_PlayKey(action, stickMode, port);
    return sum;
}

int c_MyApp::p_iCade(int on) {
    if (on == 1) {
        EnableKeyboard();
        bb_Quib_iCadeControls = 1;
        // Letters typed before the mode was on belong to nobody.
        while (GetChar() != 0) {
        }
    } else if (on == 0) {
        DisableKeyboard();
        bb_Quib_iCadeControls = 0;
        for (int k = 0; k <= 18; ++k)
            virtualButtons[k] = 0;
    }
    return 0;
}

int c_MyApp::p_ReadICade() {
    for (;;) {
        const int ch = GetChar();
        if (ch == 0)
            break;
        if (ch < 0)
            continue;
        for (const ArcadeLetter &letter : kArcadeLetters) {
            if (SameLetter(ch, letter.press)) {
                virtualButtons[letter.entry] = kArcadePressed;
                break;
            }
            if (SameLetter(ch, letter.release)) {
                virtualButtons[letter.entry] = 0;
                break;
            }
        }
    }
    return 0;
}

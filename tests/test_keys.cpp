// Action keys and the arcade stick: every input the game can hold, swept
// against every action code, in both key layouts and at every kind of port.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

// What the game's controls are meant to be, written out independently of the
// key code: which keys, pad buttons, stick pushes and virtual buttons make
// each action count as held.
enum class Push { None, Up, Left, Right, Down };

// A row lists alternatives: one held key, button, push or non-zero virtual entry is enough for its
// action. An action code without a row is expected not to answer at all, so a new binding in the
// game needs a matching change here or the sweep reports it.
struct Binding {
    int action;
    std::vector<int> keys;
    std::vector<int> buttons;
    Push push;
    std::vector<int> virtuals;
};

// virtualButtons entries beyond the action codes.
constexpr int kStickBackO = 16; // the arcade stick's O button
constexpr int kStickBackL = 17; // and its L button
constexpr int kMenuKey = 19;    // the device's menu key

// clang-format off
const std::vector<Binding> kPlainControls = {
    // action      keyboard keys                     pad buttons  stick        virtual buttons
    {ActionUp,      {KEY_UP, 'W'},                    {JOY_UP},    Push::Up,    {ActionUp}},
    {ActionLeft,    {KEY_LEFT, 'A'},                  {JOY_LEFT},  Push::Left,  {ActionLeft}},
    {ActionRight,   {KEY_RIGHT, 'D'},                 {JOY_RIGHT}, Push::Right, {ActionRight}},
    {ActionDown,    {KEY_DOWN, 'S'},                  {JOY_DOWN},  Push::Down,  {ActionDown}},
    {ActionButton1, {'Z', 'J', KEY_SPACE, KEY_ENTER}, {JOY_A},     Push::None,  {ActionButton1}},
    {ActionButton2, {'X', 'K', KEY_CONTROL},          {JOY_B},     Push::None,  {ActionButton2}},
    {ActionButton3, {'C', 'L', KEY_SHIFT},            {JOY_X},     Push::None,  {ActionButton3}},
    {ActionButton4, {'V', 'I'},                       {JOY_Y},     Push::None,  {ActionButton4}},
    {ActionButton5, {'B', 'U'},                       {JOY_LB},    Push::None,  {ActionButton5}},
    {ActionButton6, {'N', 'O'},                       {JOY_RB},    Push::None,  {ActionButton6}},
    {ActionBack,    {KEY_ESCAPE, KEY_TILDE, KEY_DELETE, KEY_BACKSPACE},
                    {JOY_BACK, JOY_START, JOY_MENU},
                    Push::None,
                    {kStickBackO, kStickBackL, kMenuKey}},
};

// The arcade stick types letters: no letter keys, no stick.
const std::vector<Binding> kArcadeControls = {
    // action      keyboard keys            pad buttons  stick       virtual buttons
    {ActionUp,      {KEY_UP},               {JOY_UP},    Push::None, {ActionUp}},
    {ActionLeft,    {KEY_LEFT},             {JOY_LEFT},  Push::None, {ActionLeft}},
    {ActionRight,   {KEY_RIGHT},            {JOY_RIGHT}, Push::None, {ActionRight}},
    {ActionDown,    {KEY_DOWN},             {JOY_DOWN},  Push::None, {ActionDown}},
    {ActionButton1, {KEY_SPACE, KEY_ENTER}, {JOY_A},     Push::None, {ActionButton1}},
    {ActionButton2, {KEY_CONTROL},          {JOY_B},     Push::None, {ActionButton2}},
    {ActionButton3, {KEY_SHIFT},            {JOY_X},     Push::None, {ActionButton3}},
    {ActionButton4, {},                     {JOY_Y},     Push::None, {ActionButton4}},
    {ActionButton5, {},                     {JOY_LB},    Push::None, {ActionButton5}},
    {ActionButton6, {},                     {JOY_RB},    Push::None, {ActionButton6}},
    {ActionBack,    {KEY_ESCAPE, KEY_DELETE, KEY_BACKSPACE},
                    {JOY_START, JOY_BACK, JOY_MENU},
                    Push::None,
                    {kStickBackO, kStickBackL, kMenuKey}},
};
// clang-format on

// Every code asked about: the real actions, the two unbound ones and a few
// that are no action at all.
const int kAskedCodes[] = {-1, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                           12, 13, 14, 15, 16, 17, 18, 19, 20, 98, 99, 100};

// An empty list gives false, which is how the arcade rows for ActionButton4 to ActionButton6 say
// that no keyboard key works.
bool Has(const std::vector<int> &v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Returns a pointer into the table, or nullptr for a code without a row, so callers test it before
// reading the lists. The tables are constants that outlive the tests, which keeps the pointer
// valid.
const Binding *Find(const std::vector<Binding> &controls, int action) {
    for (const Binding &b : controls)
        if (b.action == action)
            return &b;
    return nullptr;
}

// A push is 0.5 on one axis, beyond the 0.4 limit that StickThresholdsAreStrict pins down. Both
// axes are written on every call, so a new push replaces the last one, and Push::None centres the
// stick again.
void PushStick(int port, Push push) {
    switch (push) {
    case Push::Up:
        headless::SetJoy(port, 0, 0.5f);
        break;
    case Push::Left:
        headless::SetJoy(port, -0.5f, 0);
        break;
    case Push::Right:
        headless::SetJoy(port, 0.5f, 0);
        break;
    case Push::Down:
        headless::SetJoy(port, 0, -0.5f);
        break;
    case Push::None:
        headless::SetJoy(port, 0, 0);
        break;
    }
}

// One run of the sweep: which layout is active and which port is asked. The name becomes part of
// the test's name, so it must be unique and hold only letters, digits and underscores.
struct TableCase {
    bool arcade;
    int port;
    const char *name;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TableCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const TableCase &c, std::ostream *os) {
    *os << c.name;
}

// Differences are collected as text instead of failing one by one, because a single broken rule
// can show up under hundreds of inputs. The test body makes one assertion on the collected list at
// the end.
class KeyTableTest : public GameTest, public ::testing::WithParamInterface<TableCase> {
protected:
    // Asks every code with the input in place and records where the answer
    // differs from `expected(action, stickMode)`.
    template <class Expected> void Check(const std::string &input, Expected expected) {
        // Both stick modes times 25 codes make 50 questions for each input, so an input that
        // triggers a wrong action is found as well as one that fails to trigger its own.
        for (int stickMode = 0; stickMode <= 1; ++stickMode)
            for (int action : kAskedCodes) {
                const bool want = expected(action, stickMode);
                // The answer is an int and only its being non-zero matters, so it is reduced to a
                // bool before the comparison.
                const bool got = app->p_PlayKey(action, stickMode, GetParam().port) != 0;
                if (want != got) {
                    std::ostringstream line;
                    line << input << " action " << action << " stickMode " << stickMode
                         << ": expected " << want << ", got " << got;
                    mismatches.push_back(line.str());
                }
            }
    }
    // Grows over the whole test body. GoogleTest builds a new fixture for each parameter, so one
    // case's lines do not reach the next.
    std::vector<std::string> mismatches;
};

// Holds a single input at a time, asks about the codes through Check, and lets go before the next
// input. Releasing matters: an input left down would answer in later checks and be blamed on the
// wrong key or button.
TEST_P(KeyTableTest, EachInputCountsForExactlyItsActions) {
    const TableCase &c = GetParam();
    // Writing the flag directly selects the arcade layout without the other effects of p_iCade,
    // which also enables the keyboard and drops waiting letters.
    if (c.arcade)
        bb_Quib_iCadeControls = 1;
    const std::vector<Binding> &controls = c.arcade ? kArcadeControls : kPlainControls;
    // Port -1 still hears keys and virtual entries. It hears no pad or stick, because those
    // expectations need c.port == pad and pad runs from 0 to 3.
    const bool answers = c.port >= -1; // ports below -1 never answer

    // Stops before KEY_JOY0 because the pad buttons are swept separately below, where the port
    // matters. Codes in this range that no row lists are expected to do nothing.
    for (int key = 1; key < KEY_JOY0; ++key) {
        headless::SetKeyDown(key, true);
        Check("key " + std::to_string(key), [&](int action, int) {
            const Binding *b = Find(controls, action);
            return answers && b && Has(b->keys, key);
        });
        headless::SetKeyDown(key, false);
    }

    // A pad button counts only at its own port. In the Port2 cases, JOY_A on pad 2 must give
    // ActionButton1, while the same button on pads 0, 1 and 3 must give nothing.
    for (int pad = 0; pad < 4; ++pad)
        for (int button = 0; button < 32; ++button) {
            headless::SetKeyDown(JoyButtonCode(pad, button), true);
            Check("pad " + std::to_string(pad) + " button " + std::to_string(button),
                  [&](int action, int) {
                      const Binding *b = Find(controls, action);
                      return c.port == pad && b && Has(b->buttons, button);
                  });
            headless::SetKeyDown(JoyButtonCode(pad, button), false);
        }

    // A push needs stick mode 1, the pad's own port and a row with that direction. The arcade rows
    // hold Push::None, which this loop does not send, so in that layout the stick is expected to
    // do nothing.
    for (int pad = 0; pad < 4; ++pad)
        for (Push push : {Push::Up, Push::Left, Push::Right, Push::Down}) {
            PushStick(pad, push);
            Check("pad " + std::to_string(pad) + " stick " + std::to_string(int(push)),
                  [&](int action, int stickMode) {
                      const Binding *b = Find(controls, action);
                      return stickMode == 1 && c.port == pad && b && b->push == push;
                  });
            PushStick(pad, Push::None);
        }

    // Any non-zero entry counts: the arcade stick's 2, the pad's 1, even a negative.
    for (int entry = 0; entry < 20; ++entry)
        for (int value : {1, 2, -1}) {
            // Entry 17 set to 2, for example, must make ActionBack count as held and no other
            // code. Like the keyboard, these entries are not tied to a pad and answer at port -1
            // and above.
            app->virtualButtons[entry] = value;
            Check("virtual " + std::to_string(entry) + "=" + std::to_string(value),
                  [&](int action, int) {
                      const Binding *b = Find(controls, action);
                      return answers && b && Has(b->virtuals, entry);
                  });
            app->virtualButtons[entry] = 0;
        }

    // Nothing held at all.
    Check("nothing", [](int, int) { return false; });

    // The template argument is spelled out because size() is a size_t and 20 an int, which
    // std::min cannot deduce as one type. At most 20 lines are shown, but the message still gives
    // the full count.
    const size_t shown = std::min<size_t>(mismatches.size(), 20);
    std::string report;
    for (size_t k = 0; k < shown; ++k)
        report += mismatches[k] + "\n";
    EXPECT_TRUE(mismatches.empty()) << mismatches.size() << " mismatches:\n" << report;
}

// Seven plain and six arcade cases. The final lambda turns the name field into the test's suffix,
// so a failure shows its layout and port without decoding an index.
INSTANTIATE_TEST_SUITE_P(
    BothLayouts, KeyTableTest,
    ::testing::Values(TableCase{false, 0, "Plain_Port0"}, TableCase{false, 1, "Plain_Port1"},
                      TableCase{false, 2, "Plain_Port2"}, TableCase{false, 3, "Plain_Port3"},
                      TableCase{false, -1, "Plain_KeyboardOnly"},
                      TableCase{false, -2, "Plain_PortMinus2"},
                      TableCase{false, -9, "Plain_PortMinus9"}, TableCase{true, 0, "Arcade_Port0"},
                      TableCase{true, 1, "Arcade_Port1"}, TableCase{true, 2, "Arcade_Port2"},
                      TableCase{true, 3, "Arcade_Port3"},
                      TableCase{true, -1, "Arcade_KeyboardOnly"},
                      TableCase{true, -2, "Arcade_PortMinus2"}),
    [](const ::testing::TestParamInfo<TableCase> &p) { return std::string(p.param.name); });

using KeysTest = GameTest;

// The limit itself does not count: 0.4f is not held and 0.41f is. The float 0.4f lies slightly
// above the decimal 0.4, so a comparison against a double 0.4 would make the four 0.4f rows answer
// and fail.
TEST_F(KeysTest, StickThresholdsAreStrict) {
    struct Case {
        // The last two rows share one stick position, full left and up, and expect both actions
        // from it: a diagonal holds two directions at once.
        float x, y;
        int action;
        bool held;
    } cases[] = {
        {-0.5f, 0, ActionLeft, true},    {-0.4f, 0, ActionLeft, false},
        {-0.41f, 0, ActionLeft, true},   {0.4f, 0, ActionRight, false},
        {0.41f, 0, ActionRight, true},   {0, 0.4f, ActionUp, false},
        {0, 0.41f, ActionUp, true},      {0, -0.4f, ActionDown, false},
        {0, -0.41f, ActionDown, true},   {0, 0.5f, ActionDown, false}, // y grows upward
        {-1.0f, 1.0f, ActionLeft, true}, {-1.0f, 1.0f, ActionUp, true},
    };
    for (const Case &c : cases) {
        headless::SetJoy(1, c.x, c.y);
        EXPECT_EQ(app->p_PlayKey(c.action, 1, 1) != 0, c.held)
            << "stick (" << c.x << ", " << c.y << ") action " << c.action;
        // Asked for the held rows too, so the same stick position that answers in mode 1 has to
        // give 0 in mode 0.
        EXPECT_EQ(app->p_PlayKey(c.action, 0, 1), 0) << "stickMode 0 ignores the stick";
    }
}

// The expected totals show what is counted: ports 0 to 3 and not port -1. A key answers at all
// four and gives 4, where including -1 would give 5; a button or stick on a single pad gives 1.
TEST_F(KeysTest, PlayKeyAllCountsEachPortThatAnswers) {
    headless::SetKeyDown('W', true); // the keyboard answers at every port
    EXPECT_NE(app->p_PlayKey(ActionUp, 1, 2), 0);
    EXPECT_EQ(app->p_PlayKeyAll(ActionUp, 1), 4);
    headless::SetKeyDown('W', false);

    headless::SetKeyDown(JoyButtonCode(2, JOY_A), true);
    EXPECT_EQ(app->p_PlayKeyAll(ActionButton1, 0), 1);
    headless::SetKeyDown(JoyButtonCode(2, JOY_A), false);

    headless::SetJoy(3, -0.9f, 0);
    EXPECT_EQ(app->p_PlayKeyAll(ActionLeft, 1), 1);
    EXPECT_EQ(app->p_PlayKeyAll(ActionLeft, 0), 0);
    headless::SetJoy(3, 0, 0);

    // A virtual entry behaves like a key here: it belongs to no pad, so the four ports all report
    // it.
    app->virtualButtons[kStickBackL] = 2;
    EXPECT_EQ(app->p_PlayKeyAll(ActionBack, 0), 4);
}

// Holds every key, every pad button and every stick, and sets every virtual
// button.
void HoldEverything(c_MyApp &app) {
    // This one range takes in the keyboard keys and the pad buttons, whose codes start at
    // KEY_JOY0.
    for (int code = 1; code < KEY_TOUCH0; ++code)
        headless::SetKeyDown(code, true);
    // A stick can point to only one corner at a time, so this stands for left and up together.
    for (int pad = 0; pad < 4; ++pad)
        headless::SetJoy(pad, -1.0f, 1.0f);
    for (int &entry : app.virtualButtons)
        entry = 2;
}

// With everything held, a code that still gives 0 has no input bound to it. Code 19 is a useful
// case: virtualButtons[19] is set, yet asking for 19 must fail, so a code is not simply an index
// into that array.
TEST_F(KeysTest, UnboundActionsNeverAnswer) {
    HoldEverything(*app);
    for (int arcade = 0; arcade <= 1; ++arcade) {
        // Switching off through p_iCade clears the virtual entries apart from the menu key, which
        // would undo part of HoldEverything. Writing the flag leaves everything held for both
        // layouts.
        bb_Quib_iCadeControls = arcade;
        for (int port = -1; port <= 3; ++port)
            for (int code :
                 {int(ActionButton7), int(ActionButton8), 1, 2, 4, 9, 18, 19, 98, 100, -1})
                EXPECT_EQ(app->p_PlayKey(code, 1, port), 0)
                    << "code " << code << " port " << port << " arcade " << arcade;
        EXPECT_EQ(app->p_PlayKeyAll(ActionButton7, 1), 0);
        EXPECT_EQ(app->p_PlayKeyAll(ActionButton8, 1), 0);
    }
}

// The rows pin down three rules. With the arcade stick off, setting 1 accepts just entry 19 and
// other non-zero settings accept nothing for ActionBack. Setting 0 uses the plain table. With the
// arcade stick on, the console setting makes no difference. Ports below -1 stay silent, as the -2
// row shows.
TEST_F(KeysTest, ConsoleBackIsOnlyThePadMenuButton) {
    enum Input { Nothing, MenuKey, Escape, PadBack, StickBack };
    struct Case {
        int console;
        int arcade;
        Input input;
        int port;
        bool back;
    } cases[] = {
        // The console with the arcade stick off: only entry 19, at any port.
        {1, 0, MenuKey, 0, true},
        {1, 0, MenuKey, 3, true},
        {1, 0, MenuKey, -1, true},
        {1, 0, MenuKey, -2, false},
        {1, 0, Escape, 0, false},
        {1, 0, PadBack, 0, false},
        {1, 0, StickBack, -1, false},
        {1, 0, Nothing, 0, false},
        // Any other console setting has no back at all.
        {2, 0, MenuKey, 0, false},
        {2, 0, Escape, -1, false},
        {-1, 0, MenuKey, 0, false},
        // The arcade stick's table is not subject to the console rule.
        {1, 1, Escape, 0, true},
        {1, 1, PadBack, 0, true},
        {1, 1, StickBack, -1, true},
        {1, 1, MenuKey, -1, true},
        {2, 1, Escape, -1, true},
        // The desktop: the whole table.
        {0, 0, Escape, -1, true},
        {0, 0, PadBack, 0, true},
        {0, 0, MenuKey, 2, true},
    };
    for (const Case &c : cases) {
        // Rows must not inherit a held key or entry from the row before, so the state is rebuilt
        // each time. The new app is constructed before the old one is destroyed, and the two flags
        // are written last so that neither bbInit nor the constructor can overwrite them.
        headless::Reset();
        bbInit();
        app = std::make_unique<c_MyApp>();
        bb_Quib_isOuya = c.console;
        bb_Quib_iCadeControls = c.arcade;
        switch (c.input) {
        case Nothing:
            break;
        case MenuKey:
            app->virtualButtons[kMenuKey] = 1;
            break;
        case Escape:
            headless::SetKeyDown(KEY_ESCAPE, true);
            break;
        case PadBack:
            // The button is on pad 0, so the rows using PadBack ask at port 0; at another port
            // they would fail for a reason unrelated to the console rule.
            headless::SetKeyDown(JoyButtonCode(0, JOY_BACK), true);
            break;
        case StickBack:
            app->virtualButtons[kStickBackO] = 2;
            break;
        }
        EXPECT_EQ(app->p_PlayKey(ActionBack, 1, c.port) != 0, c.back)
            << "console " << c.console << " arcade " << c.arcade << " input " << c.input << " port "
            << c.port;
    }
}

// Both keys are down at the same moment, so the different answers come from the action alone: the
// console setting restricts ActionBack and leaves ActionUp to its normal keys.
TEST_F(KeysTest, ConsoleRuleLeavesOtherActionsAlone) {
    bb_Quib_isOuya = 1;
    headless::SetKeyDown('W', true);
    headless::SetKeyDown(KEY_ESCAPE, true);
    EXPECT_NE(app->p_PlayKey(ActionUp, 0, -1), 0);
    EXPECT_EQ(app->p_PlayKey(ActionBack, 0, -1), 0);
}

// --- the arcade stick -----------------------------------------------------

struct StickButton {
    // A push types one letter and letting go types another, so the state has to be remembered
    // between them. `entry` is where it is kept in virtualButtons and `action` is the code that
    // then answers. They differ only for O and L, which have an entry each but share ActionBack.
    char press, release;
    int entry, action;
};

// Twelve buttons with two letters each use 24 of the 26 letters. B and S are left over, and
// OtherCharactersChangeNothing names those two explicitly, so a change to this table must be
// repeated there.
const StickButton kStickButtons[] = {
    {'W', 'E', ActionUp, ActionUp},           {'X', 'Z', ActionDown, ActionDown},
    {'A', 'Q', ActionLeft, ActionLeft},       {'D', 'C', ActionRight, ActionRight},
    {'Y', 'T', ActionButton4, ActionButton4}, {'U', 'F', ActionButton5, ActionButton5},
    {'I', 'M', ActionButton6, ActionButton6}, {'O', 'G', kStickBackO, ActionBack},
    {'H', 'R', ActionButton1, ActionButton1}, {'J', 'N', ActionButton2, ActionButton2},
    {'K', 'P', ActionButton3, ActionButton3}, {'L', 'V', kStickBackL, ActionBack},
};

// Valid only for 'A' to 'Z', which is what the table holds; other characters would be shifted to
// something meaningless.
char Lower(char c) {
    return static_cast<char>(c - 'A' + 'a');
}

class ArcadeStickTest : public GameTest {
protected:
    // Queues the characters and reads them at once, without a frame update, which would also clear
    // entries that hold 1.
    void Type(const std::string &chars) {
        headless::TypeChars(chars);
        app->p_ReadICade();
    }
    // Entries of virtualButtons other than `except` that are not 0.
    std::vector<int> OthersSet(int except) {
        // Passing -1 excludes nothing, since no index matches it, and so checks all 20 entries.
        std::vector<int> set;
        for (int k = 0; k < 20; ++k)
            if (k != except && app->virtualButtons[k] != 0)
                set.push_back(k);
        return set;
    }
};

// Each button is tried as an upper-case press with a lower-case release and then the other way
// round, so the two letters of a pair need not agree in case.
TEST_F(ArcadeStickTest, PressAndReleaseLettersInBothCases) {
    app->p_iCade(1);
    for (const StickButton &b : kStickButtons) {
        const std::string pressUpper(1, b.press), pressLower(1, Lower(b.press));
        const std::string releaseUpper(1, b.release), releaseLower(1, Lower(b.release));
        for (const auto &[press, release] :
             {std::pair{pressUpper, releaseLower}, std::pair{pressLower, releaseUpper}}) {
            SCOPED_TRACE("press " + press + " release " + release);
            Type(press);
            // The stick writes 2, not the 1 of an on-screen press. The frame update clears a 1 but
            // keeps a 2, which is what lets a button stay held across updates.
            EXPECT_EQ(app->virtualButtons[b.entry], 2);
            EXPECT_NE(app->p_PlayKey(b.action, 0, -1), 0);
            EXPECT_TRUE(OthersSet(b.entry).empty());
            Type(press); // a repeated press changes nothing
            EXPECT_EQ(app->virtualButtons[b.entry], 2);
            Type(release);
            EXPECT_EQ(app->virtualButtons[b.entry], 0);
            EXPECT_EQ(app->p_PlayKey(b.action, 0, -1), 0);
        }
    }
}

// Characters take effect one after another, so the last letter for a button decides. "wE" presses
// and releases up and ends at 0, while "eW" ends at 2. In "aDqh", left is pressed and released
// again, and right and button 1 stay held.
TEST_F(ArcadeStickTest, LettersInOneStreamApplyInOrder) {
    app->p_iCade(1);
    Type("wE");
    EXPECT_EQ(app->virtualButtons[ActionUp], 0);
    Type("eW");
    EXPECT_EQ(app->virtualButtons[ActionUp], 2);
    Type("aDqh");
    EXPECT_EQ(app->virtualButtons[ActionLeft], 0);
    EXPECT_EQ(app->virtualButtons[ActionRight], 2);
    EXPECT_EQ(app->virtualButtons[ActionButton1], 2);
    EXPECT_EQ(GetChar(), 0) << "the whole queue is consumed";
}

TEST_F(ArcadeStickTest, OtherCharactersChangeNothing) {
    app->p_iCade(1);
    for (int k = 0; k < 20; ++k)
        app->virtualButtons[k] = k % 3; // a mix of released, one-update and held
    // A copy, not a reference; otherwise the check below would compare the array with itself.
    const std::vector<int> before = app->virtualButtons;

    std::string others;
    // Starts at 1 because 0 is what GetChar returns for an empty queue. Of the 255 codes, 48 are
    // used letters (24 in two cases), which leaves 207 to type.
    for (int ch = 1; ch < 256; ++ch) {
        const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
        const bool used = letter && ch != 'B' && ch != 'S' && ch != 'b' && ch != 's';
        if (!used)
            others += static_cast<char>(ch);
    }
    Type(others);
    EXPECT_EQ(app->virtualButtons, before);
    // Ignored characters must still be taken from the queue, or they would be read ahead of later
    // letters.
    EXPECT_EQ(GetChar(), 0);
}

// A release letter writes 0 whatever the entry held, even a 1 that the stick did not put there.
// The second release finds 0 and leaves 0, so there is no count that could go below zero.
TEST_F(ArcadeStickTest, ReleaseOfAButtonNotHeldWritesZero) {
    app->p_iCade(1);
    app->virtualButtons[ActionLeft] = 1; // an on-screen press
    Type("q");
    EXPECT_EQ(app->virtualButtons[ActionLeft], 0);
    Type("Q");
    EXPECT_EQ(app->virtualButtons[ActionLeft], 0);
}

// The plain layout binds the A key to left, but the arcade layout takes left from the typed
// letter. Key state and typed letters are therefore moved separately here: key down alone gives
// nothing, and key up does not end a press.
TEST_F(ArcadeStickTest, HeldLetterKeysAreNotConsulted) {
    app->p_iCade(1);
    headless::SetKeyDown('A', true);
    EXPECT_EQ(app->p_PlayKey(ActionLeft, 1, 0), 0);
    Type("a");
    EXPECT_NE(app->p_PlayKey(ActionLeft, 1, 0), 0);
    headless::SetKeyDown('A', false);
    EXPECT_NE(app->p_PlayKey(ActionLeft, 1, 0), 0) << "held until its release letter";
    Type("q");
    EXPECT_EQ(app->p_PlayKey(ActionLeft, 1, 0), 0);
}

// If the waiting letters were kept, "wad" would set up, left and right on the first read.
TEST_F(ArcadeStickTest, SwitchingOnEnablesTheKeyboardAndDropsWaitingLetters) {
    headless::TypeChars("wad");
    app->p_iCade(1);
    EXPECT_EQ(bb_Quib_iCadeControls, 1);
    EXPECT_TRUE(headless::KeyboardEnabled());
    // This read is what gives the check its meaning: without it the entries would be empty even if
    // the letters were still queued.
    app->p_ReadICade();
    EXPECT_TRUE(OthersSet(-1).empty());
}

// Once the mode is off the frame update no longer reads letters, so a release would not be noticed
// and a held entry would stay held. Clearing on the way out prevents that; entry 19 has no letter
// in the stick's table and keeps its value.
TEST_F(ArcadeStickTest, SwitchingOffClearsAllButTheMenuKey) {
    app->p_iCade(1);
    for (int &entry : app->virtualButtons)
        entry = 2;
    app->p_iCade(0);
    EXPECT_EQ(bb_Quib_iCadeControls, 0);
    EXPECT_FALSE(headless::KeyboardEnabled());
    EXPECT_EQ(OthersSet(kMenuKey), std::vector<int>{});
    EXPECT_EQ(app->virtualButtons[kMenuKey], 2);
}

// Values other than 0 and 1 must neither switch off nor switch on again. ClearCalls comes after
// p_iCade(1), so the recorded calls can only stem from the call being tested.
TEST_F(ArcadeStickTest, OtherSwitchValuesDoNothing) {
    for (int value : {2, -1}) {
        app->p_iCade(1);
        app->virtualButtons[ActionUp] = 2;
        headless::ClearCalls();
        app->p_iCade(value);
        EXPECT_EQ(bb_Quib_iCadeControls, 1);
        EXPECT_TRUE(headless::KeyboardEnabled());
        EXPECT_EQ(app->virtualButtons[ActionUp], 2);
        EXPECT_TRUE(headless::Calls().empty());
    }
}

// The frame update reads the stream after the game mode has run and then
// drops every one-update press; a held arcade button survives.
TEST_F(ArcadeStickTest, FrameUpdateReadsLettersThenClearsOneUpdatePresses) {
    app->p_iCade(1);
    headless::TypeChars("a");
    EXPECT_EQ(app->p_PlayKey(ActionLeft, 0, -1), 0) << "not before the next update";
    app->virtualButtons[ActionButton1] = 1; // the on-screen pad's presses
    app->virtualButtons[ActionDown] = 1;
    // Within this one update the "a" is read and becomes 2, and both 1s are dropped. Clearing
    // everything non-zero instead would lose the stick's press at once.
    headless::Update(*app);
    EXPECT_EQ(app->virtualButtons[ActionLeft], 2);
    EXPECT_EQ(app->virtualButtons[ActionButton1], 0);
    EXPECT_EQ(app->virtualButtons[ActionDown], 0);
    EXPECT_NE(app->p_PlayKey(ActionLeft, 0, -1), 0);

    headless::Update(*app);
    EXPECT_EQ(app->virtualButtons[ActionLeft], 2) << "held until released";
    headless::TypeChars("Q");
    headless::Update(*app);
    EXPECT_EQ(app->virtualButtons[ActionLeft], 0);
}

// If the letter were read, up would be 2 and would survive the update, so a 0 proves it was not.
// The 1 goes to 0 as well, so the clearing does not depend on the arcade mode.
TEST_F(ArcadeStickTest, FrameUpdateLeavesLettersAloneWhileTheModeIsOff) {
    EnableKeyboard(); // typed characters are waiting, but nobody reads them
    headless::TypeChars("w");
    app->virtualButtons[ActionRight] = 1;
    headless::Update(*app);
    EXPECT_EQ(app->virtualButtons[ActionUp], 0);
    EXPECT_EQ(app->virtualButtons[ActionRight], 0) << "one-update presses are cleared anyway";
}

} // namespace

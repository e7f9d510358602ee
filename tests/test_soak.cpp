// The monkey: a long headless run fed with seeded random input (keys, held
// keys, pointer and touches, joysticks, arcade-stick letters, window sizes,
// suspend and resume, function keys) that must pass through every mode and
// panel while the game's records stay sound after every single update.
//
// The input is steered in phases so that every screen is reached: some phases
// start races, one drives the kart to stars and the goal, one lets the clock
// run down, one visits the panels, one plays on the console setting. Back in
// the title menu ends the game; the run then starts a new game object from
// the saved state, as a player restarting the program would, and carries on.
//
// TARVOLO_SOAK_UPDATES sets the number of updates (default 500,000);
// TARVOLO_SOAK_SEED another seed for the input, to explore beyond the usual run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "app/c_MyApp.h"
#include "framework/headless.h"

namespace {

constexpr unsigned kSeed = 0x7a7601u;
constexpr long kDefaultUpdates = 500000;

long FromEnvironment(const char *name, long otherwise) {
    const char *env = std::getenv(name);
    if (env == nullptr || *env == '\0')
        return otherwise;
    long n = std::strtol(env, nullptr, 10);
    return n > 0 ? n : otherwise;
}

// Every key the game reads, as a player's keyboard has them.
const int kGameKeys[] = {KEY_LEFT,   KEY_UP,     KEY_RIGHT,     KEY_DOWN,  'W',         'A',
                         'S',        'D',        'Z',           'X',       'C',         'V',
                         'B',        'N',        'J',           'K',       'L',         'I',
                         'U',        'O',        KEY_SPACE,     KEY_ENTER, KEY_CONTROL, KEY_SHIFT,
                         KEY_ESCAPE, KEY_DELETE, KEY_BACKSPACE, KEY_TILDE};
const int kBackKeys[] = {KEY_ESCAPE, KEY_DELETE, KEY_BACKSPACE, KEY_TILDE};
// The letters an arcade stick types, pressed and released, and a few others.
const char kStickLetters[] = "WEXZAQDCYTUFIMOGHRJNKPLVwexzaqdcytufimoghrjnkplv19 \t";

struct Size {
    int w, h;
};
const Size kWindowSizes[] = {{640, 480}, {0, 0},     {480, 640},  {1920, 1080}, {320, 240},
                             {1, 1},     {360, 800}, {1024, 768}, {2560, 1440}, {0, 480},
                             {640, 0},   {7, 3000},  {3000, 7},   {800, 600},   {1280, 720}};

const Size kDesktopModes[] = {{1920, 1080}, {1280, 1024}, {3840, 2160}, {800, 600}, {1080, 1920}};

// What the run must reach, each counted on entry.
enum Reach {
    kMenu,
    kReturning,
    kQuitConfirm,
    kRace,
    kRaceLoading,
    kOptions,
    kCredits,
    kPause,
    kGameOver,
    kResults,
    kReachCount
};
const char *const kReachNames[kReachCount] = {"mode 1  title menu",
                                              "mode 2  returning to the menu",
                                              "mode 4  quit confirmation",
                                              "mode 10 race",
                                              "mode 11 race loading",
                                              "options panel",
                                              "credits panel",
                                              "pause menu",
                                              "GAME OVER overlay",
                                              "stage results"};

enum Phase {
    kChaos,     // anything at all, at random
    kStartRace, // from the menu into a race
    kDrive,     // to the stars and the goal
    kHoldGas,   // long accelerate holds with random steering
    kPanels,    // options, credits and the pause menu
    kClockDown, // a race whose clock is nearly out
    kConsole,   // the console setting and its quit confirmation
    kIdle,      // nothing held: slides settle, loaders finish
    kPhaseCount
};
const char *const kPhaseNames[kPhaseCount] = {"chaos",  "start race", "drive",   "hold gas",
                                              "panels", "clock down", "console", "idle"};

// Which phase leads to each target when the run has seen too little of it.
const Phase kPhaseFor[kReachCount] = {kChaos,  kClockDown, kConsole, kStartRace, kStartRace,
                                      kPanels, kPanels,    kPanels,  kClockDown, kDrive};

class Monkey {
public:
    explicit Monkey(unsigned seed) : rng_(seed) {}

    // Runs `updates` updates; returns the first broken rule, or "".
    std::string Run(long updates);
    void PrintReport() const;
    long Entries(int reach) const { return entries_[reach]; }

private:
    // --- input helpers ---
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    float UniformF(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng_);
    }
    bool Chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    template <class T, size_t N> T Pick(const T (&a)[N]) { return a[Uniform(0, int(N) - 1)]; }
    int PickKey(std::initializer_list<int> keys) {
        return keys.begin()[Uniform(0, int(keys.size()) - 1)];
    }

    void Tap(int code, int hold); // press now, release after `hold` updates
    void ReleaseAll();
    void ReleaseExpired();
    void SetSize(int w, int h);

    // --- the phases ---
    void NextPhase();
    void Chaos();
    void StartRace();
    void Drive();
    void HoldGas();
    void Panels();
    void ClockDown();
    void Console();
    void SteerTo(float tx, float ty); // autopilot on pad 0's stick
    void ReleasePedals();             // the keys and stick the driving phases hold directly
    void Plan(int tx, int ty);

    // --- the game object ---
    void NewGame();
    std::string Check();
    std::string CheckSavedState();
    void CountReach();

    std::mt19937 rng_;
    std::unique_ptr<c_MyApp> app_;
    std::unique_ptr<c_MyApp> scratch_; // reads back each new saved state
    std::string lastState_;

    struct HeldKey {
        int code;
        long until; // released at the start of this update
    };
    std::vector<HeldKey> held_;
    long now_ = 0;
    Phase phase_ = kIdle;
    long phaseEnd_ = 0;
    int deviceW_ = 640, deviceH_ = 480;
    int suspendedFor_ = -1; // updates left while suspended
    long minimisedUntil_ = -1;
    Size beforeMinimise_{640, 480};
    bool console_ = false;

    // Autopilot: distances over the drivable cells to the current target.
    std::vector<int> dist_;
    int planned_ = -1;
    long plannedAt_ = 0;

    // Statistics.
    long entries_[kReachCount] = {};
    long updatesIn_[kReachCount] = {};
    bool was_[kReachCount] = {};
    long phases_[kPhaseCount] = {};
    long restarts_ = 0;
    long statesChecked_ = 0;
    long resizes_ = 0, suspends_ = 0;
    long updatesRun_ = 0;
    long stickUpdates_ = 0;
};

// --- input ---------------------------------------------------------------------------

void Monkey::Tap(int code, int hold) {
    headless::Press(code);
    held_.push_back({code, now_ + std::max(1, hold)});
}

void Monkey::ReleaseAll() {
    for (const HeldKey &k : held_)
        headless::Release(k.code);
    held_.clear();
}

void Monkey::ReleaseExpired() {
    std::vector<HeldKey> keep;
    for (const HeldKey &k : held_) {
        if (k.until <= now_)
            headless::Release(k.code);
        else
            keep.push_back(k);
    }
    held_.swap(keep);
    // A key released by one entry may still be held by another.
    for (const HeldKey &k : held_)
        headless::SetKeyDown(k.code, true);
}

void Monkey::SetSize(int w, int h) {
    deviceW_ = w;
    deviceH_ = h;
    headless::SetDeviceSize(w, h);
    ++resizes_;
}

// --- the game object -------------------------------------------------------------------

void Monkey::NewGame() {
    // The state survives the restart, as the state file does; the machine
    // otherwise starts afresh.
    const std::string saved = headless::State();
    ReleaseAll();
    headless::Reset();
    headless::State() = saved;
    headless::SetDeviceSize(deviceW_, deviceH_);
    bbInit();
    bb_Quib_isOuya = console_ ? 1 : 0;
    app_ = std::make_unique<c_MyApp>();
    headless::Create(*app_);
    suspendedFor_ = -1;
    planned_ = -1;
}

std::string Monkey::CheckSavedState() {
    const std::string &state = headless::State();
    if (state == lastState_)
        return "";
    lastState_ = state;
    ++statesChecked_;
    // The scratch object's load must not disturb the running game's globals.
    const float overscan = bb_Quib_overscan;
    std::vector<std::string> &log = headless::PrintLog();
    const size_t before = log.size();
    const int debug = bb_Quib_DebugMode;
    bb_Quib_DebugMode = 0;
    scratch_->p_Load();
    bb_Quib_DebugMode = debug;
    bb_Quib_overscan = overscan;
    std::string problem;
    const char *expected[5] = {"Settings Loaded", "Badges Loaded", "Highscore 0 Loaded",
                               "Highscore 1 Loaded", "Highscore 2 Loaded"};
    if (log.size() - before != 5)
        problem = "the saved state printed " + std::to_string(log.size() - before) +
                  " load messages instead of 5";
    for (size_t i = before; i < log.size() && problem.empty(); ++i)
        if (log[i] != expected[i - before])
            problem = "the saved state reads back with \"" + log[i] + "\"";
    if (!problem.empty())
        problem += " (state \"" + state + "\")";
    log.resize(before);
    return problem;
}

std::string Monkey::Check() {
    const c_MyApp &a = *app_;
    char buf[160];
    if (a.drawCount % c_MyApp::kCmdFloats != 0 || a.drawCount < 0 ||
        a.drawCount > c_MyApp::kDrawListLimit) {
        std::snprintf(buf, sizeof buf, "drawCount %d", a.drawCount);
        return buf;
    }
    if (a.mode != 1 && a.mode != 2 && a.mode != 4 && a.mode != 10 && a.mode != 11) {
        std::snprintf(buf, sizeof buf, "mode %d", a.mode);
        return buf;
    }
    if (a.loadStep < 0 || a.loadStep > 27) {
        std::snprintf(buf, sizeof buf, "loadStep %d", a.loadStep);
        return buf;
    }
    for (size_t i = 0; i < a.players.size(); ++i)
        if (!std::isfinite(a.players[i])) {
            std::snprintf(buf, sizeof buf, "kart record slot %zu is %g", i, double(a.players[i]));
            return buf;
        }
    for (int e = 0; e < c_MyApp::kTrailEntries; ++e) {
        const float s = a.starTrail[e * c_MyApp::kTrailFloats + c_MyApp::kTrailState];
        if (s != 0 && s != 1) {
            std::snprintf(buf, sizeof buf, "trail entry %d has state %g", e, double(s));
            return buf;
        }
    }
    if (a.creditsSlide < 0 || a.creditsSlide > 30 || a.optionsSlide < 0 || a.optionsSlide > 30) {
        std::snprintf(buf, sizeof buf, "panel slides %d, %d", a.creditsSlide, a.optionsSlide);
        return buf;
    }
    // The whole list now and then: every command a known kind with numbers.
    if (now_ % 97 == 0)
        for (int c = 0; c < a.drawCount; c += c_MyApp::kCmdFloats) {
            const float *cmd = a.drawList.data() + c;
            const float kind = cmd[c_MyApp::kCmdKind];
            const bool known = (kind >= 0 && kind < c_MyApp::kImageSlots) ||
                               kind == c_MyApp::kKindRect || kind == c_MyApp::kKindOval ||
                               kind == c_MyApp::kKindLine;
            bool finite = true;
            for (int f = 0; f < c_MyApp::kCmdFloats; ++f)
                finite = finite && std::isfinite(cmd[f]);
            if (!known || !finite) {
                std::snprintf(buf, sizeof buf, "draw command %d (kind %g) %s", c / 15, double(kind),
                              known ? "holds a value that is not a number" : "of no known kind");
                return buf;
            }
        }
    const float *p = a.particles.data();
    for (size_t i = 0; i < a.particles.size(); ++i)
        if (!std::isfinite(p[i])) {
            std::snprintf(buf, sizeof buf, "particle float %zu is %g", i, double(p[i]));
            return buf;
        }
    return CheckSavedState();
}

void Monkey::CountReach() {
    const c_MyApp &a = *app_;
    bool now[kReachCount] = {};
    now[kMenu] = a.mode == 1;
    now[kReturning] = a.mode == 2;
    now[kQuitConfirm] = a.mode == 4;
    now[kRace] = a.mode == 10;
    now[kRaceLoading] = a.mode == 11;
    now[kOptions] = a.optionsOpen == 1;
    now[kCredits] = a.creditsOpen == 1;
    now[kPause] = a.mode == 10 && a.paused != 0;
    now[kGameOver] = a.mode == 10 && a.gameOver > 0;
    now[kResults] = a.mode == 10 && a.players[c_MyApp::kFinishTimer] > 0;
    for (int r = 0; r < kReachCount; ++r) {
        if (now[r] && !was_[r])
            ++entries_[r];
        if (now[r])
            ++updatesIn_[r];
        was_[r] = now[r];
    }
}

// --- phases ------------------------------------------------------------------------------

void Monkey::NextPhase() {
    // A third of the time, serve whatever has been reached least so far.
    if (Chance(0.33)) {
        int least = 0;
        for (int r = 1; r < kReachCount; ++r)
            if (entries_[r] < entries_[least])
                least = r;
        phase_ = kPhaseFor[least];
    } else {
        static const Phase kWeighted[] = {kChaos,     kChaos,   kChaos,   kChaos,  kStartRace,
                                          kDrive,     kDrive,   kHoldGas, kPanels, kClockDown,
                                          kClockDown, kConsole, kIdle};
        phase_ = Pick(kWeighted);
    }
    ++phases_[phase_];
    int length = 0;
    switch (phase_) {
    case kChaos:
        length = Uniform(200, 3000);
        break;
    case kStartRace:
        length = Uniform(200, 800);
        break;
    case kDrive:
        length = Uniform(2000, 8000);
        break;
    case kHoldGas:
        length = Uniform(300, 2000);
        break;
    case kPanels:
        length = Uniform(400, 1500);
        break;
    case kClockDown:
        length = Uniform(300, 900);
        break;
    case kConsole:
        length = Uniform(300, 1200);
        break;
    case kIdle:
        length = Uniform(20, 200);
        break;
    case kPhaseCount:
        break;
    }
    phaseEnd_ = now_ + length;
    ReleaseAll();
    ReleasePedals();
    for (int port = 0; port < 4; ++port)
        headless::SetJoy(port, 0, 0);
    // The steered phases play with the keyboard, which the stick mode ignores.
    if (phase_ != kChaos && bb_Quib_iCadeControls == 1)
        app_->p_iCade(0);
    console_ = phase_ == kConsole;
    bb_Quib_isOuya = console_ ? 1 : 0;
    planned_ = -1;
}

void Monkey::Chaos() {
    c_MyApp &a = *app_;
    // Back in the title menu ends the game; let it through now and then.
    const bool menuBare = a.mode == 1 && a.creditsOpen == 0 && a.optionsOpen == 0;
    if (Chance(0.25)) {
        int key = Pick(kGameKeys);
        bool back =
            std::find(std::begin(kBackKeys), std::end(kBackKeys), key) != std::end(kBackKeys);
        if (!(back && menuBare && !Chance(0.05)))
            Tap(key, Chance(0.2) ? Uniform(30, 400) : Uniform(1, 12));
    }
    if (Chance(0.04)) {
        int port = Uniform(0, 3);
        int button = Uniform(0, 14);
        bool back = button == JOY_BACK || button == JOY_START || button == JOY_MENU;
        if (!(back && menuBare && !Chance(0.05)))
            Tap(JoyButtonCode(port, button), Uniform(1, 60));
    }
    if (Chance(0.03))
        headless::SetJoy(Uniform(0, 3), Chance(0.3) ? 0 : UniformF(-1, 1),
                         Chance(0.3) ? 0 : UniformF(-1, 1));
    // The pointer wanders, jumps, drags and presses; touches come and go.
    if (Chance(0.3)) {
        float w = float(std::max(deviceW_, 1)), h = float(std::max(deviceH_, 1));
        headless::SetMouse(UniformF(-0.1f * w, 1.1f * w), UniformF(-0.1f * h, 1.1f * h));
    }
    if (Chance(0.03))
        Tap(KEY_MOUSE1, Uniform(1, 90));
    if (Chance(0.02)) {
        int slot = Uniform(0, 9);
        headless::SetTouch(slot, UniformF(0, float(deviceW_)), UniformF(0, float(deviceH_)));
        Tap(KEY_TOUCH0 + slot, Uniform(1, 60));
    }
    // The arcade stick.
    if (Chance(0.004))
        a.p_iCade(bb_Quib_iCadeControls == 1 ? 0 : 1);
    if (Chance(0.05)) {
        std::string letters;
        for (int k = Uniform(1, 4); k > 0; --k)
            letters += kStickLetters[Uniform(0, int(sizeof kStickLetters) - 2)];
        headless::TypeChars(letters);
    }
    if (Chance(0.003))
        headless::TypeCode(Uniform(-300, 600)); // whatever else a keyboard stream may carry
    // Function keys, the device's menu key, window sizes, losing the focus.
    if (Chance(0.002))
        Tap(PickKey({KEY_F1, KEY_F2, KEY_F11}), 1);
    if (Chance(0.0005))
        Tap(KEY_BACK_REQUEST, 1);
    if (Chance(0.001)) {
        Size s = Pick(kWindowSizes);
        if (Chance(0.3))
            s = {Uniform(0, 4000), Uniform(0, 4000)};
        SetSize(s.w, s.h);
    }
    if (Chance(0.0005)) {
        Size d = Pick(kDesktopModes); // what full screen will switch to
        headless::SetDesktopMode(d.w, d.h);
    }
    if (Chance(0.0008) && minimisedUntil_ < 0) {
        beforeMinimise_ = {deviceW_, deviceH_};
        SetSize(0, 0);
        minimisedUntil_ = now_ + Uniform(1, 300);
    }
    if (Chance(0.0008) && suspendedFor_ < 0) {
        a.p_OnSuspend();
        ++suspends_;
        suspendedFor_ = Chance(0.3) ? 0 : Uniform(1, 40);
    }
}

void Monkey::StartRace() {
    c_MyApp &a = *app_;
    if (now_ % 6 != 0)
        return;
    if (a.mode == 4) {
        Tap('Z', 2); // back to the menu
    } else if (a.mode == 10 && a.paused != 0 && a.optionsOpen == 0) {
        Tap(KEY_ESCAPE, 2); // resume
    } else if (a.optionsOpen == 1 || a.creditsOpen == 1) {
        Tap(KEY_ESCAPE, 2);
    } else if (a.mode == 1) {
        if (a.menuChoice == 4)
            Tap(KEY_LEFT, 2);
        else if (Chance(0.2))
            Tap(PickKey({KEY_LEFT, KEY_RIGHT, 'A', 'D'}), 2);
        else
            Tap(PickKey({KEY_ENTER, 'Z', KEY_SPACE, 'J', 'X', 'C'}), 2);
    }
}

void Monkey::Plan(int tx, int ty) {
    // Cheapest paths from the target over the cells with a tile; the ring a
    // spinner's arm sweeps costs time and stars, so it costs more here too.
    const int n = c_MyApp::kGridSize;
    std::vector<int> cost(n * n, 0);
    for (int y = 1; y < n - 1; ++y)
        for (int x = 1; x < n - 1; ++x)
            if (app_->p_Grid(x, y, c_MyApp::kTile) > 0)
                cost[y * n + x] = 1;
    for (int y = 1; y < n - 1; ++y)
        for (int x = 1; x < n - 1; ++x) {
            if (app_->p_Grid(x, y, c_MyApp::kMarker) != c_MyApp::kMarkSpinner)
                continue;
            for (int dy = -5; dy <= 5; ++dy)
                for (int dx = -5; dx <= 5; ++dx) {
                    int cx = x + dx, cy = y + dy;
                    if (cx < 1 || cx > n - 2 || cy < 1 || cy > n - 2 || dx * dx + dy * dy > 22)
                        continue;
                    if (cost[cy * n + cx] > 0)
                        cost[cy * n + cx] = 60;
                }
        }
    dist_.assign(n * n, -1);
    using Item = std::pair<int, int>; // distance, cell
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    dist_[ty * n + tx] = 0;
    queue.push({0, ty * n + tx});
    while (!queue.empty()) {
        auto [d, c] = queue.top();
        queue.pop();
        if (d > dist_[c])
            continue;
        int x = c % n, y = c / n;
        const int dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
            int m = (y + dy[k]) * n + x + dx[k];
            if (cost[m] == 0)
                continue;
            int nd = d + cost[m];
            if (dist_[m] < 0 || nd < dist_[m]) {
                dist_[m] = nd;
                queue.push({nd, m});
            }
        }
    }
    planned_ = ty * n + tx;
    plannedAt_ = now_;
}

void Monkey::SteerTo(float tx, float ty) {
    const float *k = app_->players.data();
    const float x = k[c_MyApp::kCellX] + k[c_MyApp::kOffsetX];
    const float y = k[c_MyApp::kCellY] + k[c_MyApp::kOffsetY];
    // Heading 0 is up the screen, growing clockwise.
    float want = std::atan2(tx - x, -(ty - y)) * 57.29578f;
    float diff = std::fmod(want - k[c_MyApp::kHeading], 360.0f);
    if (diff > 180)
        diff -= 360;
    if (diff < -180)
        diff += 360;
    headless::SetJoy(0, std::max(-1.0f, std::min(1.0f, diff / 20.0f)), 0);
    // Turn on the spot when far off course, else drive.
    if (std::fabs(diff) < 40) {
        headless::SetKeyDown('X', false);
        headless::SetKeyDown('Z', true);
    } else {
        headless::SetKeyDown('Z', false);
        headless::SetKeyDown('X', std::fabs(diff) > 90);
    }
}

void Monkey::ReleasePedals() {
    for (int key : {int('Z'), int('X'), int(KEY_SPACE)})
        headless::SetKeyDown(key, false);
    headless::SetJoy(0, 0, 0);
}

void Monkey::Drive() {
    c_MyApp &a = *app_;
    if (a.mode != 10) {
        ReleasePedals();
        // The first course asks for the fewest stars.
        if (a.mode == 1 && a.menuChoice != 1 && a.optionsOpen == 0 && a.creditsOpen == 0) {
            if (now_ % 6 == 0)
                Tap(KEY_LEFT, 2);
            return;
        }
        StartRace();
        return;
    }
    if (a.paused != 0 || a.optionsOpen != 0) {
        ReleasePedals();
        if (now_ % 6 == 0)
            Tap(KEY_ESCAPE, 2);
        return;
    }
    const float *k = a.players.data();
    const int n = c_MyApp::kGridSize;
    const int kx = p_Trunc(k[c_MyApp::kCellX] + k[c_MyApp::kOffsetX] + 0.5f);
    const int ky = p_Trunc(k[c_MyApp::kCellY] + k[c_MyApp::kOffsetY] + 0.5f);
    // The target: the nearest star while more are needed, else the goal.
    const float wantMarker = k[c_MyApp::kTrailCount] < k[c_MyApp::kStarsNeeded]
                                 ? float(c_MyApp::kMarkStar)
                                 : float(c_MyApp::kMarkGoal);
    int best = -1;
    float bestD = 1e9f;
    for (int y = 1; y < n - 1; ++y)
        for (int x = 1; x < n - 1; ++x)
            if (a.trackGrid[c_MyApp::p_Cell(x, y) + c_MyApp::kMarker] == wantMarker) {
                float d = float((x - kx) * (x - kx) + (y - ky) * (y - ky));
                if (d < bestD) {
                    bestD = d;
                    best = y * n + x;
                }
            }
    if (best < 0) {
        headless::SetKeyDown('Z', true); // nothing to aim at: wander
        return;
    }
    if (best != planned_ || now_ - plannedAt_ > 120)
        Plan(best % n, best / n);
    const int tx = best % n, ty = best / n;
    if (bestD <= 4) {
        SteerTo(float(tx), float(ty));
        return;
    }
    // Follow the road: aim at the nearby drivable cell closest to the target.
    int aim = -1, aimD = 1 << 30;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx) {
            int x = kx + dx, y = ky + dy;
            if (x < 1 || x > 126 || y < 1 || y > 126)
                continue;
            int d = dist_[y * n + x];
            if (d >= 0 && d < aimD) {
                aimD = d;
                aim = y * n + x;
            }
        }
    if (aim < 0)
        SteerTo(float(tx), float(ty));
    else
        SteerTo(float(aim % n), float(aim / n));
}

void Monkey::HoldGas() {
    c_MyApp &a = *app_;
    if (a.mode != 10) {
        ReleasePedals();
        StartRace();
        return;
    }
    if (a.paused != 0 || a.optionsOpen != 0) {
        ReleasePedals();
        if (now_ % 6 == 0)
            Tap(KEY_ESCAPE, 2);
        return;
    }
    headless::SetKeyDown(Chance(0.5) ? int('Z') : int(KEY_SPACE), true);
    if (Chance(0.03))
        Tap(PickKey({KEY_LEFT, KEY_RIGHT, 'A', 'D', KEY_UP, KEY_DOWN}), Uniform(5, 120));
    if (Chance(0.01))
        headless::SetJoy(0, UniformF(-1, 1), UniformF(-1, 1));
}

void Monkey::Panels() {
    c_MyApp &a = *app_;
    if (now_ % 7 != 0)
        return;
    if (a.mode == 4) {
        Tap('Z', 2);
        return;
    }
    if (a.optionsOpen == 1) {
        // Move the focus, toggle rows, and leave by back or the gear row.
        if (Chance(0.15))
            Tap(KEY_ESCAPE, 2);
        else if (Chance(0.5))
            Tap(PickKey({KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT}), 2);
        else if (a.optionsFocus != 1 || Chance(0.5)) // the sound row only now and then
            Tap(PickKey({'Z', 'X', KEY_ENTER}), 2);
        return;
    }
    if (a.creditsOpen == 1) {
        if (a.creditsSlide >= 30 && Chance(0.1))
            Tap(Chance(0.7) ? int(KEY_ESCAPE) : int('Z'), 2);
        return;
    }
    if (a.mode == 1) {
        switch (Uniform(0, 3)) {
        case 0:
            Tap('N', 2);
            break; // credits
        case 1:
            Tap(KEY_RIGHT, 2);
            break;
        case 2:
            if (a.menuChoice == 4)
                Tap(KEY_ENTER, 2); // the gear: options
            else
                Tap(KEY_RIGHT, 2);
            break;
        default:
            Tap(PickKey({KEY_ENTER, 'Z'}), 2);
            break; // into a race, for the pause menu
        }
        return;
    }
    if (a.mode == 10) {
        if (a.paused == 0) {
            if (Chance(0.3))
                Tap(KEY_ESCAPE, 2);
            return;
        }
        // In the pause menu: to the options, to resume, or to quit.
        switch (Uniform(0, 5)) {
        case 0:
        case 1:
            Tap(KEY_RIGHT, 2);
            break;
        case 2:
            Tap(KEY_LEFT, 2);
            break;
        case 3:
            if (a.pauseFocus != -1 || Chance(0.3))
                Tap('Z', 2);
            break;
        case 4:
            // A press on the options gear at the pause frame's right.
            if (a.scaleX > 0) {
                const float wide = a.landscape != 0 ? 140.0f : 96.0f;
                const float side = a.landscape != 0 ? 64.0f : 96.0f;
                headless::SetMouse((bb_Quib_jscrw / 2 + wide) * a.scaleX + bb_Quib_overscan,
                                   (float(a.pauseY) - side) * a.scaleY);
                Tap(KEY_MOUSE1, 2);
            }
            break;
        default:
            break;
        }
    }
}

void Monkey::ClockDown() {
    c_MyApp &a = *app_;
    if (a.mode != 10) {
        StartRace();
        return;
    }
    if (a.paused != 0 && now_ % 6 == 0) {
        Tap(KEY_ESCAPE, 2);
        return;
    }
    float *k = a.players.data();
    if (a.gameOver == 0 && k[c_MyApp::kCountdown] < 60 && k[c_MyApp::kFinishTimer] == 0 &&
        k[c_MyApp::kTimeLeft] > 200)
        k[c_MyApp::kTimeLeft] = float(Uniform(1, 200));
    if (Chance(0.02))
        Tap(PickKey({'Z', KEY_LEFT, KEY_RIGHT}), Uniform(1, 60));
}

void Monkey::Console() {
    c_MyApp &a = *app_;
    if (now_ % 8 != 0)
        return;
    if (a.mode == 4) {
        // Mostly back to the fun; sometimes quit for real.
        if (Chance(0.3))
            Tap(Chance(0.9) ? 'Z' : PickKey({'X', 'C'}), 2);
        return;
    }
    if (a.optionsOpen == 1) {
        Tap(PickKey({'B', 'N', KEY_DOWN, KEY_ESCAPE, 'Z'}), 2); // overscan shoulders
        return;
    }
    if (a.mode == 1) {
        if (Chance(0.5))
            Tap(KEY_ESCAPE, 2); // the console asks before quitting
        else if (Chance(0.3))
            Tap(JoyButtonCode(0, JOY_MENU), 2);
        else
            Tap(PickKey({KEY_RIGHT, KEY_LEFT}), 2);
        return;
    }
    if (a.mode == 10) {
        if (a.paused == 0)
            Tap(PickKey({'V', KEY_RIGHT, 'Z'}), 2); // button 4 pauses on the console
        else
            Tap(PickKey({'B', 'N', KEY_LEFT, KEY_RIGHT, 'Z'}), 2);
    }
}

// --- the run ---------------------------------------------------------------------------------

std::string Monkey::Run(long updates) {
    headless::Reset();
    bbInit();
    scratch_ = std::make_unique<c_MyApp>();
    NewGame();
    for (now_ = 0; now_ < updates; ++now_) {
        if (now_ >= phaseEnd_)
            NextPhase();
        ReleaseExpired();
        if (minimisedUntil_ >= 0 && now_ >= minimisedUntil_) {
            SetSize(beforeMinimise_.w, beforeMinimise_.h);
            minimisedUntil_ = -1;
        }
        switch (phase_) {
        case kChaos:
            Chaos();
            break;
        case kStartRace:
            StartRace();
            break;
        case kDrive:
            Drive();
            break;
        case kHoldGas:
            HoldGas();
            break;
        case kPanels:
            Panels();
            break;
        case kClockDown:
            ClockDown();
            break;
        case kConsole:
            Console();
            break;
        case kIdle:
        case kPhaseCount:
            break;
        }
        // Every phase sometimes changes the window or loses the focus.
        if (phase_ != kChaos && Chance(0.0002)) {
            Size s = Pick(kWindowSizes);
            SetSize(s.w, s.h);
        }
        if (phase_ != kChaos && Chance(0.0002) && suspendedFor_ < 0) {
            app_->p_OnSuspend();
            ++suspends_;
            suspendedFor_ = Uniform(0, 20);
        }
        if (suspendedFor_ == 0) {
            app_->p_OnResume();
            suspendedFor_ = -1;
        } else if (suspendedFor_ > 0) {
            --suspendedFor_;
        }

        headless::Update(*app_);
        ++updatesRun_;
        if (headless::EndRequested()) {
            ++restarts_;
            NewGame();
            continue;
        }
        CountReach();
        if (bb_Quib_iCadeControls == 1)
            ++stickUpdates_;
        std::string problem = Check();
        if (!problem.empty()) {
            char where[96];
            std::snprintf(where, sizeof where, "update %ld (phase %s, mode %d): ", now_,
                          kPhaseNames[phase_], app_->mode);
            return where + problem;
        }
        headless::Render(*app_);
        headless::ClearCalls();
        headless::PrintLog().clear();
    }
    return "";
}

void Monkey::PrintReport() const {
    std::printf("soak: %ld updates (%ld with the arcade stick on), %ld game restarts after Back, "
                "%ld saved states read back, %ld window size changes, %ld suspends\n",
                updatesRun_, stickUpdates_, restarts_, statesChecked_, resizes_, suspends_);
    std::printf("soak: %-32s %10s %10s\n", "reached", "times", "updates");
    for (int r = 0; r < kReachCount; ++r)
        std::printf("soak: %-32s %10ld %10ld\n", kReachNames[r], entries_[r], updatesIn_[r]);
    std::printf("soak: phases:");
    for (int p = 0; p < kPhaseCount; ++p)
        std::printf(" %s %ld%s", kPhaseNames[p], phases_[p], p + 1 < kPhaseCount ? "," : "\n");
    std::fflush(stdout);
}

} // namespace

TEST(Soak, RandomInputThroughEveryScreenKeepsTheGameSound) {
    Monkey monkey(static_cast<unsigned>(FromEnvironment("TARVOLO_SOAK_SEED", kSeed)));
    const std::string problem =
        monkey.Run(FromEnvironment("TARVOLO_SOAK_UPDATES", kDefaultUpdates));
    monkey.PrintReport();
    ASSERT_EQ(problem, "");
    for (int r = 0; r < kReachCount; ++r)
        EXPECT_GT(monkey.Entries(r), 0) << kReachNames[r] << " was never reached";
}

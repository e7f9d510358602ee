#include "sequences.h"

#include <functional>
#include <memory>

#include "app/c_MyApp.h"
#include "framework/headless.h"
#include "scenes.h"
#include "support/steering_bot.h"

namespace bench {

namespace {

using A = c_MyApp;
constexpr int kAccelerate = KEY_A + 25; // the Z key
// A race's countdown, in updates, before the kart may move.
constexpr int kCountdown = 360;
// The heaviest stage: course 3 from about here holds the most spinners.
constexpr int kHeaviestStage = 602;
constexpr int kRaceFrames = 240;
// The clock kept from running out: on the late stages the spinners' knocks
// take the time away within a few seconds, and the sequence is of racing.
constexpr float kPlentyOfTime = 3600;

// Keeps the frames of `n` updates, each one rendered, with `before` run
// ahead of every update (held keys).
void Keep(std::vector<RecordedFrame> &out, const char *name, c_MyApp &app, int w, int h, int n,
          const std::function<void()> &before = {}) {
    for (int k = 0; k < n; ++k) {
        if (before)
            before();
        headless::Frames(app);
        ForgetCalls();
        out.push_back(CaptureFrame(name, app, w, h));
    }
}

// Before each update of the drive: the bot's keys, and the clock full.
void KeepDriving(c_MyApp &app, SteeringBot &bot) {
    bot.Drive();
    app.players[A::kTimeLeft] = kPlentyOfTime;
}

// A race under way: the countdown over and the kart driven along the road
// for a couple of seconds, so that the camera follows it.
void DriveAway(c_MyApp &app, SteeringBot &bot, int course, int stage) {
    StartGame(app);
    StartCourse(app, course, stage);
    headless::SetKeyDown(kAccelerate, true);
    Frames(app, kCountdown);
    for (int k = 0; k < 120; ++k) {
        KeepDriving(app, bot);
        Frames(app, 1);
    }
}

void Tap(c_MyApp &app, int key) {
    headless::Press(key);
    Frames(app, 1);
    headless::Release(key);
    Frames(app, 1);
}

using Script = void (*)(std::vector<RecordedFrame> &, const char *, c_MyApp &, int, int);

void Race(std::vector<RecordedFrame> &out, const char *name, c_MyApp &app, int w, int h, int course,
          int stage) {
    SteeringBot bot(app);
    DriveAway(app, bot, course, stage);
    Keep(out, name, app, w, h, kRaceFrames, [&] { KeepDriving(app, bot); });
    bot.Release();
}

const struct {
    SequenceInfo info;
    Script script;
} kSequences[] = {
    {{"race_stage1", "course 1 stage 1, the kart driven along the road, the camera following"},
     [](std::vector<RecordedFrame> &out, const char *name, c_MyApp &app, int w, int h) {
         Race(out, name, app, w, h, 1, 1);
     }},
    {{"race_heaviest", "course 3 stage 602 (the most spinners), driven, the camera following"},
     [](std::vector<RecordedFrame> &out, const char *name, c_MyApp &app, int w, int h) {
         Race(out, name, app, w, h, 3, kHeaviestStage);
     }},
    {{"credits", "the credits panel sliding in over the title menu and scrolling"},
     [](std::vector<RecordedFrame> &out, const char *name, c_MyApp &app, int w, int h) {
         StartGame(app);
         Frames(app, 60);
         app.creditsOpen = 1;
         Keep(out, name, app, w, h, 240);
     }},
    {{"title_after_race", "a race quit from the pause menu, then the title menu sliding in"},
     [](std::vector<RecordedFrame> &out, const char *name, c_MyApp &app, int w, int h) {
         SteeringBot bot(app);
         DriveAway(app, bot, 1, 1);
         bot.Release();
         Tap(app, KEY_ESCAPE);
         Frames(app, 20);
         Tap(app, KEY_LEFT);
         Tap(app, KEY_ENTER);
         for (int k = 0; k < 240 && app.mode != 1; ++k)
             Frames(app, 1);
         Keep(out, name, app, w, h, 120);
     }},
    {{"pause_over_race", "the pause menu sliding in over a race and resting there"},
     [](std::vector<RecordedFrame> &out, const char *name, c_MyApp &app, int w, int h) {
         SteeringBot bot(app);
         DriveAway(app, bot, 3, 5);
         bot.Release();
         headless::Press(KEY_ESCAPE);
         Keep(out, name, app, w, h, 1);
         headless::Release(KEY_ESCAPE);
         Keep(out, name, app, w, h, 89);
     }},
    {{"stage_results", "the goal reached: the results panels slide in and the stars are tallied"},
     [](std::vector<RecordedFrame> &out, const char *name, c_MyApp &app, int w, int h) {
         SteeringBot bot(app);
         DriveAway(app, bot, 3, 5);
         bot.Release();
         FillTrail(app);
         app.players[A::kFinishTimer] = 1;
         Keep(out, name, app, w, h, 240);
     }},
    {{"loading", "the loading screen from start-up until the title menu"},
     [](std::vector<RecordedFrame> &out, const char *name, c_MyApp &app, int w, int h) {
         headless::Create(app);
         headless::Render(app);
         ForgetCalls();
         for (int k = 0; k < 240 && (k == 0 || app.loadStep != 0); ++k)
             Keep(out, name, app, w, h, 1);
     }},
};

} // namespace

const std::vector<SequenceInfo> &AllSequences() {
    static const std::vector<SequenceInfo> all = [] {
        std::vector<SequenceInfo> v;
        for (const auto &s : kSequences)
            v.push_back(s.info);
        return v;
    }();
    return all;
}

std::vector<RecordedFrame> PlaySequence(const std::string &name, int width, int height) {
    std::vector<RecordedFrame> out;
    for (const auto &s : kSequences) {
        if (name != s.info.name)
            continue;
        PrepareMachine(width, height);
        auto app = std::make_unique<c_MyApp>();
        s.script(out, s.info.name, *app, width, height);
        for (int code : {kAccelerate, int(KEY_LEFT), int(KEY_RIGHT)})
            headless::SetKeyDown(code, false);
    }
    return out;
}

void DriveRace(int course, int stage, int width, int height, int updates,
               const std::function<void(c_MyApp &)> &update) {
    PrepareMachine(width, height);
    auto app = std::make_unique<c_MyApp>();
    SteeringBot bot(*app);
    DriveAway(*app, bot, course, stage);
    for (int k = 0; k < updates; ++k) {
        KeepDriving(*app, bot);
        update(*app);
        headless::Render(*app);
        ForgetCalls();
    }
    bot.Release();
    headless::SetKeyDown(kAccelerate, false);
}

} // namespace bench

// Replays on the windowless backend: record a game that a test drives, and
// play any replay (one made on the desktop too) into a game object. Only
// programs that link the headless backend include this.
#pragma once

#include <string>

#include "framework/common/replay.h"
#include "framework/headless.h"

namespace replay {

// What the headless machine reports now, asked through the framework as the
// game would ask. The clock and the characters are filled in by the caller.
inline Seen HeadlessSeen() {
    Seen seen;
    Input &in = seen.input;
    for (int code = 0; code < KEY_CODE_COUNT; ++code) {
        in.down[code] = KeyDown(code) != 0 ? 1 : 0;
        in.hits[code] = KeyHit(code);
    }
    in.mouseX = MouseX();
    in.mouseY = MouseY();
    for (int slot = 0; slot < kTouchSlots; ++slot) {
        in.touchX[slot] = TouchX(slot);
        in.touchY[slot] = TouchY(slot);
    }
    for (int port = 0; port < kJoyPorts; ++port)
        for (int stick = 0; stick < kJoySticks; ++stick) {
            in.joyX[port][stick] = JoyX(stick, port);
            in.joyY[port][stick] = JoyY(stick, port);
        }
    in.accelX = AccelX();
    in.accelY = AccelY();
    seen.deviceW = DeviceWidth();
    seen.deviceH = DeviceHeight();
    seen.desktop = GetGlfwDesktopMode();
    seen.clock = Millisecs();
    seen.rate = UpdateRate();
    return seen;
}

// Records a game driven through the headless backend: call these instead of
// headless::Create, Update, Render and Frames.
class HeadlessRecorder {
public:
    ~HeadlessRecorder() { headless::SetCharTap(nullptr); }

    // The header takes the state string as it is now (what LoadState gives).
    bool Open(const std::string &path, std::string_view gameVersion, std::string &error) {
        headless::SetCharTap(&chars_);
        return recorder_.Open(path, gameVersion, headless::State(), error);
    }
    void Create(c_App &app) {
        Seen seen = HeadlessSeen();
        headless::Create(app);
        Done(Event::Create, seen);
    }
    void Update(c_App &app, bool advanceClock = true) {
        // Presses are gone after the update, so they are read before it; the
        // clock moves at its start, so it is read after.
        Seen seen = HeadlessSeen();
        headless::Update(app, advanceClock);
        seen.clock = Millisecs();
        Done(Event::Update, seen);
    }
    void Render(c_App &app) {
        if (DeviceWidth() <= 0 || DeviceHeight() <= 0)
            return; // no render happens, so none is recorded
        Seen seen = HeadlessSeen();
        headless::Render(app);
        Done(Event::Render, seen);
    }
    void Suspend(c_App &app) {
        Seen seen = HeadlessSeen();
        app.p_OnSuspend();
        Done(Event::Suspend, seen);
    }
    void Resume(c_App &app) {
        Seen seen = HeadlessSeen();
        app.p_OnResume();
        Done(Event::Resume, seen);
    }
    void Frames(c_App &app, int count = 1) {
        for (int k = 0; k < count && !headless::EndRequested(); ++k) {
            Update(app);
            if (headless::EndRequested())
                break;
            Render(app);
        }
    }
    bool Close(std::string &error) {
        headless::SetCharTap(nullptr);
        return recorder_.Close(Now(), error);
    }
    int Updates() const { return recorder_.Updates(); }

private:
    static Outcome Now() {
        Outcome o;
        o.seed = Seed;
        o.saved = headless::State();
        return o;
    }
    void Done(Event event, Seen &seen) {
        seen.input.chars.swap(chars_);
        chars_.clear();
        recorder_.Record(event, seen, Now());
    }

    Recorder recorder_;
    std::vector<int> chars_;
};

struct HeadlessPlay {
    bool matched = false; // played to the end with every check holding
    std::string error;    // why not
    int updates = 0;
};

// Plays `player` into `app` on the headless machine as it is now (the caller
// resets it and makes a fresh game object). The state string starts as the
// replay's and stays in memory. `each` (may be null) is called after every
// callback.
template <class Each> HeadlessPlay PlayHeadless(Player &player, c_App &app, Each each) {
    HeadlessPlay result;
    headless::State() = player.State();
    Outcome outcome;
    outcome.seed = Seed;
    outcome.saved = headless::State();
    Seen seen;
    int callbacks = 0;
    for (;;) {
        Event event = Event::Update;
        Player::Step step = player.Next(outcome, event, seen, result.error);
        if (step == Player::Step::Mismatch)
            return result;
        if (step == Player::Step::End)
            break;
        if (headless::EndRequested()) {
            result.error = "the game ended at update " + std::to_string(result.updates) +
                           " but the replay goes on";
            return result;
        }
        headless::SetDeviceSize(seen.deviceW, seen.deviceH);
        headless::SetDesktopMode(seen.desktop.width, seen.desktop.height, seen.desktop.redBits,
                                 seen.desktop.greenBits, seen.desktop.blueBits);
        headless::SetClock(seen.clock);
        switch (event) {
        case Event::Create:
            headless::Create(app);
            break;
        case Event::Update: {
            const Input &in = seen.input;
            for (int code = 0; code < KEY_CODE_COUNT; ++code) {
                headless::SetKeyDown(code, in.down[code] != 0);
                if (in.hits[code] != 0)
                    headless::AddKeyHit(code, in.hits[code]);
            }
            headless::SetMouse(in.mouseX, in.mouseY);
            for (int slot = 0; slot < kTouchSlots; ++slot)
                headless::SetTouch(slot, in.touchX[slot], in.touchY[slot]);
            // The headless machine has one stick per port, as the game reads.
            for (int port = 0; port < kJoyPorts; ++port)
                headless::SetJoy(port, in.joyX[port][0], in.joyY[port][0]);
            headless::SetAccel(in.accelX, in.accelY);
            for (int ch : in.chars)
                headless::TypeCode(ch);
            headless::Update(app, false);
            ++result.updates;
            break;
        }
        case Event::Render:
            headless::Render(app);
            break;
        case Event::Suspend:
            app.p_OnSuspend();
            break;
        case Event::Resume:
            app.p_OnResume();
            break;
        }
        // A long replay would otherwise keep every drawing call.
        if (++callbacks % 1000 == 0)
            headless::ClearCalls();
        outcome.seed = Seed;
        outcome.saved = headless::State();
        each();
    }
    result.matched = true;
    return result;
}

inline HeadlessPlay PlayHeadless(Player &player, c_App &app) {
    return PlayHeadless(player, app, [] {});
}

} // namespace replay

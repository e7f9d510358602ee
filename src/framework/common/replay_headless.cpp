// Replays on the windowless backend (see replay_headless.h).
#include "framework/common/replay_headless.h"

namespace replay {

namespace {

// Runs after a callback, so it holds the random seed and state string that callback left.
// Player::Next compares these with the replay's '#' and '$' tokens.
Outcome Now() {
    Outcome o;
    o.seed = Seed;
    o.saved = headless::State();
    return o;
}

// What the update is about to read, from the replay.
void GiveInput(const Input &in) {
    // Every code is set, not just the changed ones, because the player hands out a full view each
    // time: a key held since an earlier line still arrives as down.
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
}

} // namespace

Seen HeadlessSeen() {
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
            // The framework takes the stick first, while Input is indexed by port first.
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

// --- recording -----------------------------------------------------------------------

bool HeadlessRecorder::Open(const std::string &path, std::string_view gameVersion,
                            std::string &error) {
    // The tap points into this object, so the recorder must stay where it is until Close or the
    // destructor takes the tap off.
    headless::SetCharTap(&chars_);
    return recorder_.Open(path, gameVersion, headless::State(), error);
}

void HeadlessRecorder::Create(c_App &app) {
    Seen seen = HeadlessSeen();
    headless::Create(app);
    Done(Event::Create, seen);
}

void HeadlessRecorder::Update(c_App &app, bool advanceClock) {
    Seen seen = HeadlessSeen();
    headless::Update(app, advanceClock);
    // Playback sets this clock and then updates without advancing, so it must be the value after
    // the step, not the one HeadlessSeen read.
    seen.clock = Millisecs();
    Done(Event::Update, seen);
}

void HeadlessRecorder::Render(c_App &app) {
    if (DeviceWidth() <= 0 || DeviceHeight() <= 0)
        return;
    Seen seen = HeadlessSeen();
    headless::Render(app);
    Done(Event::Render, seen);
}

void HeadlessRecorder::Suspend(c_App &app) {
    Seen seen = HeadlessSeen();
    app.p_OnSuspend();
    Done(Event::Suspend, seen);
}

void HeadlessRecorder::Resume(c_App &app) {
    Seen seen = HeadlessSeen();
    app.p_OnResume();
    Done(Event::Resume, seen);
}

void HeadlessRecorder::Frames(c_App &app, int count) {
    for (int k = 0; k < count && !headless::EndRequested(); ++k) {
        Update(app);
        // An update may end the game. Playback refuses any callback after that, so no render may
        // be recorded here.
        if (headless::EndRequested())
            break;
        Render(app);
    }
}

bool HeadlessRecorder::Close(std::string &error) {
    headless::SetCharTap(nullptr);
    return recorder_.Commit(Now(), error);
}

// Called after the callback has run, so it takes in the characters tapped since the previous Done,
// including any read during the callback itself.
void HeadlessRecorder::Done(Event event, Seen &seen) {
    seen.input.chars.swap(chars_);
    chars_.clear();
    recorder_.Record(event, seen, Now());
}

// --- playing ----------------------------------------------------------------------------

HeadlessPlay PlayHeadless(Player &player, c_App &app, const std::function<void()> &each) {
    HeadlessPlay result;
    // Parse starts the player's last saved string at this same value, so a Create that saves
    // nothing still passes the check made at the next callback.
    headless::State() = player.State();
    Outcome outcome = Now();
    Seen seen;
    int64_t callbacks = 0;
    for (;;) {
        Event event = Event::Update;
        // Each call first judges the outcome of the callback before it, so the last callback is
        // checked by the call that returns End.
        Player::Step step = player.Next(outcome, event, seen, result.error);
        if (step == Player::Step::Mismatch)
            return result;
        if (step == Player::Step::End)
            break;
        // Tested only once Next has another callback to give, so a game that ends on the replay's
        // last callback still matches.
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
        case Event::Update:
            GiveInput(seen.input);
            // The clock already stands at the recorded time of this update; advancing it here
            // would count the step twice.
            headless::Update(app, false);
            ++result.updates;
            break;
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
        outcome = Now();
        if (each)
            each();
    }
    // Reached only through End. A recording that was cut short can match too, so callers need to
    // look at both flags.
    result.matched = true;
    result.cutShort = player.CutShort();
    return result;
}

} // namespace replay

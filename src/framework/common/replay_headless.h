// Replays on the windowless backend: record a game that a test drives, and
// play any replay (one made on the desktop too) into a game object. Only
// programs that link the headless backend include this; it is built into
// that backend's library.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/common/replay.h"
#include "framework/headless.h"

namespace replay {

// What the headless machine reports now, asked through the framework as the
// game would ask. The clock and the characters are filled in by the caller.
Seen HeadlessSeen();

// Records a game driven through the headless backend: call these instead of
// headless::Create, Update, Render and Frames.
class HeadlessRecorder {
public:
    ~HeadlessRecorder() { headless::SetCharTap(nullptr); }

    // The header takes the state string as it is now (what LoadState gives).
    bool Open(const std::string &path, std::string_view gameVersion, std::string &error);
    void Create(c_App &app);
    // Presses are read before the update (they are gone after it), the clock
    // after it (it moves at the update's start).
    void Update(c_App &app, bool advanceClock = true);
    void Render(c_App &app); // none happens, and none is recorded, at a size of 0
    void Suspend(c_App &app);
    void Resume(c_App &app);
    void Frames(c_App &app, int count = 1);
    // Commits the replay to its path.
    bool Close(std::string &error);
    int64_t Updates() const { return recorder_.Updates(); }
    Recorder &Recording() { return recorder_; }

private:
    void Done(Event event, Seen &seen);

    Recorder recorder_;
    std::vector<int> chars_;
};

struct HeadlessPlay {
    bool matched = false;  // played to the end with every check holding
    bool cutShort = false; // the end was the file's last mark: the recording did not finish
    std::string error;     // why not
    int64_t updates = 0;
};

// Plays `player` into `app` on the headless machine as it is now (the caller
// resets it and makes a fresh game object). The state string starts as the
// replay's and stays in memory. `each` (may be empty) is called after every
// callback.
HeadlessPlay PlayHeadless(Player &player, c_App &app, const std::function<void()> &each = {});

} // namespace replay

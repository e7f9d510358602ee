// Sequences of consecutive frames from scripted play on the headless
// machine: what the benchmarks replay in order, as a player sees them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/c_MyApp.h"
#include "frame_file.h"

namespace bench {

struct SequenceInfo {
    const char *name;
    const char *what; // for the report
};
const std::vector<SequenceInfo> &AllSequences();

// Plays the named sequence at width x height and keeps every frame drawn in
// it; empty when there is no such sequence. The same frames every time.
std::vector<RecordedFrame> PlaySequence(const std::string &name, int width, int height);

// The race sequences' play without their frames kept, for timing the race
// itself: on a fresh width x height machine, course `course` at `stage`
// driven away as those sequences are, then `updates` more updates driven
// the same way. Each of them is handed to `update`, which runs it
// (headless::Update), and is then rendered. The same play every time.
void DriveRace(int course, int stage, int width, int height, int updates,
               const std::function<void(c_MyApp &)> &update);

} // namespace bench

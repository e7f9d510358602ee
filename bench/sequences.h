// Sequences of consecutive frames from scripted play on the headless
// machine: what the benchmarks replay in order, as a player sees them.
#pragma once

#include <string>
#include <vector>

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

} // namespace bench

// "Ventricles", the race tune: composed here note by note and rendered to a
// stereo buffer.
#pragma once

#include <string>
#include <vector>

namespace snd {

struct TuneSection {
    std::string name;
    double start; // seconds
    double end;
};

struct Tune {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<TuneSection> sections;
};

Tune RenderTune();

} // namespace snd

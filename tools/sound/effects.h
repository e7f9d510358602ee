// The game's short sound effects, one per sound slot.
#pragma once

#include <vector>

namespace snd {

struct EffectInfo {
    int slot;
    const char *what;
};

// Every slot the game loads, in slot order.
const std::vector<EffectInfo> &EffectSlots();

// Mono samples at 44.1 kHz at one common loudness (a few sit lower), peaking at
// -3 dBFS or less, starting and ending at silence.
std::vector<float> MakeEffect(int slot);

} // namespace snd

// The game's short sound effects, one per sound slot.
#pragma once

#include <vector>

namespace snd {

struct EffectInfo {
    int slot;
    const char *what;
};

// Every slot the game loads, in slot order.
const std::vector<EffectInfo> &effectSlots();

// Mono samples at 44.1 kHz peaking at about -3 dBFS, starting and ending at silence.
std::vector<float> makeEffect(int slot);

} // namespace snd

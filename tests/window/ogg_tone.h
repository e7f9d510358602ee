// A tone of our own, encoded as Ogg Vorbis in memory, for the tests that
// play tunes or damage them.
#pragma once

#include <string>

namespace tonetest {

// A tone of `seconds`, a pitch per channel, as one logical stream numbered
// `serial`, in small pages so that damage can hit one of many.
std::string EncodeTone(double seconds, int rate, int channels, int serial);

} // namespace tonetest

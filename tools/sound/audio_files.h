// Writers for the two sound file kinds the game loads: 16-bit mono WAV for the
// effects and Ogg Vorbis for the streamed tune.
#pragma once

#include <string>
#include <vector>

namespace snd {

// Samples in [-1, 1] are rounded to 16 bits; returns false when the file cannot be written.
bool WriteWavMono16(const std::string &path, const std::vector<float> &samples);

// Encodes a stereo pair with the given VBR quality. The stream serial number is
// fixed and no time stamps go into the file, so equal input gives equal bytes.
bool WriteOggVorbisStereo(const std::string &path, const std::vector<float> &left,
                          const std::vector<float> &right, float quality);

} // namespace snd

// WAV files, read without a sound card so the tests reach them directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace backend {

struct WavData {
    int channels = 0;      // 1 or 2
    int bitsPerSample = 0; // 8 or 16
    int sampleRate = 0;
    std::vector<uint8_t> samples; // whole frames only, as stored in the file
};
// Reads a RIFF/WAVE file holding uncompressed PCM. Anything else, or any
// damage that leaves no sound to play, gives false with a short reason.
bool ParseWav(const uint8_t *bytes, size_t size, WavData &out, std::string *why = nullptr);

} // namespace backend

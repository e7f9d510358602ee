// The tune's decoder: an Ogg Vorbis file held in memory, decoded a piece at a
// time by libvorbisfile. A damaged or cut-off file decodes as far as it can
// and says what was wrong; it never reads outside the file. No OpenAL here,
// so the tests can feed it any bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace backend {

class TuneDecoder {
public:
    TuneDecoder();
    ~TuneDecoder();
    TuneDecoder(const TuneDecoder &) = delete;
    TuneDecoder &operator=(const TuneDecoder &) = delete;

    // Takes the whole file and reads its headers only (cheap: the rest is
    // looked at by the first Read). False, with a short reason, when the file
    // holds no playable Ogg Vorbis stream.
    bool Open(std::string file, std::string *why = nullptr);

    int Channels() const; // 1 or 2: more are mixed down to two
    int Rate() const;     // samples per second

    // Up to `frames` frames of interleaved 16-bit samples into `out`, which
    // holds frames * Channels() values; 0 once the tune (or what of it can be
    // decoded) is over. With `loop` the tune starts again at its end, once per
    // call, as long as its last pass gave any sound: a tune shorter than one
    // call's worth then gives fewer frames, never a call that goes on for ever.
    int Read(int16_t *out, int frames, bool loop);

    // What was found wrong with the file so far, empty while nothing was.
    const std::string &Damage() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace backend

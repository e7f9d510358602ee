// The WAV reader for the sound effects: RIFF chunks walked with every length
// checked against what is really there, so a damaged file gives no sound
// rather than a crash.
#include "framework/glfw/wav.h"

namespace backend {

namespace {

// Built from single bytes, so neither the machine's byte order nor the alignment of p matters; the
// caller makes sure that four bytes are there. Widening before the shift keeps a high top byte out
// of the sign bit of int.
uint32_t Le32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t *p) {
    return uint16_t(p[0] | p[1] << 8);
}

bool Fail(std::string *why, const char *reason) {
    if (why)
        *why = reason;
    return false;
}

} // namespace

bool ParseWav(const uint8_t *bytes, size_t size, WavData &out, std::string *why) {
    // Cleared first and filled only after the last check, so a failed parse leaves it empty.
    out = WavData();
    if (bytes == nullptr || size < 12)
        return Fail(why, "too short for a RIFF header");
    if (std::string_view(reinterpret_cast<const char *>(bytes), 4) != "RIFF" ||
        std::string_view(reinterpret_cast<const char *>(bytes + 8), 4) != "WAVE")
        return Fail(why, "not a RIFF/WAVE file");

    const uint8_t *fmt = nullptr;
    size_t fmtSize = 0;
    const uint8_t *data = nullptr;
    size_t dataSize = 0;
    size_t pos = 12;
    // Room for the 8-byte chunk header is checked here, so size - body below cannot wrap round.
    while (pos + 8 <= size) {
        std::string_view id(reinterpret_cast<const char *>(bytes + pos), 4);
        size_t chunkSize = Le32(bytes + pos + 4);
        size_t body = pos + 8;
        size_t avail = size - body;
        if (id == "fmt ") {
            if (chunkSize > avail)
                return Fail(why, "format chunk runs past the end");
            // The first format chunk counts; a later one is ignored but must still fit in the
            // file.
            if (fmt == nullptr) {
                fmt = bytes + body;
                fmtSize = chunkSize;
            }
        } else if (id == "data") {
            // A cut-off file keeps the sound that is there.
            if (data == nullptr) {
                data = bytes + body;
                dataSize = chunkSize < avail ? chunkSize : avail;
            }
            if (chunkSize >= avail)
                break;
        }
        // Stopping before pos moves keeps a huge declared length from being added to it.
        if (chunkSize >= avail)
            break;
        // A 5-byte chunk with its body at 20 puts the next header at 26.
        pos = body + chunkSize + (chunkSize & 1); // chunks are padded to even sizes
    }
    // The fields read below end at byte 16; the sub-format needs 26.
    if (fmt == nullptr || fmtSize < 16)
        return Fail(why, "no format chunk");
    if (data == nullptr)
        return Fail(why, "no data chunk");

    unsigned format = Le16(fmt);
    if (format == 0xFFFE && fmtSize >= 26)
        format = Le16(fmt + 24); // extensible: the sub-format's first two bytes
    int channels = Le16(fmt + 2);
    uint32_t rate = Le32(fmt + 4);
    int blockAlign = Le16(fmt + 12);
    int bits = Le16(fmt + 14);
    if (format != 1)
        return Fail(why, "not uncompressed PCM");
    if (channels != 1 && channels != 2)
        return Fail(why, "only mono and stereo are played");
    if (bits != 8 && bits != 16)
        return Fail(why, "only 8- and 16-bit samples are played");
    if (rate < 1000 || rate > 384000)
        return Fail(why, "sample rate out of range");
    int frameBytes = channels * bits / 8;
    if (blockAlign != frameBytes)
        return Fail(why, "block size does not match the sample format");
    // Rounds down to whole frames: 10 bytes of 16-bit stereo, at 4 bytes a frame, give 2 frames
    // and the last 2 bytes are dropped.
    size_t frames = dataSize / size_t(frameBytes);
    if (frames == 0)
        return Fail(why, "no samples");

    out.channels = channels;
    out.bitsPerSample = bits;
    out.sampleRate = int(rate);
    // Copied, so the caller may release the file's bytes afterwards.
    out.samples.assign(data, data + frames * size_t(frameBytes));
    return true;
}

} // namespace backend

/*
 * Turns float samples in memory into finished sound files. The WAV writer builds the whole file as
 * bytes and writes it in one call. The Ogg writer opens its file first and streams into it:
 * samples go to the analysis state, come back as blocks, become packets, and are gathered into
 * pages that are written as they fill. Both report failure by returning false.
 */
#include "audio_files.h"

#include "synth.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>

namespace snd {

namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Emits the low byte first whatever the host byte order: 0xAC44 in 4 bytes becomes 44 AC 00 00.
// Bytes above the requested count are dropped, and the count must not exceed 4.
void PutLe(std::vector<unsigned char> &out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>((value >> (8 * i)) & 0xFF));
}

// The tag must have at least four characters; its terminator is not copied.
void PutTag(std::vector<unsigned char> &out, const char *tag) {
    out.insert(out.end(), tag, tag + 4);
}

// Any value works; it only has to be the same on every run.
constexpr int kOggSerial = 0x54415256;

} // namespace

bool WriteWavMono16(const std::string &path, const std::vector<float> &samples) {
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    std::vector<unsigned char> out;
    out.reserve(44 + dataBytes);
    PutTag(out, "RIFF");
    // The RIFF size leaves out the tag and the size field itself, 8 of the 44 header bytes. 100
    // samples give 200 data bytes, a value of 236 here and a 244-byte file.
    PutLe(out, 36 + dataBytes, 4);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, 1, 2); // mono
    PutLe(out, kSampleRate, 4);
    // Bytes per second: one channel of two bytes per sample. The next two fields, bytes per frame
    // and bits per sample, must agree with it.
    PutLe(out, kSampleRate * 2, 4);
    PutLe(out, 2, 2);
    PutLe(out, 16, 2);
    PutTag(out, "data");
    PutLe(out, dataBytes, 4);
    for (float s : samples) {
        // Clamping comes first because a sample beyond full scale would not fit 16 bits. Scaling
        // is symmetric, so -1 becomes -32767, and 0.5 becomes 16384 since halves round away from
        // zero.
        const double clamped = std::clamp(static_cast<double>(s), -1.0, 1.0);
        const auto v = static_cast<std::int16_t>(std::lround(clamped * 32767.0));
        PutLe(out, static_cast<std::uint16_t>(v), 2);
    }
    File f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return false;
    return std::fwrite(out.data(), 1, out.size(), f.get()) == out.size();
}

bool WriteOggVorbisStereo(const std::string &path, const std::vector<float> &left,
                          const std::vector<float> &right, float quality) {
    File f(std::fopen(path.c_str(), "wb"));
    if (!f)
        return false;

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, 2, kSampleRate, quality) != 0) {
        vorbis_info_clear(&vi);
        return false;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_comment_add_tag(&vc, "TITLE", "Ventricles");
    vorbis_comment_add_tag(&vc, "ARTIST", "Tarvolo");

    vorbis_dsp_state vd;
    vorbis_block vb;
    // The analysis state keeps a pointer to vi, and the block belongs to that state, so the setup
    // order matters and vi must outlive both.
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, kOggSerial);

    bool ok = true;
    // After one failed write ok stays false and later pages are skipped, but encoding runs on so
    // that the cleanup at the end is still reached.
    auto writePage = [&](const ogg_page &og) {
        ok = ok && std::fwrite(og.header, 1, og.header_len, f.get()) ==
                       static_cast<std::size_t>(og.header_len);
        ok = ok &&
             std::fwrite(og.body, 1, og.body_len, f.get()) == static_cast<std::size_t>(og.body_len);
    };

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    ogg_page og;
    // The headers must end a page of their own before any audio data.
    while (ogg_stream_flush(&os, &og) != 0)
        writePage(og);

    // Extra samples in the longer channel are dropped.
    const std::size_t frames = std::min(left.size(), right.size());
    constexpr std::size_t kChunk = 1024;
    std::size_t pos = 0;
    bool eos = false;
    while (!eos) {
        // 2500 frames are fed as 1024, 1024 and 452, then a final pass with 0.
        const std::size_t n = std::min(kChunk, frames - pos);
        if (n == 0) {
            // A length of zero tells the encoder that the input has ended, so it can mark its last
            // packet.
            vorbis_analysis_wrote(&vd, 0);
        } else {
            float **buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            std::copy(left.begin() + pos, left.begin() + pos + n, buffer[0]);
            std::copy(right.begin() + pos, right.begin() + pos + n, buffer[1]);
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            pos += n;
        }
        // One chunk may complete no block or several, so drain them all before feeding more.
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    writePage(og);
                    if (ogg_page_eos(&og))
                        eos = true;
                }
            }
        }
        if (n == 0 && !eos) {
            // Everything has been handed over; push out whatever is left.
            while (ogg_stream_flush(&os, &og) != 0)
                writePage(og);
            // Ends the loop even if no page carried the end mark; otherwise the zero-length pass
            // would repeat.
            eos = true;
        }
    }

    // Torn down in reverse order of setup, with vi last because the analysis state refers to it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return ok;
}

} // namespace snd

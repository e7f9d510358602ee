/*
 * Builds a sine tone for each channel, encodes it with libvorbis and gathers the finished Ogg
 * pages in a string. Samples pass from the analysis buffer through blocks and packets into the
 * page stream, with the three header packets put in first. Writing zero samples ends the input,
 * and the page marked as the last ends the loop.
 */
#include "ogg_tone.h"

#include <algorithm>
#include <cmath>

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

namespace tonetest {

std::string EncodeTone(double seconds, int rate, int channels, int serial) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, channels, rate, 0.2f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    std::string out;
    auto put = [&](const ogg_page &og) {
        out.append(reinterpret_cast<const char *>(og.header), size_t(og.header_len));
        out.append(reinterpret_cast<const char *>(og.body), size_t(og.body_len));
    };
    ogg_packet id, comment, code, op;
    vorbis_analysis_headerout(&vd, &vc, &id, &comment, &code);
    ogg_stream_packetin(&os, &id);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    // A flush forces out partly filled pages, so the first audio packet starts a page of its own.
    while (ogg_stream_flush(&os, &og))
        put(og);
    const int total = int(seconds * rate);
    int done = 0;
    bool eos = false;
    while (!eos) {
        int n = std::min(1024, total - done);
        if (n > 0) {
            // Channel 0 sounds at 220 Hz and channel 1 at 275 Hz; counting from done keeps the
            // wave unbroken between blocks.
            float **buf = vorbis_analysis_buffer(&vd, n);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    buf[c][i] =
                        float(0.3 * std::sin(2 * M_PI * (220 + 55 * c) * (done + i) / rate));
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                // Small pages, so that damage can hit one of many.
                while (ogg_stream_pageout_fill(&os, &og, 1024)) {
                    put(og);
                    eos = eos || ogg_page_eos(&og);
                }
            }
        }
    }
    // The block and the analysis state go before vi, which vd still points to.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

} // namespace tonetest

// The tune's decoder. libvorbisfile reads the file through callbacks over the
// bytes in memory, as a stream without seeking: opening then reads only the
// headers, and looping opens the file again from its start. Whatever the
// bytes, every read stays inside the file, every error ends or skips a piece,
// and every loop makes progress, so a damaged tune can neither crash nor hang
// the tune's thread.
#include "framework/glfw/tune.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <ogg/ogg.h>
#include <vorbis/vorbisfile.h>

namespace backend {

namespace {

constexpr int kMinRate = 1000, kMaxRate = 384000;
// Holes (lost or damaged pages) one Read may step over before the rest of
// the file is taken for garbage.
constexpr int kMaxHolesPerRead = 64;
constexpr size_t kScanChunk = 64 * 1024;

// Where each Vorbis channel goes when more than two are mixed down, in the
// channel order Vorbis gives for 3 to 8 channels: L left, R right, C both,
// N nowhere (the low-frequency channel).
const char *const kDownmix[] = {"LCR", "LRLR", "LCRLR", "LCRLRN", "LCRLRCN", "LCRLRLRN"};

int16_t ToSample(float v) {
    if (!std::isfinite(v))
        return 0;
    float s = v * 32767.0f;
    return int16_t(s > 32767.0f ? 32767.0f : (s < -32768.0f ? -32768.0f : s));
}

} // namespace

struct TuneDecoder::Impl {
    std::string file;
    size_t pos = 0;
    OggVorbis_File vf;
    bool open = false;  // vf holds an open stream
    bool ended = false; // nothing more will be decoded
    bool scanned = false;
    int channels = 0, rate = 0;
    long passFrames = 0; // decoded since the stream was last opened
    int link = 0;        // the chained stream the last piece came from
    bool hole = false;   // a gap was reported and not yet explained
    std::string damage;

    static size_t ReadBytes(void *ptr, size_t size, size_t count, void *source) {
        Impl *m = static_cast<Impl *>(source);
        if (size == 0)
            return 0;
        size_t n = std::min(size * count, m->file.size() - m->pos) / size;
        std::memcpy(ptr, m->file.data() + m->pos, n * size);
        m->pos += n * size;
        return n;
    }

    bool OpenStream(std::string *why) {
        pos = 0;
        passFrames = 0;
        link = 0;
        hole = false;
        ov_callbacks callbacks = {ReadBytes, nullptr, nullptr, nullptr};
        int r = ov_open_callbacks(this, &vf, nullptr, 0, callbacks);
        if (r != 0) {
            // A failed open has already released what it took.
            if (why)
                *why = r == OV_ENOTVORBIS || r == OV_EREAD ? "not an Ogg Vorbis tune"
                                                           : "damaged Ogg Vorbis headers";
            return false;
        }
        open = true;
        return true;
    }

    void CloseStream() {
        if (open)
            ov_clear(&vf);
        open = false;
    }

    void Note(const char *what) {
        if (damage.empty())
            damage = what;
    }

    void End() {
        CloseStream();
        ended = true;
    }

    // Walks the file's pages once with their checksums: libvorbisfile steps
    // quietly over stray bytes and stops quietly where a file was cut off,
    // and the player should still hear of both.
    void Scan() {
        scanned = true;
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        ogg_page page;
        size_t fed = 0;
        long skipped = 0;
        bool lastWasEnd = false;
        for (;;) {
            long r = ogg_sync_pageseek(&sync, &page);
            if (r > 0) {
                lastWasEnd = ogg_page_eos(&page) != 0;
                continue;
            }
            if (r < 0) {
                skipped -= r;
                continue;
            }
            if (fed == file.size())
                break;
            size_t n = std::min(kScanChunk, file.size() - fed);
            char *buffer = ogg_sync_buffer(&sync, long(n));
            if (buffer == nullptr)
                break;
            std::memcpy(buffer, file.data() + fed, n);
            ogg_sync_wrote(&sync, long(n));
            fed += n;
        }
        bool partialPage = sync.fill > sync.returned;
        ogg_sync_clear(&sync);
        if (partialPage || !lastWasEnd)
            Note("cut short");
        else if (skipped > 0)
            Note("damaged or stray bytes");
    }

    // Mixes one decoded piece of `from` channels into the output's channels.
    void Mix(float **pcm, int from, long frames, int16_t *out) const {
        for (long i = 0; i < frames; ++i) {
            float left = 0, right = 0;
            if (from == 1) {
                left = right = pcm[0][i];
            } else if (from == 2) {
                left = pcm[0][i];
                right = pcm[1][i];
            } else {
                const char *map = from <= 8 ? kDownmix[from - 3] : nullptr;
                float wl = 0, wr = 0;
                for (int c = 0; c < from; ++c) {
                    char to = map != nullptr ? map[c] : 'C';
                    float v = pcm[c][i];
                    if (to == 'L' || to == 'C') {
                        float w = to == 'C' ? 0.7071f : 1.0f;
                        left += w * v;
                        wl += w;
                    }
                    if (to == 'R' || to == 'C') {
                        float w = to == 'C' ? 0.7071f : 1.0f;
                        right += w * v;
                        wr += w;
                    }
                }
                left = wl > 0 ? left / wl : 0;
                right = wr > 0 ? right / wr : 0;
            }
            if (channels == 1) {
                out[i] = ToSample(0.5f * (left + right));
            } else {
                out[2 * i] = ToSample(left);
                out[2 * i + 1] = ToSample(right);
            }
        }
    }
};

TuneDecoder::TuneDecoder() : impl_(new Impl) {}

TuneDecoder::~TuneDecoder() {
    impl_->CloseStream();
}

bool TuneDecoder::Open(std::string file, std::string *why) {
    Impl &m = *impl_;
    m.CloseStream();
    m = Impl();
    m.file = std::move(file);
    if (!m.OpenStream(why)) {
        m.ended = true;
        return false;
    }
    const vorbis_info *info = ov_info(&m.vf, -1);
    if (info == nullptr || info->channels <= 0 || info->rate < kMinRate || info->rate > kMaxRate) {
        if (why)
            *why = "unusable Ogg Vorbis tune";
        m.End();
        return false;
    }
    m.channels = info->channels >= 2 ? 2 : 1;
    m.rate = int(info->rate);
    return true;
}

int TuneDecoder::Channels() const {
    return impl_->channels;
}

int TuneDecoder::Rate() const {
    return impl_->rate;
}

const std::string &TuneDecoder::Damage() const {
    return impl_->damage;
}

int TuneDecoder::Read(int16_t *out, int frames, bool loop) {
    Impl &m = *impl_;
    if (m.ended || frames <= 0)
        return 0;
    if (!m.scanned)
        m.Scan();
    int got = 0, holes = 0;
    bool restarted = false;
    while (got < frames && !m.ended) {
        float **pcm = nullptr;
        int link = 0;
        long n = ov_read_float(&m.vf, &pcm, frames - got, &link);
        if (n == OV_HOLE) {
            // Streamed, libvorbisfile reports a gap where one chained stream
            // follows another too; only a gap inside one stream is damage.
            if (m.hole)
                m.Note("parts that cannot be decoded");
            m.hole = true;
            if (++holes > kMaxHolesPerRead)
                m.End();
            continue;
        }
        if (m.hole && (n <= 0 || link == m.link))
            m.Note("parts that cannot be decoded");
        m.hole = false;
        if (n < 0) {
            m.Note("a damaged stream");
            m.End();
            continue;
        }
        if (n == 0) {
            // The end. Starting over only when the pass gave something keeps
            // a tune of nothing from spinning; once per call keeps a tune of
            // a few samples from going round and round inside one call.
            if (!loop || m.passFrames == 0) {
                m.End();
                continue;
            }
            if (restarted)
                break;
            restarted = true;
            m.CloseStream();
            if (!m.OpenStream(nullptr))
                m.End();
            continue;
        }
        const vorbis_info *info = ov_info(&m.vf, -1);
        if (info == nullptr || info->channels <= 0 || info->rate != m.rate ||
            n > long(frames - got)) {
            // A chained stream that changes its rate would play at the wrong
            // speed: the tune ends where it changes.
            m.Note("a part at another sample rate");
            m.End();
            continue;
        }
        m.link = link;
        m.Mix(pcm, info->channels, n, out + size_t(got) * size_t(m.channels));
        got += int(n);
        m.passFrames += n;
    }
    return got;
}

} // namespace backend

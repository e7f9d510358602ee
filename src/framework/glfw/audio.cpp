// Sound: effects on OpenAL sources used as numbered channels, and one Ogg
// Vorbis tune streamed through a few queued buffers by a thread of its own,
// so a slow frame never starves it. The game's thread only asks (play, stop,
// pause, resume); the tune's thread decodes a buffer at a time and alone
// touches the tune's source. Without a sound device everything still answers
// (sounds load, channels take settings) and nothing is heard.
#include "framework/glfw/audio.h"
#include "framework/framework.h"
#include "framework/glfw/files.h"
#include "framework/glfw/tune.h"
#include "framework/glfw/wav.h"
#include "framework/glfw/window.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using backend::Warn;

constexpr int kChannels = 33; // channels 0..32
constexpr size_t kMaxSoundFile = 32u << 20;
constexpr size_t kMaxMusicFile = 64u << 20;
constexpr int kMusicBuffers = 4;
constexpr int kMusicFrames = 8192; // per buffer: about 0.19 s at 44.1 kHz
constexpr float kMinRate = 0.05f, kMaxRate = 8.0f;

struct Channel {
    ALuint source = 0;
    float rate = 1, volume = 1, pan = 0;
};

// The tune. The game's thread fills in a request under `mu`; the tune's
// thread takes it and owns the decoder and the source from then on.
struct Music {
    std::mutex mu;
    std::condition_variable wake;
    std::thread thread;
    bool quit = false;
    unsigned serial = 0;                        // counts the requests to play or stop
    std::unique_ptr<backend::TuneDecoder> next; // what the last PlayMusic opened
    std::string nextName;
    bool nextLoop = false;
    int state = 0; // 0 stopped, 1 playing, 2 paused
    ALuint source = 0;
    ALuint buffers[kMusicBuffers] = {};
};

// Each damaged file is reported once per run, however often it is loaded.
std::mutex reportedMu;
std::set<std::string> reported;

void ReportOnce(const std::string &name, const std::string &what) {
    {
        std::lock_guard<std::mutex> lock(reportedMu);
        if (!reported.insert(name).second)
            return;
    }
    Warn(name + ": " + what);
}

struct Audio {
    bool tried = false, ok = false, closed = false;
    ALCdevice *device = nullptr;
    ALCcontext *context = nullptr;
    Channel channels[kChannels];
    int channelCount = 0;
    std::vector<ALuint> sounds; // handle h is sounds[h - 1]; 0 when free or silent
    std::vector<bool> soundLive;
    Music music;
};

Audio audio;

// Opens the default device. The sound libraries underneath complain on
// stderr about every card they fail to find; we say it once ourselves, so
// their chatter is dropped unless the player asked OpenAL Soft for a log.
ALCdevice *OpenDevice() {
    if (std::getenv("ALSOFT_LOGLEVEL") != nullptr)
        return alcOpenDevice(nullptr);
    std::fflush(stderr);
    int saved = dup(2);
    int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved < 0 || quiet < 0) {
        if (saved >= 0)
            close(saved);
        if (quiet >= 0)
            close(quiet);
        return alcOpenDevice(nullptr);
    }
    dup2(quiet, 2);
    close(quiet);
    ALCdevice *device = alcOpenDevice(nullptr);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    return device;
}

bool Ready() {
    if (!audio.tried && !audio.closed) {
        audio.tried = true;
        audio.device = OpenDevice();
        if (audio.device == nullptr) {
            Warn("no sound device could be opened; playing without sound");
            return false;
        }
        audio.context = alcCreateContext(audio.device, nullptr);
        if (audio.context == nullptr || !alcMakeContextCurrent(audio.context)) {
            Warn("the sound device would not start; playing without sound");
            if (audio.context != nullptr)
                alcDestroyContext(audio.context);
            alcCloseDevice(audio.device);
            audio.context = nullptr;
            audio.device = nullptr;
            return false;
        }
        // Channels pan by position only: no fading with distance.
        alDistanceModel(AL_NONE);
        alGetError();
        for (Channel &c : audio.channels) {
            alGenSources(1, &c.source);
            if (alGetError() != AL_NO_ERROR) {
                c.source = 0;
                break;
            }
            alSourcei(c.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(c.source, AL_POSITION, 0, 0, -1);
            ++audio.channelCount;
        }
        alGenSources(1, &audio.music.source);
        alGenBuffers(kMusicBuffers, audio.music.buffers);
        if (alGetError() != AL_NO_ERROR) {
            audio.music.source = 0;
        } else {
            alSourcei(audio.music.source, AL_SOURCE_RELATIVE, AL_TRUE);
            alSource3f(audio.music.source, AL_POSITION, 0, 0, 0);
        }
        audio.ok = true;
    }
    return audio.ok;
}

Channel *GetChannel(int channel) {
    if (!Ready() || channel < 0 || channel >= audio.channelCount)
        return nullptr;
    return &audio.channels[channel];
}

ALuint SoundBuffer(Sound sound) {
    if (sound <= 0 || size_t(sound) > audio.sounds.size() || !audio.soundLive[size_t(sound) - 1])
        return 0;
    return audio.sounds[size_t(sound) - 1];
}

// --- music ----------------------------------------------------------------------------
// Everything below runs on the tune's thread.

// Decodes the next piece of the tune into `buffer` and queues it; false when
// the tune has nothing more.
bool FillMusicBuffer(ALuint source, ALuint buffer, backend::TuneDecoder &tune, bool loop,
                     std::vector<int16_t> &pcm) {
    int channels = tune.Channels();
    pcm.resize(size_t(kMusicFrames) * size_t(channels));
    int frames = tune.Read(pcm.data(), kMusicFrames, loop);
    if (frames <= 0)
        return false;
    ALenum format = channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(buffer, format, pcm.data(), ALsizei(frames * channels * int(sizeof(int16_t))),
                 tune.Rate());
    alSourceQueueBuffers(source, 1, &buffer);
    return true;
}

void StopSource(ALuint source) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0); // unqueues everything
}

// The tune being played, as the tune's thread sees it.
struct Playing {
    std::unique_ptr<backend::TuneDecoder> tune;
    std::string name;
    bool loop = false;
    bool drained = false; // decoded to its end; what is queued still plays
    std::vector<int16_t> pcm;

    void Start(ALuint source, ALuint *buffers) {
        StopSource(source);
        drained = false;
        for (int b = 0; b < kMusicBuffers && !drained; ++b)
            if (!FillMusicBuffer(source, buffers[b], *tune, loop, pcm))
                drained = true;
        Report();
    }
    // Refills what the source has played; false once the tune is over.
    bool Service(ALuint source) {
        ALint processed = 0;
        alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        while (processed-- > 0) {
            ALuint b = 0;
            alSourceUnqueueBuffers(source, 1, &b);
            if (!drained && !FillMusicBuffer(source, b, *tune, loop, pcm))
                drained = true;
        }
        Report();
        ALint queued = 0, state = 0;
        alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (queued == 0)
            return false;
        if (state != AL_PLAYING)
            alSourcePlay(source); // ran dry during a stall: carry on
        return true;
    }
    void Report() const {
        if (!tune->Damage().empty())
            ReportOnce(name, "damaged Ogg Vorbis tune (" + tune->Damage() +
                                 "); playing what can be decoded");
    }
};

void MusicThread() {
    Music &m = audio.music;
    Playing now;
    unsigned seen = 0;
    int applied = 0; // the request state last acted on
    std::unique_lock<std::mutex> lock(m.mu);
    for (;;) {
        auto asked = [&] { return m.quit || m.serial != seen || m.state != applied; };
        if (now.tune && applied == 1)
            m.wake.wait_for(lock, std::chrono::milliseconds(20), asked);
        else
            m.wake.wait(lock, asked);
        if (m.quit)
            break;
        std::unique_ptr<backend::TuneDecoder> fresh;
        bool changed = m.serial != seen;
        if (changed) {
            seen = m.serial;
            fresh = std::move(m.next);
            now.name = m.nextName;
            now.loop = m.nextLoop;
        }
        int want = m.state;
        lock.unlock();

        // Decoding happens here, with the lock free: the game's thread never
        // waits for it.
        if (changed) {
            StopSource(m.source);
            now.tune = std::move(fresh); // the old decoder goes here, not under the lock
            if (now.tune)
                now.Start(m.source, m.buffers);
            applied = 0;
        }
        bool over = false;
        if (now.tune) {
            if (want == 1 && applied != 1)
                alSourcePlay(m.source);
            else if (want == 2 && applied != 2)
                alSourcePause(m.source);
            if (want == 1)
                over = !now.Service(m.source);
            else if (want == 0)
                over = true;
        }
        if (over) {
            StopSource(m.source);
            now.tune.reset();
        }

        lock.lock();
        applied = want;
        if (over && m.serial == seen) {
            m.state = 0; // the tune has ended: pause and resume have nothing to act on
            applied = 0;
        }
    }
    lock.unlock();
    if (now.tune)
        StopSource(m.source);
}

} // namespace

namespace backend {

void InitAudio() {
    Ready();
}

void ShutdownAudio() {
    Music &m = audio.music;
    if (m.thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m.mu);
            m.quit = true;
        }
        m.wake.notify_all();
        m.thread.join();
    }
    m.next.reset();
    m.state = 0;
    if (audio.ok) {
        if (m.source != 0)
            StopSource(m.source);
        for (Channel &c : audio.channels)
            if (c.source != 0) {
                alSourceStop(c.source);
                alDeleteSources(1, &c.source);
                c.source = 0;
            }
        if (m.source != 0)
            alDeleteSources(1, &m.source);
        alDeleteBuffers(kMusicBuffers, m.buffers);
        for (ALuint b : audio.sounds)
            if (b != 0)
                alDeleteBuffers(1, &b);
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(audio.context);
        // Closing the device is what lets a recording device finish its file.
        alcCloseDevice(audio.device);
    }
    audio.sounds.clear();
    audio.soundLive.clear();
    audio.ok = false;
    audio.closed = true;
    audio.channelCount = 0;
}

} // namespace backend

// --- the framework --------------------------------------------------------------

Sound LoadSound(std::string_view path) {
    if (path.empty())
        return 0;
    std::string bytes;
    backend::WavData wav;
    // A missing file is as quiet as a missing picture; one that is there but
    // holds no playable sound is a damaged install, worth a line.
    if (!backend::ReadFileLimited(backend::DataPath(path), kMaxSoundFile, bytes))
        return 0;
    std::string why;
    if (!backend::ParseWav(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), wav,
                           &why)) {
        ReportOnce(std::string(path), "not a playable WAV sound (" + why + ")");
        return 0;
    }
    ALuint buffer = 0;
    if (Ready()) {
        alGetError();
        alGenBuffers(1, &buffer);
        ALenum format = wav.channels == 2
                            ? (wav.bitsPerSample == 16 ? AL_FORMAT_STEREO16 : AL_FORMAT_STEREO8)
                            : (wav.bitsPerSample == 16 ? AL_FORMAT_MONO16 : AL_FORMAT_MONO8);
        alBufferData(buffer, format, wav.samples.data(), ALsizei(wav.samples.size()),
                     wav.sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &buffer);
            return 0;
        }
    }
    for (size_t i = 0; i < audio.soundLive.size(); ++i)
        if (!audio.soundLive[i]) {
            audio.sounds[i] = buffer;
            audio.soundLive[i] = true;
            return Sound(i + 1);
        }
    audio.sounds.push_back(buffer);
    audio.soundLive.push_back(true);
    return Sound(audio.sounds.size());
}

void FreeSound(Sound sound) {
    if (sound <= 0 || size_t(sound) > audio.sounds.size() || !audio.soundLive[size_t(sound) - 1])
        return;
    ALuint buffer = audio.sounds[size_t(sound) - 1];
    if (buffer != 0 && audio.ok) {
        // A buffer still attached to a source cannot be deleted.
        for (int i = 0; i < audio.channelCount; ++i) {
            ALint current = 0;
            alGetSourcei(audio.channels[i].source, AL_BUFFER, &current);
            if (ALuint(current) == buffer) {
                alSourceStop(audio.channels[i].source);
                alSourcei(audio.channels[i].source, AL_BUFFER, 0);
            }
        }
        alDeleteBuffers(1, &buffer);
    }
    audio.sounds[size_t(sound) - 1] = 0;
    audio.soundLive[size_t(sound) - 1] = false;
}

void PlaySound(Sound sound, int channel, int flags) {
    Channel *c = GetChannel(channel);
    ALuint buffer = SoundBuffer(sound);
    if (c == nullptr || buffer == 0)
        return;
    alSourceStop(c->source);
    alSourcei(c->source, AL_BUFFER, ALint(buffer));
    alSourcei(c->source, AL_LOOPING, (flags & 1) ? AL_TRUE : AL_FALSE);
    alSourcePlay(c->source);
}

void StopChannel(int channel) {
    if (Channel *c = GetChannel(channel))
        alSourceStop(c->source);
}

void SetChannelRate(int channel, float rate) {
    if (Channel *c = GetChannel(channel)) {
        c->rate = std::isfinite(rate) ? std::fmin(std::fmax(rate, kMinRate), kMaxRate) : 1;
        alSourcef(c->source, AL_PITCH, c->rate);
    }
}

void SetChannelVolume(int channel, float volume) {
    if (Channel *c = GetChannel(channel)) {
        c->volume = std::isfinite(volume) ? std::fmin(std::fmax(volume, 0.0f), 1.0f) : 0;
        alSourcef(c->source, AL_GAIN, c->volume);
    }
}

void SetChannelPan(int channel, float pan) {
    if (Channel *c = GetChannel(channel)) {
        // On a half circle in front of the listener: full left to full right
        // at the same distance, so panning never changes the loudness.
        c->pan = std::isfinite(pan) ? std::fmin(std::fmax(pan, -1.0f), 1.0f) : 0;
        alSource3f(c->source, AL_POSITION, c->pan, 0, -std::sqrt(1 - c->pan * c->pan));
    }
}

void PlayMusic(std::string_view path, int flags) {
    if (!Ready() || audio.music.source == 0)
        return;
    Music &m = audio.music;
    std::string name(path), file, why;
    // Reading the file and its headers is all the game's thread does; the
    // first piece is decoded on the tune's thread.
    auto tune = std::make_unique<backend::TuneDecoder>();
    if (!backend::ReadFileLimited(backend::DataPath(path), kMaxMusicFile, file)) {
        ReportOnce(name, "cannot read the tune");
        tune.reset();
    } else if (!tune->Open(std::move(file), &why)) {
        ReportOnce(name, why);
        tune.reset();
    }
    std::lock_guard<std::mutex> lock(m.mu);
    // Whatever played before stops, even when the new tune cannot play.
    ++m.serial;
    m.next = std::move(tune);
    m.nextName = name;
    m.nextLoop = (flags & 1) != 0;
    m.state = m.next ? 1 : 0;
    if (!m.thread.joinable())
        m.thread = std::thread(MusicThread);
    m.wake.notify_all();
}

void StopMusic() {
    if (!audio.ok)
        return;
    Music &m = audio.music;
    std::lock_guard<std::mutex> lock(m.mu);
    ++m.serial;
    m.next.reset();
    m.state = 0;
    m.wake.notify_all();
}

void PauseMusic() {
    if (!audio.ok)
        return;
    Music &m = audio.music;
    std::lock_guard<std::mutex> lock(m.mu);
    if (m.state == 1) {
        m.state = 2;
        m.wake.notify_all();
    }
}

void ResumeMusic() {
    if (!audio.ok)
        return;
    Music &m = audio.music;
    std::lock_guard<std::mutex> lock(m.mu);
    if (m.state == 2) {
        m.state = 1;
        m.wake.notify_all();
    }
}

// Sound: effects on OpenAL sources used as numbered channels, and one Ogg
// Vorbis tune streamed through a few queued buffers by a thread of its own,
// so a slow frame never starves it. Without a sound device everything still
// answers (sounds load, channels take settings) and nothing is heard.
#include "framework/glfw/backend_internal.h"
#include "framework/glfw/backend_util.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

#define STB_VORBIS_HEADER_ONLY
#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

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

struct Music {
    std::mutex mu;
    std::condition_variable wake;
    std::thread thread;
    bool quit = false;
    ALuint source = 0;
    ALuint buffers[kMusicBuffers] = {};
    std::string file; // the whole Ogg file, read by stb_vorbis from memory
    stb_vorbis *vorbis = nullptr;
    int channels = 0, rate = 0;
    bool loop = false;
    bool endOfFile = false;
    int state = 0; // 0 stopped, 1 playing, 2 paused
    std::vector<short> pcm;
};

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

// Decodes the next piece of the tune into `buffer`; false at its end.
bool FillMusicBuffer(Music &m, ALuint buffer) {
    int frames = 0;
    for (int attempt = 0; attempt < 2 && frames == 0; ++attempt) {
        frames = stb_vorbis_get_samples_short_interleaved(m.vorbis, m.channels, m.pcm.data(),
                                                          int(m.pcm.size()));
        if (frames == 0 && m.loop && attempt == 0)
            stb_vorbis_seek_start(m.vorbis);
        else if (frames == 0)
            break;
    }
    if (frames <= 0)
        return false;
    ALenum format = m.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
    alBufferData(buffer, format, m.pcm.data(), ALsizei(frames * m.channels * int(sizeof(short))),
                 m.rate);
    alSourceQueueBuffers(m.source, 1, &buffer);
    return true;
}

void CloseMusic(Music &m) {
    if (m.source != 0) {
        alSourceStop(m.source);
        alSourcei(m.source, AL_BUFFER, 0); // unqueues everything
    }
    if (m.vorbis != nullptr)
        stb_vorbis_close(m.vorbis);
    m.vorbis = nullptr;
    m.file.clear();
    m.file.shrink_to_fit();
    m.state = 0;
}

// Refills what the source has played; called with the lock held.
void ServiceMusic(Music &m) {
    ALint processed = 0;
    alGetSourcei(m.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
        ALuint b = 0;
        alSourceUnqueueBuffers(m.source, 1, &b);
        if (!m.endOfFile && !FillMusicBuffer(m, b))
            m.endOfFile = true;
    }
    ALint queued = 0, playing = 0;
    alGetSourcei(m.source, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(m.source, AL_SOURCE_STATE, &playing);
    if (queued == 0) {
        CloseMusic(m); // the tune has ended
    } else if (playing != AL_PLAYING && m.state == 1) {
        alSourcePlay(m.source); // ran dry during a stall: carry on
    }
}

void MusicThread() {
    Music &m = audio.music;
    std::unique_lock<std::mutex> lock(m.mu);
    while (!m.quit) {
        if (m.state == 1) {
            ServiceMusic(m);
            m.wake.wait_for(lock, std::chrono::milliseconds(20));
        } else {
            m.wake.wait(lock);
        }
    }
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
    if (audio.ok) {
        CloseMusic(m);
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
    if (!backend::ReadFileLimited(backend::DataPath(path), kMaxSoundFile, bytes) ||
        !backend::ParseWav(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), wav))
        return 0;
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
    std::string file;
    if (!backend::ReadFileLimited(backend::DataPath(path), kMaxMusicFile, file)) {
        Warn(std::string(path) + ": cannot read the tune");
        return;
    }
    std::lock_guard<std::mutex> lock(m.mu);
    CloseMusic(m);
    m.file = std::move(file);
    int error = 0;
    m.vorbis = stb_vorbis_open_memory(reinterpret_cast<const unsigned char *>(m.file.data()),
                                      int(m.file.size()), &error, nullptr);
    if (m.vorbis == nullptr) {
        m.file.clear();
        Warn(std::string(path) + ": not an Ogg Vorbis tune");
        return;
    }
    stb_vorbis_info info = stb_vorbis_get_info(m.vorbis);
    if (info.channels <= 0 || info.sample_rate < 1000 || info.sample_rate > 384000) {
        CloseMusic(m);
        Warn(std::string(path) + ": unusable Ogg Vorbis tune");
        return;
    }
    m.channels = info.channels >= 2 ? 2 : 1; // more than two are mixed down
    m.rate = int(info.sample_rate);
    m.loop = (flags & 1) != 0;
    m.endOfFile = false;
    m.pcm.resize(size_t(kMusicFrames) * m.channels);
    for (ALuint b : m.buffers)
        if (!m.endOfFile && !FillMusicBuffer(m, b))
            m.endOfFile = true;
    alSourcePlay(m.source);
    m.state = 1;
    if (!m.thread.joinable())
        m.thread = std::thread(MusicThread);
    m.wake.notify_all();
}

void StopMusic() {
    if (!audio.ok)
        return;
    std::lock_guard<std::mutex> lock(audio.music.mu);
    CloseMusic(audio.music);
}

void PauseMusic() {
    if (!audio.ok)
        return;
    Music &m = audio.music;
    std::lock_guard<std::mutex> lock(m.mu);
    if (m.state == 1) {
        alSourcePause(m.source);
        m.state = 2;
    }
}

void ResumeMusic() {
    if (!audio.ok)
        return;
    Music &m = audio.music;
    std::lock_guard<std::mutex> lock(m.mu);
    if (m.state == 2) {
        alSourcePlay(m.source);
        m.state = 1;
        m.wake.notify_all();
    }
}

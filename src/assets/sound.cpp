// Sound slots, the ring of effect channels, the tune, and the sound modes.
#include "app/c_MyApp.h"

namespace {

constexpr int kRingChannels = 24;

// Sound mode (options element 5): 1 everything, 2 effects only, 3 music only.
bool EffectsAllowed(int soundMode) {
    return soundMode == 1 || soundMode == 2;
}
bool TunesAllowed(int soundMode) {
    return soundMode == 1 || soundMode == 3;
}

} // namespace

int c_MyApp::p_LoadSFX(int slot) {
    std::string name = "sfx/";
    if (slot >= 0 && slot < 10)
        name += "00";
    else if (slot >= 10 && slot < 100)
        name += "0";
    // Padded to three digits: 7 gives sfx/007.wav, 42 gives sfx/042.wav, and 100 or more stays as
    // it is.
    name += std::to_string(slot);
    name += ".wav";
    Sound loaded = LoadSound(name);
    if (slot < 0 || slot >= kSoundSlots) {
        FreeSound(loaded); // outside the table: nowhere to keep it
        return 0;
    }
    // A slot owns its sound, so loading into a filled slot frees the old one before the handle is
    // overwritten.
    if (sounds[slot] != 0)
        FreeSound(sounds[slot]);
    sounds[slot] = loaded;
    return 0;
}

int c_MyApp::p_PlaySFX(int slot, float volume) {
    return p_PlaySFX(slot, 1.0f, volume, 0.0f);
}

int c_MyApp::p_PlaySFX(int slot, float rate, float volume, float pan) {
    if (!EffectsAllowed(options[5]))
        return 0;
    // Each allowed play takes the next channel, so a sound still running is cut off by the 24th
    // play after it.
    sfxCursor = (sfxCursor + 1) % kRingChannels;
    if (sfxCursor < 0 || sfxCursor > 31)
        sfxCursor = 0;
    const int channel = sfxChannels[sfxCursor];
    // The channel is silenced even when the slot turns out to be empty.
    StopChannel(channel);
    if (slot >= 0 && slot < kSoundSlots && sounds[slot] != 0)
        PlaySound(sounds[slot], channel, 0);
    SetChannelRate(channel, rate);
    SetChannelVolume(channel, volume);
    SetChannelPan(channel, pan);
    return 0;
}

int c_MyApp::p_PlayTune(std::string_view name, int flags) {
    // The old tune ends in every mode; in mode 2 no new one follows it.
    if (musicPlaying != 0) {
        StopMusic();
        musicPlaying = 0;
    }
    if (TunesAllowed(options[5])) {
        std::string path = "sfx/";
        path += name;
        path += ".ogg";
        PlayMusic(path, flags);
        musicPlaying = 1;
    }
    return 0;
}

int c_MyApp::p_StopTune() {
    StopMusic();
    // Cleared so that the next p_PlayTune does not stop the music a second time.
    musicPlaying = 0;
    return 0;
}

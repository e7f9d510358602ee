// Writes the game's sound effects (sfx/NNN.wav) and the race tune
// (sfx/ventricles.ogg) into the folder given on the command line.
//   tarvolo_gen_sound OUT_DIR [--report]
// --report prints length, peak and loudness of every file, and of each part of the tune.

#include "audio_files.h"
#include "effects.h"
#include "synth.h"
#include "tune.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

constexpr float kTuneQuality = 0.35f;

// Pads the slot to three digits, so 5 gives 005.wav and 98 gives 098.wav.
std::string SlotFileName(int slot) {
    char name[32];
    std::snprintf(name, sizeof name, "%03d.wav", slot);
    return name;
}

// Takes a single channel, so the vector's size divided by the sample rate is the length in
// seconds.
void ReportLine(const std::string &name, const std::vector<float> &s) {
    std::printf("%-24s %7.3f s  peak %6.2f dBFS  rms %6.2f dBFS  loudness %6.2f dBFS\n",
                name.c_str(), static_cast<double>(s.size()) / snd::kSampleRate,
                snd::GainToDb(snd::PeakOf(s)), snd::GainToDb(snd::RmsOf(s, 0, s.size())),
                snd::GainToDb(snd::LoudnessOf(s)));
}

} // namespace

// Returns 2 for a missing folder argument, 1 when the folder or a file cannot be written, and 0 on
// success. The first failure stops the run, leaving files already written in place.
int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_DIR [--report]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    // The flag is recognised only directly after the folder.
    const bool report = argc > 2 && std::strcmp(argv[2], "--report") == 0;
    std::error_code ec;
    // A folder that already exists is not an error, so the tool can be run again over its own
    // output.
    std::filesystem::create_directories(out, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }

    // MakeEffect throws for a slot it does not know and nothing here catches that, so a slot added
    // to the list also needs a case there.
    for (const snd::EffectInfo &e : snd::EffectSlots()) {
        const auto samples = snd::MakeEffect(e.slot);
        const std::string name = SlotFileName(e.slot);
        if (!snd::WriteWavMono16((out / name).string(), samples)) {
            std::fprintf(stderr, "cannot write %s\n", (out / name).c_str());
            return 1;
        }
        if (report)
            ReportLine(name + " " + e.what, samples);
    }

    const snd::Tune tune = snd::RenderTune();
    const auto oggPath = out / "ventricles.ogg";
    if (!snd::WriteOggVorbisStereo(oggPath.string(), tune.left, tune.right, kTuneQuality)) {
        std::fprintf(stderr, "cannot write %s\n", oggPath.c_str());
        return 1;
    }
    if (report) {
        ReportLine("ventricles L", tune.left);
        ReportLine("ventricles R", tune.right);
        for (const snd::TuneSection &s : tune.sections) {
            // Section times are in seconds and become sample positions: at 44100 Hz, 1.5 s is
            // 66150. The same range is measured in both channels.
            const auto a = static_cast<std::size_t>(s.start * snd::kSampleRate);
            const auto b = static_cast<std::size_t>(s.end * snd::kSampleRate);
            std::printf("  %-10s %6.1f-%6.1f s  rms L %6.2f R %6.2f dBFS\n", s.name.c_str(),
                        s.start, s.end, snd::GainToDb(snd::RmsOf(tune.left, a, b)),
                        snd::GainToDb(snd::RmsOf(tune.right, a, b)));
        }
    }
    return 0;
}

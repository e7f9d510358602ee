// Small synthesis toolkit shared by the effect and music generators: a seeded
// noise source, band-limited pulse and plain triangle oscillators, filters and
// envelopes. Everything is deterministic so the generated files are identical
// on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace snd {

constexpr int kSampleRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// xorshift64* generator: our own, so noise does not depend on the C library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed ? seed : 0x9E3779B97F4A7C15ULL) {}
    std::uint64_t Next();
    // Uniform in [-1, 1).
    double Bipolar();
    // Uniform in [0, 1).
    double Unit();

private:
    std::uint64_t state_;
};

// Frequency of a MIDI note number (69 = A4 = 440 Hz); fractional notes bend.
double MidiToHz(double note);

// Correction term that removes most of the aliasing of a hard step (PolyBLEP).
double PolyBlep(double t, double dt);

// Pulse wave with a band-limited edge; zero mean for every duty cycle.
class PulseOsc {
public:
    explicit PulseOsc(double duty = 0.5) : duty_(duty) {}
    void SetDuty(double duty) { duty_ = duty; }
    double Next(double hz);

private:
    double phase_ = 0.0;
    double duty_;
};

// Triangle starting at zero; its harmonics fall fast enough for plain sampling.
class TriangleOsc {
public:
    double Next(double hz);

private:
    double phase_ = 0.25;
};

class SineOsc {
public:
    double Next(double hz);

private:
    double phase_ = 0.0;
};

class OnePoleLowPass {
public:
    void SetCutoff(double hz);
    double Process(double x);

private:
    double a_ = 1.0;
    double y_ = 0.0;
};

// Trapezoidal state-variable filter: low, band and high outputs at once.
class Svf {
public:
    void Set(double hz, double q);
    void Process(double x);
    double low = 0.0;
    double band = 0.0;
    double high = 0.0;

private:
    double k_ = 1.0;
    double a1_ = 0.0;
    double a2_ = 0.0;
    double a3_ = 0.0;
    double ic1_ = 0.0;
    double ic2_ = 0.0;
};

// Attack / decay-to-sustain / release. The gate is how long the note is held;
// after it the level falls to zero within `release` seconds.
struct Adsr {
    double attack = 0.005;
    double decay = 0.05;
    double sustain = 1.0;
    double release = 0.03;
    double Level(double t, double gate) const;
    double Total(double gate) const { return gate + release; }
};

enum class Wave { Pulse, Triangle, Sine };

// One pitched note: an oscillator with a glide, an envelope and optional vibrato.
struct Tone {
    Wave wave = Wave::Pulse;
    double duty = 0.5;
    double start = 0.0; // seconds into the buffer
    double gate = 0.1;  // seconds held before the release
    double hzFrom = 440.0;
    double hzTo = 440.0;
    double glide = 0.0; // seconds for the exponential glide; 0 = over the whole gate
    Adsr env;
    double decayTau = 0.0; // extra exponential fade from the start; 0 = none
    double gain = 1.0;
    double vibratoHz = 0.0;
    double vibratoSemis = 0.0;
    double vibratoDelay = 0.0;
};

enum class NoiseShape { Band, High, Low };

// A burst of filtered noise, the voice of drums, rustles and hits.
struct Noise {
    double start = 0.0;
    double gate = 0.1;
    Adsr env;
    double decayTau = 0.0;
    double gain = 1.0;
    NoiseShape shape = NoiseShape::Band;
    double hzFrom = 2000.0; // filter frequency, swept exponentially to hzTo over the gate
    double hzTo = 2000.0;
    double q = 0.8;
    double holdHz = 0.0;  // sample-and-hold rate for a grittier noise; 0 = white
    double grainHz = 0.0; // random loudness changes at this rate give a rustle
    std::uint64_t seed = 1;
};

// Both add into the buffer, growing it when the sound reaches past its end.
void AddTone(std::vector<float> &buf, const Tone &tone);
void AddNoise(std::vector<float> &buf, const Noise &noise);

// Smooth 0..1 ramp (raised cosine) for fades that do not click.
double SmoothRamp(double x);

// Fades the first and last samples to zero so a buffer never starts or ends on a step.
void FadeEdges(std::vector<float> &mono, double fadeInSec, double fadeOutSec);

double PeakOf(const std::vector<float> &samples);
double RmsOf(const std::vector<float> &samples, std::size_t begin, std::size_t end);

// Loudness of a short sound over the part that sounds: the RMS of the 10 ms
// blocks that come within 20 dB of the loudest block, so neither silence nor
// a long faint tail drags it down. A gain, 1.0 = full scale.
double LoudnessOf(const std::vector<float> &samples);

// Scales to the given loudness, then lowers it again if its peak would
// pass `peakCeiling`.
void NormalizeLoudness(std::vector<float> &samples, double loudness, double peakCeiling);

double DbToGain(double db);
double GainToDb(double gain);

} // namespace snd

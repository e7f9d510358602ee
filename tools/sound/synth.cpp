/*
 * Renders sounds by adding samples into mono float buffers at 44100 samples a second. AddTone and
 * AddNoise grow the buffer if needed, then work sample by sample: a glide sets the frequency, an
 * oscillator or filtered noise makes the wave, and Adsr::Level with an optional exponential fade
 * sets its strength. Oscillators and filters carry their phase and state from call to call, so
 * each sound creates its own. The measuring and levelling functions work on whole buffers,
 * NormalizeLoudness by way of LoudnessOf and PeakOf.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>

namespace snd {

// Each of the three shift steps can be undone, so a non-zero state never turns into zero. A zero
// state would yield zero for ever, which is why the constructor replaces a zero seed.
std::uint64_t Rng::Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1DULL;
}

double Rng::Unit() {
    // Dropping 11 of the 64 bits leaves 53, as many as a double holds exactly, so the result
    // cannot round up to 1.
    return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

double Rng::Bipolar() {
    return Unit() * 2.0 - 1.0;
}

double MidiToHz(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// t is the phase since the step and dt the phase advance per sample, so only samples within one
// advance of the step change. At t = 0 the result is -1, which takes a raw +1 to 0, the middle of
// the jump.
double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double PulseOsc::Next(double hz) {
    // With the advance capped at half a cycle, the single subtraction below is enough to wrap the
    // phase.
    const double dt = std::min(hz / kSampleRate, 0.5);
    double y = phase_ < duty_ ? 1.0 : -1.0;
    y += PolyBlep(phase_, dt);
    // The falling edge lies at duty_, so its phase is counted from there: phase 0.1 with duty 0.25
    // wraps from -0.15 to 0.85.
    double fall = phase_ - duty_;
    if (fall < 0.0)
        fall += 1.0;
    y -= PolyBlep(fall, dt);
    phase_ += dt;
    if (phase_ >= 1.0)
        phase_ -= 1.0;
    // The raw pulse sits off centre by its duty; remove that so notes do not thump.
    return y - (2.0 * duty_ - 1.0);
}

double TriangleOsc::Next(double hz) {
    const double y = 1.0 - 4.0 * std::fabs(phase_ - 0.5);
    phase_ += hz / kSampleRate;
    phase_ -= std::floor(phase_);
    return y;
}

double SineOsc::Next(double hz) {
    const double y = std::sin(2.0 * kPi * phase_);
    phase_ += hz / kSampleRate;
    phase_ -= std::floor(phase_);
    return y;
}

void OnePoleLowPass::SetCutoff(double hz) {
    // A cutoff of 0 gives a_ = 0, which freezes the output, so a caller that wants no filtering
    // has to skip Process instead.
    a_ = 1.0 - std::exp(-2.0 * kPi * hz / kSampleRate);
}

double OnePoleLowPass::Process(double x) {
    y_ += a_ * (x - y_);
    return y_;
}

void Svf::Set(double hz, double q) {
    // The upper limit, 19845 Hz, keeps the tangent finite. Set changes only coefficients and
    // leaves ic1_ and ic2_ alone, so a sweep can call it before each sample. q must not be zero.
    hz = std::clamp(hz, 10.0, kSampleRate * 0.45);
    const double g = std::tan(kPi * hz / kSampleRate);
    k_ = 1.0 / q;
    a1_ = 1.0 / (1.0 + g * (g + k_));
    a2_ = g * a1_;
    a3_ = g * a2_;
}

void Svf::Process(double x) {
    const double v3 = x - ic2_;
    const double v1 = a1_ * ic1_ + a2_ * v3;
    const double v2 = ic2_ + a2_ * ic1_ + a3_ * v3;
    ic1_ = 2.0 * v1 - ic1_;
    ic2_ = 2.0 * v2 - ic2_;
    low = v2;
    band = v1;
    high = x - k_ * v1 - v2;
}

double SmoothRamp(double x) {
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    return 0.5 - 0.5 * std::cos(kPi * x);
}

// The release scales down from whatever level the note had reached at the gate. With an attack of
// 0.01 and a gate of 0.005 it starts from SmoothRamp(0.5) = 0.5, not from 1. A zero attack, decay
// or release fails its comparison before it could be a divisor.
double Adsr::Level(double t, double gate) const {
    auto held = [this](double u) {
        if (u < attack)
            return SmoothRamp(u / attack);
        u -= attack;
        if (u < decay)
            return 1.0 - (1.0 - sustain) * SmoothRamp(u / decay);
        return sustain;
    };
    if (t < 0.0)
        return 0.0;
    if (t < gate)
        return held(t);
    const double u = t - gate;
    if (u >= release)
        return 0.0;
    return held(gate) * (1.0 - SmoothRamp(u / release));
}

namespace {

void EnsureLength(std::vector<float> &buf, double seconds) {
    const auto n = static_cast<std::size_t>(std::ceil(seconds * kSampleRate)) + 1;
    if (buf.size() < n)
        buf.resize(n, 0.0f);
}

double GlideHz(double from, double to, double t, double span) {
    if (span <= 0.0 || from == to)
        return from;
    // Equal times cover equal pitch ratios: 150 to 46 Hz over 0.07 s passes about 83 Hz at 0.035
    // s. After span the pitch stays at `to`. Both ends must be above zero.
    const double x = std::min(t / span, 1.0);
    return from * std::pow(to / from, x);
}

} // namespace

void AddTone(std::vector<float> &buf, const Tone &tone) {
    const double total = tone.env.Total(tone.gate);
    EnsureLength(buf, tone.start + total);
    PulseOsc pulse(tone.duty);
    TriangleOsc tri;
    SineOsc sine;
    const auto first = static_cast<std::size_t>(std::lround(tone.start * kSampleRate));
    const auto count = static_cast<std::size_t>(total * kSampleRate);
    const double span = tone.glide > 0.0 ? tone.glide : tone.gate;
    for (std::size_t i = 0; i < count && first + i < buf.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double hz = GlideHz(tone.hzFrom, tone.hzTo, t, span);
        if (tone.vibratoSemis > 0.0 && t > tone.vibratoDelay) {
            const double u = t - tone.vibratoDelay;
            // Depth grows over the first 0.1 s so that the vibrato eases in.
            const double depth = tone.vibratoSemis * std::min(1.0, u / 0.1);
            hz *= std::pow(2.0, depth * std::sin(2.0 * kPi * tone.vibratoHz * u) / 12.0);
        }
        double osc = 0.0;
        switch (tone.wave) {
        case Wave::Pulse:
            osc = pulse.Next(hz);
            break;
        case Wave::Triangle:
            osc = tri.Next(hz);
            break;
        case Wave::Sine:
            osc = sine.Next(hz);
            break;
        }
        double amp = tone.env.Level(t, tone.gate) * tone.gain;
        if (tone.decayTau > 0.0)
            amp *= std::exp(-t / tone.decayTau);
        buf[first + i] += static_cast<float>(osc * amp);
    }
}

void AddNoise(std::vector<float> &buf, const Noise &noise) {
    const double total = noise.env.Total(noise.gate);
    EnsureLength(buf, noise.start + total);
    Rng rng(noise.seed);
    Svf filter;
    filter.Set(noise.hzFrom, noise.q);
    const bool sweeps = noise.hzFrom != noise.hzTo;
    const auto first = static_cast<std::size_t>(std::lround(noise.start * kSampleRate));
    const auto count = static_cast<std::size_t>(total * kSampleRate);
    double held = 0.0;
    // Starting at 1 makes the very first sample draw a value, since the phase passes 1 at once.
    double holdPhase = 1.0;
    double grain = 1.0;
    double grainTarget = 1.0;
    double grainPhase = 1.0;
    for (std::size_t i = 0; i < count && first + i < buf.size(); ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        if (noise.holdHz > 0.0) {
            holdPhase += noise.holdHz / kSampleRate;
            if (holdPhase >= 1.0) {
                holdPhase -= 1.0;
                held = rng.Bipolar();
            }
        } else {
            held = rng.Bipolar();
        }
        if (noise.grainHz > 0.0) {
            grainPhase += noise.grainHz / kSampleRate;
            if (grainPhase >= 1.0) {
                grainPhase -= 1.0;
                grainTarget = 0.25 + 0.75 * rng.Unit();
            }
            // Closing 2% of the gap per sample makes the loudness glide to each new target instead
            // of jumping.
            grain += 0.02 * (grainTarget - grain);
        }
        if (sweeps)
            filter.Set(GlideHz(noise.hzFrom, noise.hzTo, t, noise.gate), noise.q);
        filter.Process(held);
        double y = filter.band;
        if (noise.shape == NoiseShape::High)
            y = filter.high;
        else if (noise.shape == NoiseShape::Low)
            y = filter.low;
        double amp = noise.env.Level(t, noise.gate) * noise.gain * grain;
        if (noise.decayTau > 0.0)
            amp *= std::exp(-t / noise.decayTau);
        buf[first + i] += static_cast<float>(y * amp);
    }
}

void FadeEdges(std::vector<float> &mono, double fadeInSec, double fadeOutSec) {
    const std::size_t n = mono.size();
    // At least one sample is covered unless the buffer is empty, so even a zero-length fade sets
    // the end samples to zero. In a short buffer the two fades overlap and multiply.
    const std::size_t in = std::min(n, static_cast<std::size_t>(fadeInSec * kSampleRate) + 1);
    const std::size_t out = std::min(n, static_cast<std::size_t>(fadeOutSec * kSampleRate) + 1);
    for (std::size_t i = 0; i < in; ++i)
        mono[i] *= static_cast<float>(SmoothRamp(static_cast<double>(i) / in));
    for (std::size_t i = 0; i < out; ++i)
        mono[n - 1 - i] *= static_cast<float>(SmoothRamp(static_cast<double>(i) / out));
}

double PeakOf(const std::vector<float> &samples) {
    double peak = 0.0;
    for (float s : samples)
        peak = std::max(peak, static_cast<double>(std::fabs(s)));
    return peak;
}

double RmsOf(const std::vector<float> &samples, std::size_t begin, std::size_t end) {
    end = std::min(end, samples.size());
    if (begin >= end)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = begin; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

double LoudnessOf(const std::vector<float> &samples) {
    constexpr std::size_t kBlock = kSampleRate / 100;
    std::vector<double> blocks;
    for (std::size_t b = 0; b < samples.size(); b += kBlock) {
        const double r = RmsOf(samples, b, b + kBlock);
        blocks.push_back(r * r);
    }
    if (blocks.empty())
        return 0.0;
    // The blocks hold squared levels, so a hundredth of the largest is 20 dB down. The loudest
    // block always passes, which keeps `kept` above zero even for silence.
    const double gate = *std::max_element(blocks.begin(), blocks.end()) * 0.01;
    double sum = 0.0;
    int kept = 0;
    for (double m : blocks) {
        if (m >= gate) {
            sum += m;
            ++kept;
        }
    }
    return std::sqrt(sum / kept);
}

void NormalizeLoudness(std::vector<float> &samples, double loudness, double peakCeiling) {
    const double current = LoudnessOf(samples);
    const double peak = PeakOf(samples);
    if (current <= 0.0 || peak <= 0.0)
        return;
    // The smaller factor wins: a loudness ratio of 2.0 with a peak ratio of 1.4 scales by 1.4,
    // leaving the sound quieter than asked but under the ceiling.
    const double scale = std::min(loudness / current, peakCeiling / peak);
    for (float &s : samples)
        s *= static_cast<float>(scale);
}

double DbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

double GainToDb(double gain) {
    return gain > 0.0 ? 20.0 * std::log10(gain) : -999.0;
}

} // namespace snd

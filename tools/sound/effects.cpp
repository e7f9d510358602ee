#include "effects.h"

#include "synth.h"

#include <cmath>
#include <stdexcept>

namespace snd {

namespace {

// Effects are levelled by how loud they sound, not by their peaks: a square
// beep and a decaying triangle chime with the same peak differ by 10 dB. The
// ceiling keeps headroom for several effects and the tune at once.
constexpr double kEffectLoudnessDb = -16.0;
constexpr double kEffectPeakDb = -3.0;

// Softens the top end, makes the ends silent and sets the common loudness.
std::vector<float> Finish(std::vector<float> buf, double lowPassHz = 9000.0) {
    // Two poles: steep enough to take the edge off the upper pulse harmonics
    // (and what little aliasing the glides leave) without dulling the tone.
    Svf lp;
    lp.Set(lowPassHz, 0.7071);
    for (float &s : buf) {
        lp.Process(s);
        s = static_cast<float>(lp.low);
    }
    // A few milliseconds of true silence after the release tail.
    buf.resize(buf.size() + kSampleRate / 250, 0.0f);
    FadeEdges(buf, 0.001, 0.004);
    NormalizeLoudness(buf, DbToGain(kEffectLoudnessDb), DbToGain(kEffectPeakDb));
    return buf;
}

// A delayed, quieter copy of a sound: a small room for the jingle.
void AddEcho(std::vector<float> &buf, double delay, double gain) {
    const auto d = static_cast<std::size_t>(delay * kSampleRate);
    const std::size_t original = buf.size();
    buf.resize(original + d, 0.0f);
    for (std::size_t i = original; i-- > 0;)
        buf[i + d] += static_cast<float>(buf[i] * gain);
}

// For the effects the game repeats so fast that a run of them is heard as
// one sound: they sit below the others.
std::vector<float> Lowered(std::vector<float> buf, double db) {
    for (float &v : buf)
        v *= static_cast<float>(DbToGain(-db));
    return buf;
}

double Note(double midi) {
    return MidiToHz(midi);
}

std::vector<float> Beep() {
    std::vector<float> buf;
    Tone t;
    t.duty = 0.5;
    t.gate = 0.13;
    t.hzFrom = t.hzTo = Note(69);
    t.env = {0.003, 0.04, 0.8, 0.03};
    t.gain = 0.8;
    AddTone(buf, t);
    return Finish(buf, 7000.0);
}

std::vector<float> Go() {
    // The countdown tone an octave up, held longer with a little vibrato at the end.
    std::vector<float> buf;
    Tone t;
    t.duty = 0.5;
    t.gate = 0.42;
    t.hzFrom = t.hzTo = Note(81);
    t.env = {0.003, 0.08, 0.75, 0.14};
    t.gain = 0.8;
    t.vibratoHz = 6.0;
    t.vibratoSemis = 0.12;
    t.vibratoDelay = 0.2;
    AddTone(buf, t);
    return Finish(buf, 7000.0);
}

std::vector<float> StarPickup() {
    std::vector<float> buf;
    Tone a;
    a.duty = 0.25;
    a.gate = 0.055;
    a.hzFrom = a.hzTo = Note(83);
    a.env = {0.002, 0.01, 0.9, 0.006};
    AddTone(buf, a);
    Tone b = a;
    b.start = 0.055;
    b.gate = 0.08;
    b.hzFrom = b.hzTo = Note(88);
    b.env = {0.002, 0.03, 0.7, 0.1};
    AddTone(buf, b);
    return Finish(buf);
}

std::vector<float> GoalFanfare() {
    std::vector<float> buf;
    const double notes[] = {72, 76, 79, 84};
    const double step = 0.1;
    for (int i = 0; i < 4; ++i) {
        Tone lead;
        lead.duty = 0.25;
        lead.start = i * step;
        lead.gate = i < 3 ? step - 0.01 : 0.55;
        lead.hzFrom = lead.hzTo = Note(notes[i]);
        lead.env = {0.003, 0.04, 0.75, i < 3 ? 0.012 : 0.2};
        lead.gain = 0.6;
        if (i == 3) {
            lead.vibratoHz = 6.0;
            lead.vibratoSemis = 0.15;
            lead.vibratoDelay = 0.15;
        }
        AddTone(buf, lead);
        Tone low = lead;
        low.wave = Wave::Triangle;
        low.hzFrom = low.hzTo = Note(notes[i] - 12);
        low.gain = 0.45;
        low.vibratoSemis = 0.0;
        AddTone(buf, low);
    }
    // A harmony a sixth below on the held note makes it a chord.
    Tone third;
    third.duty = 0.5;
    third.start = 3 * step;
    third.gate = 0.55;
    third.hzFrom = third.hzTo = Note(76);
    third.env = {0.01, 0.1, 0.6, 0.2};
    third.gain = 0.25;
    AddTone(buf, third);
    return Finish(buf);
}

std::vector<float> GoalOpens() {
    // A quick rising chime: each bell rings on while the next starts.
    std::vector<float> buf;
    const double notes[] = {79, 84, 88, 91, 96};
    for (int i = 0; i < 5; ++i) {
        Tone bell;
        bell.wave = Wave::Triangle;
        bell.start = i * 0.05;
        bell.gate = 0.32;
        bell.hzFrom = bell.hzTo = Note(notes[i]);
        bell.env = {0.002, 0.02, 1.0, 0.08};
        bell.decayTau = 0.12;
        bell.gain = 0.6;
        AddTone(buf, bell);
        Tone edge = bell;
        edge.wave = Wave::Pulse;
        edge.duty = 0.125;
        edge.gain = 0.22;
        edge.decayTau = 0.06;
        AddTone(buf, edge);
    }
    return Finish(buf);
}

std::vector<float> Tick(double hz, double duty, double gate, double tau, double brightness) {
    std::vector<float> buf;
    Tone t;
    t.duty = duty;
    t.gate = gate;
    t.hzFrom = t.hzTo = hz;
    t.env = {0.001, 0.005, 1.0, 0.008};
    t.decayTau = tau;
    AddTone(buf, t);
    if (brightness > 0.0) {
        Tone overtone = t;
        overtone.wave = Wave::Triangle;
        overtone.hzFrom = overtone.hzTo = hz * 2.0;
        overtone.gain = brightness;
        AddTone(buf, overtone);
    }
    return Finish(buf, 11000.0);
}

std::vector<float> SpinnerHit() {
    std::vector<float> buf;
    Tone drop;
    drop.duty = 0.5;
    drop.gate = 0.34;
    drop.hzFrom = 700.0;
    drop.hzTo = 85.0;
    drop.env = {0.002, 0.05, 0.8, 0.08};
    drop.gain = 0.55;
    AddTone(buf, drop);
    Tone crunch = drop;
    crunch.duty = 0.25;
    crunch.hzFrom = 1050.0;
    crunch.hzTo = 120.0;
    crunch.gain = 0.25;
    AddTone(buf, crunch);
    Noise thud;
    thud.gate = 0.22;
    thud.env = {0.002, 0.03, 0.7, 0.08};
    thud.shape = NoiseShape::Low;
    thud.hzFrom = 6000.0;
    thud.hzTo = 500.0;
    thud.q = 0.7;
    thud.holdHz = 11000.0;
    thud.gain = 0.9;
    thud.seed = 9;
    AddNoise(buf, thud);
    return Finish(buf);
}

std::vector<float> Grass() {
    // Short enough to restart every 100 ms; a soft start and a long tail make
    // back-to-back copies blend into one rustle.
    std::vector<float> buf;
    Noise rustle;
    rustle.gate = 0.035;
    rustle.env = {0.012, 0.02, 0.8, 0.055};
    rustle.shape = NoiseShape::Band;
    rustle.hzFrom = 3200.0;
    rustle.hzTo = 1800.0;
    rustle.q = 0.9;
    rustle.grainHz = 180.0;
    rustle.seed = 10;
    AddNoise(buf, rustle);
    Noise body = rustle;
    body.shape = NoiseShape::Low;
    body.hzFrom = body.hzTo = 700.0;
    body.gain = 0.6;
    body.seed = 11;
    AddNoise(buf, body);
    return Finish(buf, 7000.0);
}

std::vector<float> StarKnockedOff() {
    std::vector<float> buf;
    const double notes[] = {88, 83, 76};
    for (int i = 0; i < 3; ++i) {
        Tone t;
        t.duty = 0.25;
        t.start = i * 0.07;
        t.gate = i < 2 ? 0.06 : 0.12;
        t.hzFrom = Note(notes[i]);
        t.hzTo = Note(notes[i] - 1.0);
        t.env = {0.002, 0.02, 0.8, i < 2 ? 0.01 : 0.08};
        t.gain = 0.7;
        AddTone(buf, t);
    }
    Noise puff;
    puff.gate = 0.05;
    puff.env = {0.002, 0.01, 0.8, 0.05};
    puff.shape = NoiseShape::High;
    puff.hzFrom = 5000.0;
    puff.hzTo = 2500.0;
    puff.gain = 0.25;
    puff.seed = 12;
    AddNoise(buf, puff);
    return Finish(buf);
}

std::vector<float> SoftBlip() {
    std::vector<float> buf;
    Tone t;
    t.wave = Wave::Triangle;
    t.gate = 0.035;
    t.hzFrom = Note(76);
    t.hzTo = Note(79);
    t.env = {0.006, 0.02, 0.8, 0.05};
    AddTone(buf, t);
    return Finish(buf);
}

std::vector<float> LogoJingle() {
    std::vector<float> buf;
    struct Step {
        double at, len, midi;
    };
    const Step lead[] = {{0.00, 0.09, 76}, {0.10, 0.09, 79}, {0.20, 0.09, 86}, {0.30, 0.40, 84}};
    for (const Step &s : lead) {
        Tone t;
        t.duty = 0.125;
        t.start = s.at;
        t.gate = s.len;
        t.hzFrom = t.hzTo = Note(s.midi);
        t.env = {0.003, 0.05, 0.7, s.len > 0.2 ? 0.18 : 0.015};
        t.gain = 0.5;
        if (s.len > 0.2) {
            t.vibratoHz = 5.5;
            t.vibratoSemis = 0.15;
            t.vibratoDelay = 0.12;
        }
        AddTone(buf, t);
    }
    const Step bass[] = {{0.00, 0.27, 48}, {0.30, 0.40, 55}};
    for (const Step &s : bass) {
        Tone t;
        t.wave = Wave::Triangle;
        t.start = s.at;
        t.gate = s.len;
        t.hzFrom = t.hzTo = Note(s.midi);
        t.env = {0.004, 0.1, 0.8, 0.15};
        t.gain = 0.55;
        AddTone(buf, t);
    }
    Tone sparkle;
    sparkle.wave = Wave::Triangle;
    sparkle.start = 0.3;
    sparkle.gate = 0.3;
    sparkle.hzFrom = sparkle.hzTo = Note(91);
    sparkle.env = {0.002, 0.02, 1.0, 0.1};
    sparkle.decayTau = 0.1;
    sparkle.gain = 0.25;
    AddTone(buf, sparkle);
    AddEcho(buf, 0.12, 0.3);
    return Finish(buf);
}

std::vector<float> Whoosh() {
    // The game also plays this at half and at 1.2 times the rate, so it keeps
    // to the middle of the spectrum and stays smooth when slowed.
    std::vector<float> buf;
    Noise air;
    air.gate = 0.12;
    air.env = {0.06, 0.04, 0.8, 0.1};
    air.shape = NoiseShape::Band;
    air.hzFrom = 700.0;
    air.hzTo = 4000.0;
    air.q = 1.6;
    air.seed = 98;
    AddNoise(buf, air);
    Tone t;
    t.wave = Wave::Triangle;
    t.start = 0.02;
    t.gate = 0.1;
    t.hzFrom = Note(67);
    t.hzTo = Note(79);
    t.env = {0.02, 0.03, 0.8, 0.08};
    t.gain = 0.35;
    AddTone(buf, t);
    return Finish(buf);
}

std::vector<float> Click() {
    std::vector<float> buf;
    Tone t;
    t.duty = 0.5;
    t.gate = 0.008;
    t.hzFrom = 1500.0;
    t.hzTo = 1200.0;
    t.env = {0.0008, 0.002, 1.0, 0.008};
    t.decayTau = 0.006;
    AddTone(buf, t);
    Noise n;
    n.gate = 0.003;
    n.env = {0.0005, 0.001, 1.0, 0.004};
    n.shape = NoiseShape::High;
    n.hzFrom = n.hzTo = 4000.0;
    n.gain = 0.3;
    n.seed = 99;
    AddNoise(buf, n);
    return Finish(buf, 12000.0);
}

} // namespace

const std::vector<EffectInfo> &EffectSlots() {
    static const std::vector<EffectInfo> slots = {
        {1, "countdown beep"},    {2, "go"},
        {3, "star pickup"},       {4, "goal reached"},
        {5, "goal opens"},        {6, "tally tick"},
        {7, "bonus tick"},        {8, "time bonus tick"},
        {9, "spinner hit"},       {10, "grass"},
        {11, "star knocked off"}, {95, "soft blip"},
        {96, "logo jingle"},      {98, "menu whoosh"},
        {99, "menu click"},
    };
    return slots;
}

std::vector<float> MakeEffect(int slot) {
    switch (slot) {
    case 1:
        return Beep();
    case 2:
        return Go();
    case 3:
        return StarPickup();
    case 4:
        return GoalFanfare();
    case 5:
        return GoalOpens();
    case 6:
        // Repeats every 83 ms while the stars are counted.
        return Tick(Note(84), 0.25, 0.03, 0.015, 0.0);
    case 7:
        return Tick(Note(91), 0.25, 0.04, 0.025, 0.35);
    case 8:
        // Repeats every 50 ms while the clock empties, up to 72 times in a row,
        // so it is kept very short and a little lower.
        return Lowered(Tick(Note(79), 0.5, 0.02, 0.01, 0.2), 4.0);
    case 9:
        return SpinnerHit();
    case 10:
        // Plays every 100 ms for as long as the kart is on the grass, so it
        // sits well under the other effects.
        return Lowered(Grass(), 8.0);
    case 11:
        return StarKnockedOff();
    case 95:
        return SoftBlip();
    case 96:
        return LogoJingle();
    case 98:
        return Whoosh();
    case 99:
        return Click();
    default:
        throw std::invalid_argument("no effect in that slot");
    }
}

} // namespace snd

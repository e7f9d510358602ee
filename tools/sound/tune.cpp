/*
 * Builds the whole tune as left and right sample buffers from melodies and chords written as text.
 * RenderTune takes the sections from Arrangement, counts their bars to size the buffers, and
 * passes them in order to one Composer, which parses the notation and adds lead, harmony, bass,
 * arpeggio and drums to separate mono buses. These buses, with an echo made from the lead, are
 * then panned and summed, and the result is filtered, faded and scaled to a fixed peak. Time is
 * counted in sixteenth steps from the start of the tune. A section whose melody or chords do not
 * fill its bars throws.
 */
#include "tune.h"

#include "synth.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace snd {

namespace {

constexpr double kBpm = 150.0;
constexpr int kStepsPerBar = 16; // sixteenth notes
// 60 / 150 is 0.4 s per beat, so a step lasts 0.1 s and a bar 1.6 s. Note lengths, the echo delay
// and the section times all derive from this.
constexpr double kStepSec = 60.0 / kBpm / 4.0;
// The final bar is mostly the last chord ringing out; a little room after it.
constexpr double kTailSec = 0.2;
// A little below the effects as the player hears them: this puts the tune's
// RMS about 5.5 dB under the effects' common loudness in the files, and the
// mixer pans each mono effect to the centre about 3 dB below a stereo stream.
constexpr double kTunePeakDb = -7.0;

// ---------------------------------------------------------------------------
// Notation. Melodies are written as "e5:2 g5:4 r:2 bb4:8": a pitch (or r for a
// rest) and a length in sixteenths. Chords are one name per bar, "F,G" for a
// bar split in two halves.

struct Note {
    // Counted from the start of the tune, not of the section, because ParseMelody starts from the
    // section's first step.
    int step;
    int len;
    // As written, before the section's transposition; AddLeadNote adds that.
    int midi;
};

// Semitones above c. Only lower-case letters are accepted, so both parsers lower the case first.
int PitchClass(char letter) {
    switch (letter) {
    case 'c':
        return 0;
    case 'd':
        return 2;
    case 'e':
        return 4;
    case 'f':
        return 5;
    case 'g':
        return 7;
    case 'a':
        return 9;
    case 'b':
        return 11;
    default:
        throw std::invalid_argument(std::string("bad note letter ") + letter);
    }
}

int ParsePitch(const std::string &text) {
    std::size_t i = 0;
    // Reading the first letter before looking for an accidental is what separates the note b from
    // the flat sign. In "bb4" the first b gives 11, the second, followed by a digit, lowers it to
    // 10, and octave 4 gives 12 * 5 + 10 = 70. Plain "b4" has a digit next and gives 71.
    int pc = PitchClass(static_cast<char>(std::tolower(static_cast<unsigned char>(text[i++]))));
    if (i < text.size() && text[i] == '#') {
        ++pc;
        ++i;
    } else if (i + 1 < text.size() && text[i] == 'b' &&
               std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
        --pc;
        ++i;
    }
    // stoi throws when no number follows, so a pitch without an octave is rejected.
    const int octave = std::stoi(text.substr(i));
    return 12 * (octave + 1) + pc;
}

std::vector<Note> ParseMelody(const std::string &text, int firstStep, int expectedSteps,
                              const char *section) {
    std::vector<Note> notes;
    std::istringstream in(text);
    std::string token;
    int step = firstStep;
    while (in >> token) {
        const auto colon = token.find(':');
        if (colon == std::string::npos)
            throw std::invalid_argument("note without length in " + std::string(section));
        const int len = std::stoi(token.substr(colon + 1));
        const std::string pitch = token.substr(0, colon);
        if (pitch != "r")
            notes.push_back({step, len, ParsePitch(pitch)});
        // A rest adds no note but still moves the clock, so the gap survives in the step of the
        // note after it.
        step += len;
    }
    // The lengths must add up exactly, 16 steps per bar, so an eight-bar section needs 128.
    // Without this check one wrong length would shift every later note of the section against the
    // chords and drums.
    if (step - firstStep != expectedSteps)
        throw std::logic_error("melody of " + std::string(section) + " has " +
                               std::to_string(step - firstStep) + " steps, expected " +
                               std::to_string(expectedSteps));
    return notes;
}

struct Chord {
    int root; // pitch class
    bool minor;
};

Chord ParseChord(const std::string &name) {
    Chord c{PitchClass(static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])))),
            false};
    std::size_t i = 1;
    // No octave follows a chord root, so a b in second place is taken as a flat without looking
    // further: "Bb" gives 11 - 1 = 10.
    if (i < name.size() && (name[i] == '#' || name[i] == 'b')) {
        c.root += name[i] == '#' ? 1 : -1;
        ++i;
    }
    // Brings a root that an accidental pushed out of range back into 0 to 11: "Cb" goes from -1 to
    // 11 and "B#" from 12 to 0.
    c.root = (c.root + 12) % 12;
    c.minor = i < name.size() && name[i] == 'm';
    return c;
}

// Two chords per bar, one for each half.
std::vector<Chord> ParseChords(const char *text, int bars, const char *section) {
    std::vector<Chord> halves;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        const auto comma = token.find(',');
        // A bar with a single chord is stored twice, so bar n always has its halves at 2n and 2n +
        // 1 and later code needs no special case.
        if (comma == std::string::npos) {
            halves.push_back(ParseChord(token));
            halves.push_back(halves.back());
        } else {
            halves.push_back(ParseChord(token.substr(0, comma)));
            halves.push_back(ParseChord(token.substr(comma + 1)));
        }
    }
    // Section indexes the halves by bar number, so a list that is too short has to be refused
    // here, before anything reads past its end.
    if (static_cast<int>(halves.size()) != bars * 2)
        throw std::logic_error("chords of " + std::string(section) + " do not fill its bars");
    return halves;
}

// ---------------------------------------------------------------------------
// The arrangement.

struct LeadVoice {
    double duty;
    double attack;
    double decay;
    double sustain;
    // An upper limit: AddLeadNote shortens the release when the next note is close. It must be at
    // least 0.015, the lower bound of the clamp there.
    double release;
    double hold; // part of the written length the note is held
    double vibratoSemis;
    double vibratoDelay;
    double level;
    // AddLeadNote does not use this. RenderTune applies it when it builds the echo send.
    double echo; // send to the delay taps
};

// Some styles change with the bar number. The bass and drum Intro styles become Octave and Beat
// from bar 4, and the Ending styles play the driving patterns, or the rising arpeggio, for their
// first two bars before the final chord.
enum class Bass { Intro, Octave, Drive, HalfTime, Ending };
enum class Drums { Intro, Beat, Drive, HalfTime, Ending };
enum class Arp { None, Up, Down, Alberti, Soft, Ending };
enum class Fill { None, Toms, Snare, Roll };

// Bar numbers in a section count from 0. The melody and chords are written in C throughout and
// `transpose` moves them on rendering, so one text can serve two keys.
struct SectionDef {
    const char *name;
    int bars;
    const char *chords;
    std::string lead;
    LeadVoice voice;
    Bass bass;
    Drums drums;
    Arp arp;
    Fill fill;       // at the end of the section, leading into the next
    int transpose;   // semitones above C major
    int arpFrom;     // first bar with the arpeggio
    int harmonyFrom; // first bar with a second voice a third below the lead; -1 none
};

// Values follow the field order of LeadVoice, so a field added in the middle shifts the meaning of
// every number after it in all five voices.
constexpr LeadVoice kIntroLead{0.125, 0.003, 0.06, 0.7, 0.04, 0.8, 0.15, 0.2, 0.8, 0.35};
constexpr LeadVoice kVerseLead{0.5, 0.004, 0.06, 0.7, 0.04, 0.85, 0.18, 0.2, 0.85, 0.22};
constexpr LeadVoice kChorusLead{0.25, 0.003, 0.08, 0.75, 0.05, 0.9, 0.2, 0.18, 1.0, 0.25};
constexpr LeadVoice kBridgeLead{0.5, 0.015, 0.15, 0.8, 0.12, 1.0, 0.28, 0.22, 0.7, 0.42};
constexpr LeadVoice kEndingLead{0.25, 0.003, 0.08, 0.75, 0.45, 0.95, 0.22, 0.2, 1.0, 0.3};

// clang-format off
// One bar of melody per line.
std::vector<SectionDef> Arrangement() {
    // The chorus hook: an arpeggio up the chord and a turn back, sequenced a step higher.
    const std::string hookF = "a4:2 c5:2 f5:2 a5:4 g5:2 f5:2 g5:2 ";
    // Each hook fills one bar, 2 + 2 + 2 + 4 + 2 + 2 + 2 = 16 steps. The trailing space keeps the
    // last note apart from whatever text is joined on.
    const std::string hookG = "b4:2 d5:2 g5:2 b5:4 a5:2 g5:2 a5:2 ";
    // Both choruses share all but their last two bars.
    const std::string chorusBody =
        hookF +
        hookG +
        "b5:4 g5:2 e5:2 r:2 e5:2 g5:2 b5:2 "
        "c6:6 b5:2 a5:4 e5:4 " +
        hookF +
        "b4:2 d5:2 g5:2 b5:4 c6:2 d6:2 b5:2 "
        "c6:6 g5:2 e5:4 g5:2 c6:2 "
        "e6:2 d6:2 c6:8 r:4 " +
        hookF +
        hookG +
        "b5:4 g5:2 e5:2 r:2 b5:2 c6:2 d6:2 "
        "e6:6 d6:2 c6:4 a5:4 "
        "a5:2 f5:2 d5:2 f5:2 a5:4 c6:4 "
        "b5:2 g5:2 d5:2 g5:2 b5:4 d6:4 ";

    // The order here is the playing order, and each section also looks ahead to the first chord
    // and key of the next. chorusBody holds 14 bars, so each chorus adds two of its own to reach
    // 16.
    return {
        {"intro", 8, "F G Em Am F G C G",
         "r:64 " +
         hookF +
         hookG +
         "c6:4 g5:2 e5:2 c6:4 g5:4 "
         "b5:2 a5:2 g5:2 f5:2 e5:2 d5:2 b4:2 g4:2",
         kIntroLead, Bass::Intro, Drums::Intro, Arp::Up, Fill::Snare, 0, 0, -1},

        {"verse", 16, "C C Am Am F F G G C C Am Am F F G G",
         // First half: a short question and answer on each chord.
         "e5:2 e5:2 g5:2 e5:2 d5:2 c5:2 d5:4 "
         "e5:4 c5:4 r:4 g4:2 a4:2 "
         "c5:2 c5:2 e5:2 c5:2 b4:2 a4:2 b4:4 "
         "c5:4 a4:4 r:4 e4:2 g4:2 "
         "a4:2 a4:2 c5:2 a4:2 g4:2 f4:2 g4:4 "
         "a4:4 c5:4 r:4 b4:2 c5:2 "
         "d5:2 d5:2 g5:2 d5:2 c5:2 b4:2 c5:2 d5:2 "
         "b4:4 g4:4 r:4 c5:2 d5:2 "
         // Second half: the same openings leap higher.
         "e5:2 e5:2 g5:2 e5:2 c6:4 b5:2 g5:2 "
         "a5:2 g5:2 e5:4 r:4 g4:2 a4:2 "
         "c5:2 c5:2 e5:2 c5:2 a5:4 g5:2 e5:2 "
         "g5:2 e5:2 c5:4 r:4 c5:2 d5:2 "
         "f5:2 f5:2 a5:2 f5:2 c6:4 a5:2 f5:2 "
         "g5:2 f5:2 d5:4 r:4 d5:2 e5:2 "
         "g5:2 f5:2 e5:2 d5:2 b4:2 d5:2 g5:4 "
         "f5:4 d5:2 b4:2 g4:4 r:4",
         kVerseLead, Bass::Octave, Drums::Beat, Arp::Alberti, Fill::Toms, 0, 8, -1},

        {"chorus", 16, "F G Em Am F G C C F G Em Am Dm G C C",
         chorusBody +
         "e6:6 d6:2 c6:4 g5:4 "
         "c6:12 r:4",
         kChorusLead, Bass::Drive, Drums::Drive, Arp::Up, Fill::Snare, 0, 0, -1},

        {"verse 2", 8, "C C Am Am F F G G",
         // Off-beat entries answer the first verse.
         "r:2 e5:2 g5:2 c6:2 r:2 b5:2 g5:4 "
         "e5:2 g5:2 e5:2 d5:2 c5:4 r:4 "
         "r:2 c5:2 e5:2 a5:2 r:2 g5:2 e5:4 "
         "c5:2 e5:2 c5:2 b4:2 a4:4 r:4 "
         "r:2 a4:2 c5:2 f5:2 r:2 e5:2 c5:4 "
         "a4:2 c5:2 d5:2 e5:2 f5:4 g5:4 "
         "b5:4 a5:2 g5:2 d5:4 g5:4 "
         "a5:4 b5:4 d6:4 r:4",
         kVerseLead, Bass::Octave, Drums::Beat, Arp::Down, Fill::Toms, 0, 0, -1},

        {"bridge", 16, "Am Am F F G G Em Em Am Am F F Bb Bb C C",
         // Long singing notes over half-time drums, rising to the key change.
         "e5:8 a5:4 b5:4 "
         "c6:8 b5:4 a5:4 "
         "a5:8 g5:4 f5:4 "
         "c5:12 r:4 "
         "d5:4 g5:4 b5:4 d6:4 "
         "c6:8 b5:4 g5:4 "
         "b5:12 a5:2 g5:2 "
         "e5:16 "
         "e5:8 a5:4 b5:4 "
         "c6:8 d6:4 e6:4 "
         "f6:8 e6:4 c6:4 "
         "a5:12 r:4 "
         "bb5:8 d6:4 f6:4 "
         "f6:8 d6:4 bb5:4 "
         "c6:4 e6:4 g6:8 "
         "g6:12 r:4",
         kBridgeLead, Bass::HalfTime, Drums::HalfTime, Arp::Soft, Fill::Roll, 0, 0, -1},

        // A whole step up, with a second voice joining halfway.
        {"chorus 2", 16, "F G Em Am F G C C F G Em Am Dm G C C",
         chorusBody +
         "e6:6 d6:2 c6:4 d6:4 "
         "e6:4 d6:4 c6:4 g5:4",
         kChorusLead, Bass::Drive, Drums::Drive, Arp::Up, Fill::Snare, 2, 0, 8},

        {"ending", 4, "F G C C",
         "f5:2 a5:2 c6:2 f6:4 e6:2 c6:2 a5:2 "
         "g5:2 b5:2 d6:2 g6:4 f6:2 d6:2 b5:2 "
         "c6:16 "
         "r:16",
         kEndingLead, Bass::Ending, Drums::Ending, Arp::Ending, Fill::None, 2, 0, -1},
    };
}
// clang-format on

// ---------------------------------------------------------------------------
// Rendering.

enum class Drum { Kick, Snare, ClosedHat, OpenHat, Crash, TomHigh, TomMid, TomLow };

// One drum stroke within a bar: step runs from 0 to 15, and DrumBar adds the bar's own start when
// it renders. vel is a plain factor on the gain.
struct Hit {
    int step;
    Drum drum;
    double vel;
};

// One mono buffer per voice group, all of full song length from the start, so each can have its
// own filter, pan and level in the mix. Toms have no bus of their own: their body goes to kick and
// their skin noise to snare.
struct Buses {
    explicit Buses(std::size_t n)
        : lead(n), harmony(n), arp(n), bass(n), kick(n), snare(n), hat(n), crash(n) {}
    std::vector<float> lead, harmony, arp, bass, kick, snare, hat, crash;
};

double StepTime(int step) {
    return step * kStepSec;
}

// Second scale note below, in the section's key: a diatonic third.
int ThirdBelow(int midi, int transpose) {
    static const bool inScale[12] = {true,  false, true,  false, true,  true,
                                     false, true,  false, true,  false, true};
    int found = 0;
    // Walks down a semitone at a time and stops at the second note of the scale. From E (76) in C
    // it passes 75, counts D (74), passes 73 and returns C (72). The distance is therefore three
    // or four semitones for a note of the scale, as the key demands.
    for (int m = midi - 1; m > midi - 6; --m) {
        if (inScale[((m - transpose) % 12 + 12) % 12] && ++found == 2)
            return m;
    }
    return midi - 3;
}

// `nextStep` is where the following note starts: the lead is one voice, so a
// note's release is cut short rather than ringing under its successor.
void AddLeadNote(std::vector<float> &bus, const LeadVoice &v, const Note &n, int nextStep,
                 int transpose, double gain) {
    Tone t;
    t.wave = Wave::Pulse;
    t.duty = v.duty;
    t.start = StepTime(n.step);
    // `hold` leaves a gap before the next note: four steps at 0.9 sound for 0.36 s of their 0.4 s.
    t.gate = n.len * kStepSec * v.hold;
    t.hzFrom = t.hzTo = MidiToHz(n.midi + transpose);
    t.env.attack = v.attack;
    t.env.decay = v.decay;
    t.env.sustain = v.sustain;
    // The release fills the gap but is never longer than the voice allows. Four steps at a hold of
    // 0.9 leave 0.04 s, which is used whole when the voice's limit is 0.05. With a hold of 1.0 the
    // gap is zero before another note, and the floor of 0.015 s still lets the note fade instead
    // of stopping dead.
    const double gap = StepTime(nextStep) - (t.start + t.gate);
    t.env.release = std::clamp(gap, 0.015, v.release);
    // Notes on the beat lean a little harder.
    t.gain = gain * v.level * (n.step % 4 == 0 ? 1.0 : 0.88);
    // Vibrato needs 0.1 s after its delay to reach full depth, so shorter notes go without. In the
    // chorus the delay is 0.18 s: a two-step note of 0.18 s stays plain, a four-step note of 0.36
    // s wavers.
    if (t.gate > v.vibratoDelay + 0.1) {
        t.vibratoHz = 5.5;
        t.vibratoSemis = v.vibratoSemis;
        t.vibratoDelay = v.vibratoDelay;
    }
    AddTone(bus, t);
}

void AddArpNote(std::vector<float> &bus, int step, double lenSteps, int midi, double duty,
                double release, double gain) {
    // The wave is left at its default, a pulse. midi already includes the transposition, unlike
    // the notes given to AddLeadNote.
    Tone t;
    t.duty = duty;
    t.start = StepTime(step);
    t.gate = lenSteps * kStepSec;
    t.hzFrom = t.hzTo = MidiToHz(midi);
    t.env.attack = 0.002;
    t.env.decay = 0.05;
    t.env.sustain = 0.45;
    t.env.release = release;
    t.gain = gain;
    AddTone(bus, t);
}

void AddBassNote(std::vector<float> &bus, int step, int lenSteps, int midi, double hold,
                 double release = 0.03) {
    Tone t;
    t.wave = Wave::Triangle;
    t.start = StepTime(step);
    t.gate = lenSteps * kStepSec * hold;
    t.hzFrom = t.hzTo = MidiToHz(midi);
    t.env.attack = 0.003;
    t.env.decay = 0.08;
    t.env.sustain = 0.8;
    t.env.release = release;
    // Notes that start a half bar are a little stronger. The test works on tune-wide steps because
    // every section starts on a multiple of 16.
    t.gain = step % 8 == 0 ? 1.0 : 0.9;
    AddTone(bus, t);
}

// Chord tones for the arpeggio, voiced between G3 and F#5.
std::vector<int> ArpTones(const Chord &c, int transpose) {
    const int root = (c.root + transpose) % 12;
    // Lifts the root to the first such pitch at or above G3 (55), so chords stay in one range
    // whatever their name. F (5) gives 55 + 10 = 65 and the tones 65, 69, 72, 77.
    const int base = 55 + ((root - 7) % 12 + 12) % 12;
    // The order root, third, fifth, octave matters: the patterns in ArpBar pick tones by index.
    return {base, base + (c.minor ? 3 : 4), base + 7, base + 12};
}

int BassRoot(const Chord &c, int transpose) {
    // Puts each root in the octave from 36 to 47. G raised by two semitones is 36 + 9 = 45.
    return 36 + (c.root + transpose) % 12;
}

// Adds sections to its buses as they are handed over. rng_ and seed_ move on with the drum hits,
// so the sections must come in the same order to give the same samples.
class Composer {
public:
    explicit Composer(std::size_t samples) : bus(samples), rng_(0x7A2B0110ULL) {}

    // firstBar counts from the start of the tune. next is null for the last section, which then
    // aims its bass at its own last chord and gets no fill.
    void Section(const SectionDef &s, int firstBar, const SectionDef *next) {
        const int first = firstBar * kStepsPerBar;
        const auto chords = ParseChords(s.chords, s.bars, s.name);
        const auto melody = ParseMelody(s.lead, first, s.bars * kStepsPerBar, s.name);
        // Rests are not in the melody, so a note followed by one gets the later note's step and
        // keeps its full release. The section's last note gets a point 64 steps past the end, so
        // its release is not cut either.
        auto nextStep = [&](std::size_t i) {
            return i + 1 < melody.size() ? melody[i + 1].step : first + s.bars * kStepsPerBar + 64;
        };
        for (std::size_t i = 0; i < melody.size(); ++i)
            AddLeadNote(bus.lead, s.voice, melody[i], nextStep(i), s.transpose, 1.0);
        if (s.harmonyFrom >= 0) {
            // The second voice keeps the lead's timing and envelope but has a square wave and no
            // vibrato, which sets it apart from the lead above it.
            LeadVoice v = s.voice;
            v.duty = 0.5;
            v.vibratoSemis = 0.0;
            for (std::size_t i = 0; i < melody.size(); ++i) {
                Note n = melody[i];
                if (n.step < first + s.harmonyFrom * kStepsPerBar)
                    continue;
                // ThirdBelow needs the sounding pitch, while AddLeadNote adds the transposition
                // itself, so it is added here and taken off again. A written 76 in the chorus
                // raised by two becomes 78, its third is 74, and 72 is passed on to sound as 74.
                n.midi = ThirdBelow(n.midi + s.transpose, s.transpose) - s.transpose;
                AddLeadNote(bus.harmony, v, n, nextStep(i), s.transpose, 1.0);
            }
        }
        const Chord nextChord =
            next ? ParseChords(next->chords, next->bars, next->name)[0] : chords.back();
        // The last bar leads into the next section, so its target root must use that section's
        // key. Chorus 2 ends on C and aims at the ending's F, both raised by two: 36 + 7 = 43.
        const int nextTranspose = next ? next->transpose : s.transpose;
        for (int bar = 0; bar < s.bars; ++bar) {
            const int barStep = first + bar * kStepsPerBar;
            const Chord &a = chords[bar * 2];
            const Chord &b = chords[bar * 2 + 1];
            const bool lastBar = bar == s.bars - 1;
            const int nextRoot = lastBar ? BassRoot(nextChord, nextTranspose)
                                         : BassRoot(chords[bar * 2 + 2], s.transpose);
            BassBar(s, bar, barStep, a, b, nextRoot);
            if (bar >= s.arpFrom)
                ArpBar(s, bar, barStep, a, b);
            DrumBar(s, bar, barStep, next != nullptr);
        }
    }

    Buses bus;

private:
    void BassBar(const SectionDef &s, int bar, int barStep, const Chord &a, const Chord &b,
                 int nextRoot) {
        const int ra = BassRoot(a, s.transpose);
        const int rb = BassRoot(b, s.transpose);
        // A slot is an eighth note, two steps long; slots 0 to 3 take the chord of the first half
        // bar and 4 to 7 that of the second.
        auto rootAt = [&](int slot) { return slot < 4 ? ra : rb; };
        Bass style = s.bass;
        if (style == Bass::Intro && bar >= 4)
            style = Bass::Octave;
        if (style == Bass::Ending && bar < 2)
            style = Bass::Drive;
        switch (style) {
        case Bass::Intro:
            AddBassNote(bus.bass, barStep, 8, ra, 0.95);
            AddBassNote(bus.bass, barStep + 8, 6, rb, 0.9);
            AddBassNote(bus.bass, barStep + 14, 2, rb + 12, 0.8);
            break;
        case Bass::Octave:
            for (int slot = 0; slot < 8; ++slot) {
                int m = rootAt(slot) + (slot % 2 ? 12 : 0);
                // Every other bar walks up through the fifth for a little lift.
                if (bar % 2 == 1 && slot == 6)
                    m = rootAt(slot) + 7;
                AddBassNote(bus.bass, barStep + slot * 2, 2, m, 0.75);
            }
            break;
        case Bass::Drive: {
            const int offsets[8] = {0, 0, 12, 0, 0, 0, 12, 7};
            for (int slot = 0; slot < 8; ++slot) {
                // From F (41) to G (43) the last slot plays 42 in place of the table's 41 + 7 =
                // 48. When the root stays the same there is nothing to lead to, and the fifth from
                // the table remains.
                int m = rootAt(slot) + offsets[slot];
                // The last eighth leans into the next chord from a semitone below.
                if (slot == 7 && nextRoot != rb)
                    m = nextRoot - 1;
                AddBassNote(bus.bass, barStep + slot * 2, 2, m, 0.85);
            }
            break;
        }
        // The lengths 6 + 2 + 4 + 2 + 2 fill the bar with a long note first, to suit a snare that
        // falls only on the middle beat.
        case Bass::HalfTime:
            AddBassNote(bus.bass, barStep, 6, ra, 0.95);
            AddBassNote(bus.bass, barStep + 6, 2, ra, 0.8);
            AddBassNote(bus.bass, barStep + 8, 4, rb + 7, 0.9);
            AddBassNote(bus.bass, barStep + 12, 2, rb + 12, 0.8);
            AddBassNote(bus.bass, barStep + 14, 2, rb + 7, 0.8);
            break;
        case Bass::Ending:
            // Only the third bar has a note here. It is held for 1.44 s and released over 0.5 s,
            // so it rings about 0.34 s into the final bar, which adds no bass of its own.
            if (bar == 2)
                AddBassNote(bus.bass, barStep, 16, ra, 0.9, 0.5);
            break;
        }
    }

    void ArpBar(const SectionDef &s, int bar, int barStep, const Chord &a, const Chord &b) {
        const auto ta = ArpTones(a, s.transpose);
        const auto tb = ArpTones(b, s.transpose);
        // The change of chord falls at step 8, which keeps the arpeggio in line with the two
        // halves used by the bass.
        auto tones = [&](int step) -> const std::vector<int> & { return step < 8 ? ta : tb; };
        Arp style = s.arp;
        if (style == Arp::Ending && bar < 2)
            style = Arp::Up;
        switch (style) {
        case Arp::None:
            break;
        case Arp::Up:
        case Arp::Down:
            for (int i = 0; i < 16; ++i) {
                // Up reads the tones 0, 1, 2, 3 and Down 3, 2, 1, 0, once per beat. A note lasts
                // 0.06 s plus 0.02 s of release, less than the 0.1 s step, so neighbours do not
                // run together.
                const int k = style == Arp::Up ? i % 4 : 3 - i % 4;
                AddArpNote(bus.arp, barStep + i, 0.6, tones(i)[k], 0.125, 0.02,
                           i % 4 == 0 ? 1.0 : 0.75);
            }
            break;
        case Arp::Alberti: {
            // Root, fifth, third, fifth in eighth notes, an octave above the other two moving
            // patterns' base tones.
            const int order[4] = {0, 2, 1, 2};
            for (int i = 0; i < 16; i += 2)
                AddArpNote(bus.arp, barStep + i, 1.2, tones(i)[order[(i / 2) % 4]] + 12, 0.25, 0.04,
                           0.7);
            break;
        }
        case Arp::Soft: {
            // One index per eighth note across the whole bar. The release of 0.15 s after a 0.1 s
            // note outlasts the 0.2 s spacing, so the notes blend slightly.
            const int order[8] = {0, 1, 2, 3, 2, 1, 2, 3};
            for (int i = 0; i < 16; i += 2)
                AddArpNote(bus.arp, barStep + i, 1.0, tones(i)[order[i / 2]] + 12, 0.5, 0.15, 0.6);
            break;
        }
        case Arp::Ending:
            if (bar == 2) {
                // All four tones start together as one held chord of 1.4 s plus its release.
                for (int k = 0; k < 4; ++k)
                    AddArpNote(bus.arp, barStep, 14.0, ta[k] + 12, 0.25, 0.5, 0.55);
            }
            break;
        }
    }

    // Gathers the bar's hits in a list first and renders them only at the end, because a fill has
    // to remove part of the pattern before it becomes sound.
    void DrumBar(const SectionDef &s, int bar, int barStep, bool hasNext) {
        std::vector<Hit> hits;
        const bool lastBar = bar == s.bars - 1;
        // A short snare run closes every eight bars, and leads into the final chord.
        const bool phraseEnd = (bar % 8 == 7 && !lastBar) || (s.drums == Drums::Ending && bar == 1);
        Drums style = s.drums;
        // The rest of the method works with the resolved style. That is why the first bar of the
        // ending, by now Drive, still gets its opening cymbal.
        if (style == Drums::Intro && bar >= 4)
            style = Drums::Beat;
        if (style == Drums::Ending && bar < 2)
            style = Drums::Drive;

        auto add = [&](int step, Drum d, double vel) { hits.push_back({step, d, vel}); };
        switch (style) {
        // Builds up bar by bar: kick alone for two bars, hats from the third, and one snare stroke
        // in the fourth to bring in the full beat.
        case Drums::Intro:
            for (int st = 0; st < 16; st += 4)
                add(st, Drum::Kick, 1.0);
            if (bar >= 2)
                for (int st = 0; st < 16; st += 2)
                    add(st, Drum::ClosedHat, st % 4 ? 0.75 : 0.5);
            if (bar == 3)
                add(12, Drum::Snare, 0.7);
            break;
        case Drums::Beat:
            add(0, Drum::Kick, 1.0);
            add(8, Drum::Kick, 0.95);
            add(10, Drum::Kick, 0.8);
            if (bar % 2 == 1)
                add(15, Drum::Kick, 0.7);
            add(4, Drum::Snare, 1.0);
            add(12, Drum::Snare, 1.0);
            // Eighths between the beats are louder than those on them, 0.75 against 0.5.
            for (int st = 0; st < 16; st += 2)
                add(st, Drum::ClosedHat, st % 4 ? 0.75 : 0.5);
            break;
        case Drums::Drive:
            for (int st = 0; st < 16; st += 4)
                add(st, Drum::Kick, 1.0);
            add(4, Drum::Snare, 1.0);
            add(12, Drum::Snare, 1.0);
            for (int st = 2; st < 16; st += 4)
                add(st, Drum::OpenHat, 0.55);
            for (int st = 1; st < 16; st += 2)
                add(st, Drum::ClosedHat, 0.35);
            break;
        case Drums::HalfTime:
            add(0, Drum::Kick, 1.0);
            add(10, Drum::Kick, 0.8);
            if (bar >= 8)
                add(6, Drum::Kick, 0.7);
            add(8, Drum::Snare, 1.0);
            if (bar % 2 == 1)
                add(15, Drum::Snare, 0.25);
            // From bar 12 the hats move from every second step to every step, which raises the
            // tension before the roll that closes the section.
            for (int st = 0; st < 16; st += bar >= 12 ? 1 : 2)
                add(st, Drum::ClosedHat, st % 4 == 2 ? 0.55 : 0.35);
            break;
        case Drums::Ending:
            if (bar == 2) {
                add(0, Drum::Kick, 1.0);
                add(0, Drum::Snare, 1.0);
                add(0, Drum::Crash, 1.0);
            }
            break;
        }

        // Cymbal on the first beat of each section and halfway through a chorus.
        if (bar == 0 && style != Drums::Ending)
            add(0, Drum::Crash, style == Drums::HalfTime ? 0.6 : 1.0);
        if (style == Drums::Drive && bar == 8)
            add(0, Drum::Crash, 0.85);

        // The cymbal is spared, so a fill never cuts off an accent already placed in the bar.
        auto clearFrom = [&](int from) {
            hits.erase(std::remove_if(
                           hits.begin(), hits.end(),
                           [&](const Hit &h) { return h.step >= from && h.drum != Drum::Crash; }),
                       hits.end());
        };
        // In a 16-bar section bar 7 takes this short run, while bar 15 is excluded from phraseEnd
        // and takes the section's own fill below. Clearing first keeps the run from doubling
        // strokes of the pattern.
        if (phraseEnd) {
            clearFrom(12);
            add(12, Drum::Snare, 0.6);
            add(13, Drum::Snare, 0.45);
            add(14, Drum::Snare, 0.75);
            add(15, Drum::Snare, 0.9);
        } else if (lastBar && hasNext) {
            switch (s.fill) {
            case Fill::None:
                break;
            case Fill::Toms:
                clearFrom(8);
                // clearFrom took away the pattern's kick as well, so the fill supplies its own on
                // the middle beat.
                add(8, Drum::Kick, 0.9);
                add(8, Drum::TomHigh, 0.9);
                add(9, Drum::TomHigh, 0.65);
                add(10, Drum::TomMid, 0.9);
                add(11, Drum::TomMid, 0.65);
                add(12, Drum::TomLow, 0.9);
                add(13, Drum::TomLow, 0.7);
                add(14, Drum::Snare, 0.9);
                add(15, Drum::Snare, 1.0);
                break;
            case Fill::Snare:
                clearFrom(8);
                add(8, Drum::Kick, 0.9);
                // Strokes grow from 0.5 at step 8 through about 0.79 at step 12 to 1.0 at step 15,
                // and close up from eighths to sixteenths.
                for (int st : {8, 10, 12, 13, 14, 15})
                    add(st, Drum::Snare, 0.5 + 0.5 * (st - 8) / 7.0);
                break;
            case Fill::Roll:
                clearFrom(0);
                add(0, Drum::Kick, 1.0);
                add(8, Drum::Kick, 1.0);
                // Eighths up to step 8, then sixteenths: 0, 2, 4, 6, 8, 9 and on to 15. The
                // strength climbs from 0.3 to 1.0 over the bar.
                for (int st = 0; st < 16; st += st < 8 ? 2 : 1)
                    add(st, Drum::Snare, 0.3 + 0.7 * st / 15.0);
                break;
            }
        }
        for (const Hit &h : hits)
            RenderHit(barStep + h.step, h.drum, h.vel);
    }

    void RenderHit(int step, Drum drum, double vel) {
        const double at = StepTime(step);
        // Every hit takes a new seed, even one whose sound has no noise of its own to vary much,
        // so repeated drums differ. An added or removed hit therefore alters the noise of all hits
        // after it, though each run still gives the same result.
        const std::uint64_t seed = ++seed_;
        switch (drum) {
        case Drum::Kick: {
            Tone body;
            body.wave = Wave::Sine;
            body.start = at;
            body.gate = 0.2;
            body.hzFrom = 150.0;
            body.hzTo = 46.0;
            // The pitch drops from 150 to 46 Hz within 0.07 s and then stays low for the rest of
            // the 0.3 s, which gives the punch followed by a thud.
            body.glide = 0.07;
            // The order is attack, decay, sustain, release. A sustain of 1 with no decay leaves
            // the fading to decayTau, while the release only makes sure the sound ends at zero.
            body.env = {0.001, 0.0, 1.0, 0.1};
            body.decayTau = 0.17;
            body.gain = vel;
            AddTone(bus.kick, body);
            Noise click;
            click.start = at;
            click.gate = 0.004;
            click.env = {0.0005, 0.0, 1.0, 0.006};
            click.shape = NoiseShape::Low;
            click.hzFrom = click.hzTo = 3000.0;
            click.gain = 0.4 * vel;
            click.seed = seed;
            AddNoise(bus.kick, click);
            break;
        }
        case Drum::Snare: {
            Noise rattle;
            rattle.start = at;
            rattle.gate = 0.02;
            rattle.env = {0.001, 0.0, 1.0, 0.2};
            rattle.decayTau = 0.07;
            rattle.shape = NoiseShape::Band;
            rattle.hzFrom = rattle.hzTo = 1900.0;
            rattle.q = 0.7;
            rattle.gain = vel;
            rattle.seed = seed;
            AddNoise(bus.snare, rattle);
            // Copies the timing, envelope and q, then changes what makes this the bright layer.
            // The seed is moved far from the run of hit seeds, so the two layers do not share the
            // same noise.
            Noise sizzle = rattle;
            sizzle.shape = NoiseShape::High;
            sizzle.hzFrom = sizzle.hzTo = 6000.0;
            sizzle.decayTau = 0.05;
            sizzle.gain = 0.45 * vel;
            sizzle.seed = seed + 1000003;
            AddNoise(bus.snare, sizzle);
            // A short falling tone under the noise gives the drum a body.
            Tone body;
            body.wave = Wave::Triangle;
            body.start = at;
            body.gate = 0.02;
            body.hzFrom = 210.0;
            body.hzTo = 165.0;
            body.glide = 0.05;
            body.env = {0.001, 0.0, 1.0, 0.1};
            body.decayTau = 0.05;
            body.gain = 0.7 * vel;
            AddTone(bus.snare, body);
            break;
        }
        case Drum::ClosedHat:
        case Drum::OpenHat: {
            // Both hats share this code: the open one is filtered a little lower, lasts 0.27 s
            // against 0.045 s, and is turned down to 0.8.
            const bool open = drum == Drum::OpenHat;
            Noise hat;
            hat.start = at;
            hat.gate = open ? 0.02 : 0.005;
            hat.env = {0.0008, 0.0, 1.0, open ? 0.25 : 0.04};
            hat.decayTau = open ? 0.09 : 0.016;
            hat.shape = NoiseShape::High;
            hat.hzFrom = hat.hzTo = open ? 7000.0 : 8000.0;
            hat.q = 0.7;
            // A touch of looseness in the hats keeps the groove from sounding stamped.
            hat.gain = vel * (0.92 + 0.16 * rng_.Unit()) * (open ? 0.8 : 1.0);
            hat.seed = seed;
            AddNoise(bus.hat, hat);
            break;
        }
        case Drum::Crash: {
            Noise crash;
            crash.start = at;
            crash.gate = 0.05;
            // With its gate the cymbal lasts 2.05 s, longer than a bar, so it rings over into the
            // next one.
            crash.env = {0.001, 0.0, 1.0, 2.0};
            crash.decayTau = 0.6;
            crash.shape = NoiseShape::High;
            crash.hzFrom = crash.hzTo = 4500.0;
            crash.q = 0.6;
            // About 0.68 of a cycle per sample, so some samples repeat the value before them and
            // roughen the noise.
            crash.holdHz = 30000.0;
            crash.gain = vel;
            crash.seed = seed;
            AddNoise(bus.crash, crash);
            break;
        }
        case Drum::TomHigh:
        case Drum::TomMid:
        case Drum::TomLow: {
            const double hz = drum == Drum::TomHigh ? 190.0 : drum == Drum::TomMid ? 140.0 : 105.0;
            Tone tom;
            tom.wave = Wave::Triangle;
            tom.start = at;
            tom.gate = 0.02;
            // Each tom falls to its own pitch from 1.7 times as high: the high one from 323 to 190
            // Hz. The skin noise is tied to the same pitch, six times as high, here 1140 Hz.
            tom.hzFrom = hz * 1.7;
            tom.hzTo = hz;
            tom.glide = 0.05;
            tom.env = {0.001, 0.0, 1.0, 0.22};
            tom.decayTau = 0.12;
            tom.gain = 0.9 * vel;
            AddTone(bus.kick, tom);
            Noise skin;
            skin.start = at;
            skin.gate = 0.01;
            skin.env = {0.001, 0.0, 1.0, 0.05};
            skin.shape = NoiseShape::Band;
            skin.hzFrom = skin.hzTo = hz * 6.0;
            skin.gain = 0.3 * vel;
            skin.seed = seed;
            AddNoise(bus.snare, skin);
            break;
        }
        }
    }

    Rng rng_;
    // Raised before use by each hit. Its start is fixed, so the noise is the same on every run.
    std::uint64_t seed_ = 0x51A7;
};

struct StereoGain {
    double left;
    double right;
};

// Constant-power pan, -1 = left, +1 = right; unity in the middle.
StereoGain Pan(double p, double gain) {
    const double angle = (p + 1.0) * kPi / 4.0;
    // The squares of the two gains always sum to twice the squared gain, so a voice keeps its
    // power wherever it sits. At p = 0.6 and gain 0.30 the sides get about 0.13 and 0.40; hard
    // left gets 1.41 times the gain.
    return {gain * std::cos(angle) * std::sqrt(2.0), gain * std::sin(angle) * std::sqrt(2.0)};
}

// Adds the bus to what l and r already hold, so the calls build up the mix. The loop runs over the
// bus's length, so l and r must be at least that long.
void MixBus(const std::vector<float> &bus, StereoGain g, double lowPassHz, std::vector<float> &l,
            std::vector<float> &r) {
    OnePoleLowPass lp;
    lp.SetCutoff(lowPassHz);
    for (std::size_t i = 0; i < bus.size(); ++i) {
        // Zero means no filter. It has to bypass Process, because a cutoff of 0 would hold the
        // output at silence.
        const double x = lowPassHz > 0.0 ? lp.Process(bus[i]) : bus[i];
        l[i] += static_cast<float>(x * g.left);
        r[i] += static_cast<float>(x * g.right);
    }
}

} // namespace

Tune RenderTune() {
    const std::vector<SectionDef> sections = Arrangement();
    int totalBars = 0;
    for (const SectionDef &s : sections)
        totalBars += s.bars;
    // 84 bars of 1.6 s make 134.4 s, and the tail brings the buffers to 134.6 s. The total has to
    // be known before the Composer allocates its buses.
    const double songSec = totalBars * kStepsPerBar * kStepSec;
    const auto samples = static_cast<std::size_t>((songSec + kTailSec) * kSampleRate);

    Composer composer(samples);
    Tune tune;
    int bar = 0;
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const SectionDef &s = sections[i];
        composer.Section(s, bar, i + 1 < sections.size() ? &sections[i + 1] : nullptr);
        const double start = bar * kStepsPerBar * kStepSec;
        bar += s.bars;
        // A section ends exactly where the next begins, since bar has already moved on. The echo
        // loop below relies on these entries matching `sections` one to one.
        tune.sections.push_back({s.name, start, bar * kStepsPerBar * kStepSec});
    }
    // Takes the tail into the last section, so its end is also the end of the buffer.
    tune.sections.back().end = songSec + kTailSec;
    Buses &b = composer.bus;

    // The lead's echo: a dotted-eighth tap on the right and a fainter second one
    // on the left, with the send set per section (the bridge sits in more space).
    std::vector<float> send(samples);
    {
        OnePoleLowPass warm;
        warm.SetCutoff(3500.0);
        std::size_t sec = 0;
        for (std::size_t i = 0; i < samples; ++i) {
            while (sec + 1 < tune.sections.size() &&
                   i >= static_cast<std::size_t>(tune.sections[sec].end * kSampleRate))
                ++sec;
            // The amount follows the section being played and is applied before the delay, so
            // echoes that spill over a boundary keep the level of the section they came from.
            send[i] = static_cast<float>(warm.Process(b.lead[i]) * sections[sec].voice.echo);
        }
    }
    // Three steps are 0.3 s, or 13230 samples. The loops start at one and two taps so that the
    // index never falls below zero.
    const auto tap = static_cast<std::size_t>(3 * kStepSec * kSampleRate);
    std::vector<float> echoRight(samples), echoLeft(samples);
    for (std::size_t i = tap; i < samples; ++i)
        echoRight[i] = send[i - tap];
    for (std::size_t i = 2 * tap; i < samples; ++i)
        echoLeft[i] = 0.5f * send[i - 2 * tap];

    std::vector<float> &left = tune.left;
    std::vector<float> &right = tune.right;
    left.assign(samples, 0.0f);
    right.assign(samples, 0.0f);
    MixBus(b.lead, Pan(-0.15, 0.30), 6500.0, left, right);
    // The echoes need no filter here because the send was already softened at 3500 Hz.
    MixBus(echoRight, Pan(0.6, 0.30), 0.0, left, right);
    MixBus(echoLeft, Pan(-0.6, 0.30), 0.0, left, right);
    MixBus(b.harmony, Pan(0.35, 0.13), 5000.0, left, right);
    MixBus(b.arp, Pan(0.3, 0.12), 5000.0, left, right);
    MixBus(b.bass, Pan(0.0, 0.42), 3000.0, left, right);
    MixBus(b.kick, Pan(0.0, 0.48), 0.0, left, right);
    MixBus(b.snare, Pan(0.1, 0.42), 0.0, left, right);
    MixBus(b.hat, Pan(-0.3, 0.13), 0.0, left, right);
    MixBus(b.crash, Pan(0.25, 0.10), 0.0, left, right);

    // Master: block any offset, round off the very top, then set the level.
    for (std::vector<float> *ch : {&left, &right}) {
        double x1 = 0.0, y1 = 0.0;
        OnePoleLowPass lp;
        lp.SetCutoff(12000.0);
        for (float &s : *ch) {
            // Each sample passes on only its change plus a slowly fading memory of earlier output.
            // A constant offset of 0.1 cancels against x1 and what is left shrinks by 0.9995 per
            // sample, while audible pitches pass almost untouched.
            const double y = s - x1 + 0.9995 * y1;
            // Must come before s is overwritten below, since the next round needs the unfiltered
            // input.
            x1 = s;
            y1 = y;
            s = static_cast<float>(lp.Process(y));
        }
        // Comes after both filters, so they cannot move the ends away from zero again, and before
        // the peak is measured, so the level is set on the final shape.
        FadeEdges(*ch, 0.005, 0.8);
    }
    const double peak = std::max(PeakOf(left), PeakOf(right));
    // Both channels share the larger peak and one factor, which keeps the stereo balance. At -7 dB
    // the louder channel peaks at about 0.447 of full scale.
    const float scale = static_cast<float>(DbToGain(kTunePeakDb) / peak);
    for (std::size_t i = 0; i < samples; ++i) {
        left[i] *= scale;
        right[i] *= scale;
    }
    return tune;
}

} // namespace snd

// Checks the generated sound files the way the game's loader and mixer will
// meet them: format, loudness, clean edges, lengths that suit how often each
// effect repeats, the tune's shape, and that a rebuild gives the same bytes.

#include <gtest/gtest.h>

// The full decoder (not only its declarations), as the game uses it.
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kSfxDir = fs::path(TARVOLO_TEST_DATA_DIR) / "sfx";

std::vector<unsigned char> ReadBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t Le(const unsigned char *p, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

struct Wav {
    int format = 0;
    int channels = 0;
    int rate = 0;
    int bits = 0;
    std::vector<double> samples; // -1..1
};

// Walks the RIFF chunks instead of assuming a 44-byte header.
::testing::AssertionResult ParseWav(const std::vector<unsigned char> &b, Wav &wav) {
    if (b.size() < 12 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 12) != "WAVE")
        return ::testing::AssertionFailure() << "not a RIFF/WAVE file";
    if (Le(&b[4], 4) + 8 != b.size())
        return ::testing::AssertionFailure()
               << "RIFF size " << Le(&b[4], 4) + 8 << " does not match file size " << b.size();
    bool haveFmt = false;
    bool haveData = false;
    std::size_t pos = 12;
    while (pos + 8 <= b.size()) {
        const std::string id(b.begin() + pos, b.begin() + pos + 4);
        const std::uint32_t size = Le(&b[pos + 4], 4);
        const std::size_t body = pos + 8;
        if (body + size > b.size())
            return ::testing::AssertionFailure() << "chunk " << id << " runs past the end";
        if (id == "fmt ") {
            if (size < 16)
                return ::testing::AssertionFailure() << "short fmt chunk";
            wav.format = static_cast<int>(Le(&b[body], 2));
            wav.channels = static_cast<int>(Le(&b[body + 2], 2));
            wav.rate = static_cast<int>(Le(&b[body + 4], 4));
            wav.bits = static_cast<int>(Le(&b[body + 14], 2));
            haveFmt = true;
        } else if (id == "data") {
            if (!haveFmt)
                return ::testing::AssertionFailure() << "data before fmt";
            for (std::size_t i = 0; i + 1 < size; i += 2) {
                const auto v = static_cast<std::int16_t>(Le(&b[body + i], 2));
                wav.samples.push_back(v / 32768.0);
            }
            haveData = true;
        }
        pos = body + size + (size & 1);
    }
    if (!haveFmt || !haveData)
        return ::testing::AssertionFailure() << "missing fmt or data chunk";
    return ::testing::AssertionSuccess();
}

double PeakOf(const std::vector<double> &s, std::size_t a, std::size_t b) {
    double p = 0.0;
    for (std::size_t i = a; i < b && i < s.size(); ++i)
        p = std::max(p, std::fabs(s[i]));
    return p;
}

double RmsOf(const std::vector<double> &s, std::size_t a, std::size_t b) {
    b = std::min(b, s.size());
    if (a >= b)
        return 0.0;
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i)
        sum += s[i] * s[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

double Db(double gain) {
    return gain > 0.0 ? 20.0 * std::log10(gain) : -999.0;
}

// Rough pitch from upward zero crossings in a stretch of a tone.
double CrossingsPerSecond(const std::vector<double> &s, std::size_t a, std::size_t b) {
    int n = 0;
    for (std::size_t i = a + 1; i < b; ++i)
        if (s[i - 1] < 0.0 && s[i] >= 0.0)
            ++n;
    return n * 44100.0 / static_cast<double>(b - a);
}

struct EffectCase {
    int slot;
    double maxSeconds; // how often the game can repeat it, or simply what feels short
    double belowDb;    // how far under the common loudness it is meant to sit
};

// Tally ticks repeat every 5, 6 and 3 frames and grass every 6; each must have
// died away before its next copy starts. Grass plays every 100 ms for as long
// as the kart is off the road and the time-bonus tick every 50 ms, up to 72
// times in a row: runs that long are heard as one sound, so both sit lower.
const EffectCase kEffects[] = {
    {1, 0.3, 0},      {2, 1.0, 0},      {3, 0.5, 0},      {4, 1.5, 0},  {5, 1.0, 0},
    {6, 5 / 60.0, 0}, {7, 6 / 60.0, 0}, {8, 3 / 60.0, 4}, {9, 0.8, 0},  {10, 6 / 60.0, 8},
    {11, 0.6, 0},     {95, 0.3, 0},     {96, 1.2, 0},     {98, 0.6, 0}, {99, 0.1, 0},
};

// Loudness over the part that sounds: the RMS of the 10 ms blocks within
// 20 dB of the loudest one, so a faint tail or trailing silence does not
// count against a sound.
double LoudnessDb(const std::vector<double> &s) {
    const std::size_t block = 441;
    std::vector<double> power;
    for (std::size_t a = 0; a < s.size(); a += block) {
        const double r = RmsOf(s, a, a + block);
        power.push_back(r * r);
    }
    const double gate = *std::max_element(power.begin(), power.end()) / 100.0;
    double sum = 0.0;
    int kept = 0;
    for (double p : power) {
        if (p >= gate) {
            sum += p;
            ++kept;
        }
    }
    return 10.0 * std::log10(sum / kept);
}

struct PitchCase {
    int slot;
    bool rising; // good things rise, bad things fall
};

const PitchCase kPitchCases[] = {
    {3, true}, {4, true}, {5, true}, {9, false}, {11, false},
};

fs::path EffectPath(int slot) {
    char name[16];
    std::snprintf(name, sizeof name, "%03d.wav", slot);
    return kSfxDir / name;
}

class EffectFile : public ::testing::TestWithParam<EffectCase> {};

TEST_P(EffectFile, IsCleanMonoPcmWithHeadroom) {
    const EffectCase &c = GetParam();
    Wav wav;
    ASSERT_TRUE(ParseWav(ReadBytes(EffectPath(c.slot)), wav)) << EffectPath(c.slot);
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.rate, 44100);
    EXPECT_EQ(wav.bits, 16);
    const auto &s = wav.samples;
    ASSERT_GT(s.size(), 441u) << "shorter than 10 ms";
    EXPECT_LE(s.size() / 44100.0, c.maxSeconds);

    // Headroom, so that several effects and the tune together do not clip.
    const double peak = PeakOf(s, 0, s.size());
    EXPECT_LE(Db(peak), -3.0 + 0.05);
    EXPECT_GT(Db(RmsOf(s, 0, s.size())), -30.0) << "nearly silent";

    // No click: the file starts and ends at rest and eases in and out.
    EXPECT_LE(std::fabs(s.front()), 0.002);
    EXPECT_LE(std::fabs(s.back()), 0.002);
    const std::size_t oneMs = 44;
    EXPECT_LT(PeakOf(s, 0, oneMs / 4), 0.25 * peak);
    EXPECT_LT(PeakOf(s, s.size() - oneMs, s.size()), 0.1 * peak);
}

INSTANTIATE_TEST_SUITE_P(Slots, EffectFile, ::testing::ValuesIn(kEffects),
                         [](const ::testing::TestParamInfo<EffectCase> &p) {
                             return "slot" + std::to_string(p.param.slot);
                         });

Wav LoadEffect(int slot) {
    Wav wav;
    EXPECT_TRUE(ParseWav(ReadBytes(EffectPath(slot)), wav)) << EffectPath(slot);
    return wav;
}

// The median of the effects' loudness, each raised by how far it is meant to sit below.
double CommonLoudnessDb() {
    std::vector<double> levels;
    for (const EffectCase &c : kEffects)
        levels.push_back(LoudnessDb(LoadEffect(c.slot).samples) + c.belowDb);
    std::sort(levels.begin(), levels.end());
    return levels[levels.size() / 2];
}

TEST(EffectMix, EveryEffectSoundsAsLoudAsTheOthersOrSitsLowerOnPurpose) {
    const double common = CommonLoudnessDb();
    for (const EffectCase &c : kEffects) {
        const double level = LoudnessDb(LoadEffect(c.slot).samples);
        EXPECT_NEAR(level + c.belowDb, common, 1.5)
            << "slot " << c.slot << " at " << level << " dB, the others at " << common << " dB";
    }
    // The square countdown beep once sat 8 dB over the star pickup.
    const double beep = LoudnessDb(LoadEffect(1).samples);
    const double pickup = LoudnessDb(LoadEffect(3).samples);
    EXPECT_LE(beep - pickup, 2.0) << "beep " << beep << " dB, pickup " << pickup << " dB";
}

class EffectPitch : public ::testing::TestWithParam<PitchCase> {};

TEST_P(EffectPitch, MovesTheWayItsMeaningSays) {
    const PitchCase &c = GetParam();
    Wav wav;
    ASSERT_TRUE(ParseWav(ReadBytes(EffectPath(c.slot)), wav));
    const auto &s = wav.samples;
    // Only the audible body counts, not the fade-out tail.
    const double floor = 0.1 * PeakOf(s, 0, s.size());
    std::size_t a = 0, b = s.size();
    while (a < b && std::fabs(s[a]) < floor)
        ++a;
    while (b > a && std::fabs(s[b - 1]) < floor)
        --b;
    ASSERT_GT(b - a, 4410u);
    const std::size_t quarter = (b - a) / 4;
    const double early = CrossingsPerSecond(s, a, a + quarter);
    const double late = CrossingsPerSecond(s, b - quarter, b);
    if (c.rising)
        EXPECT_GT(late, early * 1.15) << "early " << early << " Hz, late " << late << " Hz";
    else
        EXPECT_LT(late, early / 1.15) << "early " << early << " Hz, late " << late << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Slots, EffectPitch, ::testing::ValuesIn(kPitchCases),
                         [](const ::testing::TestParamInfo<PitchCase> &p) {
                             return "slot" + std::to_string(p.param.slot);
                         });

class Tune : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        short *pcm = nullptr;
        const std::string path = (kSfxDir / "ventricles.ogg").string();
        frames_ = stb_vorbis_decode_filename(path.c_str(), &channels_, &rate_, &pcm);
        if (frames_ > 0 && channels_ == 2) {
            for (int i = 0; i < frames_; ++i) {
                left_.push_back(pcm[2 * i] / 32768.0);
                right_.push_back(pcm[2 * i + 1] / 32768.0);
            }
        }
        std::free(pcm);
    }

    static std::size_t At(double seconds) { return static_cast<std::size_t>(seconds * 44100.0); }

    static int frames_;
    static int channels_;
    static int rate_;
    static std::vector<double> left_;
    static std::vector<double> right_;
};

int Tune::frames_ = 0;
int Tune::channels_ = 0;
int Tune::rate_ = 0;
std::vector<double> Tune::left_;
std::vector<double> Tune::right_;

TEST_F(Tune, DecodesAsStereoOfTwoToThreeMinutes) {
    ASSERT_GT(frames_, 0) << "stb_vorbis could not decode the tune";
    EXPECT_EQ(channels_, 2);
    EXPECT_EQ(rate_, 44100);
    const double seconds = frames_ / 44100.0;
    EXPECT_GE(seconds, 90.0);
    EXPECT_LE(seconds, 180.0);
}

TEST_F(Tune, IsAudibleThroughoutWithoutClipping) {
    ASSERT_FALSE(left_.empty());
    const double peak = std::max(PeakOf(left_, 0, left_.size()), PeakOf(right_, 0, right_.size()));
    EXPECT_LT(peak, 0.98);
    // It starts with "GO!", so it must not open on silence, and no stretch of
    // ten seconds may drop out.
    EXPECT_GT(Db(RmsOf(left_, 0, At(0.5))), -40.0);
    for (double t = 0.0; t + 10.0 < left_.size() / 44100.0 - 3.0; t += 10.0) {
        EXPECT_GT(Db(RmsOf(left_, At(t), At(t + 10.0))), -35.0) << "at " << t << " s";
        EXPECT_GT(Db(RmsOf(right_, At(t), At(t + 10.0))), -35.0) << "at " << t << " s";
    }
}

TEST_F(Tune, EndsInSilenceBecauseItPlaysOnce) {
    ASSERT_GT(left_.size(), At(1.0));
    const std::size_t n = left_.size();
    EXPECT_LT(Db(RmsOf(left_, n - At(0.25), n)), -50.0);
    EXPECT_LT(Db(RmsOf(right_, n - At(0.25), n)), -50.0);
}

TEST_F(Tune, IsTrulyStereo) {
    ASSERT_FALSE(left_.empty());
    std::vector<double> side(left_.size());
    for (std::size_t i = 0; i < left_.size(); ++i)
        side[i] = left_[i] - right_[i];
    // Panned voices leave a clear difference, yet far less than the sum.
    const double sideRms = RmsOf(side, 0, side.size());
    const double leftRms = RmsOf(left_, 0, left_.size());
    EXPECT_GT(sideRms, 0.05 * leftRms);
    EXPECT_LT(sideRms, 0.8 * leftRms);
}

// A little below the effects as heard: the mixer plays the mono effects at
// the centre, about 3 dB under the stereo tune, so in the files the tune's
// RMS lies 3 to 8 dB under the effects' loudness.
TEST_F(Tune, SitsALittleBelowTheEffects) {
    ASSERT_FALSE(left_.empty());
    const double tune =
        Db(std::max(RmsOf(left_, 0, left_.size()), RmsOf(right_, 0, right_.size())));
    const double effects = CommonLoudnessDb();
    EXPECT_LT(tune, effects - 3.0) << "effects at " << effects << " dB";
    EXPECT_GT(tune, effects - 8.0) << "effects at " << effects << " dB";
}

std::map<std::string, std::vector<unsigned char>> GenerateInto(const fs::path &dir) {
    const std::string command =
        std::string("\"") + TARVOLO_GEN_SOUND + "\" \"" + dir.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::map<std::string, std::vector<unsigned char>> files;
    for (const auto &entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = ReadBytes(entry.path());
    return files;
}

TEST(Generator, WritesTheSameBytesOnEveryRun) {
    std::string pattern = (fs::temp_directory_path() / "tarvolo_sound_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const auto first = GenerateInto(root / "a");
    const auto second = GenerateInto(root / "b");
    fs::remove_all(root);

    ASSERT_EQ(first.size(), std::size(kEffects) + 1);
    ASSERT_EQ(first.count("ventricles.ogg"), 1u);
    for (const EffectCase &c : kEffects)
        EXPECT_EQ(first.count(EffectPath(c.slot).filename().string()), 1u) << c.slot;
    for (const auto &[name, bytes] : first) {
        ASSERT_EQ(second.count(name), 1u) << name;
        EXPECT_TRUE(bytes == second.at(name)) << name << " differs between runs";
    }
}

} // namespace

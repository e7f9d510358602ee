// Damaged files and a hostile file system, met by the desktop backend
// without a display: tunes cut short or scrambled, sound files that are no
// sound, replays no game could have written, state files that cannot be
// read, disks that are full or read-only, and saves and recordings killed
// half-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <random>
#include <sched.h>
#include <set>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <ogg/ogg.h>

#include "ogg_tone.h"

#include "support/test_files.h"

#include "framework/common/replay.h"
#include "framework/framework.h"
#include "framework/glfw/audio.h"
#include "framework/glfw/files.h"
#include "framework/glfw/glfw_backend.h"
#include "framework/glfw/tune.h"
#include "framework/glfw/wav.h"

namespace {

using tonetest::EncodeTone;

// --- a tune of our own ---------------------------------------------------------

struct Page {
    size_t at, header, body; // offset, header bytes, body bytes
};

std::vector<Page> Pages(const std::string &file) {
    std::vector<Page> pages;
    size_t at = 0;
    while (at + 27 <= file.size() && file.compare(at, 4, "OggS") == 0) {
        size_t segments = uint8_t(file[at + 26]);
        size_t body = 0;
        for (size_t s = 0; s < segments && at + 27 + s < file.size(); ++s)
            body += uint8_t(file[at + 27 + s]);
        pages.push_back({at, 27 + segments, body});
        at += 27 + segments + body;
    }
    return pages;
}

// Gives every page a correct checksum again, so that damage inside a page
// reaches the decoder instead of being dropped by the page reader.
void FixChecksums(std::string &file) {
    for (const Page &p : Pages(file)) {
        if (p.at + p.header + p.body > file.size())
            break;
        ogg_page og;
        og.header = reinterpret_cast<unsigned char *>(&file[p.at]);
        og.header_len = long(p.header);
        og.body = reinterpret_cast<unsigned char *>(&file[p.at + p.header]);
        og.body_len = long(p.body);
        ogg_page_checksum_set(&og);
    }
}

struct Decoded {
    bool opened = false;
    std::string why, damage;
    long frames = 0;
    int channels = 0;
    double loudness = 0; // RMS of what was decoded
};

// More than any test tune can give, looped or not.
constexpr long kMostFrames = 20'000'000;

// Decodes all of it, a buffer at a time as the tune's thread does. The
// decoder gets an exact copy, so AddressSanitizer sees any read past its end.
Decoded DecodeAll(const std::string &file, bool loop = false, long stopAfter = 0) {
    Decoded d;
    backend::TuneDecoder tune;
    d.opened = tune.Open(file, &d.why);
    if (!d.opened)
        return d;
    d.channels = tune.Channels();
    std::vector<int16_t> pcm(size_t(4096) * size_t(d.channels));
    double sum = 0;
    // Every call must make progress or end: this many calls of nothing is a hang.
    for (int idle = 0; idle < 3;) {
        int n = tune.Read(pcm.data(), 4096, loop);
        if (n < 0 || n > 4096) {
            ADD_FAILURE() << "Read gave " << n << " frames";
            break;
        }
        idle = n == 0 ? idle + 1 : 0;
        for (int i = 0; i < n * d.channels; ++i)
            sum += double(pcm[size_t(i)]) * pcm[size_t(i)];
        d.frames += n;
        if (stopAfter > 0 && d.frames >= stopAfter)
            break;
        if (d.frames > kMostFrames) {
            ADD_FAILURE() << "no end after " << d.frames << " frames";
            break;
        }
    }
    d.damage = tune.Damage();
    d.loudness = d.frames > 0 ? std::sqrt(sum / double(d.frames * d.channels)) : 0;
    return d;
}

class TuneDamage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        good = new std::string(EncodeTone(6.0, 22050, 2, 7));
        goodFrames = DecodeAll(*good).frames;
    }
    static void TearDownTestSuite() { delete good; }
    static std::string *good;
    static long goodFrames;
};
std::string *TuneDamage::good = nullptr;
long TuneDamage::goodFrames = 0;

TEST_F(TuneDamage, AGoodTunePlaysWholeAndClean) {
    Decoded d = DecodeAll(*good);
    ASSERT_TRUE(d.opened) << d.why;
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.damage, "");
    EXPECT_EQ(d.frames, 6 * 22050);
    EXPECT_GT(d.loudness, 3000); // a 0.3 sine reads about 6950
}

TEST_F(TuneDamage, DamagedTunesPlayWhatTheyCanAndSaySo) {
    const std::vector<Page> pages = Pages(*good);
    ASSERT_GE(pages.size(), 6u);
    const Page &mid = pages[pages.size() / 2];
    const size_t audioStart = pages[2].at; // two pages of headers come first
    const std::string &g = *good;

    std::string flipped = g;
    flipped[mid.at + mid.header + mid.body / 2] ^= 0x5a; // its checksum now fails
    std::string zeroed = g;
    std::fill(zeroed.begin() + long(g.size() / 2), zeroed.begin() + long(g.size() / 2 + 1500), 0);
    std::string stray = g.substr(0, mid.at) + std::string(777, '\x42') + g.substr(mid.at);
    std::string leftOut = g.substr(0, mid.at) + g.substr(mid.at + mid.header + mid.body);
    std::string noEnd = g;
    noEnd[pages.back().at + 5] &= ~0x04; // the last page no longer ends the stream
    FixChecksums(noEnd);
    std::string otherRate = g + EncodeTone(0.5, 44100, 2, 8);
    std::string sameRate = g + EncodeTone(0.5, 22050, 1, 9);
    std::string noChannels = g;
    noChannels[pages[0].header + 11] = 0; // the identification header's channel count
    FixChecksums(noChannels);
    std::string noRate = g;
    std::fill(noRate.begin() + long(pages[0].header + 12),
              noRate.begin() + long(pages[0].header + 16), 0);
    FixChecksums(noRate);

    enum Plays { Nothing, Part, All };
    struct Case {
        const char *name;
        std::string file;
        bool opens;
        Plays plays;
        const char *damage; // "" for none, "*" for any
    } cases[] = {
        {"empty", "", false, Nothing, ""},
        {"no Ogg at all", std::string(5000, 'O'), false, Nothing, ""},
        {"the first page only", g.substr(0, pages[1].at), false, Nothing, ""},
        {"cut inside the headers", g.substr(0, pages[1].at + pages[1].header + 10), false, Nothing,
         ""},
        {"headers and no sound", g.substr(0, audioStart), true, Nothing, "cut short"},
        {"cut at a third of the sound", g.substr(0, audioStart + (g.size() - audioStart) / 3), true,
         Part, "cut short"},
        {"cut a page before the end", g.substr(0, pages.back().at), true, Part, "cut short"},
        {"cut one byte short", g.substr(0, g.size() - 1), true, Part, "cut short"},
        {"a page that fails its checksum", flipped, true, Part, "damaged or stray bytes"},
        {"1500 bytes zeroed", zeroed, true, Part, "*"},
        {"stray bytes between pages", stray, true, All, "damaged or stray bytes"},
        {"a page left out", leftOut, true, Part, "parts that cannot be decoded"},
        {"no end-of-stream mark", noEnd, true, All, "cut short"},
        {"a chained part at another rate", otherRate, true, All, "a part at another sample rate"},
        {"a chained mono part", sameRate, true, All, ""},
        {"no channels", noChannels, false, Nothing, ""},
        {"no sample rate", noRate, false, Nothing, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = DecodeAll(c.file);
        ASSERT_EQ(d.opened, c.opens) << d.why;
        if (!c.opens) {
            EXPECT_FALSE(d.why.empty());
            continue;
        }
        if (std::string(c.damage) == "*")
            EXPECT_NE(d.damage, "");
        else
            EXPECT_EQ(d.damage, c.damage);
        switch (c.plays) {
        case Nothing:
            EXPECT_EQ(d.frames, 0);
            break;
        case Part:
            EXPECT_GT(d.frames, 0);
            EXPECT_LT(d.frames, goodFrames);
            break;
        case All:
            EXPECT_GE(d.frames, goodFrames);
            break;
        }
    }
}

TEST_F(TuneDamage, EveryCutAndScrambledPageEndsCleanly) {
    const std::string &g = *good;
    // Every length, in steps that land on every part of a page.
    for (size_t n = 0; n <= g.size(); n += 97) {
        Decoded d = DecodeAll(g.substr(0, n));
        if (d.opened) {
            EXPECT_LE(d.frames, goodFrames) << "cut at " << n;
            EXPECT_EQ(d.damage.empty(), n == g.size()) << "cut at " << n;
        }
    }
    // Scrambled bytes with the checksums put right: the decoder itself gets
    // the damage, headers included.
    std::mt19937 rng(20240611);
    const size_t size = g.size();
    for (int trial = 0; trial < 300; ++trial) {
        std::string bad = g;
        int hits = 1 + int(rng() % 8);
        for (int k = 0; k < hits; ++k) {
            // Half the damage goes into the first 4 KiB, where the headers are.
            size_t at = (rng() & 1) ? rng() % std::min<size_t>(size, 4096) : rng() % size;
            bad[at] = char(rng());
        }
        FixChecksums(bad);
        Decoded d = DecodeAll(bad);
        if (d.opened) {
            EXPECT_LE(d.frames, 8 * goodFrames) << "trial " << trial;
            EXPECT_TRUE(d.channels == 1 || d.channels == 2);
        }
    }
}

TEST_F(TuneDamage, LoopingGoesOnOnlyWhileThereIsSound) {
    Decoded looped = DecodeAll(*good, true, 3 * goodFrames);
    EXPECT_GE(looped.frames, 3 * goodFrames);
    EXPECT_EQ(looped.damage, "");
    // Nothing but headers: a looping tune of nothing must end, not spin.
    const std::vector<Page> pages = Pages(*good);
    ASSERT_GE(pages.size(), 3u);
    Decoded empty = DecodeAll(good->substr(0, pages[2].at), true);
    EXPECT_TRUE(empty.opened);
    EXPECT_EQ(empty.frames, 0);
    // Cut short, it loops over what there is.
    Decoded part = DecodeAll(good->substr(0, pages[pages.size() / 2].at), true, 2 * goodFrames);
    EXPECT_GE(part.frames, 2 * goodFrames);
    EXPECT_EQ(part.damage, "cut short");
}

TEST_F(TuneDamage, SixChannelsAreMixedDownToTwo) {
    Decoded d = DecodeAll(EncodeTone(0.5, 22050, 6, 3));
    ASSERT_TRUE(d.opened) << d.why;
    EXPECT_EQ(d.channels, 2);
    EXPECT_EQ(d.frames, 11025);
    EXPECT_GT(d.loudness, 500);
    EXPECT_EQ(d.damage, "");
}

// --- running a case in a process of its own ------------------------------------------

constexpr int kSkipped = 77;

struct Child {
    int status = -1; // exit status, or -1 when killed
    std::string err; // what it wrote to stderr
};

// Runs `body` in a forked process, so that mounts, lost privileges, limits
// and the backend's once-only messages stay there. Its return value is the
// exit status.
template <typename F> Child RunInChild(const std::string &work, F body) {
    std::string errPath = work + "/child.stderr";
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(fd, 2);
        close(fd);
        int status = body();
        std::fflush(stderr);
        _exit(status);
    }
    Child c;
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw))
        c.status = WEXITSTATUS(raw);
    backend::ReadFileLimited(errPath, 1 << 20, c.err);
    unlink(errPath.c_str());
    return c;
}

using test_files::CountLines;

// Drops root for the unprivileged user, since root reads and writes past any
// permission. False when there is no such user to become.
bool BecomeNobody() {
    if (geteuid() != 0)
        return true;
    return setgroups(0, nullptr) == 0 && setgid(65534) == 0 && setuid(65534) == 0;
}

// A private mount namespace with a small tmpfs at `dir`; false where this
// process may not mount (not root, or a container that forbids it).
bool MountSmallDisk(const std::string &dir, const char *size) {
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    std::string options = std::string("size=") + size + ",mode=0777";
    return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        dir = test_files::MakeTempDir("tarvolo-faults");
        ASSERT_FALSE(dir.empty());
        chmod(dir.c_str(), 0777); // the unprivileged user works in here too
        work = test_files::MakeTempDir("tarvolo-faults-work");
        ASSERT_FALSE(work.empty());
        chmod(work.c_str(), 0777);
    }
    void TearDown() override {
        test_files::RemoveTree(dir);
        test_files::RemoveTree(work);
    }
    void Write(const std::string &path, const std::string &bytes) {
        test_files::WriteFile(path, bytes);
    }
    std::string Read(const std::string &path) { return test_files::ReadFile(path); }
    std::set<std::string> Entries(const std::string &folder) { return test_files::Entries(folder); }
    std::string dir;  // where the faults are
    std::string work; // the test's own files: what a child wrote, its results
};

// --- sounds and tunes through the framework --------------------------------------------

using SoundFiles = TempDir;

// Waits until `text` holds `needle`, for at most a few seconds.
bool WaitFor(const std::function<std::string()> &text, const std::string &needle) {
    for (int i = 0; i < 250; ++i) {
        if (text().find(needle) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(SoundFiles, DamagedSoundsAndTunesAreSkippedAndReportedOnce) {
    std::string tone = EncodeTone(2.0, 22050, 2, 5);
    Write(dir + "/good.ogg", tone);
    Write(dir + "/cut.ogg", tone.substr(0, tone.size() * 2 / 3));
    Write(dir + "/bad.ogg", std::string(4000, 'O'));
    Write(dir + "/empty.wav", "");
    // A good mono 16-bit sound, and the same with its format chunk scrambled.
    const char header[] = "RIFF\x2c\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0"
                          "\x44\xac\0\0\x02\0\x10\0data\x08\0\0\0";
    std::string wav = std::string(header, sizeof header - 1) + std::string(8, '\x10');
    Write(dir + "/good.wav", wav);
    std::string corrupt = wav;
    std::fill(corrupt.begin() + 20, corrupt.begin() + 36, '\xee');
    Write(dir + "/corrupt.wav", corrupt);

    Child c = RunInChild(work, [&] {
        setenv("ALSOFT_DRIVERS", "null", 1); // a device that plays to nowhere
        unsetenv("ALSOFT_CONF");
        backend::Config config;
        config.dataDir = dir;
        backend::Configure(config);
        int wrong = 0;
        for (int round = 0; round < 2; ++round) {
            wrong += LoadSound("empty.wav") != 0;
            wrong += LoadSound("corrupt.wav") != 0;
            wrong += LoadSound("missing.wav") != 0;
            wrong += LoadSound("good.wav") == 0;
        }
        std::string errPath = work + "/child.stderr";
        auto err = [&] {
            std::fflush(stderr);
            std::string t;
            backend::ReadFileLimited(errPath, 1 << 20, t);
            return t;
        };
        PlayMusic("bad.ogg", 0);
        PlayMusic("bad.ogg", 0);
        PlayMusic("missing.ogg", 0);
        PlayMusic("cut.ogg", 1);
        wrong += !WaitFor(err, "cut.ogg");
        PlayMusic("cut.ogg", 0);
        // Requests faster than the tune's thread can follow them.
        std::mt19937 rng(5);
        for (int i = 0; i < 300; ++i) {
            switch (rng() % 5) {
            case 0:
                PlayMusic(rng() % 2 ? "good.ogg" : "cut.ogg", int(rng() % 2));
                break;
            case 1:
                StopMusic();
                break;
            case 2:
                PauseMusic();
                break;
            default:
                ResumeMusic();
            }
            if (rng() % 4 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        }
        PlayMusic("good.ogg", 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        backend::ShutdownAudio();
        return wrong;
    });
    ASSERT_EQ(c.status, 0) << c.err;
    struct Line {
        const char *name, *says;
    } lines[] = {
        {"empty.wav: ", "not a playable WAV sound"},
        {"corrupt.wav: ", "not a playable WAV sound"},
        {"bad.ogg: ", "not an Ogg Vorbis tune"},
        {"missing.ogg: ", "cannot read the tune"},
        {"cut.ogg: ", "damaged Ogg Vorbis tune (cut short)"},
    };
    for (const Line &l : lines) {
        std::string line = std::string("tarvolo: ") + l.name;
        size_t at = c.err.find(line);
        ASSERT_NE(at, std::string::npos) << l.name << " not reported:\n" << c.err;
        EXPECT_EQ(c.err.find(line, at + 1), std::string::npos) << l.name << " reported twice";
        EXPECT_NE(c.err.find(l.says, at), std::string::npos) << c.err;
    }
    EXPECT_EQ(CountLines(c.err), 5) << c.err;
}

TEST_F(SoundFiles, ACutTuneIsHeardUpToTheCut) {
    // Through the real streaming, into OpenAL Soft's wave-file device: the
    // part of the tune before the cut reaches the mix.
    std::string tone = EncodeTone(4.0, 44100, 2, 5);
    Write(dir + "/cut.ogg", tone.substr(0, tone.size() * 2 / 3));
    std::string mixPath = work + "/mix.wav";
    Write(work + "/alsoft.conf", "[general]\ndrivers = wave\nchannels = stereo\n"
                                 "sample-type = int16\nfrequency = 44100\n[wave]\nfile = " +
                                     mixPath + "\n");
    Child c = RunInChild(work, [&] {
        setenv("ALSOFT_CONF", (work + "/alsoft.conf").c_str(), 1);
        unsetenv("ALSOFT_DRIVERS");
        backend::Config config;
        config.dataDir = dir;
        backend::Configure(config);
        PlayMusic("cut.ogg", 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        backend::ShutdownAudio(); // the wave device finishes its file here
        return 0;
    });
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_NE(c.err.find("cut.ogg: damaged Ogg Vorbis tune (cut short)"), std::string::npos)
        << c.err;
    std::string bytes = Read(mixPath);
    backend::WavData mix;
    std::string why;
    ASSERT_TRUE(
        backend::ParseWav(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), mix, &why))
        << why;
    ASSERT_EQ(mix.bitsPerSample, 16);
    // The first half second of the mix: the tune, a 0.3 sine, is in it.
    size_t samples = std::min(mix.samples.size() / 2, size_t(44100));
    double sum = 0;
    for (size_t i = 0; i < samples; ++i) {
        double v = int16_t(mix.samples[2 * i] | mix.samples[2 * i + 1] << 8);
        sum += v * v;
    }
    EXPECT_GT(std::sqrt(sum / double(samples ? samples : 1)), 300.0);
}

// --- replays ------------------------------------------------------------------------------

using ReplayFaults = TempDir;

std::string Hex32(uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// A replay of this game's format: the header, `body`, and an end line that
// says `updates` and vouches for the rest.
std::string Sealed(const std::string &body, int64_t updates) {
    std::string text = "tarvolo-replay 2\ngame 1.0.0\nstate\n" + body;
    return text + "end " + std::to_string(updates) + " " + Hex32(replay::Crc32(text)) + "\n";
}

std::string Repeat(const std::string &line, int times) {
    std::string out;
    for (int k = 0; k < times; ++k)
        out += line;
    return out;
}

const std::string kStart = "S640x480 Q1920x1080:8,8,8 V60 K100 c\n";

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

TEST_F(ReplayFaults, HostileReplaysAreRefusedAtOnceInOneLine) {
    ASSERT_EQ(mkfifo((dir + "/pipe.rpl").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder.rpl").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zeros.rpl").c_str()), 0);
    Write(dir + "/huge.rpl", Sealed(kStart, 0));
    ASSERT_EQ(truncate((dir + "/huge.rpl").c_str(), 65 << 20), 0);
    struct Case {
        const char *name;
        std::string bytes; // written to NAME.rpl unless it is already there
        const char *says;
    } cases[] = {
        {"pipe", "", "it is a named pipe"},
        {"folder", "", "it is a folder"},
        {"zeros", "", "it is a device"},
        {"missing", "", "No such file"},
        {"huge", "", "too large to be a replay"},
        {"window-32767", Sealed("S32767x32767 Q1920x1080:8,8,8 V60 K100 c\n3\n", 3),
         "a window of 32767 x 32767 pixels, more than any display has"},
        {"window-65536", Sealed("S65536x65536 Q1920x1080:8,8,8 V60 K100 c\n3\n", 3),
         "a window of 65536 x 65536 pixels"},
        {"window-16384", Sealed("S16384x16384 Q1920x1080:8,8,8 V60 K100 c\n3\n", 3),
         "a window of 16384 x 16384 pixels"},
        {"window-later", Sealed(kStart + "3\nS640x65536 u r\n", 4), "a window of 640 x 65536"},
        {"desktop", Sealed("S640x480 Q100000x100000:8,8,8 V60 K100 c\n3\n", 3),
         "a desktop of 100000 x 100000 pixels"},
        {"repeat-said", Sealed(kStart + "268435456\n", 268435456),
         "its end line says 268435456 updates, more than 24 hours"},
        {"repeat", Sealed(kStart + "268435456\n", 3), "a line repeated 268435456 times"},
        {"nine-repeats", Sealed(kStart + Repeat("268435456\n", 9), 3),
         "a line repeated 268435456 times"},
        {"a-megabyte-of-repeats", Sealed(kStart + Repeat("*5000000 u r\n", 80000), 60),
         "more updates than the 60 it says"},
        {"nine-days", Sealed(kStart + Repeat("*5000000 u r\n", 9), 45000000),
         "45000000 updates, more than 24 hours"},
        {"a-day-and-one", Sealed(kStart + "5184001\n", 5184001), "more than 24 hours"},
        {"renders-only", Sealed(kStart + Repeat("*5000000 r\n", 5), 0), "callbacks without a mark"},
        {"clock", Sealed("S640x480 Q1920x1080:8,8,8 V60 K2147483647 c\n3\n", 3),
         "its clock runs past what the game can count"},
        {"update-count-wraps", Sealed(kStart + Repeat("268435456\n", 9), -1879048192),
         "its end line is unreadable"},
        {"cut-before-a-mark", "tarvolo-replay 2\ngame 1.0.0\nstate\n" + kStart + "300\n",
         "is truncated"},
    };
    // A pipe once kept the game waiting for a writer for ever; if anything
    // still does, the alarm ends this test.
    alarm(60);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir + "/" + c.name + ".rpl";
        if (!c.bytes.empty())
            Write(path, c.bytes);
        replay::Player player;
        std::string error;
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(player.Load(path, "1.0.0", error));
        EXPECT_LT(Seconds(start), 2.0) << "not at once";
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    alarm(0);
}

// What a recording that was cut off left in `folder`: the target's bytes
// and the part files beside it.
struct Left {
    std::string target;
    std::vector<std::string> parts;
};

Left LeftIn(const std::string &folder, const std::string &name) {
    Left left;
    backend::ReadFileLimited(folder + "/" + name, 1 << 26, left.target);
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string n = e->d_name;
            if (n.rfind(name + ".", 0) == 0 && n.size() > 5 && n.substr(n.size() - 5) == ".part")
                left.parts.push_back(folder + "/" + n);
        }
        closedir(d);
    }
    return left;
}

// Waits (up to a minute) until a recording into `name` has its part file
// and, when `flushed`, until that file has grown past what opening it wrote.
bool WaitForPart(const std::string &folder, const std::string &name, bool flushed) {
    long first = -1;
    for (int i = 0; i < 60000; ++i) {
        Left left = LeftIn(folder, name);
        struct stat st;
        if (left.parts.size() == 1 && stat(left.parts[0].c_str(), &st) == 0) {
            if (!flushed)
                return true;
            if (first <= 0)
                first = long(st.st_size); // the header, once it is there
            else if (long(st.st_size) > first)
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Records a game that never ends: keys pressed and let go, the clock as the
// desktop's, a seed check every ten seconds. Returns only when killed, or
// after `updates` updates with the replay committed (0) or not (4, and
// `error` says why).
int RecordForEver(const std::string &target, int64_t updates = -1, std::string *why = nullptr) {
    replay::Recorder rec;
    std::string ignored;
    std::string &error = why != nullptr ? *why : ignored;
    if (!rec.Open(target, "1.0.0", "7|8|9|", error))
        return 3;
    replay::Seen seen;
    seen.deviceW = 640;
    seen.deviceH = 480;
    seen.desktop = {1920, 1080, 8, 8, 8};
    seen.rate = 60;
    seen.clock = 100;
    replay::Outcome after{1234, "7|8|9|"};
    rec.Record(replay::Event::Create, seen, after);
    int64_t clock = seen.clock;
    int remainder = 0;
    for (int64_t k = 0; k != updates; ++k) {
        replay::AdvanceClock(clock, remainder, seen.rate);
        seen.clock = int(clock);
        seen.input.down[KEY_LEFT] = (k / 20) % 2;
        seen.input.hits[KEY_LEFT] = k % 40 == 0;
        after.seed = uint32_t(k / 600);
        rec.Record(replay::Event::Update, seen, after);
        seen.input.hits[KEY_LEFT] = 0;
        rec.Record(replay::Event::Render, seen, after);
        if (k % 64 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return rec.Commit(after, error) ? 0 : 4;
}

TEST_F(ReplayFaults, AKilledRecordingLeavesTheTargetAndAReplayUpToItsLastFlush) {
    const std::string target = dir + "/race.rpl";
    Write(target, "the player's own replay");
    std::mt19937 rng(161616);
    int cutShort = 0, beforeAFlush = 0;
    for (int kill = 0; kill < 40; ++kill) {
        pid_t pid = fork();
        if (pid == 0)
            _exit(RecordForEver(target));
        ASSERT_GT(pid, 0);
        // A busy machine may take long to start the child: wait until its
        // part file is there and, for every other kill, until it has flushed
        // past its header, then kill it at a random moment after that.
        ASSERT_TRUE(WaitForPart(dir, "race.rpl", kill % 2 == 0)) << "after kill " << kill;
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 300000));
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        Left left = LeftIn(dir, "race.rpl");
        ASSERT_EQ(left.target, "the player's own replay") << "after kill " << kill;
        ASSERT_EQ(left.parts.size(), 1u) << "after kill " << kill;
        replay::Player player;
        std::string error;
        if (player.Load(left.parts[0], "1.0.0", error)) {
            EXPECT_TRUE(player.CutShort());
            EXPECT_GT(player.Updates(), 0);
            ++cutShort;
        } else {
            // Killed before its first flush: nothing that plays, and it says so.
            EXPECT_TRUE(error.find("truncated") != std::string::npos ||
                        error.find("is empty") != std::string::npos)
                << error;
            ++beforeAFlush;
        }
        unlink(left.parts[0].c_str());
    }
    std::printf("%d kills left a replay cut short, %d came before the first flush\n", cutShort,
                beforeAFlush);
    EXPECT_GT(cutShort, 20);
    // Left to finish, the recording takes the target's place, and no part is left.
    ASSERT_EQ(RecordForEver(target, 1000), 0);
    Left left = LeftIn(dir, "race.rpl");
    EXPECT_TRUE(left.parts.empty());
    replay::Player player;
    std::string error;
    ASSERT_TRUE(player.Load(target, "1.0.0", error)) << error;
    EXPECT_FALSE(player.CutShort());
    EXPECT_EQ(player.Updates(), 1000);
}

TEST_F(ReplayFaults, AFullDiskCostsOnlyTheRecording) {
    const std::string folder = dir + "/disk";
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
    const std::string target = folder + "/race.rpl";
    const std::string result = work + "/result";
    Child c = RunInChild(work, [&] {
        if (!MountSmallDisk(folder, "64k"))
            return kSkipped;
        std::ofstream(target) << "the player's own replay";
        // Far more than 64 KiB: the disk fills half-way.
        std::string why;
        int status = RecordForEver(target, 200000, &why);
        std::ofstream(work + "/why") << why;
        Left left = LeftIn(folder, "race.rpl");
        replay::Player player;
        std::string error;
        bool plays = left.parts.size() == 1 && player.Load(left.parts[0], "1.0.0", error);
        std::ofstream(result) << status << " " << (left.target == "the player's own replay") << " "
                              << plays << " " << player.CutShort() << " " << player.Updates()
                              << "\n";
        return 0;
    });
    if (c.status == kSkipped)
        GTEST_SKIP() << "cannot mount a small disk here";
    ASSERT_EQ(c.status, 0) << c.err;
    std::string got = Read(result);
    int status = 0, kept = 0, plays = 0, cut = 0;
    long updates = 0;
    ASSERT_EQ(std::sscanf(got.c_str(), "%d %d %d %d %ld", &status, &kept, &plays, &cut, &updates),
              5)
        << got;
    EXPECT_EQ(status, 4) << "the commit must fail";
    // One line: what failed, and where what was flushed before it is.
    std::string why = Read(work + "/why");
    EXPECT_NE(why.find("cannot write the replay " + folder + "/race.rpl"), std::string::npos)
        << why;
    EXPECT_NE(why.find("No space left on device"), std::string::npos) << why;
    EXPECT_NE(why.find("up to the last flush is in " + folder + "/race.rpl."), std::string::npos)
        << why;
    EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    EXPECT_EQ(kept, 1) << "the target changed";
    EXPECT_EQ(plays, 1) << "what was flushed before the disk filled does not play";
    EXPECT_EQ(cut, 1);
    EXPECT_GT(updates, 1000);
}

TEST_F(ReplayFaults, ARecordingIsNeverPutInThePlaceOfWhatIsNoFile) {
    ASSERT_EQ(mkdir((dir + "/folder.rpl").c_str(), 0700), 0);
    Write(dir + "/folder.rpl/notes", "mine");
    ASSERT_EQ(mkfifo((dir + "/pipe.rpl").c_str(), 0600), 0);
    struct Case {
        const char *name, *says;
    } cases[] = {
        {"folder.rpl", "it is a folder"},
        {"pipe.rpl", "it is a named pipe"},
        {"no/such/folder.rpl", "No such file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        replay::Recorder rec;
        std::string error;
        EXPECT_FALSE(rec.Open(dir + "/" + c.name, "1.0.0", "", error));
        EXPECT_NE(error.find("cannot write the replay " + dir + "/" + c.name), std::string::npos)
            << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"folder.rpl", "pipe.rpl"}));
    EXPECT_EQ(Read(dir + "/folder.rpl/notes"), "mine");
}

// --- the state file ----------------------------------------------------------------------

using StateFaults = TempDir;

TEST_F(StateFaults, OnlyRegularFilesAreReadAndNeverPastTheLimit) {
    ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/dev/zero", (dir + "/zeros").c_str()), 0);
    std::string huge = "1|2|3|" + std::string(40u << 20, '7');
    Write(dir + "/huge", huge);
    std::string random(3000, '\0');
    std::mt19937 rng(9);
    for (char &ch : random)
        ch = char(rng());
    Write(dir + "/random", random);

    // A pipe in the file's place once made the game wait for a writer for
    // ever; if it still does, the alarm ends this test.
    alarm(20);
    struct Case {
        const char *name;
        bool ok;
        std::string content;
    } cases[] = {
        {"pipe", false, ""},      {"folder", false, ""},
        {"zeros", false, ""},     {"huge", true, huge.substr(0, 65536)},
        {"random", true, random}, {"missing", false, ""},
    };
    for (const Case &c : cases) {
        std::string text = "stale";
        EXPECT_EQ(backend::ReadFileLimited(dir + "/" + c.name, 65536, text), c.ok) << c.name;
        EXPECT_EQ(text, c.content) << c.name;
    }
    alarm(0);
}

// What the game gets from LoadState and whether SaveState keeps `path` as it
// was, run where a fault has been set up by `prepare` (in the child).
struct StateRun {
    std::string loaded;
    bool kept = false;
    Child child;
};

template <typename F>
StateRun RunState(const std::string &work, const std::string &path, F prepare) {
    StateRun r;
    std::string resultPath = work + "/result";
    r.child = RunInChild(work, [&] {
        int skip = prepare();
        if (skip != 0)
            return skip;
        struct stat st0;
        bool existed = lstat(path.c_str(), &st0) == 0;
        std::string was;
        backend::ReadFileLimited(path, 1 << 20, was);
        backend::Config config;
        config.stateFile = path;
        backend::Configure(config);
        std::string loaded = LoadState();
        SaveState("1|2|3|");
        SaveState("4|5|6|");
        struct stat st1;
        bool exists = lstat(path.c_str(), &st1) == 0;
        std::string now;
        backend::ReadFileLimited(path, 1 << 20, now);
        bool kept =
            existed == exists &&
            (!exists || (st0.st_mode == st1.st_mode && st0.st_size == st1.st_size && was == now));
        std::ofstream(resultPath) << (kept ? "kept\n" : "changed\n") << loaded;
        return 0;
    });
    std::string result;
    backend::ReadFileLimited(resultPath, 1 << 20, result);
    r.kept = result.rfind("kept\n", 0) == 0;
    r.loaded = result.substr(std::min(result.size(), result.find('\n') + 1));
    return r;
}

TEST_F(StateFaults, AStateFileThatCannotBeReadIsNeverSavedOver) {
    // As root any file can be read; the unprivileged user meets a file it
    // may not open, in a folder where it may write: just where a save would
    // silently throw the player's highscores away.
    std::string path = dir + "/state.txt";
    Write(path, "the player's highscores|");
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    StateRun r = RunState(work, path, [] { return BecomeNobody() ? 0 : kSkipped; });
    if (r.child.status == kSkipped)
        GTEST_SKIP() << "cannot run as an unprivileged user here";
    ASSERT_EQ(r.child.status, 0) << r.child.err;
    EXPECT_EQ(r.loaded, "");
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(CountLines(r.child.err), 1) << r.child.err;
    EXPECT_NE(r.child.err.find(path), std::string::npos) << r.child.err;
}

TEST_F(StateFaults, AFolderInThePlaceOfTheStateIsLeftAlone) {
    std::string path = dir + "/state.txt";
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    Write(path + "/notes", "mine");
    StateRun r = RunState(work, path, [] { return 0; });
    ASSERT_EQ(r.child.status, 0) << r.child.err;
    EXPECT_EQ(r.loaded, "");
    EXPECT_TRUE(r.kept);
    EXPECT_EQ(Read(path + "/notes"), "mine");
    EXPECT_EQ(CountLines(r.child.err), 1) << r.child.err;
    EXPECT_EQ(Entries(dir), std::set<std::string>{"state.txt"}); // no temporary left
}

TEST_F(StateFaults, ALinkedStateStaysALinkAndWhatItEndsAtIsSaved) {
    struct Link {
        const char *at, *to; // a "/" in front of `to` stands for the case's folder
    };
    struct Case {
        const char *name;
        std::vector<Link> links; // made in order, in the case's folder
        const char *target;      // the file they end at; nullptr: none
        const char *before;      // what it holds beforehand; nullptr: missing
        const char *loaded;      // what LoadState gives
        const char *after;       // what the target holds after two saves; nullptr: missing
        int lines;               // on stderr
    } cases[] = {
        // clang-format off
        {"a link", {{"state.txt", "real/state.txt"}},
         "real/state.txt", "7|8|9|", "7|8|9|", "4|5|6|", 0},
        {"a chain, each link relative to its own folder",
         {{"state.txt", "/sub/hop"}, {"sub/hop", "../real/state.txt"}},
         "real/state.txt", "7|8|9|", "7|8|9|", "4|5|6|", 0},
        {"a link to a state not saved yet", {{"state.txt", "real/new.txt"}},
         "real/new.txt", nullptr, "", "4|5|6|", 0},
        {"a link into a folder that is gone", {{"state.txt", "gone/state.txt"}},
         nullptr, nullptr, "", nullptr, 1},
        {"links in a loop", {{"state.txt", "loop"}, {"loop", "state.txt"}},
         nullptr, nullptr, "", nullptr, 1},
        {"a link to a pipe", {{"state.txt", "real/pipe"}},
         nullptr, nullptr, "", nullptr, 1},
        // clang-format on
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir + "/" + std::to_string(++n);
        for (const char *sub : {"", "/real", "/sub"})
            ASSERT_EQ(mkdir((folder + sub).c_str(), 0700), 0);
        for (const Link &l : c.links) {
            std::string to = l.to[0] == '/' ? folder + l.to : l.to;
            ASSERT_EQ(symlink(to.c_str(), (folder + "/" + l.at).c_str()), 0);
        }
        if (c.before != nullptr)
            Write(folder + "/" + c.target, c.before);
        ASSERT_EQ(mkfifo((folder + "/real/pipe").c_str(), 0600), 0); // only the link may use it
        const std::string path = folder + "/state.txt";
        StateRun r = RunState(work, path, [] { return 0; });
        ASSERT_EQ(r.child.status, 0) << r.child.err;
        EXPECT_EQ(r.loaded, c.loaded);
        EXPECT_EQ(CountLines(r.child.err), c.lines) << r.child.err;
        if (c.lines > 0) {
            EXPECT_NE(r.child.err.find(path), std::string::npos) << r.child.err;
        }
        for (const Link &l : c.links) {
            char buf[4096];
            ssize_t len = readlink((folder + "/" + l.at).c_str(), buf, sizeof buf);
            std::string to = l.to[0] == '/' ? folder + l.to : l.to;
            EXPECT_EQ(len > 0 ? std::string(buf, size_t(len)) : "(not a link)", to) << l.at;
        }
        std::set<std::string> real = {"pipe"}; // and no temporary
        if (c.target != nullptr) {
            std::string target = folder + "/" + c.target;
            EXPECT_EQ(Read(target), c.after == nullptr ? "" : c.after);
            real.insert(target.substr(target.rfind('/') + 1));
        }
        EXPECT_EQ(Entries(folder + "/real"), real);
        struct stat st;
        EXPECT_TRUE(lstat((folder + "/real/pipe").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
        std::set<std::string> made = Entries(folder);
        for (const char *ours : {"real", "sub", "state.txt", "loop"})
            made.erase(ours);
        EXPECT_EQ(made, std::set<std::string>{}); // nothing made beside the links
    }
    // Saved through a link to a pipe even without the read before it, the
    // pipe is not replaced.
    std::string error;
    const std::string piped = dir + "/1/state-piped.txt";
    ASSERT_EQ(symlink("real/pipe", piped.c_str()), 0);
    EXPECT_FALSE(backend::WriteFileAtomically(piped, "1|", error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    struct stat st;
    EXPECT_TRUE(lstat((dir + "/1/real/pipe").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST_F(StateFaults, AFullDiskKeepsThePreviousState) {
    const std::string old = "7|8|9|";
    const std::string big(300000, '5'); // more than the disk has left
    struct Way {
        const char *name;
        std::function<int(const std::string &)> fill; // 0, or kSkipped
        int files;                                    // what the folder holds afterwards
    } ways[] = {
        {"a full tmpfs",
         [&](const std::string &folder) {
             if (!MountSmallDisk(folder, "64k"))
                 return kSkipped;
             std::string error;
             if (!backend::WriteFileAtomically(folder + "/state.txt", old, error))
                 return 3;
             std::ofstream filler(folder + "/filler", std::ios::binary);
             std::string block(4096, 'f');
             while (filler.write(block.data(), long(block.size())))
                 filler.flush();
             return 0;
         },
         2},
        {"a file size limit",
         [&](const std::string &folder) {
             std::string error;
             if (!backend::WriteFileAtomically(folder + "/state.txt", old, error))
                 return 3;
             signal(SIGXFSZ, SIG_IGN); // the write then fails instead of ending the process
             rlimit limit = {4096, 4096};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0 ? 0 : kSkipped;
         },
         1},
    };
    for (const Way &w : ways) {
        SCOPED_TRACE(w.name);
        std::string folder = dir + "/" + std::to_string(&w - ways);
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        std::string path = folder + "/state.txt";
        Child c = RunInChild(work, [&] {
            int status = w.fill(folder);
            if (status != 0)
                return status;
            backend::Config config;
            config.stateFile = path;
            backend::Configure(config);
            SaveState(big);
            SaveState(big);
            std::string now;
            backend::ReadFileLimited(path, 1 << 20, now);
            if (now != old)
                return 4;
            DIR *d = opendir(folder.c_str());
            int entries = 0;
            while (dirent *e = readdir(d))
                entries += e->d_name[0] != '.' || std::strlen(e->d_name) > 2;
            closedir(d);
            return entries == w.files ? 0 : 5; // no temporary left
        });
        if (c.status == kSkipped) {
            std::printf("skipped %s: not possible here\n", w.name);
            continue;
        }
        EXPECT_EQ(c.status, 0) << "4: the old state changed, 5: a temporary was left\n" << c.err;
        EXPECT_EQ(CountLines(c.err), 1) << c.err;
        EXPECT_NE(c.err.find("cannot save the game state"), std::string::npos) << c.err;
    }
}

TEST_F(StateFaults, AReadOnlyFolderKeepsThePreviousState) {
    const std::string old = "7|8|9|";
    struct Way {
        const char *name;
        std::function<int(const std::string &)> lock;
    } ways[] = {
        {"a read-only mount",
         [&](const std::string &folder) {
             if (!MountSmallDisk(folder, "64k"))
                 return kSkipped;
             std::string error;
             if (!backend::WriteFileAtomically(folder + "/state.txt", old, error))
                 return 3;
             return mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0
                        ? 0
                        : kSkipped;
         }},
        {"a folder without write permission",
         [&](const std::string &folder) {
             std::string error;
             if (!backend::WriteFileAtomically(folder + "/state.txt", old, error))
                 return 3;
             chmod((folder + "/state.txt").c_str(), 0644);
             chmod(folder.c_str(), 0555);
             return BecomeNobody() ? 0 : kSkipped;
         }},
    };
    for (const Way &w : ways) {
        SCOPED_TRACE(w.name);
        std::string folder = dir + "/" + std::to_string(&w - ways);
        ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
        std::string path = folder + "/state.txt";
        Child c = RunInChild(work, [&] {
            int status = w.lock(folder);
            if (status != 0)
                return status;
            backend::Config config;
            config.stateFile = path;
            backend::Configure(config);
            if (LoadState() != old)
                return 4;
            SaveState("1|2|3|");
            SaveState("1|2|3|4|");
            std::string now;
            backend::ReadFileLimited(path, 1 << 20, now);
            return now == old ? 0 : 5;
        });
        if (c.status == kSkipped) {
            std::printf("skipped %s: not possible here\n", w.name);
            continue;
        }
        EXPECT_EQ(c.status, 0) << "4: the state could not be read, 5: it changed\n" << c.err;
        EXPECT_EQ(CountLines(c.err), 1) << c.err;
        EXPECT_NE(c.err.find("cannot save the game state"), std::string::npos) << c.err;
    }
}

// Two states that differ in every byte and in length, so that any mix of
// them, or a cut-off one, is neither.
std::string KillState(char fill, size_t size) {
    std::string s = std::string(1, fill) + "|";
    while (s.size() < size)
        s += std::to_string(s.size() * 7 % 1000) + fill + "|";
    return s;
}

TEST_F(StateFaults, KilledWhileSavingTheFileIsTheOldStateOrTheNew) {
    const std::string a = KillState('a', 1200), b = KillState('b', 200000);
    const std::string path = dir + "/state.txt";
    std::string error;
    ASSERT_TRUE(backend::WriteFileAtomically(path, a, error)) << error;
    std::mt19937 rng(424242);
    int midSave = 0; // kills that left a temporary behind: the save was cut off
    for (int kill = 0; kill < 200; ++kill) {
        pid_t pid = fork();
        if (pid == 0) {
            std::string why;
            for (unsigned n = 0;; ++n)
                backend::WriteFileAtomically(path, n % 2 ? a : b, why);
        }
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(200 + rng() % 20000));
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::string now = Read(path);
        ASSERT_TRUE(now == a || now == b)
            << "after kill " << kill << " the file holds " << now.size() << " bytes of neither";
        std::set<std::string> left = Entries(dir);
        left.erase("state.txt");
        midSave += !left.empty();
        // At most the one temporary of the save that was killed.
        ASSERT_LE(left.size(), 1u) << "after kill " << kill;
    }
    std::printf("%d of 200 kills landed while a save was under way\n", midSave);
    // The next save clears what the killed ones left.
    ASSERT_TRUE(backend::WriteFileAtomically(path, a, error)) << error;
    EXPECT_EQ(Entries(dir), std::set<std::string>{"state.txt"});
}

TEST_F(StateFaults, AnotherSaveUnderWayKeepsItsTemporary) {
    const std::string path = dir + "/state.txt";
    // Left by a save that was killed: nobody holds it.
    Write(dir + "/.state.txt.Ab12Cd", "half a sta");
    // Being written by another game right now: it holds the lock.
    std::string busy = dir + "/.state.txt.Zz98Yy";
    Write(busy, "being writ");
    int fd = open(busy.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    // Not ours at all, though it looks a little like it.
    Write(dir + "/.state.txt.notes.txt", "keep");
    std::string error;
    // The lock is per open file: a child takes the other game's place.
    pid_t pid = fork();
    if (pid == 0) {
        std::string why;
        _exit(backend::WriteFileAtomically(path, "1|", why) ? 0 : 1);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    close(fd);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Entries(dir),
              (std::set<std::string>{"state.txt", ".state.txt.Zz98Yy", ".state.txt.notes.txt"}));
}

} // namespace

// The desktop backend's pieces that need no display: the WAV reader, the
// state file, where files are looked for, the command line and the key and
// frame tables.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_files.h"

#include "framework/framework.h"
#include "framework/glfw/files.h"
#include "framework/glfw/glfw_backend.h"
#include "framework/glfw/images.h"
#include "framework/glfw/keys.h"
#include "framework/glfw/paths.h"
#include "framework/glfw/png_check.h"
#include "framework/glfw/wav.h"

namespace {

// --- WAV ----------------------------------------------------------------------

void Put16(std::string &s, unsigned v) {
    // RIFF stores numbers low byte first, so 0x1234 becomes the bytes 34 12.
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
void Put32(std::string &s, uint32_t v) {
    Put16(s, v & 0xffff);
    Put16(s, v >> 16);
}
// The size field holds the length of the body alone; the pad byte that brings an odd body to an
// even length is not counted. A body of 7 bytes declares 7 and takes 16 in all: 4 of id, 4 of
// size, 7 of body and 1 of padding.
std::string Chunk(const std::string &id, const std::string &body, bool pad = true) {
    std::string s = id;
    Put32(s, uint32_t(body.size()));
    s += body;
    if (pad && body.size() % 2)
        s += '\0';
    return s;
}
// Gives the 16 bytes of a plain format body. A negative blockAlign means the right value is worked
// out: stereo 16-bit gives 2 * 16 / 8 = 4, and at 8000 Hz that makes 32000 bytes a second. Passing
// a value lets a case contradict its own channels and bits.
std::string Fmt(unsigned format, unsigned channels, uint32_t rate, unsigned bits,
                int blockAlign = -1) {
    std::string f;
    Put16(f, format);
    Put16(f, channels);
    Put32(f, rate);
    unsigned align = blockAlign >= 0 ? unsigned(blockAlign) : channels * bits / 8;
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    return f;
}
std::string Riff(const std::string &chunks) {
    std::string s = "RIFF";
    // The declared size covers the word WAVE and the chunks, but not the 8 bytes of RIFF and the
    // size itself.
    Put32(s, uint32_t(4 + chunks.size()));
    return s + "WAVE" + chunks;
}
// A repeatable pattern: 37 is odd, so the low byte of i * 37 takes 256 different values before it
// repeats.
std::string Samples(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char(i * 37);
    return s;
}

bool Parse(const std::string &file, backend::WavData &out) {
    return backend::ParseWav(reinterpret_cast<const uint8_t *>(file.data()), file.size(), out);
}

// The expected channels, bits and bytes are compared only when ok is true, so refused rows leave
// them at zero.
struct WavCase {
    const char *name;
    std::string file;
    bool ok;
    int channels, bits;
    size_t bytes; // sample bytes kept
};

TEST(WavReader, AcceptsPlayablePcmAndRefusesEverythingElse) {
    // The plain 16 bytes are followed by 2 of extension size, 2 of valid bits and 4 of channel
    // mask, which puts the sub-format at offset 24. The extension size of 22 is 2 + 4 + 16, the
    // last being the length of the sub-format.
    std::string extensible = Fmt(0xFFFE, 2, 44100, 16);
    Put16(extensible, 22); // extension size
    Put16(extensible, 16); // valid bits
    Put32(extensible, 3);  // channel mask
    Put16(extensible, 1);  // sub-format: PCM...
    // The filler completes the 16-byte sub-format but is not the standard tail, so the accepted
    // row requires the reader to judge by the leading format number.
    extensible += std::string(14, '\x01');
    std::string extensibleFloat = extensible;
    // Offset 24 is the low byte of the sub-format, so PCM (1) turns into floating point (3) and
    // nothing else changes.
    extensibleFloat[24] = 3;

    // The declared length lies just below 4 GiB, where adding it to an offset in 32-bit arithmetic
    // would wrap round to a small number.
    std::string hugeFmt = "fmt ";
    Put32(hugeFmt, 0xFFFFFFF0u);
    hugeFmt += Fmt(1, 1, 22050, 16);

    // The 101 bytes present end in half of a 16-bit mono frame, so 100 are expected to be kept.
    std::string cutData = "data";
    Put32(cutData, 1000); // claims more than the file holds
    cutData += Samples(101);

    // What is kept is a whole number of frames: 10 bytes of stereo 16-bit sound hold two frames of
    // 4, so 8 remain, while 3 bytes hold none and the file is refused. The "block size lies" row
    // gives 2 where channels and bits make 4. The "not WAVE" row passes its length of 16 because
    // the text has zero bytes inside, where a plain literal would end.
    const WavCase cases[] = {
        {"mono 16-bit", Riff(Chunk("fmt ", Fmt(1, 1, 22050, 16)) + Chunk("data", Samples(200))),
         true, 1, 16, 200},
        {"stereo 8-bit", Riff(Chunk("fmt ", Fmt(1, 2, 11025, 8)) + Chunk("data", Samples(64))),
         true, 2, 8, 64},
        {"odd chunk padded before fmt",
         Riff(Chunk("LIST", Samples(7)) + Chunk("fmt ", Fmt(1, 1, 8000, 8)) +
              Chunk("data", Samples(9))),
         true, 1, 8, 9},
        {"data before fmt", Riff(Chunk("data", Samples(40)) + Chunk("fmt ", Fmt(1, 2, 8000, 16))),
         true, 2, 16, 40},
        {"extensible PCM", Riff(Chunk("fmt ", extensible) + Chunk("data", Samples(16))), true, 2,
         16, 16},
        {"cut-off data keeps whole frames", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + cutData),
         true, 1, 16, 100},
        {"partial last frame dropped",
         Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16)) + Chunk("data", Samples(10))), true, 2, 16, 8},
        {"no samples", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16)) + Chunk("data", "")), false, 0, 0,
         0},
        {"less than one frame", Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16)) + Chunk("data", "abc")),
         false, 0, 0, 0},
        {"no fmt", Riff(Chunk("data", Samples(10))), false, 0, 0, 0},
        {"no data", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16))), false, 0, 0, 0},
        {"short fmt",
         Riff(Chunk("fmt ", Fmt(1, 1, 8000, 16).substr(0, 14)) + Chunk("data", Samples(10))), false,
         0, 0, 0},
        {"fmt longer than the file", Riff(hugeFmt), false, 0, 0, 0},
        {"float samples", Riff(Chunk("fmt ", Fmt(3, 1, 8000, 32)) + Chunk("data", Samples(8))),
         false, 0, 0, 0},
        {"extensible float", Riff(Chunk("fmt ", extensibleFloat) + Chunk("data", Samples(8))),
         false, 0, 0, 0},
        {"24-bit", Riff(Chunk("fmt ", Fmt(1, 1, 8000, 24)) + Chunk("data", Samples(9))), false, 0,
         0, 0},
        {"three channels", Riff(Chunk("fmt ", Fmt(1, 3, 8000, 8)) + Chunk("data", Samples(9))),
         false, 0, 0, 0},
        {"no channels", Riff(Chunk("fmt ", Fmt(1, 0, 8000, 8)) + Chunk("data", Samples(9))), false,
         0, 0, 0},
        {"block size lies",
         Riff(Chunk("fmt ", Fmt(1, 2, 8000, 16, 2)) + Chunk("data", Samples(16))), false, 0, 0, 0},
        {"rate zero", Riff(Chunk("fmt ", Fmt(1, 1, 0, 16)) + Chunk("data", Samples(16))), false, 0,
         0, 0},
        {"not WAVE", std::string("RIFF\x10\0\0\0AVI fmt ", 16), false, 0, 0, 0},
        {"too short", "RIFF", false, 0, 0, 0},
        {"empty", "", false, 0, 0, 0},
    };
    for (const WavCase &c : cases) {
        SCOPED_TRACE(c.name);
        backend::WavData wav;
        // A wrong verdict ends the whole test, since the fields compared below mean nothing
        // without a right one.
        ASSERT_EQ(Parse(c.file, wav), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(wav.channels, c.channels);
        EXPECT_EQ(wav.bitsPerSample, c.bits);
        EXPECT_EQ(wav.samples.size(), c.bytes);
    }
}

TEST(WavReader, SurvivesEveryTruncationAndByteDamage) {
    std::string good = Riff(Chunk("LIST", Samples(5)) + Chunk("fmt ", Fmt(1, 2, 22050, 16)) +
                            Chunk("data", Samples(64)));
    // The upper bound is included, so the last round reads the undamaged file.
    for (size_t n = 0; n <= good.size(); ++n) {
        backend::WavData wav;
        std::string cut = good.substr(0, n);
        // Read from a buffer of exactly n bytes so that AddressSanitizer sees
        // any read past the end.
        std::vector<uint8_t> exact(cut.begin(), cut.end());
        // Either verdict is allowed here, because a file cut within its samples may still be
        // playable. What must hold is that no more samples come out than the 64 bytes that went
        // in.
        if (backend::ParseWav(exact.data(), exact.size(), wav)) {
            EXPECT_LE(wav.samples.size(), 64u);
        }
    }
    // The range begins after the word RIFF and runs over the chunk headers. With 12 bytes of file
    // header, 14 of LIST and 24 of fmt, the data header starts at 50 and the samples at 58, so the
    // last two positions fall on sample bytes.
    for (size_t i = 4; i < 60 && i < good.size(); ++i)
        for (int v : {0x00, 0x7f, 0xff}) {
            std::string bad = good;
            bad[i] = char(v);
            std::vector<uint8_t> exact(bad.begin(), bad.end());
            backend::WavData wav;
            if (backend::ParseWav(exact.data(), exact.size(), wav)) {
                // The damage may have changed the channels or the bits, so the frame size comes
                // from what was parsed and not from the 4 bytes of the original.
                EXPECT_EQ(wav.samples.size() % size_t(wav.channels * wav.bitsPerSample / 8), 0u);
            }
        }
}

// --- the state file ---------------------------------------------------------------

class StateFile : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture for each test, so the tests share no folder. A failed
    // assertion here keeps the test body from running.
    void SetUp() override {
        dir = test_files::MakeTempDir("tarvolo-state");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { test_files::RemoveTree(dir); }
    std::set<std::string> Entries(const std::string &folder) { return test_files::Entries(folder); }
    std::string Read(const std::string &path) { return test_files::ReadFile(path); }
    // Root of the test's own files; TearDown removes it with all it holds.
    std::string dir;
};

TEST_F(StateFile, ReplacesTheWholeFileAndLeavesNoTemporaryBehind) {
    std::string path = dir + "/tarvolo/state.txt";
    std::string error;
    // The tarvolo folder does not exist yet, so the first write has to make it. The second text is
    // shorter than the first, so a write over the old content would leave a tail that the
    // comparison shows.
    ASSERT_TRUE(backend::WriteFileAtomically(path, "a long first state|1|2|3|", error)) << error;
    ASSERT_TRUE(backend::WriteFileAtomically(path, "short|", error)) << error;
    EXPECT_EQ(Read(path), "short|");
    // The whole listing is compared, so a leftover temporary is caught whatever its name.
    EXPECT_EQ(Entries(dir + "/tarvolo"), std::set<std::string>{"state.txt"});
}

TEST_F(StateFile, AFailedSaveKeepsWhatWasThereAndSaysWhy) {
    // The place of the file is taken by a folder: the rename cannot happen.
    std::string blocked = dir + "/state.txt";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    // The unnamed stream closes at the end of the statement, so the content is written before the
    // next call. A folder with something in it also shows whether the failed save disturbed what
    // was there.
    std::ofstream(blocked + "/keep") << "x";
    std::string error;
    EXPECT_FALSE(backend::WriteFileAtomically(blocked, "new", error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Entries(dir), std::set<std::string>{"state.txt"}); // no temporary left
    EXPECT_EQ(Entries(blocked), std::set<std::string>{"keep"});

    // The folder cannot be made because a file is in the way.
    std::ofstream(dir + "/file") << "x";
    // Without this, the message of the first failure would satisfy the check on the second.
    error.clear();
    EXPECT_FALSE(backend::WriteFileAtomically(dir + "/file/state.txt", "new", error));
    EXPECT_FALSE(error.empty());
}

TEST_F(StateFile, ReadingGivesNothingForMissingFoldersAndAtMostTheLimit) {
    // The text starts out filled, so that the comparison proves a failed read empties it.
    std::string text = "stale";
    EXPECT_FALSE(backend::ReadFileLimited(dir + "/missing.txt", 64, text));
    EXPECT_EQ(text, "");
    text = "stale";
    // On Linux a folder can be opened for reading and fails only at the read itself, so a
    // successful open is not enough to go by.
    EXPECT_FALSE(backend::ReadFileLimited(dir, 64, text)); // a folder
    EXPECT_EQ(text, "");

    std::string big(200000, 'x');
    std::ofstream(dir + "/big.txt") << big;
    // Reaching the limit is not a failure: 200000 bytes are cut to the first 65536 and the call
    // still succeeds.
    ASSERT_TRUE(backend::ReadFileLimited(dir + "/big.txt", 65536, text));
    EXPECT_EQ(text.size(), 65536u);
    std::ofstream(dir + "/empty.txt");
    // An empty file gives the same text as a missing one, and only the return value tells them
    // apart.
    ASSERT_TRUE(backend::ReadFileLimited(dir + "/empty.txt", 65536, text));
    EXPECT_EQ(text, "");
}

TEST(StatePath, FollowsTheXdgRules) {
    struct Case {
        const char *xdg, *home, *expected;
    } cases[] = {
        {"/xdg", "/home/p", "/xdg/tarvolo/state.txt"},
        {"/xdg/", "/home/p", "/xdg/tarvolo/state.txt"},
        {"relative/not/allowed", "/home/p", "/home/p/.local/share/tarvolo/state.txt"},
        {"", "/home/p", "/home/p/.local/share/tarvolo/state.txt"},
        {nullptr, "/home/p", "/home/p/.local/share/tarvolo/state.txt"},
        {nullptr, nullptr, ""},
        {nullptr, "", ""},
    };
    // Streaming a null character pointer is undefined, so unset variables are replaced by a word
    // in the failure message. Among the rows, a relative or empty XDG folder falls back to the
    // home folder, and with no home either the path is empty.
    for (const Case &c : cases)
        EXPECT_EQ(backend::DefaultStateFile(c.xdg, c.home), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " / " << (c.home ? c.home : "(unset)");
}

// --- the data folder -------------------------------------------------------------------

TEST(DataFolder, ExplicitChoicesWinAndFallbacksGoInOrder) {
    // A null env stands for an unset variable and "" for one set to nothing. The set dirs plays
    // the part of the disk, so the result does not depend on the machine.
    struct Case {
        const char *name;
        std::string option;
        const char *env;
        std::set<std::string> dirs; // the folders that exist
        std::string path;
        bool found;
    } cases[] = {
        {"option", "/opt/d", "/env/d", {"/opt/d", "/env/d", "/x/bin/data"}, "/opt/d", true},
        {"missing option is not replaced", "/opt/d", nullptr, {"/x/bin/data"}, "/opt/d", false},
        {"environment", "", "/env/d", {"/env/d", "/x/bin/data"}, "/env/d", true},
        {"empty environment ignored", "", "", {"/x/bin/data"}, "/x/bin/data", true},
        {"beside the program", "", nullptr, {"/x/bin/data", "/inst"}, "/x/bin/data", true},
        {"installed beside",
         "",
         nullptr,
         {"/x/bin/../share/tarvolo", "/inst"},
         "/x/bin/../share/tarvolo",
         true},
        {"install path", "", nullptr, {"/inst"}, "/inst", true},
        {"nowhere", "", nullptr, {}, "/x/bin/data", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto isDir = [&](const std::string &p) { return c.dirs.count(p) != 0; };
        // The option comes first, then the environment, then data beside the program, then
        // ../share/tarvolo, then the install path. An option is final even when its folder is
        // missing: the second row has a usable /x/bin/data and must still report /opt/d as not
        // found.
        backend::DataDirChoice got =
            backend::ChooseDataDir(c.option, c.env, "/x/bin", "/inst", isDir);
        EXPECT_EQ(got.path, c.path);
        EXPECT_EQ(got.found, c.found);
        // On failure the list of places looked in must name the path that was returned; in the
        // last row that is /x/bin/data, the first of the fallbacks.
        if (!c.found) {
            EXPECT_NE(got.looked.find(c.path), std::string::npos) << got.looked;
        }
    }
}

// --- the command line ---------------------------------------------------------------------

using DataFolderFiles = StateFile;

TEST_F(DataFolderFiles, AFolderWithoutTheGameIsRefusedSayingWhatWasExpected) {
    // One name lies in a subfolder, so the "one" case also shows that a picture below the top
    // level counts.
    const std::vector<std::string> pictures = {"gfx.png", "track.png", "BadgesA.png",
                                               "common/icons.png"};
    const std::string expected = "; expected the game's pictures and sounds";
    // Makes the parent folders first, since opening a stream does not create them. The path needs
    // a slash, and stands between single quotes for the shell, so it must not contain one.
    auto make = [&](const std::string &path) {
        std::string folder = path.substr(0, path.rfind('/'));
        std::system(("mkdir -p '" + folder + "'").c_str());
        std::ofstream(path) << "x";
    };
    make(dir + "/game/gfx.png");
    make(dir + "/one/common/icons.png");
    // A plain file where a folder is wanted, for the case that says so.
    make(dir + "/file");
    ASSERT_EQ(mkdir((dir + "/empty").c_str(), 0700), 0);
    make(dir + "/sounds/sfx/001.wav");
    // A folder that bears a picture's name must not count as the picture.
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/odd/gfx.png'").c_str()), 0);
    const struct {
        const char *folder;
        std::string says;
    } cases[] = {
        {"game", ""},
        {"one", ""}, // one of them is enough
        {"nowhere", "no data folder at " + dir + "/nowhere" + expected},
        {"file", "the data folder " + dir + "/file is not a folder" + expected},
        {"empty", "the data folder " + dir + "/empty is empty" + expected},
        {"sounds", "the data folder " + dir +
                       "/sounds holds none of the game's pictures; expected gfx.png, track.png, "
                       "BadgesA.png and the others"},
        {"odd", "the data folder " + dir +
                    "/odd holds none of the game's pictures; expected gfx.png, track.png, "
                    "BadgesA.png and the others"},
    };
    // This one asks the real disk, and stat follows links, so a link to a folder counts as a
    // folder.
    auto isDir = [](const std::string &p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        backend::DataDirChoice choice =
            backend::ChooseDataDir(dir + "/" + c.folder, nullptr, "/x/bin", "/inst", isDir);
        // The choice passes on where it looked and whether it found a folder; the check turns that
        // into a message, or into an empty string when the folder will do.
        EXPECT_EQ(backend::DataFolderProblem(choice, pictures), c.says);
    }
    // Looked for in the usual places and found in none: all of them named.
    backend::DataDirChoice nowhere = backend::ChooseDataDir(
        "", nullptr, "/x/bin", "/inst", [](const std::string &) { return false; });
    EXPECT_EQ(backend::DataFolderProblem(nowhere, pictures),
              "no data folder at /x/bin/data, /x/bin/../share/tarvolo, /inst" + expected);
    // A folder the player may not read (root reads any).
    ASSERT_EQ(chmod((dir + "/game").c_str(), 0), 0);
    if (geteuid() != 0) {
        // Asking about a folder needs no right to read it, so isDir still says yes and the refusal
        // has to come from the later check.
        backend::DataDirChoice locked =
            backend::ChooseDataDir(dir + "/game", nullptr, "/x/bin", "/inst", isDir);
        EXPECT_EQ(backend::DataFolderProblem(locked, pictures),
                  "cannot read the data folder " + dir + "/game (Permission denied)" + expected);
    }
    // Restores the rights, so that TearDown can list the folder and remove what is in it.
    chmod((dir + "/game").c_str(), 0700);
}

TEST(CommandLine, OptionsAndMistakes) {
    using backend::Command;
    // The folder, file and fullscreen columns are compared only for Run. The rows fix several
    // rules: the later of two opposite switches wins, help is settled before a bad option behind
    // it, a longer word such as --data-directory is not taken for --data-dir, and a value may be
    // neither missing nor empty.
    struct Case {
        std::vector<const char *> args;
        Command command;
        std::string dataDir, stateFile;
        bool fullscreen;
    } cases[] = {
        {{}, Command::Run, "", "", false},
        {{"--fullscreen"}, Command::Run, "", "", true},
        {{"--fullscreen", "--windowed"}, Command::Run, "", "", false},
        {{"--data-dir", "/d", "--state-file", "s.txt"}, Command::Run, "/d", "s.txt", false},
        {{"--data-dir=/d", "--state-file=/s"}, Command::Run, "/d", "/s", false},
        {{"--help", "--bogus"}, Command::Help, "", "", false},
        {{"--version"}, Command::Version, "", "", false},
        {{"--bogus"}, Command::Usage, "", "", false},
        {{"--data-directory", "/d"}, Command::Usage, "", "", false},
        {{"--data-dir"}, Command::Usage, "", "", false},
        {{"--state-file="}, Command::Usage, "", "", false},
        {{"stray"}, Command::Usage, "", "", false},
    };
    for (const Case &c : cases) {
        // The first entry is the program name, which the parser must skip. Unlike the argv of
        // main, this list has no null after its end, so the parser has to keep to the count.
        std::vector<const char *> argv = {"tarvolo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string shown;
        for (const char *a : c.args)
            shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        backend::CommandLine cl = backend::ParseCommandLine(int(argv.size()), argv.data());
        EXPECT_EQ(cl.command, c.command);
        // There is an error text exactly when the verdict is Usage.
        EXPECT_EQ(cl.error.empty(), c.command != Command::Usage);
        if (c.command != Command::Run)
            continue;
        EXPECT_EQ(cl.config.dataDir, c.dataDir);
        EXPECT_EQ(cl.config.stateFile, c.stateFile);
        EXPECT_EQ(cl.config.fullscreen, c.fullscreen);
    }
}

// --- input and frame tables ------------------------------------------------------------------

TEST(KeyTable, GameKeysGetTheirVirtualKeyNumbers) {
    // Left and right variants share one code, as do the two Enter keys. Z and 9 check the far ends
    // of the letter and digit runs: KEY_A + 25 and KEY_0 + 9. Keys without a code give -1, among
    // them GLFW_KEY_UNKNOWN, which is itself negative and so cannot serve as a table index.
    const std::pair<int, int> keys[] = {
        {GLFW_KEY_UP, KEY_UP},
        {GLFW_KEY_LEFT, KEY_LEFT},
        {GLFW_KEY_RIGHT, KEY_RIGHT},
        {GLFW_KEY_DOWN, KEY_DOWN},
        {GLFW_KEY_A, KEY_A},
        {GLFW_KEY_Z, KEY_A + 25},
        {GLFW_KEY_0, KEY_0},
        {GLFW_KEY_9, KEY_0 + 9},
        {GLFW_KEY_SPACE, KEY_SPACE},
        {GLFW_KEY_ENTER, KEY_ENTER},
        {GLFW_KEY_KP_ENTER, KEY_ENTER},
        {GLFW_KEY_ESCAPE, KEY_ESCAPE},
        {GLFW_KEY_LEFT_CONTROL, KEY_CONTROL},
        {GLFW_KEY_RIGHT_CONTROL, KEY_CONTROL},
        {GLFW_KEY_LEFT_SHIFT, KEY_SHIFT},
        {GLFW_KEY_RIGHT_SHIFT, KEY_SHIFT},
        {GLFW_KEY_DELETE, KEY_DELETE},
        {GLFW_KEY_BACKSPACE, KEY_BACKSPACE},
        {GLFW_KEY_GRAVE_ACCENT, KEY_TILDE},
        {GLFW_KEY_F1, KEY_F1},
        {GLFW_KEY_F4, KEY_F4},
        {GLFW_KEY_F11, KEY_F11},
        {GLFW_KEY_F12, KEY_F12},
        {GLFW_KEY_F13, -1},
        {GLFW_KEY_WORLD_1, -1},
        {GLFW_KEY_UNKNOWN, -1},
    };
    for (auto [glfwKey, code] : keys)
        EXPECT_EQ(backend::TranslateKey(glfwKey), code) << "GLFW key " << glfwKey;

    // Every code a key can produce is a keyboard code, below the joysticks.
    for (int k = 0; k <= GLFW_KEY_LAST; ++k)
        EXPECT_LT(backend::TranslateKey(k), KEY_JOY0);
}

TEST(KeyTable, GamepadButtonsInTheFrameworksOrder) {
    const std::pair<int, int> buttons[] = {
        {GLFW_GAMEPAD_BUTTON_A, JOY_A},
        {GLFW_GAMEPAD_BUTTON_B, JOY_B},
        {GLFW_GAMEPAD_BUTTON_X, JOY_X},
        {GLFW_GAMEPAD_BUTTON_Y, JOY_Y},
        {GLFW_GAMEPAD_BUTTON_LEFT_BUMPER, JOY_LB},
        {GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER, JOY_RB},
        {GLFW_GAMEPAD_BUTTON_BACK, JOY_BACK},
        {GLFW_GAMEPAD_BUTTON_START, JOY_START},
        {GLFW_GAMEPAD_BUTTON_DPAD_LEFT, JOY_LEFT},
        {GLFW_GAMEPAD_BUTTON_DPAD_UP, JOY_UP},
        {GLFW_GAMEPAD_BUTTON_DPAD_RIGHT, JOY_RIGHT},
        {GLFW_GAMEPAD_BUTTON_DPAD_DOWN, JOY_DOWN},
        {GLFW_GAMEPAD_BUTTON_LEFT_THUMB, JOY_LSB},
        {GLFW_GAMEPAD_BUTTON_RIGHT_THUMB, JOY_RSB},
        {GLFW_GAMEPAD_BUTTON_GUIDE, JOY_MENU},
    };
    // A set drops duplicates, so its size matches the button count only if no two buttons were
    // given the same number.
    std::set<int> seen;
    for (auto [glfwButton, button] : buttons) {
        EXPECT_EQ(backend::GamepadButton(glfwButton), button) << "GLFW button " << glfwButton;
        seen.insert(backend::GamepadButton(glfwButton));
    }
    EXPECT_EQ(seen.size(), size_t(backend::kGamepadButtons));
}

TEST(Frames, CutLeftToRightThenRowByRow) {
    // Only whole frames count: 100 / 32 gives 3 columns and 64 / 32 gives 2 rows, so 6 frames fit
    // and 7 do not. A frame width of zero or a count of zero is refused as well.
    struct Case {
        int w, h, fw, fh, count;
        bool fits;
    } fits[] = {
        {256, 256, 64, 64, 16, true}, {256, 256, 64, 64, 17, false},
        {100, 64, 32, 32, 6, true}, // the 4 spare columns of pixels hold no frame
        {100, 64, 32, 32, 7, false},  {16, 16, 32, 32, 1, false},
        {64, 64, 0, 64, 1, false},    {64, 64, 64, 64, 0, false},
    };
    for (const Case &c : fits)
        EXPECT_EQ(backend::FramesFit(c.w, c.h, c.fw, c.fh, c.count), c.fits)
            << c.w << "x" << c.h << " frames " << c.fw << "x" << c.fh << " count " << c.count;

    // Frames here are 32 by 16 in a picture 100 wide, so a row holds 3. Frame 7 is in column 7 % 3
    // = 1 and row 7 / 3 = 2, which puts it at x 32, y 32.
    struct Origin {
        int width, frame, x, y;
    } origins[] = {{100, 0, 0, 0}, {100, 2, 64, 0}, {100, 3, 0, 16}, {100, 7, 32, 32}};
    for (const Origin &o : origins) {
        // Starting from -1 shows that the origin was really written, since frame 0 lies at 0, 0.
        backend::FrameRect r{-1, -1};
        ASSERT_TRUE(backend::FrameOrigin(o.width, 32, 16, o.frame, r));
        EXPECT_EQ(r.x, o.x) << "frame " << o.frame;
        EXPECT_EQ(r.y, o.y) << "frame " << o.frame;
    }
    backend::FrameRect r{0, 0};
    // A negative frame number must be refused and not turned into a place outside the picture.
    EXPECT_FALSE(backend::FrameOrigin(100, 32, 16, -1, r));
}

// --- what a PNG declares, before it is decoded -------------------------------------

std::string Be32(uint32_t v) {
    // PNG stores numbers high byte first, the reverse of Put32 above. The shift binds tighter than
    // the mask, so each byte is moved down before it is cut out.
    return {char(v >> 24), char(v >> 16 & 0xff), char(v >> 8 & 0xff), char(v & 0xff)};
}
// A chunk with no checksum: the check reads the layout, the decoder the rest.
std::string PngChunk(const char *type, const std::string &body) {
    // The length counts the body alone, without the type or the checksum, so an empty chunk
    // declares 0 and takes 12 bytes.
    return Be32(uint32_t(body.size())) + type + body + Be32(0);
}
// No byte of the signature is zero, so the plain literal gives all eight.
const std::string kPngSignature = "\x89PNG\r\n\x1a\n";
std::string Ihdr(uint32_t w, uint32_t h) {
    // The explicit length of 5 keeps the trailing zero bytes, which would otherwise end the string
    // after two. With width and height the body comes to 13 bytes.
    return PngChunk("IHDR", Be32(w) + Be32(h) + std::string("\x08\x06\0\0\0", 5));
}
// Adds up to 97 bytes: 8 of signature, 25 of header chunk, 52 of picture data and 12 of end chunk.
std::string PngFile(uint32_t w, uint32_t h) {
    return kPngSignature + Ihdr(w, h) + PngChunk("IDAT", std::string(40, 'z')) +
           PngChunk("IEND", "");
}

TEST(PngCheck, WholeFilesPassAndEveryDamageIsNamed) {
    // The sizes are compared only for rows whose message is empty. The 8192 by 8192 row passes
    // because this check looks at the layout alone; whether such a size is reasonable is judged by
    // PictureBudgetProblem.
    struct Case {
        const char *name;
        std::string bytes;
        const char *says; // "" for a whole file
        int w, h;
    } cases[] = {
        {"whole", PngFile(32, 16), "", 32, 16},
        {"declaring a bomb is still whole", PngFile(8192, 8192), "", 8192, 8192},
        {"empty", "", "not a PNG picture (the file is empty)", 0, 0},
        {"another format", "GIF89a" + std::string(100, '\0'), "not a PNG picture", 0, 0},
        {"text", std::string(300, 'x'), "not a PNG picture", 0, 0},
        {"no header first", kPngSignature + PngChunk("IDAT", "zz") + Ihdr(4, 4),
         "damaged PNG picture (no header)", 0, 0},
        {"no size", kPngSignature + Ihdr(0, 16) + PngChunk("IEND", ""),
         "damaged PNG picture (declares 0x16)", 0, 0},
        {"past the format's largest", kPngSignature + Ihdr(0x80000000u, 1) + PngChunk("IEND", ""),
         "damaged PNG picture (declares 2147483648x1)", 0, 0},
        {"a chunk of 4 GiB",
         kPngSignature + Ihdr(4, 4) + Be32(0xffffffffu) + "IDAT" + std::string(64, 'z'),
         "damaged PNG picture (a chunk of impossible length)", 4, 4},
        {"no end chunk", kPngSignature + Ihdr(4, 4) + PngChunk("IDAT", "zz"),
         "PNG picture cut short", 4, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        backend::PngSize size;
        EXPECT_EQ(backend::CheckPng(reinterpret_cast<const uint8_t *>(c.bytes.data()),
                                    c.bytes.size(), size),
                  c.says);
        if (*c.says == '\0') {
            EXPECT_EQ(size.width, c.w);
            EXPECT_EQ(size.height, c.h);
        }
    }
    // Cut anywhere, a file is never taken for whole; each cut gets an exact
    // copy so that AddressSanitizer sees a read past its end.
    const std::string whole = PngFile(32, 16);
    // Starts at 1 because an empty file has a message of its own. A cut inside the signature must
    // also be called cut short and not another format, and the longest cut lacks just the last
    // byte of the end chunk.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        backend::PngSize size;
        EXPECT_EQ(backend::CheckPng(part.data(), part.size(), size), "PNG picture cut short")
            << cut << " bytes";
    }
}

TEST(PngCheck, APictureIsDecodedOnlyWithinWhatItsFramesCanUse) {
    // Two limits show in the rows. Sixteen frames of 64 by 64 cover 65536 pixels, and four times
    // that is 262144: 512 by 512 meets it exactly, while 513 by 512 is over. Laid in one row they
    // are 1024 long, so a side may reach 2048 but not 2049. In the row of largest values the
    // product of frame sides and count is near 2 to the 93rd, past even 64 bits.
    struct Case {
        int w, h, fw, fh, count;
        bool ok;
    } cases[] = {
        {256, 256, 64, 64, 16, true},     // the frames exactly
        {512, 512, 64, 64, 16, true},     // twice each side
        {513, 512, 64, 64, 16, false},    // more than four times their area
        {2048, 128, 64, 64, 16, true},    // in one row, twice as high
        {2049, 64, 64, 64, 16, false},    // longer than twice the row
        {64, 2049, 64, 64, 16, false},    // or the column
        {96, 96, 48, 48, 1, true},        // an icon of 48
        {97, 96, 48, 48, 1, false},       //
        {8192, 8192, 512, 512, 64, true}, // the largest the decoder takes
        {8192, 8192, 128, 128, 16, false},
        {16, 16, 0, 16, 1, true}, // no frames to judge by: the frame check refuses it
        {2147483647, 2147483647, 2147483647, 2147483647, 2147483647, true}, // no overflow
        {2147483647, 2147483647, 1, 1, 1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(backend::PictureBudgetProblem(c.w, c.h, c.fw, c.fh, c.count).empty(), c.ok)
            << c.w << "x" << c.h << " for " << c.count << " frames of " << c.fw << "x" << c.fh;
    // The full wording is compared, since the table above only asks whether there is a message.
    EXPECT_EQ(backend::PictureBudgetProblem(8192, 8192, 128, 128, 16),
              "declares 8192x8192, far more than its 16 frames of 128x128 can use; not loaded");
    // A count of one must read "1 frame", without the plural.
    EXPECT_EQ(backend::PictureBudgetProblem(4096, 4096, 48, 48, 1),
              "declares 4096x4096, far more than its 1 frame of 48x48 can use; not loaded");
}

} // namespace

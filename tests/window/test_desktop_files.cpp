// The desktop chores that need no display: the pad mapping file's lines,
// where screenshots go and what they are called, the PNG they are written
// as, and the replay options of the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <stb/stb_image.h>

#include "support/test_files.h"

#include "framework/glfw/gamepad_db.h"
#include "framework/glfw/glfw_backend.h"
#include "framework/glfw/screenshot.h"

namespace {

using backend::MappingLine;

// A pad GUID of 32 hexadecimal digits, a name, then key:value fields, each closed by a comma. It
// carries no line ending, so the tests below append "\r" or "\n" themselves.
const std::string kGood = "030000005e0400008e02000014010000,Pad One,a:b0,b:b1,x:b2,y:b3,"
                          "leftx:a0,lefty:a1,dpup:h0.1,lefttrigger:a2,platform:Linux,";

// The three verdicts are told apart row by row. How strictly a value is judged depends on its key:
// crc:1a2b passes although it names no button, axis or hat, while a:z9 makes the whole line Bad.
// One malformed field is enough to lose a line, even when the fields before it are fine.
TEST(PadMappings, EachLineIsJudgedOnItsOwn) {
    struct Case {
        const char *what;
        std::string line;
        MappingLine want;
    } cases[] = {
        {"a full line with the trailing comma", kGood, MappingLine::Good},
        {"no trailing comma", "030000005e0400008e02000014010000,Pad,a:b0", MappingLine::Good},
        {"Windows line ending", kGood + "\r", MappingLine::Good},
        {"half axes and inverted axes",
         "03000000aaaaaaaaaaaaaaaaaaaaaaaa,Pad,+leftx:+a0,-leftx:-a0,righty:a3~",
         MappingLine::Good},
        {"another platform (GLFW skips it itself)",
         "03000000AAAAAAAAAAAAAAAAAAAAAAAA,Pad,a:b0,platform:Windows,", MappingLine::Good},
        {"keys GLFW does not know are left to it",
         "03000000aaaaaaaaaaaaaaaaaaaaaaaa,Pad,a:b0,misc1:b15,crc:1a2b,", MappingLine::Good},
        {"blank", "", MappingLine::Blank},
        {"spaces only", "   \r", MappingLine::Blank},
        {"comment", "# Pads I own", MappingLine::Blank},
        {"GUID one digit short", "030000005e0400008e0200001401000,Pad,a:b0", MappingLine::Bad},
        {"GUID not hexadecimal", "030000005e0400008e020000140100zz,Pad,a:b0", MappingLine::Bad},
        {"no name", "030000005e0400008e02000014010000", MappingLine::Bad},
        {"empty name", "030000005e0400008e02000014010000,,a:b0", MappingLine::Bad},
        {"name too long", "030000005e0400008e02000014010000," + std::string(128, 'n') + ",a:b0",
         MappingLine::Bad},
        {"maps nothing", "030000005e0400008e02000014010000,Pad,", MappingLine::Bad},
        {"field without a colon", "030000005e0400008e02000014010000,Pad,a:b0,b1", MappingLine::Bad},
        {"empty key", "030000005e0400008e02000014010000,Pad,:b0", MappingLine::Bad},
        {"empty value", "030000005e0400008e02000014010000,Pad,a:", MappingLine::Bad},
        {"empty field in the middle", "030000005e0400008e02000014010000,Pad,a:b0,,b:b1",
         MappingLine::Bad},
        {"button that is no element", "030000005e0400008e02000014010000,Pad,a:z9",
         MappingLine::Bad},
        {"hat without its mask", "030000005e0400008e02000014010000,Pad,dpup:h0", MappingLine::Bad},
        {"key with a space", "030000005e0400008e02000014010000,Pad,left x:a0", MappingLine::Bad},
    };
    for (const Case &c : cases) {
        // Fresh for each row, so that a reason given for one line cannot be mistaken for a reason
        // given for the next.
        std::string why;
        EXPECT_EQ(backend::CheckMappingLine(c.line, &why), c.want) << c.what;
        // The reason is filled exactly when the verdict is Bad. Blank lines and comments are
        // dropped without one, so a caller can report whatever comes with a reason.
        EXPECT_EQ(why.empty(), c.want != MappingLine::Bad) << c.what << ": " << why;
    }
}

TEST(PadMappings, OnlyGoodLinesReachGlfwAndEachBadOneIsNamed) {
    const std::string text = "# my pads\n" + kGood + "\n" + "12345,Broken,a:b0\n" + "\n" +
                             "03000000bbbbbbbbbbbbbbbbbbbbbbbb,Pad Two,a:b1\r\n" +
                             "03000000cccccccccccccccccccccccc,Pad Three,a:q\n" +
                             "03000000dddddddddddddddddddddddd,Last,b:b2"; // no final newline
    backend::MappingFilter f = backend::FilterMappings(text);
    EXPECT_EQ(f.goodCount, 3);
    // The good text is put together anew: comments and blank lines are gone, "\r\n" has become
    // "\n", and the last line has gained the newline it lacked.
    EXPECT_EQ(f.good, kGood + "\n03000000bbbbbbbbbbbbbbbbbbbbbbbb,Pad Two,a:b1\n" +
                          "03000000dddddddddddddddddddddddd,Last,b:b2\n");
    // Must be fatal, since the next two checks index into the list.
    ASSERT_EQ(f.skipped.named.size(), 2u);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(f.skipped.named[0].rfind("line 3: ", 0), 0u) << f.skipped.named[0];
    EXPECT_EQ(f.skipped.named[1].rfind("line 6: ", 0), 0u) << f.skipped.named[1];
}

// --- where things go ---------------------------------------------------------------------

TEST(DesktopPaths, PadFileAndUserDirsFollowTheConfigHome) {
    struct Case {
        // Inputs first, then the two expected paths. An absolute config folder wins, with or
        // without a trailing slash; a relative, empty or unset one falls back to .config under the
        // home. With neither to go by, both paths are empty.
        const char *config, *home, *pads, *dirs;
    } cases[] = {
        {"/cfg", "/home/p", "/cfg/tarvolo/gamecontrollerdb.txt", "/cfg/user-dirs.dirs"},
        {"/cfg/", "/home/p", "/cfg/tarvolo/gamecontrollerdb.txt", "/cfg/user-dirs.dirs"},
        {"relative", "/home/p", "/home/p/.config/tarvolo/gamecontrollerdb.txt",
         "/home/p/.config/user-dirs.dirs"},
        {nullptr, "/home/p", "/home/p/.config/tarvolo/gamecontrollerdb.txt",
         "/home/p/.config/user-dirs.dirs"},
        {nullptr, nullptr, "", ""},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        // A std::string must not be built from a null pointer, so unset values are replaced here.
        // "(unset)" also keeps the nullptr row distinct from the "" row in a failure message.
        SCOPED_TRACE(std::string(c.config ? c.config : "(unset)") + " " + (c.home ? c.home : ""));
        EXPECT_EQ(backend::GamepadMappingFile(c.config, c.home), c.pads);
        EXPECT_EQ(backend::UserDirsFile(c.config, c.home), c.dirs);
    }
}

TEST(DesktopPaths, PicturesFolder) {
    // This is the content of user-dirs.dirs, not its path: PicturesDir gets the text, so the test
    // needs no file on disk.
    const std::string dirs = "# written by xdg-user-dirs-update\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                             "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    // The order of choice is an absolute variable, then the last well-formed line of
    // user-dirs.dirs, then Pictures under the home. A line that is commented out, unquoted or
    // starts with another variable counts as absent and leads to that last choice.
    struct Case {
        const char *what, *env;
        std::string dirs;
        const char *home, *want;
    } cases[] = {
        {"the variable wins", "/shots/", dirs, "/home/p", "/shots"},
        {"a relative variable is ignored", "shots", dirs, "/home/p", "/home/p/Bilder"},
        {"user-dirs.dirs under the home", nullptr, dirs, "/home/p", "/home/p/Bilder"},
        {"user-dirs.dirs with a full path", nullptr, "XDG_PICTURES_DIR=\"/data/pics\"\n", "/h",
         "/data/pics"},
        {"the last line counts", nullptr, dirs + "XDG_PICTURES_DIR=\"$HOME/Fotos\"\n", "/h",
         "/h/Fotos"},
        {"the home itself", nullptr, "XDG_PICTURES_DIR=\"$HOME/\"\n", "/h", "/h"},
        {"a commented line is nothing", nullptr, "#XDG_PICTURES_DIR=\"/x\"\n", "/h", "/h/Pictures"},
        {"unquoted is not understood", nullptr, "XDG_PICTURES_DIR=/x\n", "/h", "/h/Pictures"},
        {"$HOMEWORK is not $HOME", nullptr, "XDG_PICTURES_DIR=\"$HOMEWORK\"\n", "/h",
         "/h/Pictures"},
        {"nothing said", nullptr, "", "/home/p", "/home/p/Pictures"},
        {"no home at all", nullptr, dirs, nullptr, ""},
    };
    // Trailing slashes are dropped from the result: "/shots/" gives "/shots", and "$HOME/" with
    // the home "/h" gives "/h".
    for (const Case &c : cases)
        EXPECT_EQ(backend::PicturesDir(c.env, c.dirs, c.home), c.want) << c.what;
}

// --- screenshots -------------------------------------------------------------------------

std::tm When() {
    // A fixed moment instead of the clock, so that the file names can be spelled out and two saves
    // are sure to fall in the same second.
    std::tm t{};
    // tm_year counts from 1900, so this stores 126.
    t.tm_year = 2026 - 1900;
    // Months count from 0: 11 is December and appears as 12 in the name.
    t.tm_mon = 11;
    t.tm_mday = 18;
    t.tm_hour = 15;
    t.tm_min = 4;
    t.tm_sec = 5;
    return t;
}

TEST(Screenshot, NamedByTheSecondAndNumberedAfterTheFirst) {
    EXPECT_EQ(backend::ScreenshotName(When(), 1), "tarvolo-2026-12-18-15-04-05.png");
    EXPECT_EQ(backend::ScreenshotName(When(), 2), "tarvolo-2026-12-18-15-04-05-2.png");
    // The lowest values of each field show the zero padding and the month's shift by one: month 0
    // must come out as "01".
    std::tm t = When();
    t.tm_mon = 0;
    t.tm_mday = 1;
    t.tm_hour = t.tm_min = t.tm_sec = 0;
    EXPECT_EQ(backend::ScreenshotName(t, 1), "tarvolo-2026-01-01-00-00-00.png");
}

class ScreenshotFiles : public ::testing::Test {
protected:
    void SetUp() override {
        root = test_files::MakeTempDir("tarvolo-shots");
        // Ends the set-up before dir is built; an empty root would turn it into /Pictures/new at
        // the top of the file system.
        ASSERT_FALSE(root.empty());
        dir = root + "/Pictures/new"; // made on the way
    }
    void TearDown() override { test_files::RemoveTree(root); }
    std::string root, dir;
};

TEST_F(ScreenshotFiles, WritesThePixelsAndNeverReplacesAFile) {
    // 3 x 2, top row first; the alpha is dropped.
    const std::vector<uint8_t> rgba = {255, 0,  0,  9,   0,  255, 0,  9, 0,  0,  255, 9,
                                       10,  20, 30, 255, 40, 50,  60, 0, 70, 80, 90,  128};
    std::string path, error;
    ASSERT_TRUE(backend::SaveScreenshot(dir, When(), rgba.data(), 3, 2, path, error)) << error;
    EXPECT_EQ(path, dir + "/tarvolo-2026-12-18-15-04-05.png");
    // Kept to the end of the test, where the same bytes prove that the later saves left the first
    // file alone.
    std::string png = test_files::ReadFile(path);
    int w = 0, h = 0, n = 0;
    // Asking for 0 channels makes stb_image keep the file's own count and report it in n. The
    // check for 3 below therefore shows that no alpha was written.
    stbi_uc *px = stbi_load_from_memory(reinterpret_cast<const stbi_uc *>(png.data()),
                                        int(png.size()), &w, &h, &n, 0);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(n, 3);
    // Source pixels are four bytes wide and decoded ones three: the blue of pixel 4 is px[14] and
    // must equal rgba[18], which is 60. Pixels 3 to 5 are the lower row, so an image written
    // upside down fails here.
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(px[i * 3 + c], rgba[i * 4 + c]) << "pixel " << i << " channel " << c;
    stbi_image_free(px);

    // The same second again: "-2"; a "-3" already there is kept as it is.
    {
        // The folder exists by now because the first save made it. The enclosing block closes the
        // stream, so the text is on file before the next save looks for a free name.
        std::ofstream keep(dir + "/tarvolo-2026-12-18-15-04-05-3.png");
        keep << "mine";
    }
    std::string second, third;
    ASSERT_TRUE(backend::SaveScreenshot(dir, When(), rgba.data(), 3, 2, second, error)) << error;
    ASSERT_TRUE(backend::SaveScreenshot(dir, When(), rgba.data(), 3, 2, third, error)) << error;
    EXPECT_EQ(second, dir + "/tarvolo-2026-12-18-15-04-05-2.png");
    // Numbers 2 and 3 are taken by now, so the search moves on to 4.
    EXPECT_EQ(third, dir + "/tarvolo-2026-12-18-15-04-05-4.png");
    EXPECT_EQ(test_files::ReadFile(dir + "/tarvolo-2026-12-18-15-04-05-3.png"), "mine");
    EXPECT_EQ(test_files::ReadFile(path), png);
}

TEST_F(ScreenshotFiles, SaysWhyWhenItCannot) {
    // One pixel, enough for the 1 x 1 rows of the table.
    const std::vector<uint8_t> rgba(4, 0);
    std::string path, error;
    { std::ofstream file(root + "/afile"); }
    struct Case {
        const char *what;
        std::string dir;
        int w;
    } cases[] = {
        {"no home", "", 1},
        {"a file where the folder goes", root + "/afile/sub", 1},
        {"nothing drawn", dir, 0},
    };
    for (const Case &c : cases) {
        // The string is shared by all rows; without this, a message left from the row before would
        // satisfy the check that a reason was given.
        error.clear();
        EXPECT_FALSE(backend::SaveScreenshot(c.dir, When(), rgba.data(), c.w, 1, path, error))
            << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// --- the replay options ---------------------------------------------------------------------

TEST(CommandLine, ReplayOptions) {
    using backend::Command;
    struct Case {
        // The arguments without the program name. Each row needs at least one, because args[0]
        // labels a failure below.
        std::vector<const char *> args;
        Command command;
        // Compared only when the command is Run.
        std::string record, replay;
    } cases[] = {
        {{"--record", "run.rpl"}, Command::Run, "run.rpl", ""},
        {{"--replay=run.rpl", "--fullscreen"}, Command::Run, "", "run.rpl"},
        {{"--record"}, Command::Usage, "", ""},
        {{"--replay="}, Command::Usage, "", ""},
        {{"--record", "a", "--replay", "b"}, Command::Usage, "", ""},
        {{"--recording", "a"}, Command::Usage, "", ""},
    };
    for (const Case &c : cases) {
        // The parser gets a full argument vector, so the program's name has to stand in front of
        // the options.
        std::vector<const char *> argv = {"tarvolo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        backend::CommandLine cl = backend::ParseCommandLine(int(argv.size()), argv.data());
        EXPECT_EQ(cl.command, c.command) << c.args[0];
        if (c.command == Command::Run) {
            EXPECT_EQ(cl.config.recordFile, c.record);
            EXPECT_EQ(cl.config.replayFile, c.replay);
        } else {
            // A missing or empty file name, both options at once and an option that merely begins
            // like --record all have to be explained to the player.
            EXPECT_FALSE(cl.error.empty());
        }
    }
    EXPECT_NE(backend::UsageText().find("--record FILE"), std::string::npos);
    EXPECT_NE(backend::UsageText().find("--replay FILE"), std::string::npos);
}

} // namespace

// Faults the whole game meets on the windowless backend: a window minimised
// to nothing while loading and while racing, a pad pulled out mid-race, and
// a data folder with nothing in it.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/game_fixture.h"

namespace {

constexpr int kPadA = 0; // pad button A: accelerate, like Z

class Faults : public GameTest {
protected:
    using A = c_MyApp;

    // From the title menu into a race whose countdown is over.
    void IntoRace() {
        CreateAndLoad();
        ASSERT_EQ(app->mode, 1);
        headless::Press(KEY_ENTER);
        headless::Frames(*app);
        headless::Release(KEY_ENTER);
        ASSERT_TRUE(RunUntil([&] { return app->mode == 10; }, 120));
        ASSERT_TRUE(RunUntil([&] { return app->players[A::kCountdown] <= 0; }, 400));
    }
    // What must hold after every update, whatever the window does.
    void ExpectSane(const char *when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(app->drawCount % A::kCmdFloats, 0);
        ASSERT_LE(app->drawCount, A::kDrawListLimit);
        for (size_t s = 0; s < app->players.size(); ++s)
            ASSERT_TRUE(std::isfinite(app->players[s])) << "kart slot " << s;
        ASSERT_TRUE(std::isfinite(bb_Quib_jscrw) && bb_Quib_jscrw > 0);
        ASSERT_TRUE(std::isfinite(bb_Quib_jscrh) && bb_Quib_jscrh > 0);
        ASSERT_TRUE(std::isfinite(app->scaleX) && std::isfinite(app->scaleY));
    }
    // The picture files asked for since the calls were last cleared, by the
    // resolution suffix of their names.
    std::set<std::string> LoadedSuffixes() {
        std::set<std::string> out;
        for (const headless::Call &c : headless::CallsOf(headless::Call::LoadImage)) {
            const std::string &p = c.text;
            out.insert(p.find("-hd2.") != std::string::npos  ? "-hd2"
                       : p.find("-hd.") != std::string::npos ? "-hd"
                                                             : "");
        }
        return out;
    }
};

TEST_F(Faults, MinimisedToNothingWhileLoadingTheLoaderWaitsForTheWindow) {
    // Loading at 1024 x 768 picks the "-hd" pictures. Minimised half-way, the
    // window is 0 x 0 for a while: nothing is drawn, the updates go on, and
    // when it comes back at its old size every picture must still be one of
    // the set that fits it, not the smallest set chosen for a window of 0.
    headless::SetDeviceSize(1024, 768);
    headless::Create(*app);
    headless::Render(*app);
    headless::Frames(*app, 10);
    ASSERT_GT(app->loadStep, 0);
    headless::SetDeviceSize(0, 0);
    headless::ClearCalls();
    for (int k = 0; k < 120; ++k) {
        headless::Frames(*app);
        ExpectSane("minimised");
    }
    std::set<std::string> whileMinimised = LoadedSuffixes();
    headless::SetDeviceSize(1024, 768);
    ASSERT_TRUE(RunUntil([&] { return app->loadStep == 0; }, 100));
    headless::Frames(*app, 5);
    EXPECT_EQ(app->assetScale, 2);
    EXPECT_TRUE(whileMinimised.empty() || whileMinimised == std::set<std::string>{"-hd"})
        << "while minimised the loader took pictures made for a smaller window";
    // The frame sizes the slots were loaded with match what is drawn.
    EXPECT_EQ(app->imageInfo[3 * A::kImgGfx], 64 * app->assetScale);
    EXPECT_EQ(app->imageInfo[3 * A::kImgTrack], 32 * app->assetScale);
    ExpectSane("restored");
}

TEST_F(Faults, MinimisedToNothingMidRaceTheRaceGoesOnAndComesBack) {
    IntoRace();
    headless::SetKeyDown(KEY_A + 25, true); // accelerate
    headless::Frames(*app, 30);
    const float speed = app->players[A::kSpeed];
    EXPECT_GT(speed, 0);

    headless::SetDeviceSize(0, 0);
    for (int k = 0; k < 300; ++k) {
        headless::Frames(*app);
        ExpectSane("minimised");
    }
    EXPECT_EQ(app->mode, 10);
    // A real minimise also takes the focus: the race pauses with its menu.
    app->p_OnSuspend();
    EXPECT_EQ(app->paused, 1);
    headless::Frames(*app, 30);
    ExpectSane("suspended at 0 x 0");
    app->p_OnResume();

    headless::SetDeviceSize(640, 480);
    headless::SetKeyDown(KEY_A + 25, false);
    headless::ClearCalls();
    headless::Frames(*app, 3);
    ExpectSane("restored");
    EXPECT_EQ(app->mode, 10);
    EXPECT_EQ(app->loadStep, 0); // the same size as before: nothing to reload
    EXPECT_FALSE(headless::CallsOf(headless::Call::DrawImage).empty());
}

TEST_F(Faults, APadPulledOutMidRaceReadsAsLetGo) {
    // The backend reads a pad that is gone as every button up and every
    // stick centred. The kart must then stop steering and accelerating, as
    // if the player had let go, with nothing left held down; plugged in
    // again, the pad drives at once.
    IntoRace();
    const int padA = JoyButtonCode(0, kPadA);
    headless::SetKeyDown(padA, true);
    headless::SetJoy(0, 1, 0);
    headless::Frames(*app, 60);
    EXPECT_GT(app->players[A::kSpeed], 0);
    EXPECT_EQ(app->steerX, 1.0f);

    headless::SetKeyDown(padA, false); // pulled out
    headless::SetJoy(0, 0, 0);
    headless::Frames(*app);
    EXPECT_EQ(app->steerX, 0.0f);
    const float coasting = app->players[A::kSpeed];
    headless::Frames(*app, 60);
    ExpectSane("unplugged");
    EXPECT_LT(app->players[A::kSpeed], coasting);
    EXPECT_EQ(app->paused, 0);
    EXPECT_EQ(app->keyLock, 0);
    EXPECT_EQ(app->mode, 10);

    headless::SetKeyDown(padA, true); // back in
    const float before = app->players[A::kSpeed];
    headless::Frames(*app, 30);
    EXPECT_GT(app->players[A::kSpeed], before);
    headless::SetKeyDown(padA, false);
}

TEST_F(Faults, WithNoDataAtAllTheGameStillPlays) {
    // Every file the game asks for, found out by one run, then all missing.
    CreateAndLoad();
    std::set<std::string> files;
    for (const headless::Call &c : headless::Calls())
        if (c.kind == headless::Call::LoadImage || c.kind == headless::Call::LoadSound)
            files.insert(c.text);
    ASSERT_GT(files.size(), 20u);

    headless::Reset();
    bbInit();
    app = std::make_unique<c_MyApp>();
    for (const std::string &f : files)
        headless::SetFileMissing(f);
    IntoRace();
    for (int slot = 0; slot < A::kImageSlots; ++slot)
        ASSERT_EQ(app->images[slot], 0) << "slot " << slot;
    headless::SetKeyDown(KEY_A + 25, true);
    for (int k = 0; k < 600; ++k) {
        headless::Frames(*app);
        ExpectSane("racing without pictures");
    }
    headless::SetKeyDown(KEY_A + 25, false);
    EXPECT_GT(app->players[A::kSpeed], 0);
    // Nothing is drawn from an empty slot, and the sounds of empty slots are
    // never started.
    EXPECT_TRUE(headless::CallsOf(headless::Call::DrawImage).empty());
    EXPECT_TRUE(headless::CallsOf(headless::Call::PlaySound).empty());
}

} // namespace

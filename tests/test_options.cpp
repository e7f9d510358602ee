// The options panel: opening and closing, the focus, the rows' effects and
// the panel's own input locks.
#include <string>

#include "support/game_fixture.h"

namespace {

class Options : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        CreateAndLoad();
        ASSERT_TRUE(RunUntil([&] { return app->menuIntro == 0; }, 60));
    }
    void Tap(int key) {
        headless::Press(key);
        headless::Frames(*app);
        headless::Release(key);
        headless::Frames(*app);
    }
    // Opens the panel from the title menu's gear and waits until it takes
    // input.
    void OpenFromMenu() {
        for (int k = 0; k < 3; ++k)
            Tap(KEY_DOWN);
        ASSERT_EQ(app->menuChoice, 4);
        Tap(KEY_ENTER);
        ASSERT_EQ(app->optionsOpen, 1);
        ASSERT_TRUE(RunUntil([&] { return app->optionsSlide == 30; }, 40));
        headless::Frames(*app);
        ASSERT_EQ(app->optionsKeyLock, 0);
    }
    void Focus(int row) {
        for (int k = 0; k < 8 && app->optionsFocus < row; ++k)
            Tap(KEY_DOWN);
        ASSERT_EQ(app->optionsFocus, row);
    }
    int StopMusicCalls() {
        return static_cast<int>(headless::CallsOf(headless::Call::StopMusic).size());
    }
    void PointerDown(float x, float y) {
        headless::SetMouse(x, y);
        headless::SetKeyDown(KEY_MOUSE1, true);
        headless::SetKeyDown(KEY_TOUCH0, true);
    }
    void PointerUp() {
        headless::SetKeyDown(KEY_MOUSE1, false);
        headless::SetKeyDown(KEY_TOUCH0, false);
    }
    // Row r's text line at rest (fully open panel).
    static float RowY(int r) { return 130.0f + 40.0f * static_cast<float>(r - 1); }
};

TEST_F(Options, SoundRowCyclesThroughTheFourModes) {
    app->options[5] = 0;
    OpenFromMenu();
    Focus(1);
    struct Step {
        int mode;
        bool stopsMusic;
    };
    const Step steps[] = {{1, false}, {2, true}, {3, false}, {0, true}};
    for (const Step &s : steps) {
        app->musicPlaying = 1;
        const int stops = StopMusicCalls();
        Tap(KEY_ENTER);
        EXPECT_EQ(app->options[5], s.mode);
        EXPECT_EQ(StopMusicCalls() - stops, s.stopsMusic ? 1 : 0) << "mode " << s.mode;
        EXPECT_EQ(app->musicPlaying, s.stopsMusic ? 0 : 1) << "mode " << s.mode;
    }
}

TEST_F(Options, WithoutAMusicStreamSoundToggles) {
    bb_Quib_HasMusicStream = 0;
    app->options[5] = 1;
    OpenFromMenu();
    Focus(1);
    Tap(KEY_ENTER);
    EXPECT_EQ(app->options[5], 0);
    Tap(KEY_ENTER);
    EXPECT_EQ(app->options[5], 1);
}

TEST_F(Options, UnknownSoundModeStartsOverFromOff) {
    app->options[5] = 7;
    OpenFromMenu();
    EXPECT_EQ(app->options[5], 0);
    Focus(1);
    Tap(KEY_ENTER);
    EXPECT_EQ(app->options[5], 1);
}

TEST_F(Options, AHeldConfirmActsOnce) {
    OpenFromMenu();
    Focus(3); // Display
    headless::Press(KEY_ENTER);
    headless::Frames(*app, 8);
    EXPECT_EQ(app->fullscreen, 1);
    // The new window size reloads the pictures; the panel waits meanwhile.
    headless::Release(KEY_ENTER);
    ASSERT_TRUE(RunUntil([&] { return app->loadStep == 0; }, 60));
    headless::Frames(*app);
    EXPECT_EQ(app->optionsOpen, 1);
    headless::Press(KEY_ENTER);
    headless::Frames(*app);
    EXPECT_EQ(app->fullscreen, 0);
}

TEST_F(Options, FocusStopsAtBothEnds) {
    OpenFromMenu();
    Tap(KEY_UP);
    EXPECT_EQ(app->optionsFocus, 0);
    for (int k = 0; k < 6; ++k)
        Tap(KEY_DOWN);
    EXPECT_EQ(app->optionsFocus, 4); // Credits, the last of four rows
    Tap(KEY_LEFT);
    EXPECT_EQ(app->optionsFocus, 3);
}

TEST_F(Options, ArcadeStickRowSwitchesTheStickMode) {
    OpenFromMenu();
    Focus(2);
    Tap(KEY_ENTER);
    EXPECT_EQ(bb_Quib_iCadeControls, 1);
    EXPECT_TRUE(headless::KeyboardEnabled());
    // In stick mode the letter keys are the stick's; Enter still confirms.
    Tap(KEY_ENTER);
    EXPECT_EQ(bb_Quib_iCadeControls, 0);
}

TEST_F(Options, ATouchFocusesAndActsAtOnce) {
    app->options[5] = 1;
    OpenFromMenu();
    ASSERT_EQ(app->optionsFocus, 0);
    PointerDown(300, RowY(1) + 10);
    headless::Frames(*app);
    EXPECT_EQ(app->optionsFocus, 1);
    EXPECT_EQ(app->options[5], 2);
    // Held on, it does not act again; lifted and touched again, it does.
    headless::Frames(*app, 5);
    EXPECT_EQ(app->options[5], 2);
    PointerUp();
    headless::Frames(*app);
    PointerDown(300, RowY(1) + 10);
    headless::Frames(*app);
    EXPECT_EQ(app->options[5], 3);
}

TEST_F(Options, BackClosesAndSavesOnlyWhenOpenAndReleased) {
    for (int k = 0; k < 3; ++k)
        Tap(KEY_DOWN);
    headless::Press(KEY_ENTER);
    headless::Frames(*app);
    ASSERT_EQ(app->optionsOpen, 1);
    headless::Release(KEY_ENTER);
    // Back held through the whole slide-in and beyond does not close it.
    headless::Press(KEY_ESCAPE);
    headless::Frames(*app, 40);
    EXPECT_EQ(app->optionsOpen, 1);
    EXPECT_TRUE(headless::State().empty());

    app->options[5] = 3;
    headless::Release(KEY_ESCAPE);
    headless::Frames(*app);
    headless::Press(KEY_ESCAPE);
    headless::Frames(*app);
    EXPECT_EQ(app->optionsOpen, 0);
    EXPECT_EQ(app->mode, 1); // Back under a panel never leaves the game
    EXPECT_FALSE(headless::EndRequested());
    EXPECT_EQ(headless::State(), app->p_StateString());

    // It slides away over 30 updates, still drawn, and then the menu reacts.
    headless::Release(KEY_ESCAPE);
    EXPECT_TRUE(RunUntil([&] { return app->optionsSlide == 0; }, 31));
    headless::Frames(*app);
    Tap(KEY_UP);
    EXPECT_EQ(app->menuChoice, 3);
}

TEST_F(Options, ConfirmOnTheBackButtonCloses) {
    OpenFromMenu();
    Tap(KEY_ENTER);
    EXPECT_EQ(app->optionsOpen, 0);
    EXPECT_FALSE(headless::State().empty());
}

TEST_F(Options, CreditsRowHandsOverToTheCreditsPanel) {
    OpenFromMenu();
    Focus(4);
    const std::string before = headless::State();
    Tap(KEY_ENTER);
    EXPECT_EQ(app->optionsOpen, 0);
    EXPECT_EQ(app->creditsOpen, 1);
    EXPECT_EQ(headless::State(), before); // no save on this way out
}

TEST_F(Options, PausedRaceHasNoCreditsRow) {
    OpenFromMenu();
    app->paused = 1;
    for (int k = 0; k < 6; ++k)
        Tap(KEY_DOWN);
    EXPECT_EQ(app->optionsFocus, 3); // Display is the last row
}

TEST_F(Options, ConsoleOverscanStepsAndClamps) {
    bb_Quib_isOuya = 1;
    OpenFromMenu();
    app->options[14] = 96;
    Tap(KEY_A + ('B' - 'A')); // ActionButton5
    EXPECT_EQ(app->options[14], 80);
    EXPECT_EQ(bb_Quib_overscan, 80.0f);
    app->options[14] = 1;
    Tap(KEY_A + ('N' - 'A')); // ActionButton6
    EXPECT_EQ(app->options[14], 17);
    app->options[14] = 90;
    Tap(KEY_A + ('N' - 'A'));
    EXPECT_EQ(app->options[14], 96);
    // No arcade-stick row on the console: Sound, Display, Credits.
    for (int k = 0; k < 5; ++k)
        Tap(KEY_DOWN);
    EXPECT_EQ(app->optionsFocus, 3);
}

TEST_F(Options, SharedLocksStaySetUnderThePanel) {
    OpenFromMenu();
    for (int k = 0; k < 3; ++k) {
        headless::Frames(*app);
        EXPECT_EQ(app->keyLock, 1);
        EXPECT_EQ(app->pointerLock, 1);
    }
    // The title menu beneath ignores the keys.
    Tap(KEY_UP);
    EXPECT_EQ(app->menuChoice, 4);
}

} // namespace

// The pause menu over a race: sliding in and out, the focus between its
// three buttons, and what each of them does.
#include <vector>

#include "support/game_fixture.h"

namespace {

// Drives the pause menu in two ways. The plain GameTest cases set paused, pauseSlide and pauseY by
// hand, call p_PauseMenu directly and read the pictures back out of the draw list. The Pause
// fixture plays its way into a race and feeds keys or touches through whole frames. Both watch the
// same state: pauseY moves 24 per update in the direction of pauseSlide, paused stays 1 until a
// resumed frame has slid out, and pauseFocus is -1 for quit, 0 for resume and 1 for options.
struct Img {
    int slot, frame;
    float x, y, alpha;
};

std::vector<Img> Images(const c_MyApp &a) {
    std::vector<Img> out;
    // drawCount counts floats, not commands, so the walk advances by one whole command at a time
    // and keeps the drawing order.
    for (int k = 0; k < a.drawCount; k += c_MyApp::kCmdFloats) {
        const float *e = &a.drawList[k];
        // Only kinds from 0 up are image slots; commands with a negative kind are left out.
        if (e[c_MyApp::kCmdKind] >= 0)
            out.push_back({static_cast<int>(e[c_MyApp::kCmdKind]),
                           static_cast<int>(e[c_MyApp::kCmdFrame]), e[c_MyApp::kCmdX],
                           e[c_MyApp::kCmdY], e[c_MyApp::kCmdAlpha]});
    }
    return out;
}

// The slide on its own, without a race around it.
TEST_F(GameTest, PauseFrameRestsAt248AndLeavesAtMinus40) {
    app->landscape = 1;
    app->paused = 1;
    app->pauseSlide = 1;
    app->pauseY = -64;
    // Each call adds 24: -64 + 12 * 24 = 224, still below 240, so one more step follows.
    for (int k = 0; k < 12; ++k)
        app->p_PauseMenu();
    EXPECT_EQ(app->pauseY, 224);
    app->p_PauseMenu();
    EXPECT_EQ(app->pauseY, 248); // the first value not below half of 480
    app->p_PauseMenu();
    EXPECT_EQ(app->pauseY, 248);

    app->pauseSlide = -1;
    // Eleven steps back give 248 - 264 = -16, with the pause still on; the twelfth reaches -40 and
    // clears paused.
    for (int k = 0; k < 11; ++k)
        app->p_PauseMenu();
    EXPECT_EQ(app->paused, 1);
    EXPECT_EQ(app->pauseY, -16);
    app->p_PauseMenu();
    EXPECT_EQ(app->paused, 0);
    EXPECT_EQ(app->pauseY, -40);
}

TEST_F(GameTest, PortraitSideButtonsStand96AwayAndAbove) {
    for (int wide : {1, 0}) {
        app->landscape = wide;
        app->paused = 1;
        app->pauseSlide = 1;
        app->pauseY = 200; // already resting: half of the 400-high screen
        bb_Quib_jscrw = 320;
        bb_Quib_jscrh = 400;
        app->p_CLS2D();
        app->p_PauseMenu();
        // With the frame at (160, 200) this expects quit at (20, 136) in landscape and at (64,
        // 104) in portrait, the gear mirrored on the right.
        const float dx = wide ? 140 : 96;
        const float dy = wide ? 64 : 96;
        bool quit = false, gear = false;
        for (const Img &i : Images(*app)) {
            if (i.slot == c_MyApp::kImgIcons && i.frame == 1) {
                quit = true;
                EXPECT_FLOAT_EQ(i.x, 160 - dx);
                EXPECT_FLOAT_EQ(i.y, 200 - dy);
            }
            if (i.slot == c_MyApp::kImgButtons && i.frame == 10) {
                gear = true;
                EXPECT_FLOAT_EQ(i.x, 160 + dx);
                EXPECT_FLOAT_EQ(i.y, 200 - dy);
            }
        }
        EXPECT_TRUE(quit && gear) << "landscape " << wide;
    }
}

// The buttons carry no alpha of their own: each keeps the one drawn last,
// the frame's bottom bar (0.6) or, on the console, the overscan marker
// (0.75), unless a focus ring (alpha 1) was drawn before it.
TEST_F(GameTest, ButtonsKeepTheAlphaDrawnBeforeThem) {
    struct Case {
        int console, focus;
        float quit, resume, gear;
    };
    // The values follow from the drawing order: resume, quit, gear, with the ring drawn right
    // after the button that has the focus. With focus 0 the ring comes after resume, so resume
    // keeps 0.6 while quit and gear take 1.0; with focus 1 it comes last and changes none of them.
    const Case cases[] = {
        {0, -1, 0.6f, 0.6f, 1.0f},   {0, 0, 1.0f, 0.6f, 1.0f},  {0, 1, 0.6f, 0.6f, 0.6f},
        {1, -1, 0.75f, 0.75f, 1.0f}, {1, 0, 1.0f, 0.75f, 1.0f}, {1, 1, 0.75f, 0.75f, 0.75f},
    };
    for (const Case &c : cases)
        for (int wide : {1, 0}) {
            SCOPED_TRACE(testing::Message() << "console " << c.console << ", focus " << c.focus
                                            << ", landscape " << wide);
            bb_Quib_isOuya = c.console;
            app->landscape = wide;
            app->paused = 1;
            app->pauseSlide = 1;
            app->pauseY = 248;
            app->pauseFocus = c.focus;
            // Starts from an empty draw list; otherwise the exact counts below would add up from
            // pass to pass.
            app->p_CLS2D();
            app->p_PauseMenu();
            int quit = 0, resume = 0, gear = 0, rings = 0;
            for (const Img &i : Images(*app)) {
                const bool icon = i.slot == c_MyApp::kImgIcons;
                if (icon && i.frame == 1) {
                    ++quit;
                    EXPECT_FLOAT_EQ(i.alpha, c.quit);
                } else if (icon && i.frame == 3) {
                    ++resume;
                    EXPECT_FLOAT_EQ(i.alpha, c.resume);
                } else if (icon && i.frame == 6) {
                    ++rings;
                    EXPECT_FLOAT_EQ(i.alpha, 1.0f);
                } else if (i.slot == c_MyApp::kImgButtons && i.frame >= 8 && i.frame <= 10) {
                    ++gear;
                    EXPECT_FLOAT_EQ(i.alpha, c.gear) << "gear frame " << i.frame;
                }
            }
            EXPECT_EQ(quit, 1);
            EXPECT_EQ(resume, 1);
            // The gear button is put together from three pictures, frames 8 to 10, and all three
            // share one alpha.
            EXPECT_EQ(gear, 3);
            EXPECT_EQ(rings, 1);
        }
}

class Pause : public GameTest {
protected:
    // Enter on the title menu's initial choice starts the race (mode 10). The ten further frames
    // let it run before a test pauses it.
    void SetUp() override {
        GameTest::SetUp();
        CreateAndLoad();
        ASSERT_TRUE(RunUntil([&] { return app->menuIntro == 0; }, 60));
        Tap(KEY_ENTER);
        ASSERT_TRUE(RunUntil([&] { return app->mode == 10; }, 5));
        headless::Frames(*app, 10);
        ASSERT_EQ(app->paused, 0);
    }
    // One update with the key down and one with it up, so the next Tap counts as a new press. A
    // Tap therefore also moves a sliding frame by two steps.
    void Tap(int key) {
        headless::Press(key);
        headless::Frames(*app);
        headless::Release(key);
        headless::Frames(*app);
    }
    // Takes two updates, so it returns with the frame still sliding in, at -64 + 2 * 24 = -16, and
    // the focus on resume.
    void PauseNow() {
        headless::Press(KEY_ESCAPE);
        headless::Frames(*app);
        ASSERT_EQ(app->paused, 1);
        ASSERT_EQ(app->pauseFocus, 0);
        headless::Release(KEY_ESCAPE);
        headless::Frames(*app);
    }
    // Sets the mouse button and the first touch together at one position; the press is seen in the
    // next update.
    void PointerDown(float x, float y) {
        headless::SetMouse(x, y);
        headless::SetKeyDown(KEY_MOUSE1, true);
        headless::SetKeyDown(KEY_TOUCH0, true);
    }
};

TEST_F(Pause, FrameSlidesInOverThirteenUpdates) {
    headless::Press(KEY_ESCAPE);
    int updates = 0;
    // The update that sees the key press already moves the frame, so it counts as the first of the
    // 13. The limit of 20 ends the loop if the frame never arrives.
    do {
        headless::Frames(*app);
        headless::Release(KEY_ESCAPE);
        ++updates;
    } while (app->pauseY < 240 && updates < 20);
    EXPECT_EQ(updates, 13);
    EXPECT_EQ(app->pauseY, 248);
}

TEST_F(Pause, FocusMovesBetweenTheButtons) {
    PauseNow();
    Tap(KEY_UP);
    EXPECT_EQ(app->pauseFocus, -1);
    Tap(KEY_DOWN);
    EXPECT_EQ(app->pauseFocus, 0);
    Tap(KEY_RIGHT);
    EXPECT_EQ(app->pauseFocus, 1);
    // Down leads back to resume from either side button, whereas Left and Right step through the
    // row.
    Tap(KEY_DOWN);
    EXPECT_EQ(app->pauseFocus, 0);
    Tap(KEY_LEFT);
    EXPECT_EQ(app->pauseFocus, -1);
    Tap(KEY_RIGHT);
    EXPECT_EQ(app->pauseFocus, 0);
    Tap(KEY_RIGHT);
    Tap(KEY_RIGHT); // nothing further right
    EXPECT_EQ(app->pauseFocus, 1);
    EXPECT_EQ(app->paused, 1);
}

TEST_F(Pause, AHeldKeyMovesTheFocusOneStep) {
    PauseNow();
    Tap(KEY_RIGHT);
    ASSERT_EQ(app->pauseFocus, 1);
    headless::Press(KEY_LEFT);
    // Held for six updates, a repeating key would go on from 0 to -1.
    headless::Frames(*app, 6);
    EXPECT_EQ(app->pauseFocus, 0); // not on to the quit button
    headless::Release(KEY_LEFT);
    headless::Frames(*app);
    Tap(KEY_LEFT);
    EXPECT_EQ(app->pauseFocus, -1);
}

TEST_F(Pause, ConfirmOnResumeSlidesOutAndTheRaceGoesOn) {
    PauseNow();
    // Long enough for the frame to come to rest at 248, so the way out is the full twelve steps.
    headless::Frames(*app, 20);
    Tap(KEY_ENTER);
    EXPECT_EQ(app->pauseSlide, -1);
    EXPECT_EQ(app->paused, 1); // until the frame has slid away
    EXPECT_TRUE(RunUntil([&] { return app->paused == 0; }, 20));
    EXPECT_EQ(app->pauseY, -40);
    EXPECT_EQ(app->mode, 10);
    EXPECT_EQ(app->gameOver, 0);
}

TEST_F(Pause, BackDuringTheSlideInReversesIt) {
    PauseNow();
    ASSERT_EQ(app->pauseY, -16);
    headless::Press(KEY_ESCAPE);
    headless::Frames(*app);
    EXPECT_EQ(app->pauseSlide, -1);
    // The frame still takes its step down, from -16 to 8, in the update that reads the key; the
    // reversed direction shows from the next update on.
    EXPECT_EQ(app->pauseY, 8);
    headless::Release(KEY_ESCAPE);
    headless::Frames(*app);
    EXPECT_EQ(app->pauseY, -16);
    EXPECT_EQ(app->paused, 1);
    headless::Frames(*app);
    EXPECT_EQ(app->paused, 0);
}

TEST_F(Pause, QuitByKeyEndsTheGame) {
    PauseNow();
    Tap(KEY_LEFT);
    Tap(KEY_ENTER);
    EXPECT_EQ(app->gameOver, 1);
    EXPECT_EQ(app->paused, 0);
    // Quitting puts the frame straight back at its starting height instead of sliding it out to
    // -40.
    EXPECT_EQ(app->pauseY, -64);
    EXPECT_TRUE(RunUntil([&] { return app->mode == 1; }, 120));
}

TEST_F(Pause, TapOnQuitWorksWhileSlidingIn) {
    PauseNow();
    // Four updates after PauseNow: -16 + 4 * 24 = 80. The touch must aim at the next position
    // because the frame moves before the buttons are tested.
    ASSERT_TRUE(RunUntil([&] { return app->pauseY == 80; }, 10));
    // Next update the frame stands at 104, the quit button 64 above it.
    PointerDown(p_Trunc(bb_Quib_jscrw / 2 - 140), 104 - 64);
    headless::Frames(*app);
    EXPECT_EQ(app->gameOver, 1);
    EXPECT_EQ(app->paused, 0);
    EXPECT_EQ(app->pauseY, -64);
}

TEST_F(Pause, OptionsOpenOverThePauseWhichThenTakesNoInput) {
    PauseNow();
    Tap(KEY_RIGHT);
    Tap(KEY_ENTER);
    EXPECT_EQ(app->optionsOpen, 1);
    EXPECT_EQ(app->paused, 1);
    ASSERT_TRUE(RunUntil([&] { return app->optionsSlide == 30; }, 40));
    // Left would move the pause focus from 1 to 0 if the menu underneath still read the keys.
    Tap(KEY_LEFT);
    EXPECT_EQ(app->pauseFocus, 1);
    EXPECT_EQ(app->optionsFocus, 0);
    // Back closes the panel, not the pause.
    Tap(KEY_ESCAPE);
    EXPECT_EQ(app->optionsOpen, 0);
    EXPECT_EQ(app->paused, 1);
    // Still 1: had the pause taken the same key press, it would have turned to -1 and begun to
    // slide out.
    EXPECT_EQ(app->pauseSlide, 1);
}

} // namespace

// The title menu: choosing a course with keys and taps, starting the race,
// and leaving the game.
#include "support/game_fixture.h"

namespace {

class Menu : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        CreateAndLoad();
        // Past the slide-in, so that everything stands where it rests.
        ASSERT_TRUE(RunUntil([&] { return app->menuIntro == 0; }, 60));
        ASSERT_EQ(app->mode, 1);
        ASSERT_EQ(app->menuChoice, 1);
    }
    // Holds a key for one update, then releases it for another, so that the
    // next press is free to act.
    void Tap(int key) {
        headless::Press(key);
        headless::Frames(*app);
        headless::Release(key);
        headless::Frames(*app);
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
    // Where item k stands now, in the landscape row of a 640 x 480 screen.
    float ItemX(int k) const {
        return static_cast<float>(p_Trunc((bb_Quib_jscrw - 140) / 2 + app->menuScroll) +
                                  88 * (k - 1));
    }
    float ItemY() const { return static_cast<float>(p_Trunc(bb_Quib_jscrh - 96)); }
};

TEST_F(Menu, KeysMoveTheChoiceWithoutWrapping) {
    ASSERT_EQ(app->landscape, 1);
    Tap(KEY_UP);
    EXPECT_EQ(app->menuChoice, 1);
    Tap(KEY_LEFT);
    EXPECT_EQ(app->menuChoice, 1);

    for (int want = 2; want <= 4; ++want) {
        Tap(KEY_DOWN);
        EXPECT_EQ(app->menuChoice, want);
    }
    EXPECT_FLOAT_EQ(app->menuScrollTarget, -264);
    Tap(KEY_RIGHT);
    EXPECT_EQ(app->menuChoice, 4);

    Tap(KEY_LEFT);
    EXPECT_EQ(app->menuChoice, 3);
    EXPECT_EQ(app->course, 3);
}

TEST_F(Menu, AHeldKeyMovesTheChoiceOnce) {
    headless::Press(KEY_DOWN);
    headless::Frames(*app, 10);
    EXPECT_EQ(app->menuChoice, 2);
    EXPECT_EQ(app->keyLock, 1);
    // Another action held in between does not free the lock either.
    headless::Release(KEY_DOWN);
    headless::Press(KEY_RIGHT);
    headless::SetKeyDown(KEY_DOWN, true);
    headless::Frames(*app);
    headless::Release(KEY_DOWN);
    headless::Frames(*app, 5);
    EXPECT_EQ(app->menuChoice, 2);

    // One update with nothing held frees it.
    headless::Release(KEY_RIGHT);
    headless::Frames(*app);
    EXPECT_EQ(app->keyLock, 0);
    headless::Press(KEY_RIGHT);
    headless::Frames(*app);
    EXPECT_EQ(app->menuChoice, 3);
}

TEST_F(Menu, KeyChoiceCarriesTheCarouselOntoTheItem) {
    Tap(KEY_DOWN);
    Tap(KEY_DOWN);
    headless::Frames(*app, 120);
    // Nothing snaps the carousel but the easing: it rests on item 3.
    EXPECT_NEAR(app->menuScroll, -176, 0.5);
    EXPECT_EQ(app->menuNavTarget, 0);
    EXPECT_EQ(app->menuChoice, 3);
}

TEST_F(Menu, SelectKeyStartsTheChosenCourse) {
    Tap(KEY_DOWN);
    headless::Press(KEY_ENTER);
    headless::Frames(*app);
    EXPECT_EQ(app->course, 2);
    EXPECT_EQ(app->inputKind, 0);
    // The race is prepared from the next update on.
    EXPECT_TRUE(app->mode == 11 || app->mode == 10);
    headless::Frames(*app);
    EXPECT_EQ(app->mode, 10);
}

TEST_F(Menu, TapSelectsACourseThenStartsIt) {
    PointerDown(ItemX(3), ItemY());
    headless::Frames(*app);
    EXPECT_EQ(app->menuChoice, 3);
    EXPECT_EQ(app->menuNavTarget, 3);
    EXPECT_FLOAT_EQ(app->menuScrollTarget, -176);
    EXPECT_EQ(app->mode, 1);

    // Still held: the same press does not also start the race.
    headless::Frames(*app, 60);
    EXPECT_EQ(app->mode, 1);
    EXPECT_EQ(app->menuChoice, 3);

    PointerUp();
    headless::Frames(*app);
    PointerDown(ItemX(3), ItemY());
    headless::Frames(*app);
    EXPECT_EQ(app->mode, 11);
    EXPECT_EQ(app->course, 3);
    EXPECT_EQ(app->inputKind, 2);
}

TEST_F(Menu, StartButtonStartsTheChosenCourse) {
    PointerDown(bb_Quib_jscrw - 70, bb_Quib_jscrh - 48);
    headless::Frames(*app);
    EXPECT_EQ(app->mode, 11);
    EXPECT_EQ(app->course, 1);
    EXPECT_EQ(app->inputKind, 2);
}

TEST_F(Menu, OptionsItemOpensTheOptionsPanel) {
    for (int k = 0; k < 3; ++k)
        Tap(KEY_DOWN);
    ASSERT_EQ(app->menuChoice, 4);
    headless::Press(KEY_ENTER);
    headless::Frames(*app);
    EXPECT_EQ(app->optionsOpen, 1);
    EXPECT_EQ(app->optionsFocus, 0);
    EXPECT_EQ(app->mode, 1);
}

TEST_F(Menu, BackOnTheDesktopEndsTheGame) {
    headless::Press(KEY_ESCAPE);
    headless::Frames(*app);
    EXPECT_TRUE(headless::EndRequested());
    EXPECT_TRUE(headless::State().empty()); // nothing is saved on the way out
}

TEST_F(Menu, BackOnTheConsoleAsksFirst) {
    bb_Quib_isOuya = 1;
    headless::Press(KEY_ESCAPE); // Esc itself, not an action on the console
    headless::Frames(*app);
    EXPECT_FALSE(headless::EndRequested());
    EXPECT_EQ(app->mode, 4);
    headless::Frames(*app, 3);
    EXPECT_EQ(app->mode, 4); // the press that asked does not answer

    // The return button goes back without replaying the slide-in.
    headless::Release(KEY_ESCAPE);
    headless::Frames(*app);
    const int intro = app->menuIntro;
    headless::Press(KEY_ENTER);
    headless::Frames(*app);
    EXPECT_EQ(app->mode, 1);
    EXPECT_EQ(app->menuIntro, intro);
    EXPECT_FALSE(headless::EndRequested());
}

TEST_F(Menu, ReturnAndQuitTogetherOnTheConsoleQuit) {
    bb_Quib_isOuya = 1;
    app->mode = 4;
    headless::Frames(*app);
    headless::Press(KEY_ENTER);
    headless::Press(KEY_A + ('K' - 'A')); // ActionButton2
    headless::Frames(*app);
    EXPECT_TRUE(headless::EndRequested());
}

TEST_F(Menu, LogoOpensTheCredits) {
    PointerDown(bb_Quib_jscrw - 70, 32 + 4 * app->menuIntro);
    headless::Frames(*app);
    EXPECT_EQ(app->creditsOpen, 1);
    EXPECT_EQ(app->pointerLock, 1);
}

TEST_F(Menu, DragFlingsTheCarouselAndTheNearestItemIsChosen) {
    // A press off the items, dragged left: the carousel coasts right-to-left.
    PointerDown(100, 200);
    headless::Frames(*app);
    for (int k = 0; k < 4; ++k) {
        headless::SetMouse(100 - 30.0f * (k + 1), 200);
        headless::Frames(*app);
    }
    EXPECT_EQ(app->pointerLock, 2);
    PointerUp();
    headless::Frames(*app, 120);
    EXPECT_LT(app->menuScrollTarget, -20);
    EXPECT_GT(app->menuChoice, 1);
}

} // namespace

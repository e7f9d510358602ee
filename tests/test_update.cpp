// The frame update: function keys, pointer sampling, the input locks and
// the order of modes, panels and the loader.
#include "support/game_fixture.h"

using UpdateTest = GameTest;

TEST_F(UpdateTest, StartUpDefaults) {
    EXPECT_EQ(app->particleCount, 250);
    EXPECT_EQ(bb_Quib_CreditText[49], "End");
    // The checks above run before Create, so those values must be in place without it; the ones
    // below describe the state Create leaves behind.
    headless::Create(*app);
    EXPECT_EQ(app->mode, 1);
    EXPECT_EQ(bb_Quib_overscan, 0.0f);
    EXPECT_EQ(app->options[5], 1);
    EXPECT_EQ(headless::CurrentUpdateRate(), 60);
    // The bound is inclusive: 33 entries, each starting out as its own index.
    for (int i = 0; i <= 32; ++i)
        EXPECT_EQ(app->sfxChannels[i], i);
    EXPECT_EQ(app->loadStep, 1);
    EXPECT_EQ(app->fontSlot, 90);
}

TEST_F(UpdateTest, ConsoleOverscanIsReplacedBySavedState) {
    // Set before Create, because the overscan is checked straight after it: 64 with this flag, 0
    // without it in StartUpDefaults.
    bb_Quib_isOuya = 1;
    headless::Create(*app);
    EXPECT_EQ(bb_Quib_overscan, 64.0f);
}

TEST_F(UpdateTest, PointerBeforeTheFirstRenderKeepsItsPosition) {
    headless::Create(*app);
    headless::SetMouse(300, 200);
    headless::SetKeyDown(KEY_MOUSE1, true);
    headless::Update(*app); // scales still 0: no division by zero
    EXPECT_EQ(app->pointerX, 0);
    EXPECT_EQ(app->pointerDown, 1);
    // One render gives the scales their values, so the same mouse position, lost as 0 above, now
    // comes through unchanged as 300, 200.
    headless::Render(*app);
    headless::Update(*app);
    EXPECT_EQ(app->pointerX, 300);
    EXPECT_EQ(app->pointerY, 200);
}

TEST_F(UpdateTest, PointerAndTouchSampling) {
    CreateAndLoad();
    headless::SetMouse(100, 100);
    // Leaves 100 as the last sampled position. Without the rule for new presses, pointerPrevX
    // would be 100 in the next update and the press would look like a drag of 50.
    headless::Update(*app);
    headless::SetMouse(150, 120);
    headless::Press(KEY_MOUSE1);
    headless::SetKeyDown(KEY_TOUCH0, true);
    headless::AddKeyHit(KEY_MOUSE1, 1); // a second press in the same update
    headless::Update(*app);
    EXPECT_EQ(app->pointerPrevX, 150); // a new press never starts with a jump
    EXPECT_EQ(app->mouseHits, 2);
    EXPECT_EQ(app->touchDown[0], 1);
    EXPECT_EQ(app->touchX[0], 150);
    // No second finger is down, so its slot holds this value and not a position.
    EXPECT_EQ(app->touchX[1], -3717);
    headless::SetMouse(160, 120);
    // No new press this time, so the previous position is the last update's: from 150 to 160, a
    // movement of 10.
    headless::Update(*app);
    EXPECT_EQ(app->pointerPrevX, 150);
    EXPECT_EQ(app->pointerX, 160);
}

TEST_F(UpdateTest, LocksClearOnlyWhenEverythingIsReleased) {
    CreateAndLoad();
    app->keyLock = 1;
    app->pointerLock = 1;
    headless::SetKeyDown(KEY_SPACE, true);
    headless::SetKeyDown(KEY_MOUSE1, true);
    headless::SetKeyDown(KEY_TOUCH0, true);
    headless::Update(*app);
    EXPECT_EQ(app->keyLock, 1);
    EXPECT_EQ(app->pointerLock, 1);
    headless::SetKeyDown(KEY_SPACE, false);
    headless::SetKeyDown(KEY_MOUSE1, false);
    headless::SetKeyDown(KEY_TOUCH0, false);
    headless::Update(*app);
    EXPECT_EQ(app->keyLock, 0);
    EXPECT_EQ(app->pointerLock, 0);
}

TEST_F(UpdateTest, BackClosesTheCreditsBeforeTheMenuSeesIt) {
    CreateAndLoad();
    app->creditsOpen = 1;
    headless::Press(KEY_ESCAPE);
    headless::Update(*app);
    EXPECT_EQ(app->creditsOpen, 0);
    EXPECT_FALSE(headless::EndRequested());
    // The press is used up by the credits. Both locks stay set after it, so a key still held
    // cannot act again on what lies beneath.
    EXPECT_EQ(app->keyLock, 1);
    EXPECT_EQ(app->pointerLock, 1);
}

TEST_F(UpdateTest, TheOptionsPanelHoldsBothLocks) {
    CreateAndLoad();
    app->optionsOpen = 1;
    // No key is down, so an update would normally clear both locks. Repeating it shows that the
    // open panel keeps them set, not just once on opening.
    for (int k = 0; k < 3; ++k) {
        headless::Update(*app);
        EXPECT_EQ(app->keyLock, 1);
        EXPECT_EQ(app->pointerLock, 1);
    }
}

TEST_F(UpdateTest, FunctionKeys) {
    CreateAndLoad();
    headless::Press(KEY_F1);
    headless::Press(KEY_F2);
    headless::Update(*app);
    EXPECT_EQ(bb_Quib_DebugMode, 1);
    EXPECT_EQ(app->hudHidden, 1);
    // Drops earlier window calls, so that the single call counted below belongs to F11.
    headless::ClearCalls();
    headless::Press(KEY_F11);
    headless::Update(*app);
    auto windows = headless::CallsOf(headless::Call::SetGlfwWindow);
    ASSERT_EQ(windows.size(), 1u);
    // Index 8 is the ninth argument of SetGlfwWindow, the full-screen flag.
    EXPECT_EQ(windows[0].i[8], 1);
    headless::Press(KEY_F4);
    headless::Update(*app);
    EXPECT_TRUE(headless::EndRequested());
}

TEST_F(UpdateTest, WhileLoadingOnlyTheLoaderRuns) {
    headless::Create(*app);
    // A marker that the menu would move: it must stay at -32 while loadStep goes from 1 to 27 in
    // 26 frames. The 27th frame ends the loading without running the menu, and the 28th makes it
    // -31.
    app->menuIntro = -32;
    for (int k = 0; k < 26; ++k) {
        headless::Frames(*app);
        EXPECT_EQ(app->menuIntro, -32) << "menu ran during loading step " << k;
    }
    EXPECT_EQ(app->loadStep, 27);
    headless::Frames(*app);
    EXPECT_EQ(app->loadStep, 0);
    headless::Frames(*app);
    EXPECT_EQ(app->menuIntro, -31);
}

TEST_F(UpdateTest, CreditsSlideStaysWithin0And30) {
    CreateAndLoad();
    app->creditsOpen = 1;
    // More updates than the slide needs, so it must reach its end and stop there; its speed is
    // left open.
    for (int k = 0; k < 40; ++k)
        headless::Update(*app);
    EXPECT_EQ(app->creditsSlide, 30);
    app->creditsOpen = 0;
    for (int k = 0; k < 40; ++k)
        headless::Update(*app);
    EXPECT_EQ(app->creditsSlide, 0);
}

TEST_F(UpdateTest, ReturningToTheMenuRunsInOneUpdate) {
    CreateAndLoad();
    app->mode = 2;
    app->course = 1;
    app->score = 40;
    headless::ClearCalls();
    headless::Update(*app);
    EXPECT_EQ(app->mode, 1);
    // Each course has ten rows of latest scores, course 1 from index 30 and course 2 from 40,
    // newest first.
    EXPECT_EQ(app->records[30], 40);
    EXPECT_FALSE(headless::CallsOf(headless::Call::PlaySound).empty());
}

TEST_F(UpdateTest, OneUpdatePressesAreCleared) {
    CreateAndLoad();
    app->virtualButtons[3] = 1;
    // A 1 lasts for one update, while a 2 must outlive it.
    app->virtualButtons[5] = 2;
    headless::Update(*app);
    EXPECT_EQ(app->virtualButtons[3], 0);
    EXPECT_EQ(app->virtualButtons[5], 2);
}

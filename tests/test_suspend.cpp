// Losing and regaining the foreground, and the window mode.
#include "support/game_fixture.h"

using SuspendTest = GameTest;

TEST_F(SuspendTest, TheTitleMenuResumesUnpausedAndSaves) {
    CreateAndLoad();
    headless::State().clear();
    app->p_OnSuspend();
    EXPECT_EQ(app->paused, 0);
    EXPECT_EQ(headless::CurrentUpdateRate(), 5);
    EXPECT_FALSE(headless::State().empty());
    app->p_OnResume();
    EXPECT_EQ(headless::CurrentUpdateRate(), 60);
}

TEST_F(SuspendTest, ARaceComesBackPausedWithItsMenuOpen) {
    struct Case {
        float height;
        int pauseY;
    } cases[] = {{480, 240}, {359.8f, 179}};
    for (const Case &c : cases) {
        app->mode = 10;
        bb_Quib_jscrh = c.height;
        app->p_OnSuspend();
        EXPECT_EQ(app->paused, 1);
        EXPECT_EQ(app->pauseSlide, 1);
        EXPECT_EQ(app->pauseY, c.pauseY);
        app->paused = 0;
        app->p_OnResume();
        EXPECT_EQ(app->paused, 1);
    }
}

TEST_F(SuspendTest, TheArcadeStickIsOffAfterResume) {
    CreateAndLoad();
    app->p_iCade(1);
    app->virtualButtons[0] = 2;
    app->p_OnSuspend();
    app->p_OnResume();
    EXPECT_EQ(bb_Quib_iCadeControls, 0);
    EXPECT_EQ(app->virtualButtons[0], 0);
    EXPECT_FALSE(headless::KeyboardEnabled());
}

TEST_F(SuspendTest, TwoFlipsReturnToA640x480Window) {
    headless::SetDesktopMode(1920, 1080);
    headless::SetDeviceSize(1024, 700);
    app->p_FullscreenFlip();
    EXPECT_EQ(app->fullscreen, 1);
    EXPECT_EQ(DeviceWidth(), 1920);
    app->p_FullscreenFlip();
    auto windows = headless::CallsOf(headless::Call::SetGlfwWindow);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[1].i[0], 640);
    EXPECT_EQ(windows[1].i[1], 480);
    EXPECT_EQ(windows[1].i[8], 0);
    EXPECT_EQ(windows[0].i[5], 0); // no alpha, depth or stencil bits asked for
}

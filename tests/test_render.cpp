// Fitting the virtual screen to the device and replaying the draw list.
#include "support/game_fixture.h"

namespace {

class RenderTest : public GameTest {
protected:
    // The size is set and the recorded calls are cleared before the render, so CallsOf then holds
    // only what this one render drew. Overscan and the draw list must be prepared before calling
    // it.
    void RenderAt(int w, int h) {
        headless::SetDeviceSize(w, h);
        headless::ClearCalls();
        app->p_OnRender();
    }
};

} // namespace

TEST_F(RenderTest, FitsTheVirtualScreenToEveryShape) {
    // In each case the scale is the larger of w / 640 and h / 480, so the virtual size stays
    // within 640 by 480. 1280x720 takes 1280 / 640 = 2 and sees 720 / 2 = 360 rows. 640x500 takes
    // 500 / 480 and sees 614.4 columns: height is the fitted axis (2) though the shape is still
    // landscape.
    struct Case {
        int w, h;
        float scale, vw, vh;
        int axis, landscape;
    } cases[] = {
        {640, 480, 1, 640, 480, 1, 1},
        {1280, 720, 2, 640, 360, 1, 1},
        {1280, 960, 2, 640, 480, 1, 1},
        {480, 640, 4.0f / 3, 360, 480, 2, 0},
        {640, 500, 1.0416667f, 614.4f, 480, 2, 1},
    };
    for (const Case &c : cases) {
        RenderAt(c.w, c.h);
        EXPECT_NEAR(app->scaleX, c.scale, 1e-5) << c.w << "x" << c.h;
        EXPECT_EQ(app->scaleX, app->scaleY);
        EXPECT_NEAR(bb_Quib_jscrw, c.vw, 1e-3) << c.w << "x" << c.h;
        EXPECT_NEAR(bb_Quib_jscrh, c.vh, 1e-3) << c.w << "x" << c.h;
        EXPECT_EQ(app->fitAxis, c.axis);
        EXPECT_EQ(app->landscape, c.landscape);
    }
}

TEST_F(RenderTest, OverscanReplayArithmetic) {
    bb_Quib_overscan = 10;
    app->p_ResetDraw();
    app->p_Rect(10, 20, 30, 40);
    app->p_Oval(10, 20, 30, 40);
    RenderAt(1280, 800);
    // The margin comes off both sides before scaling: (1280 - 2 * 10) / 640 = 1.96875. The virtual
    // size still follows the whole device, 640 by 400.
    EXPECT_NEAR(app->scaleX, 1.96875f, 1e-6);
    EXPECT_NEAR(bb_Quib_jscrw, 640, 1e-3);
    EXPECT_NEAR(bb_Quib_jscrh, 400, 1e-3);
    auto rects = headless::CallsOf(headless::Call::DrawRect);
    ASSERT_EQ(rects.size(), 2u); // background, then the command
    // The background reaches one pixel past each side, from -1 to 1281, and so covers the margin
    // too.
    EXPECT_FLOAT_EQ(rects[0].f[0], -1);
    EXPECT_FLOAT_EQ(rects[0].f[2], 1282);
    // The scaled picture is centred. Across, (1280 - 1260) / 2 = 10 plus 10 * 1.96875 gives
    // 29.6875; down, (800 - 787.5) / 2 = 6.25 plus 20 * 1.96875 gives 45.625.
    EXPECT_FLOAT_EQ(rects[1].f[0], 29.6875f);
    EXPECT_FLOAT_EQ(rects[1].f[1], 45.625f);
    EXPECT_FLOAT_EQ(rects[1].f[2], 59.0625f);
    EXPECT_FLOAT_EQ(rects[1].f[3], 78.75f);
    auto ovals = headless::CallsOf(headless::Call::DrawOval);
    ASSERT_EQ(ovals.size(), 1u);
    // An oval is given by its centre and radii but drawn by its corner and full size: 10 + (10 -
    // 30) * 1.96875 = -29.375, and the width is 2 * 30 * 1.96875.
    EXPECT_FLOAT_EQ(ovals[0].f[0], -29.375f);
    EXPECT_FLOAT_EQ(ovals[0].f[1], -33.125f);
    EXPECT_FLOAT_EQ(ovals[0].f[2], 118.125f);
    EXPECT_FLOAT_EQ(ovals[0].f[3], 157.5f);
}

TEST_F(RenderTest, ImagesScaleByTheAssetFactorAndSkipMissingSlots) {
    bb_Quib_overscan = 10;
    app->images[3] = 77;
    app->assetScaleInv = 0.5f;
    app->p_ResetDraw();
    app->p_SetSize(1.5f, 2.5f);
    app->p_DrawImg(3, 0, 0, 3.7f);
    app->p_DrawImg(4, 0, 0, 0); // empty slot
    app->drawList[30] = 100;    // no such slot
    app->drawList[45] = -7;     // no such kind
    app->drawCount = 60;
    RenderAt(1280, 800);
    auto images = headless::CallsOf(headless::Call::DrawImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].i[0], 77);
    // The frame 3.7 is cut down to 3, not rounded.
    EXPECT_EQ(images[0].i[1], 3);
    // Size, screen scale and asset factor multiply: 1.5 * 1.96875 * 0.5.
    EXPECT_FLOAT_EQ(images[0].f[3], 1.4765625f);
    EXPECT_FLOAT_EQ(images[0].f[4], 2.4609375f);
    // Every command still sets its alpha, colour and blend.
    EXPECT_EQ(headless::CallsOf(headless::Call::SetBlend).size(), 4u);
}

TEST_F(RenderTest, AdditiveBlendOnlyForCode3AndOnlyWholeCommands) {
    app->p_ResetDraw();
    app->p_Rect(0, 0, 1, 1);
    app->drawBlend = 3;
    app->p_Rect(0, 0, 1, 1);
    // A command takes 15 entries, so the third would need a count of 45.
    app->drawCount = 44; // a partial third command is never replayed
    RenderAt(640, 480);
    auto blends = headless::CallsOf(headless::Call::SetBlend);
    ASSERT_EQ(blends.size(), 3u);
    EXPECT_EQ(blends[0].i[0], 0);
    EXPECT_EQ(blends[1].i[0], 0);
    EXPECT_EQ(blends[2].i[0], 1);
}

TEST_F(RenderTest, RenderRateArithmetic) {
    app->smoothFps = 60;
    headless::SetClock(1000);
    app->lastRenderTime = 984;
    app->p_OnRender();
    // 16 ms since the last render give 1000 / 16 = 62 in whole numbers, and the smoothing gives
    // (62 + 9 * 60) / 10 = 60.
    EXPECT_EQ(app->renderFps, 62);
    EXPECT_EQ(app->smoothFps, 60);
    // Same millisecond: the rate is kept, the smoothing still runs.
    app->smoothFps = 30;
    app->p_OnRender();
    EXPECT_EQ(app->renderFps, 62);
    EXPECT_EQ(app->smoothFps, (62 + 9 * 30) / 10);
}

TEST_F(RenderTest, ANewSizeRestartsLoadingOnce) {
    headless::Create(*app);
    app->loadStep = 0;
    app->backRed = 40;
    RenderAt(800, 600);
    EXPECT_EQ(app->loadStep, 1);
    EXPECT_FLOAT_EQ(headless::CallsOf(headless::Call::SetColor)[0].f[0], 40);
    // A value no restart would leave, so that an unchanged size is seen to keep the loading where
    // it was.
    app->loadStep = 5;
    RenderAt(800, 600);
    EXPECT_EQ(app->loadStep, 5);
    // A minimised window has no size to fit: nothing is drawn, nothing divides by 0.
    RenderAt(0, 0);
    EXPECT_EQ(app->loadStep, 1);
    EXPECT_TRUE(headless::CallsOf(headless::Call::DrawImage).empty());
}

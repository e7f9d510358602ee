// The draw list: capacity, state capture and the drawing-state operations.
#include "support/game_fixture.h"

using DrawListTest = GameTest;

TEST_F(DrawListTest, HoldsAtMost2499CommandsUntilCleared) {
    app->p_ResetDraw();
    for (int k = 0; k < 2500; ++k)
        app->p_Rect(1, 2, 3, 4);
    // A command takes 15 floats and 2499 x 15 = 37485, so the 2500th rectangle was refused and the
    // count stayed put.
    EXPECT_EQ(app->drawCount, 37485);
    app->p_Oval(5, 6, 7, 8); // dropped silently
    EXPECT_EQ(app->drawCount, 37485);
    // The last stored command starts at 37470. It must still be a rectangle, which shows that the
    // refused oval did not overwrite it.
    EXPECT_EQ(app->drawList[37485 - 15], c_MyApp::kKindRect);

    app->p_CLS2D();
    EXPECT_EQ(app->drawCount, 0);
    app->p_DrawImg(1, 10, 20, 3);
    EXPECT_EQ(app->drawCount, 15);
    EXPECT_EQ(app->drawList[c_MyApp::kCmdKind], 1.0f);
}

TEST_F(DrawListTest, OptionalArgumentsCountOnlyAboveTheMarker) {
    app->p_SetSize(2);
    EXPECT_EQ(app->drawSizeY, 2.0f);
    app->p_SetSize(2, 3);
    EXPECT_EQ(app->drawSizeY, 3.0f);
    // The height was 3, so getting 2 back shows that the marker acts like a missing argument: the
    // width is copied again.
    app->p_SetSize(2, kUnset);
    EXPECT_EQ(app->drawSizeY, 2.0f);

    app->p_Alpha(0.25f);
    // A missing alpha keeps the current value, unlike a missing height, which copies the width.
    app->p_SetCol(10, 20, 30);
    EXPECT_EQ(app->drawAlpha, 0.25f);
    app->p_SetCol(10, 20, 30, kUnset);
    EXPECT_EQ(app->drawAlpha, 0.25f);
    app->p_SetCol(10, 20, 30, 0.5f);
    EXPECT_EQ(app->drawAlpha, 0.5f);

    app->backRed = 7;
    app->p_CLS2D();
    EXPECT_EQ(app->backRed, 7.0f);
    // The size was 2 before the clears, so the 1 found below shows that clearing also resets the
    // drawing state.
    app->p_CLS2D(0, 80, 0, 1);
    EXPECT_EQ(app->backGreen, 80.0f);
    EXPECT_EQ(app->backAlpha, 1.0f);
    EXPECT_EQ(app->drawSizeX, 1.0f);
    EXPECT_EQ(app->drawBlend, 1);
}

TEST_F(DrawListTest, InkPaletteIsScaledAndClamped) {
    // Channels are parts of 255 times the brightness, held within 0 to 255: colour 2 at brightness
    // 2 gives 0.1 x 2 x 255 = 51 in blue, while red and green stop at 255. Colours 12, 0 and -3
    // share one grey, 0.3 x 255 = 76.5.
    struct Case {
        int colour, brightness;
        float r, g, b;
    } cases[] = {
        {1, 1, 255, 25.5f, 25.5f},    {2, 2, 255, 255, 51},        {9, -1, 0, 0, 0},
        {12, 1, 76.5f, 76.5f, 76.5f}, {0, 1, 76.5f, 76.5f, 76.5f}, {-3, 1, 76.5f, 76.5f, 76.5f},
    };
    for (const Case &c : cases) {
        app->p_Alpha(0.3f);
        app->p_Ink(c.colour, c.brightness);
        EXPECT_FLOAT_EQ(app->drawRed, c.r) << c.colour << "," << c.brightness;
        EXPECT_FLOAT_EQ(app->drawGreen, c.g) << c.colour << "," << c.brightness;
        EXPECT_FLOAT_EQ(app->drawBlue, c.b) << c.colour << "," << c.brightness;
        EXPECT_EQ(app->drawAlpha, 0.3f);
    }
}

TEST_F(DrawListTest, CommandsKeepTheStateOfTheirMoment) {
    app->p_ResetDraw();
    app->p_SetRot(90);
    // The angle is stored with its sign turned, and the recorded command carries it in that form.
    EXPECT_EQ(app->drawRotation, -90.0f);
    app->p_SetSize(2, 3);
    app->p_SetCol(1, 2, 3, 0.5f);
    app->p_DrawImg(5, 10, 20, 7);
    app->p_Rect(1, 2, 30, 40);
    app->p_SetCol(9, 9, 9, 1); // after the fact: changes nothing recorded
    const float *img = app->drawList.data();
    const float *rect = img + 15;
    EXPECT_EQ(img[c_MyApp::kCmdRot], -90.0f);
    EXPECT_EQ(img[c_MyApp::kCmdSizeX], 2.0f);
    EXPECT_EQ(img[c_MyApp::kCmdSizeY], 3.0f);
    EXPECT_EQ(img[c_MyApp::kCmdFrame], 7.0f);
    EXPECT_EQ(img[c_MyApp::kCmdAlpha], 0.5f);
    EXPECT_EQ(img[c_MyApp::kCmdRed], 1.0f);
    EXPECT_EQ(img[c_MyApp::kCmdBlend], 1.0f);
    // Shapes take their own sizes, not the drawing size, and frame 0.
    EXPECT_EQ(rect[c_MyApp::kCmdSizeX], 30.0f);
    EXPECT_EQ(rect[c_MyApp::kCmdSizeY], 40.0f);
    EXPECT_EQ(rect[c_MyApp::kCmdFrame], 0.0f);
    EXPECT_EQ(rect[c_MyApp::kCmdGreen], 2.0f);
}

// Pointer buttons: the four hit tests against the touch slots, their strict
// edges, the boxes taken from the image slots, and what they draw.
#include "support/game_fixture.h"

namespace {

constexpr int kSlots = 10;

class PointerTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // Every slot up, as the frame update leaves them with nothing touched.
        for (int i = 0; i < kSlots; ++i)
            Lift(i);
        app->drawSizeX = app->drawSizeY = 1.0f;
        app->assetScaleInv = 1.0f;
    }
    void Touch(int slot, int x, int y) {
        app->touchDown[slot] = 1;
        app->touchX[slot] = x;
        app->touchY[slot] = y;
        app->pointerDown = 1;
    }
    void Lift(int slot) {
        app->touchDown[slot] = 0;
        app->touchX[slot] = static_cast<int>(kUnset);
        app->touchY[slot] = static_cast<int>(kUnset);
    }
    // Frames of `slot` are w x h pixels of the file loaded at `scale`.
    void SetFrame(int slot, int w, int h, int scale = 1) {
        app->imageInfo[3 * slot] = w * scale;
        app->imageInfo[3 * slot + 1] = h * scale;
        app->imageInfo[3 * slot + 2] = 1;
        app->assetScale = scale;
        app->assetScaleInv = 1.0f / static_cast<float>(scale);
    }
    // The command most recently appended to the draw list.
    const float *LastCommand() const {
        return &app->drawList[app->drawCount - c_MyApp::kCmdFloats];
    }
};

enum class Hit { Button, Button0, Touch, MouseIn };

const char *Name(Hit t) {
    switch (t) {
    case Hit::Button:
        return "p_Button";
    case Hit::Button0:
        return "p_Button0";
    case Hit::Touch:
        return "p_Touch";
    case Hit::MouseIn:
        return "p_MouseIn_Centered";
    }
    return "";
}

// Each test over its own box. The image button of slot 95, whose picture is
// not loaded (its box comes from the frame size alone), has 40 x 20 frames
// and sits at (100, 50): 80 < x < 120, 40 < y < 60. The widened
// p_Touch (100, 100, 50, 20) spans 94 < x < 162, 94 < y < 132. The centred box
// (200, 300, 30, 10) spans 185 < x < 215, 295 < y < 305.
TEST_F(PointerTest, EdgesBelongToTheOutside) {
    struct Case {
        Hit test;
        int x, y;
        int hit;
    } cases[] = {
        {Hit::Button, 100, 50, 1},   {Hit::Button, 80, 50, 0},    {Hit::Button, 81, 50, 1},
        {Hit::Button, 120, 50, 0},   {Hit::Button, 119, 50, 1},   {Hit::Button, 100, 40, 0},
        {Hit::Button, 100, 41, 1},   {Hit::Button, 100, 60, 0},   {Hit::Button, 100, 59, 1},
        {Hit::Button0, 81, 41, 1},   {Hit::Button0, 80, 41, 0},   {Hit::Button0, 119, 60, 0},
        {Hit::Touch, 160, 125, 1},   {Hit::Touch, 93, 110, 0},    {Hit::Touch, 94, 110, 0},
        {Hit::Touch, 95, 110, 1},    {Hit::Touch, 161, 110, 1},   {Hit::Touch, 162, 110, 0},
        {Hit::Touch, 120, 94, 0},    {Hit::Touch, 120, 95, 1},    {Hit::Touch, 120, 131, 1},
        {Hit::Touch, 120, 132, 0},   {Hit::MouseIn, 200, 300, 1}, {Hit::MouseIn, 185, 300, 0},
        {Hit::MouseIn, 186, 300, 1}, {Hit::MouseIn, 215, 300, 0}, {Hit::MouseIn, 214, 300, 1},
        {Hit::MouseIn, 200, 295, 0}, {Hit::MouseIn, 200, 296, 1}, {Hit::MouseIn, 200, 305, 0},
        {Hit::MouseIn, 200, 304, 1},
    };
    SetFrame(c_MyApp::kImgButtons, 40, 20);
    for (const Case &c : cases) {
        Touch(0, c.x, c.y);
        int got = -1;
        switch (c.test) {
        case Hit::Button:
            got = app->p_Button(c_MyApp::kImgButtons, 100, 50, 0);
            break;
        case Hit::Button0:
            got = app->p_Button0(c_MyApp::kImgButtons, 100, 50, 0);
            break;
        case Hit::Touch:
            got = app->p_Touch(100, 100, 50, 20);
            break;
        case Hit::MouseIn:
            got = app->p_MouseIn_Centered(200, 300, 30, 10);
            break;
        }
        EXPECT_EQ(got, c.hit) << Name(c.test) << " touch at (" << c.x << ", " << c.y << ")";
    }
}

TEST_F(PointerTest, IconButtonAtSizeThreeByTwoAndAHalfIs96By80AtEveryResolution) {
    struct Probe {
        int x, y;
        int hit;
    } probes[] = {
        {200, 200, 1}, {152, 200, 0}, {153, 200, 1}, {247, 200, 1}, {248, 200, 0},
        {200, 160, 0}, {200, 161, 1}, {200, 239, 1}, {200, 240, 0},
    };
    for (int scale : {1, 2, 4}) {
        SetFrame(c_MyApp::kImgIcons, 32, 32, scale);
        app->drawSizeX = 3.0f;
        app->drawSizeY = 2.5f;
        for (const Probe &p : probes) {
            Touch(0, p.x, p.y);
            EXPECT_EQ(app->p_Button(200, 200, 7), p.hit)
                << "scale " << scale << " touch at (" << p.x << ", " << p.y << ")";
        }
        // The fixed-slot form draws from the icon sheet.
        EXPECT_EQ(LastCommand()[c_MyApp::kCmdKind], float(c_MyApp::kImgIcons));
        EXPECT_EQ(LastCommand()[c_MyApp::kCmdFrame], 7.0f);
    }
}

TEST_F(PointerTest, ButtonDrawsWithTheCurrentStateAndThenTests) {
    SetFrame(c_MyApp::kImgButtons, 40, 20);
    app->drawSizeX = 1.5f;
    app->drawSizeY = 0.5f;
    Touch(0, 100, 50);
    EXPECT_EQ(app->p_Button(c_MyApp::kImgButtons, 100, 50, 3), 1);
    ASSERT_EQ(app->drawCount, c_MyApp::kCmdFloats);
    const float *cmd = LastCommand();
    EXPECT_EQ(cmd[c_MyApp::kCmdKind], float(c_MyApp::kImgButtons));
    EXPECT_EQ(cmd[c_MyApp::kCmdX], 100.0f);
    EXPECT_EQ(cmd[c_MyApp::kCmdY], 50.0f);
    EXPECT_EQ(cmd[c_MyApp::kCmdFrame], 3.0f);
    EXPECT_EQ(cmd[c_MyApp::kCmdSizeX], 1.5f);

    EXPECT_EQ(app->p_Button0(c_MyApp::kImgButtons, 100, 50, 4), 1);
    EXPECT_EQ(app->drawCount, 2 * c_MyApp::kCmdFloats);

    EXPECT_EQ(app->p_Touch(10, 20, 30, 40), 0);
    cmd = LastCommand();
    EXPECT_EQ(cmd[c_MyApp::kCmdKind], c_MyApp::kKindRect);
    EXPECT_EQ(cmd[c_MyApp::kCmdSizeX], 30.0f);
    EXPECT_EQ(cmd[c_MyApp::kCmdSizeY], 40.0f);

    const int before = app->drawCount;
    EXPECT_EQ(app->p_MouseIn_Centered(100, 50, 10, 10), 1);
    EXPECT_EQ(app->drawCount, before) << "the centred test draws nothing";
}

TEST_F(PointerTest, EmptyBoxesNeverAnswer) {
    Touch(0, 100, 50);
    // Size 0: no box, but the image is still drawn.
    SetFrame(c_MyApp::kImgButtons, 40, 20);
    app->drawSizeX = 0;
    EXPECT_EQ(app->p_Button(c_MyApp::kImgButtons, 100, 50, 0), 0);
    EXPECT_EQ(app->p_Button0(c_MyApp::kImgButtons, 100, 50, 0), 0);
    EXPECT_EQ(app->drawCount, 2 * c_MyApp::kCmdFloats);
    EXPECT_EQ(app->drawList[c_MyApp::kCmdKind], float(c_MyApp::kImgButtons));

    // A slot the game never loaded has no frame size.
    app->drawSizeX = 1;
    EXPECT_EQ(app->p_Button(c_MyApp::kImgLogo, 100, 50, 0), 0);
    EXPECT_EQ(app->p_MouseIn_Centered(100, 50, 0, 0), 0);
}

TEST_F(PointerTest, TwoFingers) {
    SetFrame(c_MyApp::kImgButtons, 40, 20);
    struct Case {
        int x0, x1;
        int button, button0;
    } cases[] = {
        {100, 300, 1, 1}, // the first finger on the button
        {300, 100, 1, 0}, // only the second: p_Button0 does not see it
        {300, 300, 0, 0},
    };
    for (const Case &c : cases) {
        Touch(0, c.x0, 50);
        Touch(1, c.x1, 50);
        EXPECT_EQ(app->p_Button(c_MyApp::kImgButtons, 100, 50, 0), c.button) << c.x0 << "," << c.x1;
        EXPECT_EQ(app->p_Button0(c_MyApp::kImgButtons, 100, 50, 0), c.button0)
            << c.x0 << "," << c.x1;
        EXPECT_EQ(app->p_MouseIn_Centered(100, 50, 40, 20), c.button);
    }
    // Any of the ten slots counts.
    Lift(0);
    Lift(1);
    Touch(9, 100, 50);
    EXPECT_EQ(app->p_Button(c_MyApp::kImgButtons, 100, 50, 0), 1);
    EXPECT_EQ(app->p_Touch(100, 50, 1, 1), 1);
}

// The image buttons ask whether anything is down and trust the far-away
// coordinates of slots that are up; p_Touch and the centred test ask each
// slot whether it is down.
TEST_F(PointerTest, WhichDownFlagEachTestReads) {
    SetFrame(c_MyApp::kImgButtons, 40, 20);
    Touch(0, 100, 50);

    app->pointerDown = 0;
    EXPECT_EQ(app->p_Button(c_MyApp::kImgButtons, 100, 50, 0), 0);
    EXPECT_EQ(app->p_Button0(c_MyApp::kImgButtons, 100, 50, 0), 0);
    EXPECT_EQ(app->p_Touch(100, 50, 1, 1), 1);
    EXPECT_EQ(app->p_MouseIn_Centered(100, 50, 4, 4), 1);

    app->pointerDown = 1;
    app->touchDown[0] = 0; // coordinates left in place
    EXPECT_EQ(app->p_Button(c_MyApp::kImgButtons, 100, 50, 0), 1);
    EXPECT_EQ(app->p_Button0(c_MyApp::kImgButtons, 100, 50, 0), 1);
    EXPECT_EQ(app->p_Touch(100, 50, 1, 1), 0);
    EXPECT_EQ(app->p_MouseIn_Centered(100, 50, 4, 4), 0);
}

} // namespace

// The step-wise loader, the resolution choice and the sound slots.
#include "support/game_fixture.h"

namespace {

// Walks the single call log instead of asking for images and sounds separately, because that would
// lose the order in which the two kinds alternate. The log runs since the last ClearCalls.
std::vector<std::string> LoadedPaths() {
    std::vector<std::string> out;
    for (const auto &c : headless::Calls())
        if (c.kind == headless::Call::LoadImage || c.kind == headless::Call::LoadSound)
            out.push_back(c.text);
    return out;
}

} // namespace

using LoaderTest = GameTest;

// The rows put the limits at 630 and 1230 and show that the longer side decides: 800 x 1231 gets
// scale 4 through its height, while 1230 x 1230 covers more area and stays at 2.
TEST_F(LoaderTest, ResolutionFollowsTheDeviceSize) {
    struct Case {
        int w, h, scale;
        const char *font;
    } cases[] = {
        {630, 400, 1, "fonts/editundo.png"},
        {631, 400, 2, "fonts/editundo-hd.png"},
        {800, 1231, 4, "fonts/editundo-hd2.png"},
        {1230, 1230, 2, "fonts/editundo-hd.png"},
    };
    for (const Case &c : cases) {
        headless::SetDeviceSize(c.w, c.h);
        headless::ClearCalls();
        app->p_Reload();
        EXPECT_EQ(app->assetScale, c.scale) << c.w << "x" << c.h;
        // The 1.0f forces a float division; with integers, 1 / 4 would be 0 instead of 0.25.
        EXPECT_FLOAT_EQ(app->assetScaleInv, 1.0f / c.scale);
        auto loads = headless::CallsOf(headless::Call::LoadImage);
        // An ASSERT, because the lines below index loads[1] and must not run on a shorter list.
        ASSERT_EQ(loads.size(), 2u);
        EXPECT_EQ(loads[1].text, c.font);
        EXPECT_EQ(loads[1].i[0], 16 * c.scale);
        // The font keeps its metrics in virtual units at every resolution.
        EXPECT_EQ(app->imageInfo[3 * 90], 7);
        // imageInfo is laid out as three numbers per slot, so slot 90 occupies indexes 270 to 272.
        EXPECT_EQ(app->imageInfo[3 * 90 + 1], 10);
        EXPECT_EQ(app->imageInfo[3 * 90 + 2], 128);
    }
}

// The width of 1024 falls in the scale 2 range, hence the "-hd" names. The log is cleared after
// Create so that only the loads of the update loop are compared.
TEST_F(LoaderTest, ACycleLoadsEverythingInOrderIn27Updates) {
    headless::SetDeviceSize(1024, 768);
    headless::Create(*app);
    headless::ClearCalls();
    int updates = 0;
    // loadStep returns to 0 when the cycle is done. The limit of 100 turns a loader that gets
    // stuck into a failure instead of an endless loop.
    while (app->loadStep != 0 && updates < 100) {
        headless::Update(*app);
        ++updates;
    }
    EXPECT_EQ(updates, 27);
    const std::vector<std::string> want = {"common/icons-hd.png",
                                           "sfx/096.wav",
                                           "common/Buttons-hd.png",
                                           "common/dpad-hd.png",
                                           "common/WexoLogo-hd.png",
                                           "common/Testcard_Circle-hd.png",
                                           "fonts/editundo-hd.png",
                                           "sfx/001.wav",
                                           "sfx/095.wav",
                                           "sfx/098.wav",
                                           "sfx/099.wav",
                                           "menu-hd.png",
                                           "logo-hd.png",
                                           "parts-hd.png",
                                           "BadgesA-hd.png",
                                           "gfx-hd.png",
                                           "track-hd.png",
                                           "sfx/002.wav",
                                           "sfx/003.wav",
                                           "sfx/004.wav",
                                           "sfx/005.wav",
                                           "sfx/006.wav",
                                           "sfx/007.wav",
                                           "sfx/008.wav",
                                           "sfx/009.wav",
                                           "sfx/010.wav",
                                           "sfx/011.wav"};
    EXPECT_EQ(LoadedPaths(), want);
    EXPECT_EQ(app->imageInfo[3 * 1], 128);
    EXPECT_EQ(app->imageInfo[3 * 1 + 2], 16);
    EXPECT_EQ(app->imageInfo[3 * 96 + 2], 256);
    // The loading screen is drawn after every step, the last included.
    EXPECT_EQ(app->backRed, 40.0f);
}

// The size change is noticed while rendering, which sets loadStep back to 1. Thirty frames then
// cover the 27 steps of a second cycle. The log is not cleared in between, so an unchanged total
// means the sound was not played again.
TEST_F(LoaderTest, ANewSizeRestartsTheCycleAndTheLogoSoundPlaysOnce) {
    headless::Create(*app);
    headless::Frames(*app, 12);
    EXPECT_EQ(app->logoSoundPlayed, 1);
    const size_t soundsBefore = headless::CallsOf(headless::Call::PlaySound).size();
    EXPECT_EQ(soundsBefore, 1u);
    headless::SetDeviceSize(1024, 768);
    headless::Render(*app);
    EXPECT_EQ(app->loadStep, 1);
    headless::Frames(*app, 30);
    EXPECT_EQ(app->loadStep, 0);
    EXPECT_EQ(app->assetScale, 2);
    EXPECT_EQ(headless::CallsOf(headless::Call::PlaySound).size(), soundsBefore);
}

TEST_F(LoaderTest, AMissingPictureLeavesItsSlotEmpty) {
    headless::SetDeviceSize(800, 600);
    // Must match the name built for this size: 800 wide gives scale 2 and so "-hd". It is set
    // before the cycle begins.
    headless::SetFileMissing("menu-hd.png");
    headless::Create(*app);
    // The slot is emptied first, so the 0 at the end means no picture was stored, not that a
    // failed load clears an old one.
    app->images[99] = 0;
    int updates = 0;
    while (app->loadStep != 0 && updates < 100) {
        headless::Frames(*app);
        ++updates;
    }
    // A missing file costs its step like a present one, so the cycle neither stalls nor ends
    // early.
    EXPECT_EQ(updates, 27);
    EXPECT_EQ(app->images[99], 0);
    EXPECT_EQ(app->imageInfo[3 * 99], 512); // the box is still known
    EXPECT_NE(app->images[98], 0);
}

TEST_F(LoaderTest, ReloadingASlotReleasesTheOldPicture) {
    headless::Create(*app);
    // The handle is saved now because reloading replaces the slot's value. It must be non-zero,
    // since 0 marks an empty slot with nothing to release.
    const Image old = app->images[93];
    ASSERT_NE(old, 0);
    headless::ClearCalls();
    app->p_Reload();
    auto freed = headless::CallsOf(headless::Call::FreeImage);
    ASSERT_FALSE(freed.empty());
    EXPECT_EQ(freed[0].i[0], old);
}

// Slot numbers are padded with zeros to three digits: 7 becomes 007 and 42 becomes 042.
TEST_F(LoaderTest, SoundFileNames) {
    struct Case {
        int slot;
        const char *path;
    } cases[] = {{7, "sfx/007.wav"}, {42, "sfx/042.wav"}, {96, "sfx/096.wav"}};
    for (const Case &c : cases) {
        headless::ClearCalls();
        app->p_LoadSFX(c.slot);
        auto loads = headless::CallsOf(headless::Call::LoadSound);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].text, c.path);
    }
}

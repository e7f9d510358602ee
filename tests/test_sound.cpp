// The ring of effect channels, the sound modes and the tune.
#include "support/game_fixture.h"

namespace {

// Drives the effect and tune calls directly and judges them by the calls the headless layer
// records, plus the cursor and music flag left on the app. The set-up gives the tests a mode in
// which both effects and tunes sound, and one loaded effect, slot 3. Because recorded calls pile
// up, a test that counts only its later calls clears the log first.
class SoundTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // With each entry equal to its index, a recorded channel number is the ring position
        // itself.
        for (int i = 0; i <= 32; ++i)
            app->sfxChannels[i] = i;
        app->options[5] = 1;
        app->sounds[3] = 55;
    }
    // Reads the stop calls, not the play calls, since an effect stops its channel even when its
    // slot holds no sound.
    std::vector<int> Channels() {
        std::vector<int> out;
        for (const auto &c : headless::CallsOf(headless::Call::StopChannel))
            out.push_back(c.i[0]);
        return out;
    }
};

} // namespace

TEST_F(SoundTest, TheRingRunsThrough24Channels) {
    for (int k = 0; k < 25; ++k)
        app->p_PlaySFX(3, 1.0f);
    auto ch = Channels();
    ASSERT_EQ(ch.size(), 25u);
    // The cursor moves before it is used: from 0 the first effect lands on 1, and the 24th wraps
    // to 0.
    EXPECT_EQ(ch[0], 1);
    EXPECT_EQ(ch[23], 0);
    EXPECT_EQ(ch[24], ch[0]); // the 25th cuts off the first
    auto plays = headless::CallsOf(headless::Call::PlaySound);
    EXPECT_EQ(plays.size(), 25u);
    EXPECT_EQ(plays[0].i[0], 55);
}

TEST_F(SoundTest, EmptySlotStillAdvancesAndSetsTheChannel) {
    app->p_PlaySFX(8, 0.8f, 0.5f, -0.25f);
    EXPECT_TRUE(headless::CallsOf(headless::Call::PlaySound).empty());
    EXPECT_EQ(Channels(), std::vector<int>{1});
    auto rate = headless::CallsOf(headless::Call::SetChannelRate);
    auto vol = headless::CallsOf(headless::Call::SetChannelVolume);
    auto pan = headless::CallsOf(headless::Call::SetChannelPan);
    ASSERT_EQ(rate.size(), 1u);
    EXPECT_FLOAT_EQ(rate[0].f[0], 0.8f);
    EXPECT_FLOAT_EQ(vol[0].f[0], 0.5f);
    EXPECT_FLOAT_EQ(pan[0].f[0], -0.25f);
}

TEST_F(SoundTest, SoundModesGateEffectsAndTunes) {
    struct Case {
        int mode;
        bool effects, tune;
    } cases[] = {{0, false, false}, {1, true, true}, {2, true, false}, {3, false, true}};
    for (const Case &c : cases) {
        headless::ClearCalls();
        // Reset per mode, so that neither a tune nor a cursor step from the previous case leaks
        // into this one.
        app->musicPlaying = 0;
        app->sfxCursor = 0;
        app->options[5] = c.mode;
        app->p_PlaySFX(3, 1.0f);
        app->p_PlayTune("ventricles", 0);
        EXPECT_EQ(!headless::CallsOf(headless::Call::PlaySound).empty(), c.effects) << c.mode;
        // A muted effect must not use up a place in the ring.
        EXPECT_EQ(app->sfxCursor, c.effects ? 1 : 0) << c.mode;
        auto music = headless::CallsOf(headless::Call::PlayMusic);
        EXPECT_EQ(!music.empty(), c.tune) << c.mode;
        if (c.tune) {
            EXPECT_EQ(music[0].text, "sfx/ventricles.ogg");
        }
        EXPECT_EQ(app->musicPlaying, c.tune ? 1 : 0);
    }
}

TEST_F(SoundTest, ASecondTuneStopsTheFirst) {
    app->p_PlayTune("ventricles", 0);
    headless::ClearCalls();
    // Mode 0 bars the new tune, yet the running one must still stop.
    app->options[5] = 0;
    app->p_PlayTune("ventricles", 0);
    EXPECT_EQ(headless::CallsOf(headless::Call::StopMusic).size(), 1u);
    EXPECT_TRUE(headless::CallsOf(headless::Call::PlayMusic).empty());
    EXPECT_EQ(app->musicPlaying, 0);
}

TEST_F(SoundTest, MusicFollowsThePauseEveryUpdate) {
    CreateAndLoad();
    app->p_PlayTune("ventricles", 0);
    app->paused = 1;
    headless::Update(*app);
    EXPECT_EQ(headless::MusicState(), 2);
    app->paused = 0;
    headless::Update(*app);
    EXPECT_EQ(headless::MusicState(), 1);
    // Nothing changes in this last update, so the one resume counted shows it is issued even while
    // music already plays.
    headless::ClearCalls();
    headless::Update(*app);
    EXPECT_EQ(headless::CallsOf(headless::Call::ResumeMusic).size(), 1u);
}

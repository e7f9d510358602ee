// The game's module globals, the construction of the game object and its
// one-time start-up.
#include <cmath>
#include <limits>

#include "app/c_MyApp.h"

// Rendering scales by the device size over rawscrw and rawscrh, then rewrites jscrw and jscrh with
// the virtual size that fits. A 1280 by 720 device gives ratios 2 and 1.5; the larger one wins, so
// jscrw stays 640 and jscrh becomes 360.
float bb_Quib_rawscrw = 640.0f;
float bb_Quib_rawscrh = 480.0f;
float bb_Quib_jscrw = 640.0f;
float bb_Quib_jscrh = 480.0f;
float bb_Quib_overscan = 0.0f;
int bb_Quib_isOuya = 0;
int bb_Quib_OnScreenControls = 0;
int bb_Quib_AccelerometerControls = 0;
int bb_Quib_iCadeControls = 0;
int bb_Quib_DebugMode = 0;
int bb_Quib_HasMusicStream = 1;
std::string bb_Quib_CreditText[50];

namespace {

// The credits: 50 lines, "-=-=-" between sections, "End" last. They scroll
// over the test card's dark plate, which holds lines of about 21 characters.
const char *const kCreditLines[50] = {
    "",
    "A Game by",
    "The Tarvolo Team",
    "(c) 2026, MIT License",
    "",
    "-=-=-",
    "",
    "Developed using",
    "C++ with GLFW, OpenGL",
    "OpenAL, stb_image",
    "and libvorbis",
    "",
    "-=-=-",
    "",
    "Graphics",
    "",
    "Most graphics by",
    "The Tarvolo Team",
    "",
    "Editundo pixel font",
    "by The Tarvolo Team",
    "Lowercase added by",
    "The Tarvolo Team",
    "",
    "-=-=-",
    "",
    "Audio",
    "",
    "Sound and Music by",
    "The Tarvolo Team",
    "our own synthesiser,",
    "libvorbis,",
    "OpenAL Soft,",
    "a text editor",
    "or whatever else",
    "is handy!",
    "",
    "-=-=-",
    "",
    "Thanks to",
    "everyone who tested",
    "the GLFW developers",
    "the OpenAL Soft team",
    "the Xiph.Org team",
    "the stb contributors",
    "and you",
    "for playing!",
    "",
    "-=-=-",
    "End",
};

} // namespace

// Repeats the initialisers above, so a changed default must be changed in both places. The credit
// lines are copied into bb_Quib_CreditText here.
void bbInit() {
    Seed = 1234;
    bb_Quib_rawscrw = 640.0f;
    bb_Quib_rawscrh = 480.0f;
    bb_Quib_jscrw = 640.0f;
    bb_Quib_jscrh = 480.0f;
    bb_Quib_overscan = 0.0f;
    bb_Quib_isOuya = 0;
    bb_Quib_OnScreenControls = 0;
    bb_Quib_AccelerometerControls = 0;
    bb_Quib_iCadeControls = 0;
    bb_Quib_DebugMode = 0;
    bb_Quib_HasMusicStream = 1;
    for (int i = 0; i < 50; ++i)
        bb_Quib_CreditText[i] = kCreditLines[i];
}

int p_Trunc(float v) {
    // NaN is the only float that differs from itself. Converting it to int would be undefined, so
    // it becomes 0.
    if (!(v == v))
        return 0;
    // As a float this constant rounds to 2147483648, one past the largest int, hence >=. The next
    // float below, 2147483520, still fits.
    if (v >= 2147483647.0f)
        return std::numeric_limits<int>::max();
    if (v <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    // Drops the fraction towards zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int>(v);
}

// These sizes must cover the fixed indices used elsewhere, such as virtualButtons[19] for the back
// request and ten touch slots.
c_MyApp::c_MyApp()
    : images(kImageSlots), imageInfo(3 * kImageSlots), savedFlags(256), virtualButtons(20),
      options(25), records(150), sfxChannels(33), drawList(kDrawListFloats), touchDown(10),
      touchX(10), touchY(10), sounds(kSoundSlots), players(512), trackGrid(250000), starTrail(512),
      particles(5100), positionHistory(2 * kHistoryLength) {
    highscoreText.reserve(256);
}

int c_MyApp::p_OnCreate() {
    if (bb_Quib_isOuya == 1)
        bb_Quib_overscan = 64.0f;
    fullscreen = 0;
    logoSoundPlayed = 0;
    mode = 1;
    SetUpdateRate(60);
    tiltZeroX = 0;
    tiltZeroY = 0;
    // Recorded now so that the first render does not take the starting size for a resize and set
    // loadStep.
    lastDeviceWidth = DeviceWidth();
    lastDeviceHeight = DeviceHeight();
    p_Reload();
    course = 2;
    menuIntro = -32;
    paused = 0;
    pauseSlide = -1;
    pauseY = -64;
    for (int i = 0; i <= 127; ++i)
        savedFlags[i] = 0;
    for (int i = 0; i <= 18; ++i)
        virtualButtons[i] = 0;
    for (int i = 0; i <= 24; ++i)
        options[i] = 0;
    options[5] = 1;
    for (int i = 0; i <= 30; ++i)
        records[i] = 0;
    // Runs after the defaults above, so they cannot overwrite anything it restores.
    p_Load();
    for (int i = 0; i <= 32; ++i)
        sfxChannels[i] = i;
    return 0;
}

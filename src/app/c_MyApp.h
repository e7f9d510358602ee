// The game object: all game state in one class over flat arrays of numbers.
// Each operation is defined in the file of the subsystem that owns it:
//   app/      start-up, frame update, render replay, suspend and window mode
//   draw/     draw list, drawing state, bitmap text
//   input/    action keys, arcade stick, analogue steering, pointer buttons
//   assets/   image and sound slots, loader, loading screen
//   race/     track maps, track building, race step, driving, stars, clock
//   effects/  particles
//   menus/    title menu, highscores, options, pause, credits, quit
//   persist/  the saved state
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"

// --- module globals ---------------------------------------------------------
extern float bb_Quib_rawscrw; // design size of the virtual screen
extern float bb_Quib_rawscrh;
extern float bb_Quib_jscrw; // current virtual size, refitted by every render
extern float bb_Quib_jscrh;
extern float bb_Quib_overscan; // margin in device pixels
extern int bb_Quib_isOuya;     // television console with a pad
extern int bb_Quib_OnScreenControls;
extern int bb_Quib_AccelerometerControls;
extern int bb_Quib_iCadeControls; // arcade stick's letter stream is read
extern int bb_Quib_DebugMode;
extern int bb_Quib_HasMusicStream;
extern std::string bb_Quib_CreditText[50];

// Sets the globals above (and the random seed) to their defaults.
void bbInit();

// The value of an omitted optional float argument, an empty touch coordinate
// and the rectangle kind of a draw command.
inline constexpr float kUnset = -3717.0f;

// Action codes asked of p_PlayKey and p_PlayKeyAll.
enum : int {
    ActionUp = 0,
    ActionLeft = 3,
    ActionRight = 5,
    ActionDown = 8,
    ActionButton1 = 10,
    ActionButton2 = 11,
    ActionButton3 = 12,
    ActionButton4 = 13,
    ActionButton5 = 14,
    ActionButton6 = 15,
    ActionButton7 = 16,
    ActionButton8 = 17,
    ActionBack = 99,
};

class c_MyApp : public c_App {
public:
    // --- sizes of the flat records ------------------------------------------
    static constexpr int kImageSlots = 100;
    static constexpr int kSoundSlots = 100;
    static constexpr int kDrawListFloats = 37500;
    static constexpr int kDrawListLimit = 37485; // 2,499 whole commands
    static constexpr int kCmdFloats = 15;
    static constexpr int kGridSize = 128; // cells per side
    static constexpr int kCellFloats = 10;
    static constexpr int kTrailEntries = 51;
    static constexpr int kTrailFloats = 10;
    static constexpr int kParticleFloats = 10;
    static constexpr int kHistoryLength = 5000; // x at 0..4999, y at 5000..9999

    // Draw command slots.
    enum : int {
        kCmdKind = 0, // image slot 0..99, or one of the shape kinds below
        kCmdX = 1,
        kCmdY = 2,
        kCmdRot = 3,
        kCmdSizeX = 4, // x scale / width / x radius / end x
        kCmdSizeY = 5,
        kCmdFrame = 6,
        kCmdAlpha = 7,
        kCmdRed = 10,
        kCmdGreen = 11,
        kCmdBlue = 12,
        kCmdBlend = 13,
    };
    static constexpr float kKindRect = -3717.0f;
    static constexpr float kKindOval = -3716.0f;
    static constexpr float kKindLine = -3715.0f;

    // World cell slots of trackGrid.
    enum : int { kTile = 0, kMarker = 3, kSpinAngle = 5, kSpinRate = 6 };
    // Cell markers.
    enum : int { kMarkStar = 1, kMarkSpinner = 2, kMarkGoal = 98, kMarkOther = 99 };

    // Kart record slots of players.
    enum : int {
        kCellX = 1,
        kCellY = 2,
        kOffsetX = 3,
        kOffsetY = 4,
        kHeading = 5,
        kTrailCount = 7,
        kPixelX = 8,
        kPixelY = 9,
        kSpeed = 15,
        kGripTarget = 16,
        kGrip = 17,
        kStarsNeeded = 70,
        kGoalX = 71,
        kGoalY = 72,
        kCountdown = 76,
        kTimeLeft = 77,
        kFinishTimer = 78,
        kTallied = 79,
        kStarsTallied = 81,
        kBonusTallied = 82,
        kTimeBonus = 83,
        kBeeps = 90,
        kHitSoundDelay = 91,
        kGrassSoundDelay = 92,
    };

    // Trail entry slots of starTrail.
    enum : int { kTrailState = 0, kTrailX = 1, kTrailY = 2, kTrailAngle = 5, kTrailSpin = 6 };

    // Particle record slots of particles.
    enum : int {
        kPartKind = 0,
        kPartX = 1,
        kPartY = 2,
        kPartVX = 3,
        kPartVY = 4,
        kPartRot = 5,
        kPartSpin = 6,
        kPartLife = 7,
        kPartColour = 8,
        kPartFrame = 9,
    };

    // Image slots the game loads.
    enum : int {
        kImgGfx = 1,
        kImgTrack = 2,
        kImgBadges = 80,
        kImgFont = 90,
        kImgTestcard = 91,
        kImgMakerLogo = 93,
        kImgDpad = 94,
        kImgButtons = 95,
        kImgParts = 96,
        kImgIcons = 97,
        kImgLogo = 98,
        kImgMenu = 99,
    };

    c_MyApp();

    // --- lifecycle (framework callbacks) -------------------------------------
    int p_OnCreate() override;
    int p_OnSuspend() override;
    int p_OnResume() override;
    int p_OnUpdate() override;
    int p_OnRender() override;

    // --- app: window mode -----------------------------------------------------
    int p_FullscreenFlip();
    void p_SamplePointer(); // update step: pointer and touches in virtual units
    void p_OnScreenPad();   // update step: the on-screen pad (off in this build)
    void p_Tilt();          // update step: tilt input (off in this build)

    // --- draw: list and state ---------------------------------------------------
    int p_ResetDraw();
    int p_CLS2D(float red = kUnset, float green = kUnset, float blue = kUnset,
                float alpha = kUnset);
    int p_SetSize(float x, float y = kUnset);
    int p_Alpha(float a);
    int p_SetCol(float red, float green, float blue, float alpha = kUnset);
    int p_SetRot(float angle);
    int p_Ink(int colour, int brightness);
    // Inline: the late race stages draw over a thousand images an update.
    int p_DrawImg(int slot, float x, float y, float frame) {
        p_AppendCmd(static_cast<float>(slot), x, y, drawSizeX, drawSizeY, frame);
        return 0;
    }
    int p_Rect(float x, float y, float width, float height);
    // Writes one command with the current state; false when the list is full.
    bool p_AppendCmd(float kind, float x, float y, float sizeX, float sizeY, float frame) {
        const int n = drawCount;
        if (n > kDrawListLimit - 1)
            return false;
        float *cmd = drawList.data() + n;
        cmd[kCmdKind] = kind;
        cmd[kCmdX] = x;
        cmd[kCmdY] = y;
        cmd[kCmdRot] = drawRotation;
        cmd[kCmdSizeX] = sizeX;
        cmd[kCmdSizeY] = sizeY;
        cmd[kCmdFrame] = frame;
        cmd[kCmdAlpha] = drawAlpha;
        cmd[kCmdRed] = drawRed;
        cmd[kCmdGreen] = drawGreen;
        cmd[kCmdBlue] = drawBlue;
        cmd[kCmdBlend] = static_cast<float>(drawBlend);
        drawCount = n + kCmdFloats;
        return true;
    }
    int p_Oval(float x, float y, float radiusX, float radiusY);

    // --- draw: bitmap text -----------------------------------------------------
    int p_Text(float x, float y, std::string_view text, float alignX, float alignY);
    std::string p_rstr(int value, int width, std::string_view pad);
    std::string p_rstr(int value); // width 11, padded with spaces

    // --- input -----------------------------------------------------------------
    int p_PlayKey(int action, int stickMode, int port);
    int p_PlayKeyAll(int action, int stickMode);
    int p_iCade(int on);
    int p_ReadICade(); // consumes the arcade stick's pending letters
    int p_AnalogueControl();
    int p_Button(int slot, float x, float y, int frame);
    int p_Button(float x, float y, int frame); // the icon sheet, slot 97
    int p_Button0(int slot, float x, float y, int frame);
    int p_Touch(float x, float y, float width, float height);
    int p_MouseIn_Centered(float centreX, float centreY, float width, float height);

    // --- assets ------------------------------------------------------------------
    int p_ChooseResolution();
    int p_LoadImg(int slot, std::string_view path, int frameWidth, int frameHeight, int frameCount,
                  int flags);
    int p_LoadFont(int slot, std::string_view path, int advance, int lineHeight);
    int p_Reload();
    int p_Loader();
    int p_WaitStart(int variant);
    int p_LoadSFX(int slot);
    // Rate 1 and pan 0 are what most callers want; this form takes the volume.
    int p_PlaySFX(int slot, float volume);
    int p_PlaySFX(int slot, float rate, float volume, float pan);
    int p_PlayTune(std::string_view name, int flags);
    int p_StopTune();

    // --- race ----------------------------------------------------------------------
    static std::string_view p_GetTrack(int n);
    int p_BuildTrack(int stage);
    int p_Game();
    int p_LoadGame();
    int p_InGame();
    int p_GameOver();
    int p_MyNth(std::string *placing = nullptr);
    // Steps of the race frame.
    void p_SpawnStar(int x0, int x1, int y0, int y1);
    // The tiles' walk notes in `marks` which cells of the view hold a
    // marker; the marker pass then visits only those, in the same order.
    struct ViewMarks;
    void p_DrawTiles(int x0, int x1, int y0, int y1, ViewMarks &marks);
    void p_MarkerPass(const ViewMarks &marks);
    void p_GoalMarker();
    void p_KartStep();
    void p_Trail();
    // Where the kart was `age` steps ago (0 the newest, up to 4999), on
    // `axis` 0 for x or 1 for y.
    float p_HistoryPlace(int age, int axis) const;
    void p_HudStars();
    void p_RaceClock();
    void p_Countdown();
    void p_EaseScore();
    void p_HudScore();
    void p_Finish();

    // Cell access: cell (x, y) starts at float (y * 128 + x) * 10.
    static constexpr int p_Cell(int x, int y) { return (y * kGridSize + x) * kCellFloats; }
    float &p_Grid(int x, int y, int slot) { return trackGrid[p_Cell(x, y) + slot]; }

    // --- effects -------------------------------------------------------------------
    int p_ThrowParticle(float x, float y, int colour, float angle = kUnset, float speed = kUnset);
    int p_DoParticles();
    int p_ResetParticles(int capacity);

    // --- menus ---------------------------------------------------------------------
    int p_Menu();
    int p_LoadMenu();
    int p_DrawHighscores(float panelX);
    int p_OptionBox();
    int p_PauseMenu();
    int p_CreditBox();
    int p_OuyaQuit();
    // A menu action held by any player, the stick counting as directions.
    bool p_MenuHeld(int action) { return p_PlayKeyAll(action, 1) != 0; }
    // Pieces more than one menu draws: the gear button, whose face turns by
    // `spin` and takes the press, and the console's overscan slider.
    int p_GearButton(float x, float y, float spin);
    void p_OverscanSlider(float x, float y, float barY);
    void p_ApplyOverscan(); // clamped to 1..96 and given to the screen margin
    // Steps of the title menu.
    bool p_MenuPanelOpen() const { return creditsOpen != 0 || optionsOpen != 0; }
    bool p_MenuLeave();     // Back on the title menu; true when the game ends
    float p_MenuBackdrop(); // answers the side panel's left edge
    void p_MenuCarouselMotion();
    void p_MenuCarousel();
    void p_MenuEndStops(int k, float x, float y);
    void p_MenuItemPress(int k, int pressed, bool &startDrawn);
    int p_MenuStartButton();
    void p_MenuStartRace(int item);
    void p_MenuOpenOptions();
    void p_MenuAimAt(int item); // the carousel sent to an item by a key or a tap
    void p_MenuKeys();
    bool p_MenuLogo(); // the credits button; answers whether the update goes on
    void p_MenuDrag();
    // Steps of the options panel; `row` is one of the rows it can show.
    void p_OverscanMarks(); // console only: where the margin cuts the picture
    void p_OptionsBackGear(float x);
    void p_OptionsOverscan(float y);
    int p_OptionRows(float y); // answers how many rows are shown
    void p_OptionRow(int row, int number, float x, float y, bool anyButton);
    const char *p_OptionLabel(int row) const; // nullptr for an unknown sound mode
    void p_OptionAct(int row);
    void p_OptionKeys(int rowCount);
    void p_OptionRelease(); // the panel's locks freed once let go
    // Steps of the credits panel, over the card's layout in this update.
    struct TestCard;
    void p_TestCardSquare(const TestCard &card, int n, int m); // column n, row m
    void p_TestCardInset(const TestCard &card, int n, int m, float x, float y);
    void p_ScrollCredits();
    void p_CreditLines(const TestCard &card);
    void p_CreditDiscs(const TestCard &card);
    void p_CloseCredits();
    // Steps of the pause menu.
    void p_PauseShade();
    void p_PauseSlide();
    void p_PauseFrame(float y);
    void p_PauseOverscan(float y);
    void p_PauseResume(float x, float y);
    void p_PauseQuitButton(float x, float y);
    void p_PauseOptionsButton(float x, float y);
    void p_PauseFocusRing(float x, float y);
    void p_PauseMoveFocus(int focus, float rate); // with a click at `rate`
    void p_PauseQuit();

    // --- persist -------------------------------------------------------------------
    int p_Save();
    int p_Load();
    std::string p_StateString(); // the text p_Save stores

    // =================================================================================
    // Arrays, allocated once with the object and never resized.
    std::vector<Image> images;
    std::vector<int> imageInfo;
    std::vector<uint8_t> savedFlags; // 256 booleans
    std::vector<int> virtualButtons;
    std::vector<int> options;
    std::vector<int> records;
    std::vector<int> sfxChannels;
    std::vector<float> drawList;
    std::vector<int> touchDown;
    std::vector<int> touchX;
    std::vector<int> touchY;
    std::vector<Sound> sounds;
    std::vector<float> players;
    std::vector<float> trackGrid;
    std::vector<float> starTrail;
    std::vector<float> particles;
    // A bit per particle record (0..509), set while it is in use: kept by the
    // pool's functions so that a throw need not read every record. A kind
    // written anywhere else counts from the next p_ResetParticles.
    uint64_t particleBusy[8] = {};
    std::vector<float> positionHistory;
    // The oldest spot of the ring the older places of each half of
    // positionHistory go round (the recent places stay at its end).
    int historyOldest = 0;

    // --- application core --------------------------------------------------------------
    int mode = 0;
    int fullscreen = 0;
    int lastDeviceWidth = 0, lastDeviceHeight = 0;
    int lastRenderTime = 0, renderFps = 0, smoothFps = 0;
    float scaleX = 0, scaleY = 0;
    int fitAxis = 0, landscape = 0;
    int lastUpdateTime = 0, updateFps = 0, smoothUpdateFps = 0;
    int mouseWasDown = 0, mouseHits = 0;
    int musicPlaying = 0;
    float tiltZeroX = 0, tiltZeroY = 0, tiltX = 0, tiltY = 0, tiltSmoothX = 0, tiltSmoothY = 0;
    int padX = 0, padY = 0;
    float padScale = 0;
    int pinchActive = 0, pinchDistance = 0; // two-finger resize of the on-screen pad
    int hudHidden = 0;

    // --- drawing ----------------------------------------------------------------------------
    int drawCount = 0;
    float drawSizeX = 0, drawSizeY = 0, drawRotation = 0;
    float drawRed = 0, drawGreen = 0, drawBlue = 0, drawAlpha = 0;
    int drawBlend = 0;

    // --- input --------------------------------------------------------------------------------
    int pointerX = 0, pointerY = 0, pointerPrevX = 0, pointerPrevY = 0, pointerDown = 0;
    int keyLock = 0, pointerLock = 0;
    float steerX = 0, steerY = 0;
    int touchAnchorX = 0, touchAnchorY = 0;
    float keySteerX = 0, keySteerY = 0;

    // --- assets and audio -----------------------------------------------------------------------
    int assetScale = 0;
    float assetScaleInv = 0;
    int fontSlot = 0;
    int loadStep = 0;
    int logoSoundPlayed = 0;
    float backRed = 0, backGreen = 0, backBlue = 0, backAlpha = 0;
    int sfxCursor = 0;
    int loadingSpin = 0;

    // --- race -----------------------------------------------------------------------------------
    int course = 0, stage = 0, score = 0, shownScore = 0;
    int gameOver = 0, gameOverTimer = 0;
    int paused = 0, pauseSlide = 0, pauseY = 0, pauseFocus = 0;
    float scrollX = 0, scrollY = 0, scrollTargetX = 0, scrollTargetY = 0;
    int inputKind = 0;
    int particleCount = 250;
    // race: stars lying on the track (cells with the star marker), kept by
    // the builder, the star spawning and the pickup so that spawning needs no
    // scan of the whole grid.
    int starsOnTrack = 0;

    // --- menus ----------------------------------------------------------------------------------
    int menuChoice = 0, menuIntro = 0;
    float menuScroll = 0, menuScrollTarget = 0, menuScrollVelocity = 0;
    int menuNavTarget = 0;
    float gearSpin = 0;
    int creditsOpen = 0, optionsOpen = 0, creditsSlide = 0, optionsSlide = 0;
    int optionsFocus = 0, optionsKeyLock = 0, optionsPointerLock = 0;
    float creditsScroll = 0;
    int creditsLine = 0;
    std::string highscoreText; // the side panel's list text, reused every update
};

// Instantaneous and smoothed calls per second, shared by the update and the
// render: `last` is the clock at the end of the previous call.
void p_MeasureRate(int &last, int &rate, int &smooth);

// Truncation toward zero of a float, defined for every input: NaN gives 0 and
// values beyond the 32-bit range saturate.
int p_Trunc(float v);

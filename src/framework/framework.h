// The game's view of the platform: window, clock, drawing, pictures, sound,
// input, one persistent string and the random generator. Game code reaches
// the machine only through this header; two backends implement it (the real
// one on GLFW/OpenGL/OpenAL, and a headless one for tests).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The application class the framework drives. Every call comes on one thread,
// one at a time: OnCreate once, then OnUpdate at the update rate, OnRender once
// per presented frame, OnSuspend/OnResume when the window loses/regains focus.
class c_App {
public:
    virtual ~c_App() = default;
    virtual int p_OnCreate() { return 0; }
    virtual int p_OnSuspend() { return 0; }
    virtual int p_OnResume() { return 0; }
    virtual int p_OnUpdate() { return 0; }
    virtual int p_OnRender() { return 0; }
};

// Key codes: keyboard keys by Windows virtual-key number, then the pointer,
// touch slots, joystick buttons and the two framework requests.
enum : int {
    KEY_MOUSE1 = 1,
    KEY_BACKSPACE = 8,
    KEY_ENTER = 13,
    KEY_SHIFT = 16,
    KEY_CONTROL = 17,
    KEY_ESCAPE = 27,
    KEY_SPACE = 32,
    KEY_LEFT = 37,
    KEY_UP = 38,
    KEY_RIGHT = 39,
    KEY_DOWN = 40,
    KEY_DELETE = 46,
    KEY_0 = 48,   // '0'..'9' are 48..57
    KEY_A = 65,   // 'A'..'Z' are 65..90
    KEY_F1 = 112, // F1..F12 are 112..123
    KEY_F2 = 113,
    KEY_F4 = 115,
    KEY_F11 = 122,
    KEY_F12 = 123,
    KEY_TILDE = 192,  // the key left of 1
    KEY_JOY0 = 256,   // joystick button b of port p: 256 + 32 * p + b
    KEY_TOUCH0 = 384, // touch slot i: 384 + i
    KEY_BACK_REQUEST = 416,
    KEY_CLOSE_REQUEST = 432,
    KEY_CODE_COUNT = 512,
};

inline constexpr int JoyButtonCode(int port, int button) {
    return KEY_JOY0 + 32 * port + button;
}

// Gamepad buttons as the framework numbers them.
enum : int {
    JOY_A = 0,
    JOY_B = 1,
    JOY_X = 2,
    JOY_Y = 3,
    JOY_LB = 4,
    JOY_RB = 5,
    JOY_BACK = 6,
    JOY_START = 7,
    JOY_LEFT = 8,
    JOY_UP = 9,
    JOY_RIGHT = 10,
    JOY_DOWN = 11,
    JOY_LSB = 12,
    JOY_RSB = 13,
    JOY_MENU = 14,
};

// Handles of loaded pictures and sounds; 0 is "none".
using Image = int;
using Sound = int;

// --- lifecycle and timing -------------------------------------------------
void SetUpdateRate(int hertz);
int UpdateRate();
int Millisecs();   // monotonic
int DeviceWidth(); // drawable size in pixels
int DeviceHeight();
void EndApp();                     // ends the program with status 0 once the current call returns
void Print(std::string_view line); // one line on the debug console (stdout)

// --- window mode ----------------------------------------------------------
struct DesktopMode {
    int width, height, redBits, greenBits, blueBits;
};
DesktopMode GetGlfwDesktopMode();
void SetGlfwWindow(int width, int height, int red, int green, int blue, int alpha, int depth,
                   int stencil, bool fullscreen);

// --- drawing, only inside p_OnRender, in device pixels ----------------------
void SetColor(float r, float g, float b); // 0..255
void SetAlpha(float a);                   // 0..1
void SetBlend(int mode);                  // 0 alpha blending, 1 additive
void DrawRect(float x, float y, float w, float h);
void DrawOval(float x, float y, float w, float h); // filled ellipse inscribed in the box
void DrawLine(float x1, float y1, float x2, float y2);
// Draws one frame with its handle at (x, y), rotated by `rotation` degrees
// (positive turns it counter-clockwise on the screen), then scaled.
void DrawImage(Image image, float x, float y, float rotation, float scaleX, float scaleY,
               int frame);

// --- pictures ---------------------------------------------------------------
enum : int { IMAGE_MIDHANDLE = 1 };
// A PNG from the data folder cut into equal frames numbered left to right, row
// by row. Returns 0 when the file cannot be read or is too small for its frames.
Image LoadImage(std::string_view path, int frameWidth, int frameHeight, int frameCount, int flags);
void FreeImage(Image image);
// A hint that `path` will be loaded soon with these frames: the backend may
// decode it ahead on a worker thread. LoadImage behaves the same with or
// without it.
void PrefetchImage(std::string_view path, int frameWidth, int frameHeight, int frameCount);

// --- sound ------------------------------------------------------------------
Sound LoadSound(std::string_view path); // a WAV file; 0 when unreadable
void FreeSound(Sound sound);
void PlaySound(Sound sound, int channel, int flags);
void StopChannel(int channel);
void SetChannelRate(int channel, float rate);     // 1 = normal pitch
void SetChannelVolume(int channel, float volume); // 0..1
void SetChannelPan(int channel, float pan);       // -1..1
void PlayMusic(std::string_view path, int flags); // an Ogg Vorbis stream; flags 0 = once
void StopMusic();
void PauseMusic();
void ResumeMusic();

// --- input, constant during one update ------------------------------------
int KeyDown(int code);           // 1 while held
int KeyHit(int code);            // presses since the previous update
float JoyX(int stick, int port); // -1..1
float JoyY(int stick, int port); // -1..1, positive upward
float MouseX();
float MouseY();
float TouchX(int slot);
float TouchY(int slot);
float AccelX();
float AccelY();
int GetChar(); // next typed character, 0 when none
void EnableKeyboard();
void DisableKeyboard();

// --- the persistent string --------------------------------------------------
void SaveState(std::string_view state);
std::string LoadState(); // "" when nothing was stored

// --- random numbers ---------------------------------------------------------
// The generator's state. Game code reads and writes it directly (track layouts
// are seeded from it), so this exact generator is part of the game.
extern uint32_t Seed;
float Rnd();                 // [0, 1)
float Rnd(float a, float b); // a + (b - a) * Rnd()

// --- running the application --------------------------------------------------
// Runs `app` until the program ends and returns the process exit status.
int RunApp(c_App &app);

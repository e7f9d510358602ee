// The windowless backend used by tests: input is set by the test, every
// drawing, sound and music call is recorded, the state string lives in
// memory and the clock only moves when the test advances it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.h"

namespace headless {

// One recorded framework call. The meaning of f[] and i[] follows the
// framework function's own arguments, in order.
struct Call {
    enum Kind {
        SetColor,
        SetAlpha,
        SetBlend,
        DrawRect,
        DrawOval,
        DrawLine,
        DrawImage, // i[0] image, f[0..4] x, y, rotation, scaleX, scaleY, i[1] frame
        LoadImage, // text path, i[0] frame w, i[1] frame h, i[2] count, i[3] flags, i[4] result
        FreeImage,
        LoadSound, // text path, i[0] result
        FreeSound,
        PlaySound, // i[0] sound, i[1] channel, i[2] flags
        StopChannel,
        SetChannelRate, // i[0] channel, f[0] value
        SetChannelVolume,
        SetChannelPan,
        PlayMusic, // text path, i[0] flags
        StopMusic,
        PauseMusic,
        ResumeMusic,
        SetGlfwWindow, // i[0..7] w, h, r, g, b, a, depth, stencil, i[8] fullscreen
        EnableKeyboard,
        DisableKeyboard,
        SetUpdateRate, // i[0] rate
    };
    Kind kind;
    float f[5] = {0, 0, 0, 0, 0};
    int i[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    std::string text;
};

// Back to a fresh machine: 640 x 480 device, clock 0, nothing held, empty
// state string, no calls recorded, every file present, seed 1234.
void Reset();

// --- what the test sets ---------------------------------------------------
void SetDeviceSize(int width, int height);
// What GetGlfwDesktopMode reports.
void SetDesktopMode(int width, int height, int redBits = 8, int greenBits = 8, int blueBits = 8);
void SetKeyDown(int code, bool down);    // held state
void AddKeyHit(int code, int count = 1); // presses reported by the next update
void Press(int code);                    // held and one hit
void Release(int code);
void SetMouse(float x, float y);
void SetTouch(int slot, float x, float y);
void SetJoy(int port, float x, float y);
void SetAccel(float x, float y);
void TypeChars(std::string_view chars); // queued for GetChar while enabled
void TypeCode(int code);                // any value, negative ones included
void AdvanceClock(int ms);
void SetClock(int ms);
void SetFileMissing(std::string_view path, bool missing = true);
// While set, every character GetChar hands out is also appended to `tap` (a
// replay recorder reads what the game was given); nullptr stops it.
void SetCharTap(std::vector<int> *tap);
std::string &State(); // the persistent string

// --- what the test reads ----------------------------------------------------
std::vector<Call> &Calls();
void ClearCalls();
std::vector<Call> CallsOf(Call::Kind kind);
std::vector<std::string> &PrintLog();
int CurrentUpdateRate();
bool EndRequested();
bool KeyboardEnabled();
int MusicState(); // 0 stopped, 1 playing, 2 paused
std::string MusicPath();

// --- driving the application ---------------------------------------------------
// p_OnCreate, as the real backend does before the first update.
void Create(c_App &app);
// One update: p_OnUpdate, then the hits of that update are forgotten. The
// clock advances by one tick of the update rate first (1000 / rate ms, the
// remainder carried) unless `advanceClock` is false.
void Update(c_App &app, bool advanceClock = true);
void Render(c_App &app);
// Update then render, `count` times; stops early once EndApp was called.
void Frames(c_App &app, int count = 1);

} // namespace headless

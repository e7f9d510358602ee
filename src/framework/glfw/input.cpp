// Keyboard, mouse and joysticks, in the framework's key codes. GLFW's events
// are collected as they come; SampleInput turns them into what one update
// sees, so the game's view of input never changes during an update. A
// replay puts its own view there instead.
#include "framework/glfw/input.h"
#include "framework/glfw/key_bindings.h"
#include "framework/glfw/keys.h"
#include "framework/glfw/window.h"

#include <GLFW/glfw3.h>

#include <cmath>
#include <cstring>
#include <deque>

namespace {

constexpr int kPorts = replay::kJoyPorts;
constexpr int kJoyButtons = 32; // codes per port
constexpr int kSticks = replay::kJoySticks;
constexpr size_t kMaxChars = 256; // typed but not yet read; more are dropped
constexpr int kMouseButtons = GLFW_MOUSE_BUTTON_LAST + 1;

// What the devices did since the last sample.
struct Live {
    bool glfwKey[GLFW_KEY_LAST + 1] = {};
    bool mouse[kMouseButtons] = {};
    int held[KEY_CODE_COUNT] = {}; // physical keys holding each code (both Ctrl keys...)
    int hits[KEY_CODE_COUNT] = {};
    double cursorX = 0, cursorY = 0; // window coordinates
    int windowW = 0, windowH = 0;
    std::vector<int> chars;
    bool joyDown[kPorts][kJoyButtons] = {};
};

// What the current update reads (pointer and touches in device pixels).
using Frame = replay::Input;

Live live;
Frame frame;
bool keyboardEnabled = false;
std::deque<int> typed;
std::vector<int> taps;         // codes the next sample reports tapped
bool screenshotWanted = false; // the screenshot key went down

bool ValidCode(int code) {
    return code >= 0 && code < KEY_CODE_COUNT;
}

// A code shared by two keys (left and right Ctrl) is pressed when the first
// of them goes down.
void Press(int code) {
    if (ValidCode(code) && live.held[code]++ == 0)
        ++live.hits[code];
}
void Release(int code) {
    if (ValidCode(code) && live.held[code] > 0)
        --live.held[code];
}

// The mouse buttons as the framework numbers them: 1 left, 2 right, 3 middle.
int MouseCode(int button) {
    switch (button) {
    case GLFW_MOUSE_BUTTON_LEFT:
        return KEY_MOUSE1;
    case GLFW_MOUSE_BUTTON_RIGHT:
        return 2;
    case GLFW_MOUSE_BUTTON_MIDDLE:
        return 3;
    default:
        return -1;
    }
}

void OnKey(GLFWwindow *, int key, int, int action, int) {
    if (key < 0 || key > GLFW_KEY_LAST)
        return;
    // The screenshot key belongs to the backend: the game never hears of it.
    if (key == GLFW_KEY_F12) {
        if (action == GLFW_PRESS)
            screenshotWanted = true;
        return;
    }
    // Auto-repeat is not a press: KeyHit counts real presses only. A key the
    // player bound to several actions presses each of their codes.
    const std::vector<int> &codes = backend::CurrentKeyMap().Codes(key);
    if (action == GLFW_PRESS && !live.glfwKey[key]) {
        live.glfwKey[key] = true;
        for (int code : codes)
            Press(code);
    } else if (action == GLFW_RELEASE && live.glfwKey[key]) {
        live.glfwKey[key] = false;
        for (int code : codes)
            Release(code);
    }
}

void OnMouseButton(GLFWwindow *, int button, int action, int) {
    if (button < 0 || button >= kMouseButtons)
        return;
    if (action == GLFW_PRESS && !live.mouse[button]) {
        live.mouse[button] = true;
        Press(MouseCode(button));
    } else if (action == GLFW_RELEASE && live.mouse[button]) {
        live.mouse[button] = false;
        Release(MouseCode(button));
    }
}

void OnCursor(GLFWwindow *, double x, double y) {
    live.cursorX = x;
    live.cursorY = y;
}

void OnWindowSize(GLFWwindow *, int w, int h) {
    live.windowW = w;
    live.windowH = h;
}

void OnChar(GLFWwindow *, unsigned int codepoint) {
    if (keyboardEnabled && live.chars.size() < kMaxChars)
        live.chars.push_back(int(codepoint));
}

void SampleJoystick(int port) {
    int jid = GLFW_JOYSTICK_1 + port;
    bool down[kJoyButtons] = {};
    float axes[kSticks * 2] = {};
    if (glfwJoystickPresent(jid)) {
        GLFWgamepadstate pad;
        if (glfwJoystickIsGamepad(jid) && glfwGetGamepadState(jid, &pad)) {
            for (int b = 0; b < backend::kGamepadButtons; ++b)
                if (pad.buttons[b] == GLFW_PRESS)
                    down[backend::GamepadButton(b)] = true;
            axes[0] = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_X];
            axes[1] = pad.axes[GLFW_GAMEPAD_AXIS_LEFT_Y];
            axes[2] = pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_X];
            axes[3] = pad.axes[GLFW_GAMEPAD_AXIS_RIGHT_Y];
        } else {
            // No mapping known: the device's own buttons and its first axes.
            int count = 0;
            const unsigned char *buttons = glfwGetJoystickButtons(jid, &count);
            for (int b = 0; buttons != nullptr && b < count && b < kJoyButtons; ++b)
                down[b] = buttons[b] == GLFW_PRESS;
            const float *raw = glfwGetJoystickAxes(jid, &count);
            for (int a = 0; raw != nullptr && a < count && a < kSticks * 2; ++a)
                axes[a] = raw[a];
        }
    }
    // Joysticks are polled, so a press is a button seen down now and up at
    // the previous sample. An unplugged pad simply reads as released.
    for (int b = 0; b < kJoyButtons; ++b) {
        int code = JoyButtonCode(port, b);
        frame.down[code] = down[b] ? 1 : 0;
        frame.hits[code] = down[b] && !live.joyDown[port][b] ? 1 : 0;
        live.joyDown[port][b] = down[b];
    }
    for (int stick = 0; stick < kSticks; ++stick) {
        auto clamp = [](float v) { return std::isfinite(v) ? (v < -1 ? -1 : (v > 1 ? 1 : v)) : 0; };
        frame.joyX[port][stick] = clamp(axes[stick * 2]);
        // GLFW's y grows downward; + 0 keeps a resting stick at 0, not -0.
        frame.joyY[port][stick] = -clamp(axes[stick * 2 + 1]) + 0.0f;
    }
}

} // namespace

namespace backend {

void InstallInputCallbacks(GLFWwindow *window) {
    // The player's keys are read once, as the keyboard is wired up.
    LoadKeyBindings();
    glfwSetKeyCallback(window, OnKey);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetCursorPosCallback(window, OnCursor);
    glfwSetCharCallback(window, OnChar);
    glfwSetWindowSizeCallback(window, OnWindowSize);
    glfwGetWindowSize(window, &live.windowW, &live.windowH);
    glfwGetCursorPos(window, &live.cursorX, &live.cursorY);
}

const replay::Input &CurrentInput() {
    return frame;
}

void ReplayInput(const replay::Input &input) {
    std::memcpy(frame.down, input.down, sizeof frame.down);
    std::memcpy(frame.hits, input.hits, sizeof frame.hits);
    frame.mouseX = input.mouseX;
    frame.mouseY = input.mouseY;
    std::memcpy(frame.touchX, input.touchX, sizeof frame.touchX);
    std::memcpy(frame.touchY, input.touchY, sizeof frame.touchY);
    std::memcpy(frame.joyX, input.joyX, sizeof frame.joyX);
    std::memcpy(frame.joyY, input.joyY, sizeof frame.joyY);
    frame.accelX = input.accelX;
    frame.accelY = input.accelY;
    frame.chars.clear();
    typed.assign(input.chars.begin(), input.chars.end());
}

void InjectTap(int code) {
    if (ValidCode(code))
        taps.push_back(code);
}

bool TakeScreenshotRequest() {
    bool wanted = screenshotWanted;
    screenshotWanted = false;
    return wanted;
}

void SampleInput() {
    for (int code : taps)
        ++live.hits[code];
    taps.clear();
    frame.chars.clear();
    // The game polls: a key pressed and released between two updates (a
    // quick tap, or an xdotool key) still counts as held for one update.
    for (int code = 0; code < KEY_JOY0; ++code) {
        frame.down[code] = live.held[code] > 0 || live.hits[code] > 0 ? 1 : 0;
        frame.hits[code] = live.hits[code];
        live.hits[code] = 0;
    }
    // The mouse's first button doubles as the first touch slot.
    frame.down[KEY_TOUCH0] = frame.down[KEY_MOUSE1];
    frame.hits[KEY_TOUCH0] = frame.hits[KEY_MOUSE1];

    // Window coordinates to framebuffer pixels (they differ on HiDPI screens).
    int fbW = FramebufferWidth(), fbH = FramebufferHeight();
    double sx = live.windowW > 0 ? double(fbW) / live.windowW : 1.0;
    double sy = live.windowH > 0 ? double(fbH) / live.windowH : 1.0;
    frame.mouseX = float(live.cursorX * sx);
    frame.mouseY = float(live.cursorY * sy);
    frame.touchX[0] = frame.mouseX;
    frame.touchY[0] = frame.mouseY;

    for (int port = 0; port < kPorts; ++port)
        SampleJoystick(port);

    if (keyboardEnabled)
        for (int ch : live.chars)
            if (typed.size() < kMaxChars)
                typed.push_back(ch);
    live.chars.clear();
}

void ReleaseAllInput() {
    std::memset(live.glfwKey, 0, sizeof live.glfwKey);
    std::memset(live.mouse, 0, sizeof live.mouse);
    std::memset(live.held, 0, sizeof live.held);
}

} // namespace backend

// --- the framework --------------------------------------------------------------

int KeyDown(int code) {
    return ValidCode(code) ? frame.down[code] : 0;
}
int KeyHit(int code) {
    return ValidCode(code) ? frame.hits[code] : 0;
}

float JoyX(int stick, int port) {
    return stick >= 0 && stick < kSticks && port >= 0 && port < kPorts ? frame.joyX[port][stick]
                                                                       : 0;
}
float JoyY(int stick, int port) {
    return stick >= 0 && stick < kSticks && port >= 0 && port < kPorts ? frame.joyY[port][stick]
                                                                       : 0;
}

float MouseX() {
    return frame.mouseX;
}
float MouseY() {
    return frame.mouseY;
}
float TouchX(int slot) {
    return slot >= 0 && slot < replay::kTouchSlots ? frame.touchX[slot] : 0;
}
float TouchY(int slot) {
    return slot >= 0 && slot < replay::kTouchSlots ? frame.touchY[slot] : 0;
}
float AccelX() {
    return frame.accelX; // no tilt on the desktop: always 0 unless replayed
}
float AccelY() {
    return frame.accelY;
}

int GetChar() {
    if (!keyboardEnabled || typed.empty())
        return 0;
    int ch = typed.front();
    typed.pop_front();
    frame.chars.push_back(ch); // what a recording of this update keeps
    return ch;
}

void EnableKeyboard() {
    keyboardEnabled = true;
}

void DisableKeyboard() {
    keyboardEnabled = false;
    typed.clear();
    live.chars.clear();
}

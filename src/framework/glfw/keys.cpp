// GLFW's keys and pad buttons in the framework's codes.
#include "framework/glfw/keys.h"

#include "framework/framework.h"

#include <GLFW/glfw3.h>

namespace backend {

// Turns GLFW's key and gamepad numbers into the framework's codes with two functions that keep no
// state, so they can be called in any order. For keys, runs of consecutive numbers are handled by
// arithmetic first, and a switch takes the remaining keys one by one. Several GLFW keys may share
// a code, so a result cannot always be turned back into the key it came from. Both functions
// answer -1 for anything they do not list, and callers have to check for that before using the
// result as a code.
int TranslateKey(int key) {
    if ((key >= GLFW_KEY_A && key <= GLFW_KEY_Z) || (key >= GLFW_KEY_0 && key <= GLFW_KEY_9))
        return key; // the same numbers as the virtual keys
    // Both numberings run without gaps here, so the offset carries over: F12 is 11 past
    // GLFW_KEY_F1 and gives KEY_F1 + 11. Higher function keys fall through to the switch and end
    // as -1.
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F12)
        return KEY_F1 + (key - GLFW_KEY_F1);
    // The keypad digits keep codes apart from the top row's: keypad 5 gives 96 + 5 = 101, while
    // the 5 above the letters returned its own number earlier.
    if (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_9)
        return 96 + (key - GLFW_KEY_KP_0);
    switch (key) {
    case GLFW_KEY_SPACE:
        return KEY_SPACE;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        return KEY_ENTER;
    case GLFW_KEY_ESCAPE:
        return KEY_ESCAPE;
    // Left and right modifiers fold into one code, so the game cannot tell which side is held.
    case GLFW_KEY_LEFT_CONTROL:
    case GLFW_KEY_RIGHT_CONTROL:
        return KEY_CONTROL;
    case GLFW_KEY_LEFT_SHIFT:
    case GLFW_KEY_RIGHT_SHIFT:
        return KEY_SHIFT;
    case GLFW_KEY_LEFT_ALT:
    case GLFW_KEY_RIGHT_ALT:
        return 18;
    case GLFW_KEY_BACKSPACE:
        return KEY_BACKSPACE;
    case GLFW_KEY_TAB:
        return 9;
    case GLFW_KEY_DELETE:
        return KEY_DELETE;
    case GLFW_KEY_INSERT:
        return 45;
    case GLFW_KEY_HOME:
        return 36;
    case GLFW_KEY_END:
        return 35;
    case GLFW_KEY_PAGE_UP:
        return 33;
    case GLFW_KEY_PAGE_DOWN:
        return 34;
    case GLFW_KEY_LEFT:
        return KEY_LEFT;
    case GLFW_KEY_UP:
        return KEY_UP;
    case GLFW_KEY_RIGHT:
        return KEY_RIGHT;
    case GLFW_KEY_DOWN:
        return KEY_DOWN;
    case GLFW_KEY_GRAVE_ACCENT:
        return KEY_TILDE;
    // GLFW names punctuation keys by their place on a US keyboard, so on another layout the
    // character printed on the key may differ.
    case GLFW_KEY_MINUS:
        return 189;
    case GLFW_KEY_EQUAL:
        return 187;
    case GLFW_KEY_COMMA:
        return 188;
    case GLFW_KEY_PERIOD:
        return 190;
    case GLFW_KEY_SLASH:
        return 191;
    case GLFW_KEY_SEMICOLON:
        return 186;
    case GLFW_KEY_APOSTROPHE:
        return 222;
    case GLFW_KEY_LEFT_BRACKET:
        return 219;
    case GLFW_KEY_BACKSLASH:
        return 220;
    case GLFW_KEY_RIGHT_BRACKET:
        return 221;
    case GLFW_KEY_PAUSE:
        return 19;
    case GLFW_KEY_CAPS_LOCK:
        return 20;
    case GLFW_KEY_KP_ADD:
        return 107;
    case GLFW_KEY_KP_SUBTRACT:
        return 109;
    case GLFW_KEY_KP_MULTIPLY:
        return 106;
    case GLFW_KEY_KP_DIVIDE:
        return 111;
    case GLFW_KEY_KP_DECIMAL:
        return 110;
    default:
        return -1;
    }
}

// The cases match the fifteen buttons of kGamepadButtons, so a loop from 0 up to that count meets
// -1 for none of them.
int GamepadButton(int b) {
    switch (b) {
    case GLFW_GAMEPAD_BUTTON_A:
        return JOY_A;
    case GLFW_GAMEPAD_BUTTON_B:
        return JOY_B;
    case GLFW_GAMEPAD_BUTTON_X:
        return JOY_X;
    case GLFW_GAMEPAD_BUTTON_Y:
        return JOY_Y;
    case GLFW_GAMEPAD_BUTTON_LEFT_BUMPER:
        return JOY_LB;
    case GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER:
        return JOY_RB;
    case GLFW_GAMEPAD_BUTTON_BACK:
        return JOY_BACK;
    case GLFW_GAMEPAD_BUTTON_START:
        return JOY_START;
    case GLFW_GAMEPAD_BUTTON_GUIDE:
        return JOY_MENU;
    case GLFW_GAMEPAD_BUTTON_LEFT_THUMB:
        return JOY_LSB;
    case GLFW_GAMEPAD_BUTTON_RIGHT_THUMB:
        return JOY_RSB;
    case GLFW_GAMEPAD_BUTTON_DPAD_UP:
        return JOY_UP;
    case GLFW_GAMEPAD_BUTTON_DPAD_RIGHT:
        return JOY_RIGHT;
    case GLFW_GAMEPAD_BUTTON_DPAD_DOWN:
        return JOY_DOWN;
    case GLFW_GAMEPAD_BUTTON_DPAD_LEFT:
        return JOY_LEFT;
    default:
        return -1;
    }
}

} // namespace backend

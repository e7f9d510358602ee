// The console's quit confirmation: a full-screen plea to stay, answered with
// the return button (back to the title menu) or a quit button.
#include "app/c_MyApp.h"

namespace {

struct Line {
    const char *text;
    float size;
    int dy;
};

// "\xAC" followed by a letter is the bitmap text's button-glyph escape.
constexpr Line kLines[] = {
    {"It looks like you're", 3, 0},
    {"trying to QUIT!", 3, 32},
    {"Are you absolutely sure", 2, 68},
    {"you want to quit the game?", 2, 88},
    {"Isn't this fun?", 2, 116},
    {"It'll be a shame to see you go.", 2, 154},
    {"Press \xAC"
     "K to Quit",
     2, 192},
    {"or \xAC"
     "J to return to the fun!",
     2, 212},
};

} // namespace

int c_MyApp::p_OuyaQuit() {
    const float W = bb_Quib_jscrw;
    const float H = bb_Quib_jscrh;
    const auto held = [this](int action) { return p_PlayKeyAll(action, 1) != 0; };

    p_CLS2D(180, 180, 180, -1);
    p_SetSize(3);
    p_SetRot(0);
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    p_DrawImg(kImgTestcard, W / 2, H / 2, 0);

    const float x = static_cast<float>(p_Trunc(0.65f * W));
    const int y0 = p_Trunc(0.3f * H);
    p_SetCol(255, 255, 255);
    p_Alpha(1);
    for (const Line &line : kLines) {
        p_SetSize(line.size);
        p_Text(x, static_cast<float>(y0 + line.dy), line.text, 1, 1);
    }

    // Both answers are read against the locks as they stood on entry, so
    // holding return and quit together still quits.
    if (pointerLock == 0 && keyLock == 0) {
        if (held(ActionButton1)) {
            mode = 1;
            keyLock = 1;
            pointerLock = 1;
        }
        if (held(ActionButton2) || held(ActionButton3) || held(ActionBack)) {
            EndApp(); // nothing is saved on the way out
            return 0;
        }
    }
    return 0;
}

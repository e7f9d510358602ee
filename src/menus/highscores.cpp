// The best-ten and last-ten lists of each course: filing a finished game's
// score and showing the lists in the title menu's side panel.
#include <string>

#include "app/c_MyApp.h"

namespace {

constexpr int kRows = 10;
constexpr int kLastOffset = 30; // the last lists follow the three best lists

} // namespace

int c_MyApp::p_LoadMenu() {
    // A course outside 1..3 has no tables; the state is still saved.
    if (course >= 1 && course <= 3) {
        const int base = 10 * (course - 1);
        int rank = -1;
        for (int i = 0; i < kRows; ++i) {
            if (records[base + i] < score) {
                rank = i;
                break;
            }
        }
        if (rank >= 0) {
            for (int i = kRows - 1; i > rank; --i)
                records[base + i] = records[base + i - 1];
            records[base + rank] = score;
        }
        // Every game enters the last list, whether or not it made the best one.
        const int last = base + kLastOffset;
        for (int i = kRows - 1; i > 0; --i)
            records[last + i] = records[last + i - 1];
        records[last] = score;
    }
    p_Save();
    return 0;
}

int c_MyApp::p_DrawHighscores(float panelX) {
    if (course < 1 || course > 3)
        return 0;
    const int base = 10 * (course - 1);
    const float H = bb_Quib_jscrh;

    int lineHeight = 0;
    if (fontSlot >= 0 && fontSlot < kImageSlots)
        lineHeight = imageInfo[3 * fontSlot + 1];
    // Without a loaded font the row height would be 0; one unit keeps the
    // division defined and the count clamps to the full list.
    int rowHeight = p_Trunc(1.5f * static_cast<float>(lineHeight));
    if (rowHeight < 1)
        rowHeight = 1;
    const int space = p_Trunc((H - 90.0f) - 0.5f * H);
    int rows = space / rowHeight;
    if (rows < 1)
        rows = 1;
    if (rows > kRows)
        rows = kRows;

    // A heading and up to ten rows of 13 characters each, in a buffer kept
    // by the game object so the menu allocates nothing per update.
    std::string &text = highscoreText;
    for (int list = 0; list < 2; ++list) {
        const int first = list == 0 ? base : base + kLastOffset;
        text.clear();
        if (rows == 1) {
            text += list == 0 ? "Highscore" : "Last";
        } else {
            text += list == 0 ? "Top " : "Last ";
            text += std::to_string(rows);
        }
        for (int i = 0; i < rows; ++i) {
            text += "\\n"; // the bitmap text's line break
            text += p_rstr(records[first + i]);
        }
        if (list == 0) {
            p_SetCol(255, 200, 100);
            p_Alpha(1);
            p_SetSize(1.5f);
            p_Text(panelX + 20.0f, 60.0f, text, 0, 0);
        } else {
            p_SetCol(200, 255, 100);
            p_Alpha(1);
            p_SetSize(1.5f);
            p_Text(panelX + 20.0f, 0.5f * H + 20.0f, text, 0, 0);
        }
    }
    return 0;
}

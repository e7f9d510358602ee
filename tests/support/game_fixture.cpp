/*
 * Puts a new game object on a reset headless machine, can run it through loading, and turns the
 * glyphs in its draw list back into text.
 */
#include "support/game_fixture.h"

#include <map>

std::vector<std::string> DrawnLines(const c_MyApp &a) {
    // Keyed by exact y, then x, so draw order does not matter; a later glyph at the same spot
    // replaces the earlier.
    std::map<float, std::map<float, char>> lines;
    for (int k = 0; k < a.drawCount; k += c_MyApp::kCmdFloats) {
        const float *e = &a.drawList[k];
        if (static_cast<int>(e[c_MyApp::kCmdKind]) != a.fontSlot)
            continue;
        // Frame 33 gives 65, 'A'.
        lines[e[c_MyApp::kCmdY]][e[c_MyApp::kCmdX]] =
            static_cast<char>(static_cast<int>(e[c_MyApp::kCmdFrame]) + 32);
    }
    std::vector<std::string> out;
    for (auto &[y, glyphs] : lines) {
        std::string s;
        for (auto &[x, ch] : glyphs)
            s += ch;
        out.push_back(s);
    }
    return out;
}

void GameTest::SetUp() {
    headless::Reset();
    bbInit();
    app = std::make_unique<c_MyApp>();
}

void GameTest::CreateAndLoad() {
    headless::Create(*app);
    // The first render sees the device size; then the 27 loader steps.
    headless::Render(*app);
    // The cap ends the loop even if loadStep never reaches 0.
    for (int k = 0; k < 40 && app->loadStep != 0; ++k)
        headless::Frames(*app);
}

#include "support/game_fixture.h"

void GameTest::SetUp() {
    headless::Reset();
    bbInit();
    app = std::make_unique<c_MyApp>();
}

void GameTest::CreateAndLoad() {
    headless::Create(*app);
    // The first render sees the device size; then the 27 loader steps.
    headless::Render(*app);
    for (int k = 0; k < 40 && app->loadStep != 0; ++k)
        headless::Frames(*app);
}

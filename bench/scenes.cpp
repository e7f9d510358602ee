#include "scenes.h"

#include <cmath>

#include "framework/headless.h"

namespace bench {

namespace {

using A = c_MyApp;
constexpr int kAccelerate = KEY_A + 25; // the Z key
constexpr int kSteerRight = KEY_RIGHT;

std::map<int, LoadedImage> loaded;

// A race of course 3 at `stage`, driven for a while with the accelerator
// held and a little steering, so the camera, the clock and the stars on the
// track are those of real play.
void StartRace(c_MyApp &app, int stage) {
    StartGame(app);
    StartCourse(app, 3, stage);
    headless::SetKeyDown(kAccelerate, true);
    Frames(app, 360 + 60); // the countdown, then a second of driving
    headless::SetKeyDown(kSteerRight, true);
    Frames(app, 20);
    headless::SetKeyDown(kSteerRight, false);
    Frames(app, 40);
    headless::SetKeyDown(kAccelerate, false);
}

// The kart moved to the cell whose view holds the most road, the camera
// settled on it: the most tiles a frame of this stage can show.
void MoveToBusiestView(c_MyApp &app) {
    const int halfW = int(bb_Quib_jscrw / 2 / 24) + 1, halfH = int(bb_Quib_jscrh / 2 / 24) + 1;
    int best = -1, bestX = 64, bestY = 64;
    for (int cy = 1; cy <= 126; ++cy)
        for (int cx = 1; cx <= 126; ++cx) {
            if (app.p_Grid(cx, cy, A::kTile) <= 0 || app.p_Grid(cx, cy, A::kMarker) != 0)
                continue;
            int n = 0;
            for (int y = cy - halfH; y <= cy + halfH; ++y)
                for (int x = cx - halfW; x <= cx + halfW; ++x)
                    if (x >= 1 && x <= 126 && y >= 1 && y <= 126 && app.p_Grid(x, y, A::kTile) > 0)
                        ++n;
            if (n > best) {
                best = n;
                bestX = cx;
                bestY = cy;
            }
        }
    float *kart = app.players.data();
    kart[A::kCellX] = float(bestX);
    kart[A::kCellY] = float(bestY);
    kart[A::kOffsetX] = kart[A::kOffsetY] = 0;
    kart[A::kSpeed] = 0;
    kart[A::kPixelX] = float(bestX) * 24;
    kart[A::kPixelY] = float(bestY) * 24;
    app.scrollX = app.scrollTargetX = kart[A::kPixelX] - bb_Quib_jscrw * 0.5f;
    app.scrollY = app.scrollTargetY = kart[A::kPixelY] - bb_Quib_jscrh * 0.5f;
    for (int k = 0; k < A::kHistoryLength; ++k) {
        app.positionHistory[size_t(k)] = float(bestX);
        app.positionHistory[size_t(A::kHistoryLength + k)] = float(bestY);
    }
}

// Every particle record in use, thrown from all over the view as pickups
// and spinner hits along the trail do.
void FillParticles(c_MyApp &app) {
    for (int k = 0; k <= app.particleCount; ++k) {
        const float x = app.scrollX + Rnd() * bb_Quib_jscrw;
        const float y = app.scrollY + Rnd() * bb_Quib_jscrh;
        app.p_ThrowParticle(x, y, 1 + k % 9);
    }
}

} // namespace

void FillTrail(c_MyApp &app) {
    const float kx = app.players[A::kCellX], ky = app.players[A::kCellY];
    for (int e = 0; e < A::kTrailEntries; ++e) {
        const float t = 0.6f + 0.22f * float(e), radius = 1.2f + 0.12f * float(e);
        const float x = kx + radius * std::cos(t), y = ky + radius * std::sin(t);
        float *entry = &app.starTrail[e * A::kTrailFloats];
        entry[A::kTrailState] = 1;
        entry[A::kTrailX] = x;
        entry[A::kTrailY] = y;
        entry[A::kTrailAngle] = float(e * 37 % 360);
        entry[A::kTrailSpin] = float(e % 7) - 3;
        // Entry e follows the kart's place 3 (e + 1) steps ago.
        const int h = A::kHistoryLength - 4 - 3 * e;
        for (int k = h - 1; k <= h + 1; ++k) {
            app.positionHistory[size_t(k)] = x;
            app.positionHistory[size_t(A::kHistoryLength + k)] = y;
        }
    }
    app.players[A::kTrailCount] = float(A::kTrailEntries);
}

void Frames(c_MyApp &app, int n) {
    for (int k = 0; k < n; ++k) {
        headless::Frames(app);
        ForgetCalls();
    }
}

void StartGame(c_MyApp &app) {
    headless::Create(app);
    headless::Render(app); // the first render sees the device size
    ForgetCalls();
    for (int k = 0; k < 60 && app.loadStep != 0; ++k)
        Frames(app, 1);
    Frames(app, 2); // the menu is set up on the update after loading
}

void StartCourse(c_MyApp &app, int course, int stage) {
    app.course = course;
    app.mode = 11; // the menu's start: the next update builds stage 1
    Frames(app, 1);
    if (stage != 1) {
        app.stage = stage;
        app.p_BuildTrack(stage);
    }
}

RecordedFrame CaptureFrame(const std::string &name, const c_MyApp &app, int w, int h) {
    RecordedFrame f;
    f.name = name;
    f.deviceW = w;
    f.deviceH = h;
    f.overscan = bb_Quib_overscan;
    f.assetScaleInv = app.assetScaleInv;
    f.background[0] = app.backRed;
    f.background[1] = app.backGreen;
    f.background[2] = app.backBlue;
    f.background[3] = app.backAlpha;
    for (int slot = 0; slot < c_MyApp::kImageSlots; ++slot) {
        auto it = loaded.find(app.images[slot]);
        if (app.images[slot] == 0 || it == loaded.end())
            continue;
        f.slots.push_back({slot, it->second.file, it->second.frameW, it->second.frameH,
                           it->second.frames, it->second.flags});
    }
    // Only whole commands are replayed.
    int whole = app.drawCount / c_MyApp::kCmdFloats * c_MyApp::kCmdFloats;
    f.commands.assign(app.drawList.begin(), app.drawList.begin() + whole);
    return f;
}

const std::map<int, LoadedImage> &LoadedImages() {
    return loaded;
}

void ForgetCalls() {
    for (const headless::Call &c : headless::Calls())
        if (c.kind == headless::Call::LoadImage && c.i[4] != 0)
            loaded[c.i[4]] = {c.text, c.i[0], c.i[1], c.i[2], c.i[3]};
    headless::ClearCalls();
}

const std::vector<SceneInfo> &AllScenes() {
    static const std::vector<SceneInfo> kScenes = {
        {Scene::RaceHeavy, "race_heavy"}, {Scene::StageResults, "stage_results"},
        {Scene::TitleMenu, "title_menu"}, {Scene::Credits, "credits"},
        {Scene::Loading, "loading"},
    };
    return kScenes;
}

bool FindScene(const std::string &name, Scene &out) {
    for (const SceneInfo &s : AllScenes())
        if (name == s.name) {
            out = s.scene;
            return true;
        }
    return false;
}

void PrepareMachine(int width, int height) {
    headless::Reset();
    loaded.clear();
    headless::SetDeviceSize(width, height);
    headless::SetDesktopMode(width, height);
    bbInit();
}

std::unique_ptr<c_MyApp> PrepareRace(int stage, int width, int height) {
    PrepareMachine(width, height);
    auto app = std::make_unique<c_MyApp>();
    StartGame(*app);
    StartCourse(*app, 3, stage);
    headless::SetKeyDown(kAccelerate, true);
    for (int k = 0; k < 360 + 60; ++k) {
        // The late stages' spinners would knock the clock empty within seconds.
        app->players[A::kTimeLeft] = 3600;
        Frames(*app, 1);
    }
    headless::SetKeyDown(kAccelerate, false);
    ForgetCalls();
    return app;
}

std::unique_ptr<c_MyApp> PrepareScene(Scene scene, int width, int height) {
    PrepareMachine(width, height);
    auto app = std::make_unique<c_MyApp>();
    switch (scene) {
    case Scene::Loading:
        headless::Create(*app);
        headless::Render(*app);
        ForgetCalls();
        Frames(*app, 10); // the loader halfway through its pictures
        break;
    case Scene::TitleMenu:
        StartGame(*app);
        Frames(*app, 120); // the menu's slide-in is over
        break;
    case Scene::Credits:
        StartGame(*app);
        Frames(*app, 60);
        app->creditsOpen = 1;
        Frames(*app, 90); // slid fully in and scrolling
        break;
    case Scene::RaceHeavy:
        StartRace(*app, 5);
        // Trail stars gathered, sparks everywhere, and the countdown's
        // "Ready!" and its number still showing over the HUD.
        MoveToBusiestView(*app);
        FillTrail(*app);
        FillParticles(*app);
        app->players[A::kCountdown] = 100;
        app->players[A::kBeeps] = 3;
        break;
    case Scene::StageResults:
        StartRace(*app, 5);
        MoveToBusiestView(*app);
        FillTrail(*app);
        // The goal reached: the results panels have slid in over the race.
        app->players[A::kFinishTimer] = 59;
        break;
    }
    ForgetCalls();
    return app;
}

} // namespace bench

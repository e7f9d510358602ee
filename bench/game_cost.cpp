// The game's own cost per update on the headless machine.
//
// DRIVEN lines, the race as it is played: course 3 at stages 1, 50, 200 and
// 602 (the heaviest), driven along the road as the race sequences are, each
// of 240 consecutive updates timed (a render between them, as in the game),
// the drive played again from the start until N updates are timed.
//
// UPDATE lines, a still frame: the heavy race frame, the title menu and the
// same four stages, the game object put back to the same state before every
// update, so that each one computes and records the same frame. (At stage
// 602 the drive has about 400 spinners in view, that frame about 250.)
//
//   game_cost [--updates N] [--scene NAME] [--driven | --still]
//       median, 99th percentile and worst microseconds per update, and
//       allocations, of both kinds or of one
//   game_cost --callgrind N [--scene NAME] [--driven | --still]
//       N updates with callgrind collecting only the updates (run under
//       valgrind --tool=callgrind --collect-atstart=no)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef TARVOLO_HAVE_CALLGRIND
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT ((void)0)
#endif

#include "alloc_count.h"
#include "app/c_MyApp.h"
#include "framework/headless.h"
#include "scenes.h"
#include "sequences.h"

namespace {

double Micros() {
    return std::chrono::duration<double, std::micro>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Microseconds `update` took, with callgrind collecting only it; its
// allocations are added to `allocs`.
template <typename Update> double Timed(bool callgrind, long &allocs, Update &&update) {
    const long a0 = bench::Allocations();
    const double t0 = Micros();
    if (callgrind)
        CALLGRIND_TOGGLE_COLLECT;
    update();
    if (callgrind)
        CALLGRIND_TOGGLE_COLLECT;
    const double t1 = Micros();
    allocs += bench::Allocations() - a0;
    return t1 - t0;
}

void Measure(std::unique_ptr<c_MyApp> app, const char *name, int updates, bool callgrind) {
    const int w = 640, h = 480;
    const c_MyApp snapshot = *app;
    const uint32_t seed = Seed;
    const int clock = Millisecs();
    std::vector<double> took(static_cast<size_t>(updates));
    long allocs = 0;
    int commands = 0;
    // The headless machine records every call; room for them is made once
    // here, so what is counted below is the game's own.
    headless::Calls().reserve(4096);
    for (int k = 0; k < updates; ++k) {
        *app = snapshot; // same sizes: no allocation
        Seed = seed;
        headless::SetClock(clock + 16);
        headless::ClearCalls();
        took[size_t(k)] = Timed(callgrind, allocs, [&] { app->p_OnUpdate(); });
        commands = app->drawCount / c_MyApp::kCmdFloats;
    }
    std::sort(took.begin(), took.end());
    if (callgrind)
        std::printf("CALLGRIND scene=%s updates=%d\n", name, updates);
    else
        std::printf("UPDATE scene=%s size=%dx%d commands=%d updates=%d median_us=%.2f "
                    "p99_us=%.2f worst_us=%.2f allocs_per_update=%.2f\n",
                    name, w, h, commands, updates, took[took.size() / 2],
                    took[took.size() * 99 / 100], took.back(), double(allocs) / updates);
    std::fflush(stdout);
}

constexpr int kDrivenUpdates = 240; // as many as a race sequence keeps

void MeasureDriven(int stage, const char *name, int updates, bool callgrind) {
    const int w = 640, h = 480;
    std::vector<double> took;
    took.reserve(static_cast<size_t>(updates));
    long allocs = 0;
    while (static_cast<int>(took.size()) < updates) {
        bench::DriveRace(3, stage, w, h, kDrivenUpdates, [&](c_MyApp &app) {
            if (static_cast<int>(took.size()) == updates) {
                headless::Update(app);
                return;
            }
            headless::Calls().reserve(4096);
            took.push_back(Timed(callgrind, allocs, [&] { headless::Update(app); }));
        });
    }
    std::sort(took.begin(), took.end());
    if (callgrind)
        std::printf("CALLGRIND scene=%s driven=1 updates=%d\n", name, updates);
    else
        std::printf("DRIVEN scene=%s size=%dx%d updates=%d median_us=%.2f p99_us=%.2f "
                    "worst_us=%.2f allocs_per_update=%.2f\n",
                    name, w, h, updates, took[took.size() / 2], took[took.size() * 99 / 100],
                    took.back(), double(allocs) / updates);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    int updates = 3000;
    bool callgrind = false;
    std::string only;
    bool driven = true, still = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--updates" || arg == "--callgrind") && i + 1 < argc) {
            updates = std::atoi(argv[++i]);
            callgrind = arg == "--callgrind";
        } else if (arg == "--scene" && i + 1 < argc) {
            only = argv[++i];
        } else if (arg == "--still" || arg == "--driven") {
            driven = arg == "--driven";
            still = !driven;
        } else {
            updates = 0;
            break;
        }
    }
    if (updates <= 0) {
        std::fprintf(stderr, "usage: game_cost [--updates N | --callgrind N] [--scene NAME] "
                             "[--driven | --still]\n");
        return 2;
    }
    // The race's cost grows with the stage: later stages hold more spinners.
    const std::pair<int, const char *> kStages[] = {
        {1, "race_stage1"}, {50, "race_stage50"}, {200, "race_stage200"}, {602, "race_stage602"}};
    if (driven)
        for (const auto &s : kStages)
            if (only.empty() || only == s.second)
                MeasureDriven(s.first, s.second, updates, callgrind);
    if (!still)
        return 0;
    const std::pair<bench::Scene, const char *> kMeasured[] = {
        {bench::Scene::RaceHeavy, "race_heavy"}, {bench::Scene::TitleMenu, "title_menu"}};
    for (const auto &m : kMeasured)
        if (only.empty() || only == m.second)
            Measure(bench::PrepareScene(m.first, 640, 480), m.second, updates, callgrind);
    for (const auto &s : kStages)
        if (only.empty() || only == s.second)
            Measure(bench::PrepareRace(s.first, 640, 480), s.second, updates, callgrind);
    return 0;
}

// The real game in its real window, with the timing of its updates and
// renders noted from the game object's side (the main loop is the
// backend's own, untouched):
//
//   pacing_probe --scene menu|credits|race|pause|results [--size WxH] [--seconds S]
//                [--stage N] [--data-dir DIR]
//       after the first loading cycle, S seconds of the title menu, the
//       credits over it, a race of course 3 (hold the accelerator with
//       xdotool keydown z), the pause menu over that race or its stage
//       results (the tally started again and again) in a WxH window:
//       updates and renders per second, the longest gap between updates, and
//       the CPU of the main thread and of the whole process as a share of
//       one core, and the median and 99th percentile time of the game's
//       own update; --stage N races at stage N of the course (later stages
//       hold more spinners)
//   pacing_probe --scene loader [--fullscreen] ...
//       the first loading cycle only: the longest loader update, the step
//       it made, the main thread's CPU in it (less than the update's time
//       when the update waited or was kept off its core), and the longest
//       update of each step (steps_ms=step:ms,...; a size change restarts
//       the cycle, so a step may have run more than once); the longest
//       render of the loading screen, in which a picture still being decoded
//       is waited for when it is drawn; and the longest time from one loader
//       update to the next (60 a second would be 16.7 ms), which is what the
//       spinning dots show
//   --record: the run is recorded as every game is, into a file that is
//       removed afterwards; main_ms_per_update (the main thread's CPU per
//       update and its render) then shows what recording costs
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "app/c_MyApp.h"
#include "framework/glfw/glfw_backend.h"

namespace {

double Wall() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double ThreadCpu() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
double ProcessCpu() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

enum class Scene { Menu, Credits, Race, Pause, Results, Loader };

struct SceneName {
    Scene scene;
    const char *name;
};
const SceneName kScenes[] = {{Scene::Menu, "menu"},       {Scene::Credits, "credits"},
                             {Scene::Race, "race"},       {Scene::Pause, "pause"},
                             {Scene::Results, "results"}, {Scene::Loader, "loader"}};

const char *NameOf(Scene scene) {
    for (const SceneName &s : kScenes)
        if (s.scene == scene)
            return s.name;
    return "?";
}

bool InRace(Scene scene) {
    return scene == Scene::Race || scene == Scene::Pause || scene == Scene::Results;
}

class TimedGame : public c_MyApp {
public:
    TimedGame(Scene scene, double seconds, int stage, bool recording)
        : scene_(scene), seconds_(seconds), stage_(stage), recording_(recording) {
        gaps_.reserve(1 << 16);
        took_.reserve(1 << 16);
    }

    int p_OnUpdate() override {
        const double now = Wall();
        if (loadStep != 0 || loading_) {
            // The loader's updates, each timed whole.
            const bool wasLoading = loadStep != 0;
            const int step = loadStep;
            const double cpu = ThreadCpu();
            if (wasLoading && lastLoad_ > 0)
                longestLoadGap_ = std::max(longestLoadGap_, now - lastLoad_);
            lastLoad_ = now;
            int r = c_MyApp::p_OnUpdate();
            const double took = Wall() - now;
            if (wasLoading && took > longestLoad_) {
                longestLoad_ = took;
                longestStep_ = step;
                longestCpu_ = ThreadCpu() - cpu;
            }
            if (wasLoading && step >= 1 && step < kStepSlots)
                stepLongest_[step] = std::max(stepLongest_[step], took);
            loading_ = loadStep != 0;
            if (!loading_)
                ++cycles_;
            if (!loading_ && scene_ == Scene::Loader) {
                std::string steps;
                for (int s = 1; s < kStepSlots; ++s)
                    if (stepLongest_[s] > 0) {
                        char one[32];
                        std::snprintf(one, sizeof one, "%s%d:%.1f", steps.empty() ? "" : ",", s,
                                      stepLongest_[s] * 1e3);
                        steps += one;
                    }
                std::printf("LOADER size=%dx%d longest_update_ms=%.2f step=%d cpu_ms=%.2f "
                            "longest_render_ms=%.2f longest_gap_ms=%.2f steps_ms=%s\n",
                            DeviceWidth(), DeviceHeight(), longestLoad_ * 1e3, longestStep_,
                            longestCpu_ * 1e3, longestRender_ * 1e3, longestLoadGap_ * 1e3,
                            steps.c_str());
                std::fflush(stdout);
                EndApp();
            }
            return r;
        }
        if (InRace(scene_) && mode == 1 && !started_) {
            course = 3;
            mode = 11; // as the menu's start does: the race is built next update
        }
        // Spinners take time off the clock, and a kart driven blindly meets
        // them: the clock is kept full so that the race lasts the whole run.
        if (InRace(scene_) && mode == 10)
            players[kTimeLeft] = 18000;
        if (scene_ == Scene::Credits && mode == 1)
            creditsOpen = 1;
        // Two seconds into the race (the countdown under way) the pause
        // menu comes over it, or the results start, again whenever their
        // tally has gone round.
        const bool raceOn = mode == 10 && started_ && Wall() - t0_ > 2;
        if (scene_ == Scene::Pause && raceOn)
            paused = 1;
        if (scene_ == Scene::Results && raceOn &&
            (players[kFinishTimer] == 0 || players[kFinishTimer] > 150)) {
            players[kFinishTimer] = 1;
            players[kTrailCount] = 20;
        }
        const bool inScene = InRace(scene_) ? mode == 10 : mode == 1;
        if (inScene && !started_) {
            if (InRace(scene_) && stage_ > 1) {
                stage = stage_;
                p_BuildTrack(stage_);
            }
            started_ = true;
            t0_ = now;
            cpu0_ = ThreadCpu();
            proc0_ = ProcessCpu();
            last_ = now;
            renders_ = 0;
        } else if (started_) {
            gaps_.push_back(now - last_);
            last_ = now;
            ++updates_;
            if (now - t0_ >= seconds_)
                Report(now);
        }
        if (!started_)
            return c_MyApp::p_OnUpdate();
        const double u0 = Wall();
        const int r = c_MyApp::p_OnUpdate();
        took_.push_back(Wall() - u0);
        return r;
    }

    int p_OnRender() override {
        ++renders_;
        if (!loading_)
            return c_MyApp::p_OnRender();
        const double now = Wall();
        const int r = c_MyApp::p_OnRender();
        longestRender_ = std::max(longestRender_, Wall() - now);
        return r;
    }

private:
    void Report(double now) {
        const double span = now - t0_;
        std::vector<double> g = gaps_, u = took_;
        std::sort(g.begin(), g.end());
        std::sort(u.begin(), u.end());
        std::printf(
            "PACING scene=%s stage=%d size=%dx%d seconds=%.2f updates_per_s=%.2f "
            "longest_gap_ms=%.2f median_gap_ms=%.2f renders_per_s=%.2f "
            "main_cpu_pct=%.1f process_cpu_pct=%.1f mode=%d record=%d "
            "main_ms_per_update=%.3f update_median_us=%.2f update_p99_us=%.2f\n",
            NameOf(scene_), InRace(scene_) ? stage_ : 0, DeviceWidth(), DeviceHeight(), span,
            updates_ / span, g.empty() ? 0 : g.back() * 1e3, g.empty() ? 0 : g[g.size() / 2] * 1e3,
            renders_ / span, (ThreadCpu() - cpu0_) / span * 100,
            (ProcessCpu() - proc0_) / span * 100, mode, recording_ ? 1 : 0,
            updates_ > 0 ? (ThreadCpu() - cpu0_) / double(updates_) * 1e3 : 0.0,
            u.empty() ? 0 : u[u.size() / 2] * 1e6, u.empty() ? 0 : u[u.size() * 99 / 100] * 1e6);
        std::fflush(stdout);
        EndApp();
    }

    Scene scene_;
    double seconds_;
    int stage_;
    bool recording_;
    bool loading_ = true, started_ = false;
    int cycles_ = 0;
    double longestLoad_ = 0, longestCpu_ = 0, longestRender_ = 0;
    double lastLoad_ = 0, longestLoadGap_ = 0;
    int longestStep_ = 0;
    static constexpr int kStepSlots = 28; // steps 1..27, the finishing one included
    double stepLongest_[kStepSlots] = {};
    double t0_ = 0, cpu0_ = 0, proc0_ = 0, last_ = 0;
    long updates_ = 0, renders_ = 0;
    std::vector<double> gaps_, took_;
};

} // namespace

int main(int argc, char **argv) {
    Scene scene = Scene::Menu;
    double seconds = 20;
    int stage = 1;
    bool record = false;
    backend::Config config;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--scene") {
            const std::string s = value();
            for (const SceneName &n : kScenes)
                if (s == n.name)
                    scene = n.scene;
        } else if (arg == "--size") {
            if (std::sscanf(value().c_str(), "%dx%d", &config.windowWidth, &config.windowHeight) !=
                2)
                return 2;
        } else if (arg == "--seconds") {
            seconds = std::atof(value().c_str());
        } else if (arg == "--stage") {
            stage = std::max(1, std::atoi(value().c_str()));
        } else if (arg == "--data-dir") {
            config.dataDir = value();
        } else if (arg == "--fullscreen") {
            config.fullscreen = true;
        } else if (arg == "--record") {
            record = true;
        } else {
            std::fprintf(stderr,
                         "usage: pacing_probe --scene menu|credits|race|pause|results|loader "
                         "[--size WxH] [--seconds S] [--stage N] [--data-dir DIR] [--fullscreen] "
                         "[--record]\n");
            return 2;
        }
    }
    bbInit();
    // A state file of its own, so that the player's records stay untouched.
    char dir[] = "/tmp/tarvolo-bench-pacing-XXXXXX";
    if (mkdtemp(dir) != nullptr)
        config.stateFile = std::string(dir) + "/state.txt";
    if (record) {
        config.recordFile = std::string(dir) + "/run.rpl";
        config.keptReplay = true; // as the game keeps every run: quietly
    }
    backend::Configure(config);
    auto game = std::make_unique<TimedGame>(scene, seconds, stage, record);
    const int status = RunApp(*game);
    std::remove(config.stateFile.c_str());
    if (record)
        std::remove(config.recordFile.c_str());
    std::remove(dir);
    return status;
}

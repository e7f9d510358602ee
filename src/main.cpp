// Program entry: the game's globals, the command line, then the game object
// run by the desktop backend until the player quits.
#include <cstdio>
#include <memory>

#include "app/c_MyApp.h"
#include "assets/base_pictures.h"
#include "framework/common/replay.h"
#include "framework/glfw/glfw_backend.h"
#include "framework/glfw/kept_replays.h"

#ifndef TARVOLO_VERSION
#define TARVOLO_VERSION "0.0.0"
#endif

int main(int argc, char **argv) {
    bbInit();
    backend::CommandLine cl = backend::ParseCommandLine(argc, argv);
    switch (cl.command) {
    case backend::Command::Help:
        std::fputs(backend::UsageText().c_str(), stdout);
        return 0;
    case backend::Command::Version:
        std::puts("tarvolo " TARVOLO_VERSION);
        return 0;
    case backend::Command::Usage:
        std::fprintf(stderr, "tarvolo: %s\n%s", cl.error.c_str(), backend::UsageText().c_str());
        return 2;
    case backend::Command::ListReplays:
        return backend::PrintKeptReplays(TARVOLO_VERSION);
    case backend::Command::Run:
        break;
    }
    cl.config.gameVersion = TARVOLO_VERSION;
    if (!backend::ResolveReplayOption(cl.config.replayFile))
        return 2;
    // Every game is kept unless asked otherwise; the kept replay is recorded
    // as --record records.
    backend::KeptRun kept = backend::StartKeptRun(cl);
    cl.config.dataPictures = BasePictureFiles();
    backend::Config config = cl.config;
    config.recordFile = kept.path.empty() ? cl.config.recordFile : kept.path;
    config.keptReplay = !kept.path.empty();
    backend::Configure(config);
    // The game object is large (all its arrays live inside it): not on the stack.
    auto app = std::make_unique<c_MyApp>();
    int status = RunApp(*app);
    bool keptOne = backend::FinishKeptRun(kept, TARVOLO_VERSION, app->course, app->score,
                                          app->p_StateString());
    // A recorded or replayed game ends with where it got to, so that two runs
    // of the same replay can be compared; when no game ran there is nothing to say.
    if ((keptOne || !cl.config.recordFile.empty() || !cl.config.replayFile.empty()) &&
        backend::GameRan())
        std::printf(
            "tarvolo: final score %d, course %d, stage %d, mode %d, seed %08x, state %08x\n",
            app->score, app->course, app->stage, app->mode, static_cast<unsigned>(Seed),
            static_cast<unsigned>(replay::Crc32(app->p_StateString())));
    return status;
}

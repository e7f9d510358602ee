// Plays a replay into the game on the windowless backend and says where the
// game got to, in the words the real game uses at the end of a recorded or
// replayed run, so that the two can be compared.
//
//   replay_headless FILE
//
// Exit status as the real game's: 0 when the replay played to its end, 1
// when the game went another way, 2 when the file was refused, 3 when it was
// cut short and played to where it stops.
#include <cstdio>
#include <memory>
#include <string>

#include "app/c_MyApp.h"
#include "framework/common/replay.h"
#include "framework/common/replay_headless.h"
#include "framework/headless.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: replay_headless FILE\n");
        return 2;
    }
    replay::Player player;
    std::string error;
    if (!player.Load(argv[1], TARVOLO_VERSION, error)) {
        std::fprintf(stderr, "replay_headless: %s\n", error.c_str());
        return 2;
    }
    headless::Reset();
    bbInit();
    auto app = std::make_unique<c_MyApp>();
    replay::HeadlessPlay play = replay::PlayHeadless(player, *app);
    if (!play.matched) {
        std::fprintf(stderr, "replay_headless: the replay %s does not match this game: %s\n",
                     argv[1], play.error.c_str());
        return 1;
    }
    std::printf("played %lld updates\n", static_cast<long long>(play.updates));
    std::printf("tarvolo: final score %d, course %d, stage %d, mode %d, seed %08x, state %08x\n",
                app->score, app->course, app->stage, app->mode, static_cast<unsigned>(Seed),
                static_cast<unsigned>(replay::Crc32(app->p_StateString())));
    if (play.cutShort) {
        std::fprintf(stderr,
                     "replay_headless: the replay %s was cut short: it played to update %lld\n",
                     argv[1], static_cast<long long>(play.updates));
        return 3;
    }
    return 0;
}

// Plays the game on the headless machine and saves the draw lists of the
// benchmark screens, at each window size the benchmarks use:
//
//   record_frames OUTDIR        writes OUTDIR/NAME-WxH.txt for every screen
//
// The files are the input of the replay benchmarks and of the pixel check.
#include <cstdio>
#include <string>

#include "app/c_MyApp.h"
#include "frame_file.h"
#include "framework/headless.h"
#include "scenes.h"

namespace {

const int kSizes[][2] = {{640, 480}, {1920, 1080}};

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: record_frames OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const auto &size : kSizes) {
        for (const bench::SceneInfo &s : bench::AllScenes()) {
            auto app = bench::PrepareScene(s.scene, size[0], size[1]);
            headless::Update(*app); // the frame itself
            bench::RecordedFrame f = bench::CaptureFrame(s.name, *app, size[0], size[1]);
            std::string error, path = bench::FramePath(dir, s.name, size[0], size[1]);
            if (!bench::WriteFrame(path, f, error)) {
                std::fprintf(stderr, "record_frames: %s\n", error.c_str());
                return 1;
            }
            std::printf("%s: %d commands, %zu pictures\n", path.c_str(), f.CommandCount(),
                        f.slots.size());
        }
    }
    return 0;
}

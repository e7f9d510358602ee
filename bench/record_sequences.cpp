// Plays the game on the headless machine and saves the sequences of frames
// the sequence benchmark replays, at each window size it uses:
//
//   record_sequences OUTDIR [NAME...]   writes OUTDIR/NAME-WxH.seq (all
//                                       sequences when none is named)
//
// Play is scripted and the machine headless, so the same frames come out
// every time.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frame_file.h"
#include "sequences.h"

namespace {

const int kSizes[][2] = {{640, 480}, {1920, 1080}};

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: record_sequences OUTDIR [NAME...]\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::error_code made;
    std::filesystem::create_directories(dir, made);
    std::vector<std::string> names(argv + 2, argv + argc);
    if (names.empty())
        for (const bench::SequenceInfo &s : bench::AllSequences())
            names.push_back(s.name);
    for (const std::string &name : names) {
        for (const auto &size : kSizes) {
            const std::vector<bench::RecordedFrame> frames =
                bench::PlaySequence(name, size[0], size[1]);
            if (frames.empty()) {
                std::fprintf(stderr, "record_sequences: no sequence %s\n", name.c_str());
                return 2;
            }
            std::string error, path = bench::SequencePath(dir, name, size[0], size[1]);
            if (!bench::WriteSequence(path, frames, error)) {
                std::fprintf(stderr, "record_sequences: %s\n", error.c_str());
                return 1;
            }
            size_t commands = 0;
            for (const bench::RecordedFrame &f : frames)
                commands += size_t(f.CommandCount());
            std::printf("%s: %zu frames, %zu commands a frame on average\n", path.c_str(),
                        frames.size(), commands / frames.size());
        }
    }
    return 0;
}

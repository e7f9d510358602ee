// What the peer replays share: the command line, the frames to replay and
// the timed loop. Each peer supplies a window, textures for the image slots
// and a way to draw one device frame.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_clock.h"
#include "frame_file.h"
#include "replay_ops.h"

namespace bench {

struct PeerArgs {
    std::string dataDir;
    int width = 640, height = 480;
    int frames = 200, warmup = 20;
    std::vector<std::string> files;
};

inline bool ParsePeerArgs(int argc, char **argv, PeerArgs &a) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
        if (arg == "--data-dir")
            a.dataDir = value();
        else if (arg == "--size") {
            if (std::sscanf(value().c_str(), "%dx%d", &a.width, &a.height) != 2)
                return false;
        } else if (arg == "--frames")
            a.frames = std::atoi(value().c_str());
        else if (arg == "--warmup")
            a.warmup = std::atoi(value().c_str());
        else if (!arg.empty() && arg[0] == '-')
            return false;
        else
            a.files.push_back(arg);
    }
    return !a.dataDir.empty() && !a.files.empty() && a.frames > 0 && a.width > 0 && a.height > 0;
}

inline const char *kPeerUsage =
    "usage: %s --data-dir DIR [--size WxH] [--frames N] [--warmup N] FRAME.txt...\n";

// The peer: Open() the window, Load() a frame's pictures, Draw() one frame
// and Present() it.
template <typename Peer> int RunPeer(const char *impl, int argc, char **argv) {
    PeerArgs args;
    if (!ParsePeerArgs(argc, argv, args)) {
        std::fprintf(stderr, kPeerUsage, argv[0]);
        return 2;
    }
    Peer peer;
    if (!peer.Open(args.width, args.height))
        return 77;
    for (const std::string &path : args.files) {
        RecordedFrame rec;
        std::string error;
        if (!ReadFrame(path, rec, error)) {
            std::fprintf(stderr, "%s: %s\n", impl, error.c_str());
            return 1;
        }
        if (!peer.Load(args.dataDir, rec))
            return 1;
        DeviceFrame frame = ToDevice(rec, args.width, args.height);
        for (int k = 0; k < args.warmup; ++k) {
            peer.Draw(frame);
            peer.Present();
        }
        Clocks start = Clocks::Now();
        for (int k = 0; k < args.frames; ++k) {
            peer.Draw(frame);
            peer.Present();
        }
        Clocks end = Clocks::Now();
        PrintResult(impl, rec.name.c_str(), args.width, args.height, args.frames, start, end);
    }
    return 0;
}

} // namespace bench

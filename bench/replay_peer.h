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
    int passes = 2; // timed passes over a sequence, after one untimed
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
        else if (arg == "--passes")
            a.passes = std::atoi(value().c_str());
        else if (!arg.empty() && arg[0] == '-')
            return false;
        else
            a.files.push_back(arg);
    }
    return !a.dataDir.empty() && !a.files.empty() && a.frames > 0 && a.passes > 0 && a.width > 0 &&
           a.height > 0;
}

inline const char *kPeerUsage = "usage: %s --data-dir DIR [--size WxH] [--frames N] [--warmup N] "
                                "[--passes N] FRAME.txt|SEQUENCE.seq...\n";

// A sequence drawn in order: its pictures loaded once, its frames turned
// into device drawing before the clock starts, one pass untimed and then
// `passes` timed.
template <typename Peer>
bool RunPeerSequence(const char *impl, Peer &peer, const PeerArgs &args, const std::string &path) {
    std::vector<RecordedFrame> frames;
    RecordedFrame all;
    std::string error;
    if (!ReadSequence(path, frames, error) || !SequenceSlots(frames, all.slots, error)) {
        std::fprintf(stderr, "%s: %s\n", impl, error.c_str());
        return false;
    }
    if (!peer.Load(args.dataDir, all))
        return false;
    std::vector<DeviceFrame> device;
    for (const RecordedFrame &rec : frames) {
        DeviceFrame d = ToDevice(rec, args.width, args.height);
        // A picture the game had not loaded yet at that frame draws nothing.
        std::vector<Op> kept;
        for (const Op &op : d.ops) {
            bool shown = op.kind != Op::Image;
            for (const SlotFile &s : rec.slots)
                shown = shown || s.slot == op.slot;
            if (shown)
                kept.push_back(op);
        }
        d.ops = std::move(kept);
        device.push_back(std::move(d));
    }
    auto pass = [&] {
        for (const DeviceFrame &d : device) {
            peer.Draw(d);
            peer.Present();
        }
    };
    pass();
    const int passes = SequencePasses(args.passes, device.size());
    Clocks start = Clocks::Now();
    for (int k = 0; k < passes; ++k)
        pass();
    Clocks end = Clocks::Now();
    PrintSequenceResult(impl, frames[0].name.c_str(), args.width, args.height,
                        int(device.size()) * passes, start, end);
    return true;
}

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
        if (IsSequencePath(path)) {
            if (!RunPeerSequence(impl, peer, args, path))
                return 1;
            continue;
        }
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

// A recorded frame of the game: the draw list one update left for the render
// (15 floats per command, in virtual units), the background the render paints
// first, and the image slots it names, with the file each slot was loaded from.
// The recorder writes these; the replay benchmarks and the pixel check read them.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct SlotFile {
    int slot = 0;
    std::string file; // relative to the data folder, resolution suffix included
    int frameW = 0, frameH = 0, frames = 0; // as loaded (texels)
    int flags = 0;
};

struct RecordedFrame {
    std::string name;
    int deviceW = 0, deviceH = 0; // the window the game laid it out for
    float overscan = 0;
    float assetScaleInv = 1;
    float background[4] = {0, 0, 0, 1}; // red, green, blue 0..255, alpha 0..1
    std::vector<SlotFile> slots;
    std::vector<float> commands; // whole commands only
    int CommandCount() const { return int(commands.size() / 15); }
};

bool WriteFrame(const std::string &path, const RecordedFrame &frame, std::string &error);
bool ReadFrame(const std::string &path, RecordedFrame &frame, std::string &error);

// "NAME-WxH.txt" in `dir`.
std::string FramePath(const std::string &dir, const std::string &name, int w, int h);

// Consecutive frames of play, in the order they were drawn, in one file
// (commands stored as raw floats: a sequence runs to tens of megabytes).
bool WriteSequence(const std::string &path, const std::vector<RecordedFrame> &frames,
                   std::string &error);
bool ReadSequence(const std::string &path, std::vector<RecordedFrame> &frames, std::string &error);

// Every picture the frames of a sequence use, by slot, to load once before
// it is replayed. False when a slot holds different pictures in different
// frames.
bool SequenceSlots(const std::vector<RecordedFrame> &frames, std::vector<SlotFile> &slots,
                   std::string &error);
// Whether `path` names a sequence rather than a single frame.
bool IsSequencePath(const std::string &path);

// "NAME-WxH.seq" in `dir`.
std::string SequencePath(const std::string &dir, const std::string &name, int w, int h);

} // namespace bench

/*
 * Saves and loads recorded frames in two formats that share one text header. WriteHeader and
 * ReadHeader handle that header, whose last line is the command count; the commands follow it, as
 * text lines in a single frame and as raw floats in a sequence. The readers check the magic line
 * first, take the count from ReadHeader and then read exactly that many commands. SequenceSlots
 * merges the slots of loaded frames into one list. Failures come back as false with a message in
 * `error`.
 */
#include "frame_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

constexpr const char *kMagic = "tarvolo-frame 1";
constexpr const char *kSequenceMagic = "tarvolo-sequence 1";
// Must agree with the 15 in RecordedFrame::CommandCount, which gives the count written to the
// header.
constexpr int kCmdFloats = 15;

// Shortest text that reads back as the same float.
std::string Num(float v) {
    char buf[32];
    // Nine significant digits are enough to restore any finite float, so the loop can stop there.
    // 0.5 passes at once as "0.5", while 1.0f/3 fails at six and seven digits and is kept as
    // "0.33333334".
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, double(v));
        if (std::strtof(buf, nullptr) == v)
            break;
    }
    return buf;
}

} // namespace

std::string FramePath(const std::string &dir, const std::string &name, int w, int h) {
    return dir + "/" + name + "-" + std::to_string(w) + "x" + std::to_string(h) + ".txt";
}

namespace {

// Everything but the commands, ending with their count.
void WriteHeader(std::ostream &out, const RecordedFrame &f) {
    out << "name " << f.name << "\n";
    out << "device " << f.deviceW << " " << f.deviceH << "\n";
    out << "overscan " << Num(f.overscan) << "\n";
    out << "asset-scale-inv " << Num(f.assetScaleInv) << "\n";
    out << "background";
    for (float v : f.background)
        out << " " << Num(v);
    out << "\n";
    // Fields are parsed back as words split at whitespace, so their order here has to match
    // ReadHeader.
    for (const SlotFile &s : f.slots)
        out << "slot " << s.slot << " " << s.file << " " << s.frameW << " " << s.frameH << " "
            << s.frames << " " << s.flags << "\n";
    // This line has to stay last: ReadHeader stops at it, and what follows is taken as command
    // data.
    out << "commands " << f.CommandCount() << "\n";
}

// The lines up to and including the command count; -1 and `error` set when
// they do not make a frame.
int ReadHeader(std::istream &file, const std::string &path, RecordedFrame &f, std::string &error) {
    // Starts from defaults, so a reused frame keeps no old slots and a missing line leaves its
    // default value.
    f = RecordedFrame();
    std::string line;
    int count = -1;
    // getline also takes the newline after the count, which leaves the stream on the first byte of
    // the commands. The raw floats of a sequence depend on that.
    while (count < 0 && std::getline(file, line)) {
        std::istringstream in(line);
        std::string key;
        in >> key;
        if (key == "name") {
            in >> f.name;
        } else if (key == "device") {
            in >> f.deviceW >> f.deviceH;
        } else if (key == "overscan") {
            in >> f.overscan;
        } else if (key == "asset-scale-inv") {
            in >> f.assetScaleInv;
        } else if (key == "background") {
            for (float &v : f.background)
                in >> v;
        } else if (key == "slot") {
            SlotFile s;
            in >> s.slot >> s.file >> s.frameW >> s.frameH >> s.frames >> s.flags;
            f.slots.push_back(s);
        } else if (key == "commands") {
            in >> count;
        } else {
            error = path + ": unknown line '" + line + "'";
            return -1;
        }
        // Catches a missing or non-numeric field; extra words at the end of a line are ignored.
        if (in.fail()) {
            error = path + ": bad line '" + line + "'";
            return -1;
        }
    }
    // A missing device line ends up here too, since both sizes default to 0.
    if (count < 0 || f.deviceW <= 0 || f.deviceH <= 0) {
        error = path + ": no command list";
        return -1;
    }
    return count;
}

} // namespace

bool WriteFrame(const std::string &path, const RecordedFrame &f, std::string &error) {
    std::ostringstream out;
    out << kMagic << "\n";
    WriteHeader(out, f);
    for (int c = 0; c < f.CommandCount(); ++c) {
        for (int k = 0; k < kCmdFloats; ++k)
            out << (k ? " " : "") << Num(f.commands[size_t(c) * kCmdFloats + k]);
        out << "\n";
    }
    std::ofstream file(path, std::ios::binary);
    file << out.str();
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadFrame(const std::string &path, RecordedFrame &f, std::string &error) {
    std::ifstream file(path);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    if (!std::getline(file, line) || line != kMagic) {
        error = path + ": not a recorded frame";
        return false;
    }
    const int count = ReadHeader(file, path, f, error);
    if (count < 0)
        return false;
    // Sized from the header first, so the loop reads exactly count * 15 numbers; line breaks
    // between them count as plain whitespace.
    f.commands.resize(size_t(count) * kCmdFloats);
    for (float &v : f.commands)
        if (!(file >> v)) {
            error = path + ": command list cut short";
            return false;
        }
    return true;
}

// A sequence: its magic line, then each frame's header with its commands
// as 32-bit floats in the machine's order, the way they were in memory.
bool WriteSequence(const std::string &path, const std::vector<RecordedFrame> &frames,
                   std::string &error) {
    std::ofstream file(path, std::ios::binary);
    file << kSequenceMagic << "\n";
    for (const RecordedFrame &f : frames) {
        WriteHeader(file, f);
        // Three commands take 3 * 15 * 4 = 180 bytes. No separator follows, so the next frame's
        // "name" line starts right after the last float.
        file.write(reinterpret_cast<const char *>(f.commands.data()),
                   std::streamsize(size_t(f.CommandCount()) * kCmdFloats * sizeof(float)));
    }
    if (!file) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool ReadSequence(const std::string &path, std::vector<RecordedFrame> &frames, std::string &error) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line) || line != kSequenceMagic) {
        error = path + ": not a recorded sequence";
        return false;
    }
    frames.clear();
    // Peeking tells a proper end from another frame; calling ReadHeader at the end of the file
    // would fail with "no command list".
    while (file.peek() != std::char_traits<char>::eof()) {
        RecordedFrame f;
        const int count = ReadHeader(file, path, f, error);
        if (count < 0)
            return false;
        f.commands.resize(size_t(count) * kCmdFloats);
        // On a short read the frames already loaded stay in `frames`, so callers must go by the
        // return value.
        if (!file.read(reinterpret_cast<char *>(f.commands.data()),
                       std::streamsize(f.commands.size() * sizeof(float)))) {
            error = path + ": command list cut short";
            return false;
        }
        frames.push_back(std::move(f));
    }
    if (frames.empty()) {
        error = path + ": no frames";
        return false;
    }
    return true;
}

// Keeps slots in order of first appearance. A repeated slot is accepted only if its file, sizes,
// frame count and flags all match; at the first mismatch `slots` is left partly filled.
bool SequenceSlots(const std::vector<RecordedFrame> &frames, std::vector<SlotFile> &slots,
                   std::string &error) {
    slots.clear();
    for (const RecordedFrame &f : frames)
        for (const SlotFile &s : f.slots) {
            bool known = false;
            for (const SlotFile &k : slots)
                if (k.slot == s.slot) {
                    if (k.file != s.file || k.frameW != s.frameW || k.frameH != s.frameH ||
                        k.frames != s.frames || k.flags != s.flags) {
                        error = "slot " + std::to_string(s.slot) + " holds " + k.file + " and " +
                                s.file;
                        return false;
                    }
                    known = true;
                }
            if (!known)
                slots.push_back(s);
        }
    return true;
}

bool IsSequencePath(const std::string &path) {
    // The size test keeps size() - 4 from wrapping below zero and also rejects a bare ".seq". For
    // "run.seq" the comparison starts at index 3.
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".seq") == 0;
}

// "out", "race", 640 and 480 give "out/race-640x480.seq", an ending IsSequencePath recognises.
std::string SequencePath(const std::string &dir, const std::string &name, int w, int h) {
    return dir + "/" + name + "-" + std::to_string(w) + "x" + std::to_string(h) + ".seq";
}

} // namespace bench

#include "frame_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace bench {

namespace {

constexpr const char *kMagic = "tarvolo-frame 1";
constexpr int kCmdFloats = 15;

// Shortest text that reads back as the same float.
std::string Num(float v) {
    char buf[32];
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

bool WriteFrame(const std::string &path, const RecordedFrame &f, std::string &error) {
    std::ostringstream out;
    out << kMagic << "\n";
    out << "name " << f.name << "\n";
    out << "device " << f.deviceW << " " << f.deviceH << "\n";
    out << "overscan " << Num(f.overscan) << "\n";
    out << "asset-scale-inv " << Num(f.assetScaleInv) << "\n";
    out << "background";
    for (float v : f.background)
        out << " " << Num(v);
    out << "\n";
    for (const SlotFile &s : f.slots)
        out << "slot " << s.slot << " " << s.file << " " << s.frameW << " " << s.frameH << " "
            << s.frames << " " << s.flags << "\n";
    out << "commands " << f.CommandCount() << "\n";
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
    f = RecordedFrame();
    std::string line;
    if (!std::getline(file, line) || line != kMagic) {
        error = path + ": not a recorded frame";
        return false;
    }
    int count = -1;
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
            return false;
        }
        if (in.fail()) {
            error = path + ": bad line '" + line + "'";
            return false;
        }
    }
    if (count < 0 || f.deviceW <= 0 || f.deviceH <= 0) {
        error = path + ": no command list";
        return false;
    }
    f.commands.resize(size_t(count) * kCmdFloats);
    for (float &v : f.commands)
        if (!(file >> v)) {
            error = path + ": command list cut short";
            return false;
        }
    return true;
}

} // namespace bench

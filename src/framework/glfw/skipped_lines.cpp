/*
 * Turns complaints about bad lines into messages: Add gathers them in a SkippedLines,
 * SkippedLineMessages words them with the file's path, and WarnSkippedLines hands each message to
 * Warn.
 */
#include "framework/glfw/skipped_lines.h"

#include "framework/glfw/window.h"

namespace backend {

void SkippedLines::Add(int line, const std::string &why) {
    if (named.size() < kNamedBadLines)
        named.push_back("line " + std::to_string(line) + ": " + why);
    ++count;
}

std::vector<std::string> SkippedLineMessages(const std::string &path, const SkippedLines &lines) {
    std::vector<std::string> out;
    for (const std::string &complaint : lines.named)
        out.push_back(path + " " + complaint + "; that line is skipped");
    // count includes the named lines too, so 7 bad lines give 5 messages above and "2 more bad
    // lines" here.
    if (lines.count > lines.named.size()) {
        size_t more = lines.count - lines.named.size();
        out.push_back(path + ": " + std::to_string(more) + " more bad line" +
                      (more == 1 ? "" : "s") + " skipped as well");
    }
    return out;
}

void WarnSkippedLines(const std::string &path, const SkippedLines &lines) {
    for (const std::string &message : SkippedLineMessages(path, lines))
        Warn(message);
}

} // namespace backend

// The bad lines of a file the player wrote (pad mappings, keys): the first
// few are named, the rest only counted, so a damaged or wrong file of any
// length costs a handful of lines on stderr and a handful of strings.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace backend {

inline constexpr size_t kNamedBadLines = 5;

struct SkippedLines {
    std::vector<std::string> named; // "line N: why", the first kNamedBadLines only
    size_t count = 0;               // every bad line
    void Add(int line, const std::string &why);
};

// One message per named bad line ("PATH line 3: why; that line is skipped"),
// then, when there were more, one saying how many more were skipped.
std::vector<std::string> SkippedLineMessages(const std::string &path, const SkippedLines &lines);

// The same messages on stderr.
void WarnSkippedLines(const std::string &path, const SkippedLines &lines);

} // namespace backend

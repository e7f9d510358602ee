// The bad lines of a file the player wrote (pad mappings, keys): the first
// few are named, the rest only counted, so a damaged or wrong file of any
// length costs a handful of lines on stderr.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace backend {

inline constexpr size_t kNamedBadLines = 5;

// One message per named bad line ("PATH line 3: why; that line is skipped"),
// then, when there were more, one saying how many more were skipped.
// `complaints` are "line N: why", in the order of the file.
std::vector<std::string> SkippedLineMessages(const std::string &path,
                                             const std::vector<std::string> &complaints,
                                             size_t named = kNamedBadLines);

// The same messages on stderr.
void WarnSkippedLines(const std::string &path, const std::vector<std::string> &complaints);

} // namespace backend

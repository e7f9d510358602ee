#include "framework/glfw/skipped_lines.h"

#include "framework/glfw/backend_internal.h"

namespace backend {

std::vector<std::string> SkippedLineMessages(const std::string &path,
                                             const std::vector<std::string> &complaints,
                                             size_t named) {
    std::vector<std::string> out;
    for (size_t i = 0; i < complaints.size() && i < named; ++i)
        out.push_back(path + " " + complaints[i] + "; that line is skipped");
    if (complaints.size() > named) {
        size_t more = complaints.size() - named;
        out.push_back(path + ": " + std::to_string(more) + " more bad line" +
                      (more == 1 ? "" : "s") + " skipped as well");
    }
    return out;
}

void WarnSkippedLines(const std::string &path, const std::vector<std::string> &complaints) {
    for (const std::string &message : SkippedLineMessages(path, complaints))
        Warn(message);
}

} // namespace backend

// File safety: reading a file that may be anything, and replacing one so
// that no crash leaves it half-written.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace backend {

// The first `limit` bytes of a regular file. False (and `out` empty) when the
// file is missing, unreadable or not a regular file.
bool ReadFileLimited(const std::string &path, size_t limit, std::string &out);
// Replaces `path` so that a crash at any moment leaves either the old or the
// new contents: temporary file beside it, write, fsync, rename, fsync of the
// folder. Missing folders are made. A symbolic link (or a chain of them) is
// followed and the file it ends at is replaced, so the links stay links. On
// failure the old file is untouched and `error` says why.
bool WriteFileAtomically(const std::string &path, std::string_view data, std::string &error);
// Makes `folder` and the folders above it that are missing (mode 0700).
bool MakeFolders(const std::string &folder);

} // namespace backend

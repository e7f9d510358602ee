// Temporary folders and whole files, for the tests that work on real files.
#pragma once

#include <set>
#include <string>

namespace test_files {

// A new empty folder /tmp/<prefix>-XXXXXX; "" when none could be made.
std::string MakeTempDir(const std::string &prefix);

// The folder and all in it removed, also what a test took its permissions from.
void RemoveTree(const std::string &dir);

// The whole file; "" when it cannot be read.
std::string ReadFile(const std::string &path);

// The file made to hold exactly `bytes`; false when it cannot be written.
bool WriteFile(const std::string &path, const std::string &bytes);

// The names in a folder, without "." and "..".
std::set<std::string> Entries(const std::string &folder);

// How many lines `text` ends: its newlines.
int CountLines(const std::string &text);

} // namespace test_files

/*
 * Makes scratch folders under /tmp and reads, writes, lists and removes files by path. The calls
 * share no state; the path string is all that passes from one to the next. A folder that cannot be
 * made or a file that cannot be opened yields an empty or false result.
 */
#include "support/test_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace test_files {

std::string MakeTempDir(const std::string &prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (mkdtemp(name.data()) == nullptr)
        return std::string();
    return name.data();
}

void RemoveTree(const std::string &dir) {
    // MakeTempDir returns "" on failure, so there may be no folder to remove.
    if (dir.empty())
        return;
    // The tests hand in folders of their own making: no quote in the name.
    std::system(("chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'").c_str());
}

std::string ReadFile(const std::string &path) {
    // Only a regular file, opened without blocking: the fault tests put
    // pipes and folders where files should be.
    std::string text;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return text;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[1 << 16];
        ssize_t n;
        // A read cut short by a signal is retried; any other error ends the loop and keeps the
        // text so far.
        while ((n = read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                text.append(buffer, size_t(n));
    }
    close(fd);
    return text;
}

bool WriteFile(const std::string &path, const std::string &bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    // Closing flushes the buffer, so a late write error still shows in the result.
    f.close();
    return bool(f);
}

std::set<std::string> Entries(const std::string &folder) {
    std::set<std::string> names;
    if (DIR *d = opendir(folder.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

int CountLines(const std::string &text) {
    return int(std::count(text.begin(), text.end(), '\n'));
}

} // namespace test_files

// Screenshots: where they go, what they are called and the PNG file itself.
#include "framework/glfw/screenshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Saves an RGBA frame as a PNG in the user's pictures folder. UserDirsFile gives the path of the
// desktop settings file, while PicturesDir takes that file's text, so the caller reads it in
// between. SaveScreenshot then makes the folder, encodes the whole picture in memory and writes it
// under the first free name for that second. Nothing is shared between calls: an empty string
// stands for a path that cannot be found, and failures of saving come back as text in `error`.
extern "C" int tarvolo_write_png(void (*sink)(void *, void *, int), void *context, int width,
                                 int height, int components, const void *pixels, int stride);

namespace backend {

namespace {

std::string Home(const char *home) {
    return home != nullptr ? std::string(home) : std::string();
}

// The size test keeps the root "/" from becoming an empty path.
std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// A value of user-dirs.dirs: "$HOME/Pictures" or "/abs/path", quotes removed.
std::string UserDirValue(std::string_view value, const std::string &home) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string();
    value = value.substr(1, value.size() - 2);
    // With home "/home/u", "$HOME/Pictures" gives "/home/u/Pictures". "$HOMEX/a" is refused, as
    // its sixth character is not a slash: that is another variable.
    if (value.substr(0, 5) == "$HOME") {
        if (home.empty() || (value.size() > 5 && value[5] != '/'))
            return std::string();
        return WithoutTrailingSlashes(home + std::string(value.substr(5)));
    }
    return value.empty() || value.front() != '/' ? std::string()
                                                 : WithoutTrailingSlashes(std::string(value));
}

// Parents come first, by recursion: for "/a/b/c" where only "/a" exists, "/a/b" is made and then
// "/a/b/c". The recursion ends at a path that exists or has no parent left to make.
bool MakeFolders(const std::string &folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    size_t slash = folder.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(folder.substr(0, slash)))
        return false;
    // EEXIST counts as success because another process may make the folder after the stat above.
    return mkdir(folder.c_str(), 0755) == 0 || errno == EEXIST;
}

// The encoder's sink: `context` is the string that collects the PNG, and appending keeps the
// pieces in order however many calls bring them.
void AppendBytes(void *context, void *data, int size) {
    static_cast<std::string *>(context)->append(static_cast<const char *>(data), size_t(size));
}

} // namespace

std::string UserDirsFile(const char *xdgConfigHome, const char *home) {
    if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/')
        return WithoutTrailingSlashes(xdgConfigHome) + "/user-dirs.dirs";
    if (home == nullptr || home[0] == '\0')
        return std::string();
    return std::string(home) + "/.config/user-dirs.dirs";
}

// An absolute `env` comes first, then the file's entry, then "Pictures" under home. The result is
// empty when none of them gives a path.
std::string PicturesDir(const char *env, std::string_view userDirs, const char *home) {
    std::string h = Home(home);
    if (env != nullptr && env[0] == '/')
        return WithoutTrailingSlashes(env);
    // The last XDG_PICTURES_DIR line wins, as when the file is sourced.
    std::string fromFile;
    size_t at = 0;
    while (at < userDirs.size()) {
        size_t eol = userDirs.find('\n', at);
        std::string_view line =
            userDirs.substr(at, eol == std::string_view::npos ? userDirs.npos : eol - at);
        // A last line without a newline ends the loop here too.
        at = eol == std::string_view::npos ? userDirs.size() : eol + 1;
        const std::string_view key = "XDG_PICTURES_DIR=";
        if (line.substr(0, key.size()) == key) {
            std::string v = UserDirValue(line.substr(key.size()), h);
            // A malformed or relative value leaves an earlier good one in force.
            if (!v.empty())
                fromFile = v;
        }
    }
    if (!fromFile.empty())
        return fromFile;
    if (h.empty())
        return std::string();
    return WithoutTrailingSlashes(h) + "/Pictures";
}

std::string ScreenshotName(const std::tm &when, int number) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "tarvolo-%04d-%02d-%02d-%02d-%02d-%02d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    std::string name = buf;
    if (number > 1)
        name += "-" + std::to_string(number);
    return name + ".png";
}

// `path` is set to each name tried, so it names a saved file only when the result is true.
bool SaveScreenshot(const std::string &dir, const std::tm &when, const uint8_t *rgba, int width,
                    int height, std::string &path, std::string &error) {
    if (width <= 0 || height <= 0 || rgba == nullptr) {
        error = "there is no picture to save";
        return false;
    }
    if (dir.empty()) {
        error = "there is no home folder to save it in";
        return false;
    }
    if (!MakeFolders(dir)) {
        error = "cannot make the folder " + dir + ": " + std::strerror(errno);
        return false;
    }
    // The frame has no transparency worth keeping: RGB only.
    std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
    // Pixel 2 moves from bytes 8 to 10 to bytes 6 to 8; its alpha at byte 11 is skipped.
    for (size_t i = 0, n = size_t(width) * size_t(height); i < n; ++i)
        std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
    std::string png;
    if (!tarvolo_write_png(AppendBytes, &png, width, height, 3, rgb.data(), width * 3)) {
        error = "cannot encode the picture";
        return false;
    }
    for (int number = 1; number <= 1000; ++number) {
        path = dir + "/" + ScreenshotName(when, number);
        // O_EXCL makes the test for a free name and the creation one step, so an existing picture
        // is not overwritten: the next number is tried.
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0) {
            error = "cannot create " + path + ": " + std::strerror(errno);
            return false;
        }
        size_t done = 0;
        // write may take only part of the data, so `done` marks where the next call goes on.
        while (done < png.size()) {
            ssize_t n = write(fd, png.data() + done, png.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // The message is built before close and unlink, which may change errno. A write of
                // 0 bytes sets no errno and is reported as a full disk.
                error = "cannot write " + path + ": " + std::strerror(n < 0 ? errno : ENOSPC);
                close(fd);
                unlink(path.c_str());
                return false;
            }
            done += size_t(n);
        }
        // Some file systems report a failed write only at close, so the file counts as saved only
        // after it.
        if (close(fd) != 0) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            unlink(path.c_str());
            return false;
        }
        return true;
    }
    error = "too many screenshots in the same second";
    return false;
}

} // namespace backend

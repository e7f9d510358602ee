// The player's small files, read and written safely: a read takes only a
// regular file and no more of it than asked; a write never leaves a file
// half-written.
#include "framework/glfw/files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backend {

namespace {

std::string Reason(const char *what) {
    return std::string(what) + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

} // namespace

// mkdir -p, private to the user as the XDG rules ask for new data folders.
bool MakeFolders(const std::string &folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent))
        return false;
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

namespace {

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC; // no progress and no reason: as good as full
            return false;
        }
        data.remove_prefix(size_t(n));
    }
    return true;
}

bool SameFile(const struct stat &a, const struct stat &b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A save that was killed half-way leaves its temporary file behind. Every
// writer holds a lock on its temporary file while it works, so one that can
// be locked belongs to a writer that is gone and is removed; another game
// saving at the same moment keeps its own.
void RemoveAbandonedTemporaries(const std::string &folder, const std::string &prefix) {
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        std::string path = folder + "/" + name;
        int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            lstat(path.c_str(), &named) == 0 && SameFile(held, named))
            unlink(path.c_str());
        close(fd);
    }
    closedir(dir);
}

// A new temporary file beside the state, created and locked. Between those
// two steps another save may have taken it for abandoned and removed it; then
// a fresh one is made.
int CreateTemporary(const std::string &pattern, std::string &temp) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        temp = pattern;
        int fd = mkostemp(&temp[0], O_CLOEXEC);
        if (fd < 0)
            return -1;
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat held, named;
        if (fstat(fd, &held) == 0 && lstat(temp.c_str(), &named) == 0 && SameFile(held, named))
            return fd;
        close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// The file a save really replaces: `path`, or where its chain of symbolic
// links ends, so that the links stay links and the file they name gets the
// new state. A link whose target is missing names the file to create. False
// (errno set) for a chain that loops or cannot be read.
bool FollowLinks(const std::string &path, std::string &target, bool &linked) {
    target = path;
    linked = false;
    // The kernel gives up after as many hops.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char buf[PATH_MAX];
        ssize_t n = readlink(target.c_str(), buf, sizeof buf);
        if (n < 0)
            return false;
        if (size_t(n) >= sizeof buf || n == 0) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::string next(buf, size_t(n));
        target = next.front() == '/' ? next : FolderOf(target) + "/" + next;
        linked = true;
    }
    errno = ELOOP;
    return false;
}

} // namespace

bool ReadFileLimited(const std::string &path, size_t limit, std::string &out) {
    out.clear();
    // Not blocking: a pipe in the file's place would otherwise wait for a
    // writer for ever. Only regular files are read.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    size_t want = limit;
    if (st.st_size >= 0 && size_t(st.st_size) < want)
        want = size_t(st.st_size);
    out.resize(want);
    size_t got = 0;
    while (got < want) {
        ssize_t n = read(fd, &out[got], want - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            out.clear();
            return false;
        }
        if (n == 0)
            break; // the file shrank under us: keep what was read
        got += size_t(n);
    }
    out.resize(got);
    close(fd);
    return true;
}

bool WriteFileAtomically(const std::string &named, std::string_view data, std::string &error) {
    std::string path;
    bool linked = false;
    if (!FollowLinks(named, path, linked)) {
        error = Reason("cannot follow the symbolic link");
        return false;
    }
    std::string folder = FolderOf(path);
    // The folders of our own place are made; a link into a folder that is
    // gone (a disk not mounted, say) is the player's to mend.
    struct stat st;
    if (linked && stat(folder.c_str(), &st) != 0) {
        error = Reason(("the link's target folder " + folder).c_str());
        return false;
    }
    // Nor is a link to a device or a pipe ours to replace.
    if (linked && stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "the link ends at " + path + ", which is not a regular file";
        return false;
    }
    if (!MakeFolders(folder)) {
        error = Reason(("cannot make the folder " + folder).c_str());
        return false;
    }
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string prefix = "." + name + ".";
    RemoveAbandonedTemporaries(folder, prefix);
    std::string temp;
    int fd = CreateTemporary(folder + "/" + prefix + "XXXXXX", temp);
    if (fd < 0) {
        error = Reason("cannot create a temporary file");
        return false;
    }
    fchmod(fd, 0600);
    bool ok = WriteAll(fd, data);
    if (!ok)
        error = Reason("cannot write");
    if (ok && fsync(fd) != 0) {
        ok = false;
        error = Reason("cannot flush to disk");
    }
    // Renamed while still open, so the lock keeps other saves off it until
    // it has its place.
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = Reason("cannot replace the file");
    }
    if (!ok)
        unlink(temp.c_str());
    close(fd);
    if (!ok)
        return false;
    // The rename itself must reach the disk too.
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

} // namespace backend

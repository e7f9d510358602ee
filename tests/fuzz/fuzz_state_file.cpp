// Any bytes as the state file on disk, read back the way the desktop backend
// reads the saved state (a regular file, at most a fixed number of bytes),
// and the text read handed to p_Load. The reader must return exactly the
// file's first bytes up to its cap, whatever the caps and contents; a folder
// or a missing file reads as nothing; and the game must take whatever comes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "framework/glfw/files.h"
#include "fuzz_support.h"

namespace {

// LoadState reads no more than this: a saved state is a few hundred bytes.
constexpr size_t kStateCap = 64 * 1024;

// One private folder per fuzzing process, removed when it ends.
struct ScratchFolder {
    std::string path;
    ScratchFolder() {
        char name[] = "/tmp/tarvolo-fuzz-XXXXXX";
        if (mkdtemp(name) == nullptr)
            fuzz::Fail("cannot make a scratch folder");
        path = name;
        mkdir((path + "/a-folder").c_str(), 0700);
    }
    ~ScratchFolder() {
        unlink((path + "/state.txt").c_str());
        rmdir((path + "/a-folder").c_str());
        rmdir(path.c_str());
    }
};

const std::string &Folder() {
    static ScratchFolder folder;
    return folder.path;
}

void Expect(const std::string &path, size_t cap, const std::string &whole) {
    std::string out = "left over";
    if (!backend::ReadFileLimited(path, cap, out))
        fuzz::Fail("a readable state file was not read", std::to_string(cap));
    if (out != whole.substr(0, cap))
        fuzz::Fail("the reader returned other bytes than the file's first ones",
                   "cap " + std::to_string(cap) + ", file " + std::to_string(whole.size()) +
                       ", read " + std::to_string(out.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::string path = Folder() + "/state.txt";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() ||
        std::fclose(f) != 0)
        fuzz::Fail("cannot write the scratch state file");

    // The game's own cap, and caps around the file's end.
    Expect(path, kStateCap, bytes);
    Expect(path, 0, bytes);
    Expect(path, size, bytes);
    if (size > 0)
        Expect(path, size - 1, bytes);
    Expect(path, size + 1, bytes);
    if (size > 0)
        Expect(path, 1 + data[0] % size, bytes);

    // Not a file at all: nothing, and an empty result.
    std::string out = "left over";
    if (backend::ReadFileLimited(Folder() + "/a-folder", kStateCap, out) || !out.empty())
        fuzz::Fail("a folder read as a state file");
    out = "left over";
    if (backend::ReadFileLimited(Folder() + "/missing", kStateCap, out) || !out.empty())
        fuzz::Fail("a missing file read as a state file");

    // What the reader returned is what the game loads.
    std::string text;
    backend::ReadFileLimited(path, kStateCap, text);
    const std::vector<std::string> log = fuzz::Load(fuzz::App(0), text);
    if (log.size() > 5)
        fuzz::Fail("more load messages than sections");
    return 0;
}

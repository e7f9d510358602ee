// Any bytes as a replay file, read as the game reads one, twice: as they are,
// and with their marks and end line made to vouch for them again, so that
// the fuzzer gets past the checksums into the body. The version the file
// names is taken as the game's, so seeds of any version get that far.
//
// Whatever the bytes: a refusal is one line naming the file; an accepted
// replay stays within the limits of a real game (updates, window and desktop
// sizes, clock), and playing it hands out exactly the updates the dry check
// counted, unless a check of the game's outcome stops it first. Reading is
// bounded too: run with -timeout, an input that takes long is a failure.
// (Playing takes as long as the game did; only its first callbacks are
// played here.)
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "framework/common/replay.h"
#include "fuzz_support.h"

namespace {

using replay::Player;

// Callbacks played of an accepted replay: half a minute of a game.
constexpr int64_t kPlayed = 4000;

std::string Hex(uint32_t v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

// Every mark and end line given the checksum of what comes before it.
std::string Reseal(std::string_view bytes) {
    std::string out;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t e = bytes.find('\n', at);
        size_t stop = e == std::string_view::npos ? bytes.size() : e + 1;
        std::string line(bytes.substr(at, stop - at));
        at = stop;
        if (e != std::string_view::npos && line[0] == '~') {
            line = "~" + Hex(replay::Crc32(out)) + "\n";
        } else if (e != std::string_view::npos && line.rfind("end ", 0) == 0) {
            size_t space = line.find(' ', 4);
            line = line.substr(0, space == std::string::npos ? line.size() - 1 : space) + " " +
                   Hex(replay::Crc32(out)) + "\n";
        }
        out += line;
    }
    return out;
}

// What the second line says made the file, so that its version matches.
std::string VersionOf(std::string_view bytes) {
    size_t first = bytes.find('\n');
    if (first == std::string_view::npos)
        return "1.0.0";
    size_t second = bytes.find('\n', first + 1);
    std::string_view line = bytes.substr(
        first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    return line.substr(0, 5) == "game " ? std::string(line.substr(5)) : "1.0.0";
}

void Read(const std::string &bytes) {
    Player player;
    std::string error;
    const std::string name = "fuzz.rpl";
    if (!player.Parse(bytes, name, VersionOf(bytes), error)) {
        if (error.rfind("the replay " + name + " ", 0) != 0)
            fuzz::Fail("a refusal that does not name the file", error);
        if (error.find('\n') != std::string::npos)
            fuzz::Fail("a refusal of more than one line", error);
        return;
    }
    if (player.Updates() < 0 || player.Updates() > replay::kMaxUpdates)
        fuzz::Fail("an accepted replay beyond 24 hours", std::to_string(player.Updates()));
    if (player.LargestWidth() > replay::kMaxSide || player.LargestHeight() > replay::kMaxSide ||
        int64_t(player.LargestWidth()) * player.LargestHeight() > 4 * replay::kMaxPixels)
        fuzz::Fail("an accepted replay beyond any display");
    // The outcomes the game would have had are unknown: the generator and
    // the saved state stay as they start, and the first check that wants
    // others ends the play as a game that went another way.
    replay::Outcome outcome;
    outcome.seed = 1234;
    outcome.saved = player.State();
    replay::Seen seen;
    replay::Event event;
    int64_t updates = 0;
    for (int64_t callbacks = 0; callbacks < kPlayed; ++callbacks) {
        Player::Step step = player.Next(outcome, event, seen, error);
        if (step == Player::Step::Mismatch) {
            if (error.empty() || error.find('\n') != std::string::npos)
                fuzz::Fail("a mismatch without its one line", error);
            return;
        }
        if (step == Player::Step::End) {
            if (!error.empty())
                fuzz::Fail("the play met damage the dry check let through", error);
            if (updates != player.Updates() || updates != player.UpdatesPlayed())
                fuzz::Fail("the play handed out other updates than the dry check counted",
                           std::to_string(updates) + " of " + std::to_string(player.Updates()));
            return;
        }
        updates += event == replay::Event::Update;
        if (seen.deviceW < 0 || seen.deviceW > replay::kMaxSide || seen.deviceH < 0 ||
            seen.deviceH > replay::kMaxSide || seen.rate < 0 || seen.rate > 1000)
            fuzz::Fail("a callback beyond the limits",
                       std::to_string(seen.deviceW) + "x" + std::to_string(seen.deviceH));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    Read(bytes);
    Read(Reseal(bytes));
    return 0;
}

// Writing a replay as the game goes: only what changed, runs of the same
// line as one, a mark every few seconds, and the file put in the target's
// place only once it is whole.
#include "framework/common/replay.h"
#include "framework/common/replay_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace replay {

using text::FormatFloat;
using text::Hex32;
using text::SameFloat;

namespace {

// Turns the stream of game callbacks into lines of short tokens. Open starts a temporary file with
// a header; Record compares what a callback saw with last_, the state kept from earlier callbacks,
// and adds the differences to line_. EndLine turns a finished line into a run, FlushRun puts the
// run into text, and Write sends it to the file while crc_ follows along. The first failure stays
// in error_ and silences later writes until Commit reports it. Commit moves the file to its final
// name, while Abandon deletes it.
std::string FolderOf(const std::string &path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What is in the target's place, when it is something a replay must not
// be renamed over; empty for nothing or a regular file.
std::string NotAFile(const std::string &path) {
    struct stat st;
    // A stat that fails for whatever reason counts as a free place; if the folder is the trouble,
    // creating the temporary file in Open reports it.
    if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode))
        return std::string();
    if (S_ISDIR(st.st_mode))
        return "it is a folder";
    if (S_ISFIFO(st.st_mode))
        return "it is a named pipe";
    return "it is not a regular file";
}

} // namespace

// Reached with an open file only when neither Commit nor Abandon was called. The recording then
// stays under its temporary name, with a mark at its end if no write had failed.
Recorder::~Recorder() {
    if (file_ == nullptr)
        return;
    Flush();
    CloseFile();
}

// fclose writes out what is still buffered, so it can be the first to meet a full disk. The stream
// is gone even when it fails, hence file_ is cleared either way.
void Recorder::CloseFile() {
    if (file_ != nullptr && std::fclose(file_) != 0)
        Fail("cannot write");
    file_ = nullptr;
}

// Keeps the first failure only, as later ones tend to follow from it. It reads errno, so call it
// straight after the call that failed.
void Recorder::Fail(const char *what) {
    if (error_.empty())
        error_ = std::string(what) + " the replay " + path_ + ": " + std::strerror(errno);
}

bool Recorder::Open(const std::string &path, std::string_view gameVersion,
                    std::string_view loadedState, std::string &error) {
    std::string why = NotAFile(path);
    if (!why.empty()) {
        error = "cannot write the replay " + path + ": " + why;
        return false;
    }
    // In the target's own folder, because rename cannot cross file systems.
    std::string temp = path + ".XXXXXX.part";
    // The 5 is the length of ".part", which mkostemps leaves alone while it fills in the X's
    // inside temp.
    int fd = mkostemps(&temp[0], 5, O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write the replay " + path + ": " + std::strerror(errno);
        return false;
    }
    // As a file the game had simply created: the player's umask decides.
    mode_t mask = umask(0);
    // umask can only be read by setting it, so the old value goes back at once.
    umask(mask);
    // mkostemps creates the file as 0600. With a umask of 022 this makes it 0644.
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
        // The message is built before close and unlink, which may change errno.
        error = "cannot write the replay " + path + ": " + std::strerror(errno);
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    path_ = path;
    temp_ = temp;
    // The loaded state counts as already saved, so a "$" check appears only once the game stores
    // something different.
    lastSaved_ = std::string(loadedState);
    Write(std::string(kMagic) + " " + std::to_string(kFormatVersion) + "\n");
    Write("game " + std::string(gameVersion) + "\n");
    std::string state = Escape(loadedState);
    Write(state.empty() ? std::string("state\n") : "state " + state + "\n");
    // Known for a replay from the start, even if the game dies at once.
    if (error_.empty() && std::fflush(file_) != 0)
        Fail("cannot write");
    return true;
}

void Recorder::Write(std::string_view bytes) {
    if (file_ == nullptr || !error_.empty())
        return;
    // The one place where crc_ moves. Bytes written around this method would make later marks and
    // the end line disagree with the file.
    crc_ = Crc32(bytes, crc_);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        Fail("cannot write");
}

void Recorder::Token(const std::string &token) {
    if (!line_.empty())
        line_ += ' ';
    line_ += token;
}

void Recorder::FlushRun() {
    if (runCount_ == 0)
        return;
    // Tested before the count, so even a single plain cycle becomes "1". Other lines get a count
    // only when repeated: five lines of "r" become "*5 r", one stays "r".
    if (runLine_ == "u r")
        Write(std::to_string(runCount_) + "\n");
    else if (runCount_ > 1)
        Write("*" + std::to_string(runCount_) + " " + runLine_ + "\n");
    else
        Write(runLine_ + "\n");
    runCount_ = 0;
    runLine_.clear();
}

void Recorder::EndLine() {
    if (line_.empty())
        return;
    // The usual cycle goes without saying.
    const std::string_view cycle = " u r";
    // "D37 u r" is cut to "D37" when ImpliesCycle accepts what is left. A bare "u r" is shorter
    // than the suffix, so it stays whole for FlushRun to turn into a number.
    if (line_.size() > cycle.size() &&
        line_.compare(line_.size() - cycle.size(), cycle.size(), cycle) == 0) {
        std::string head = line_.substr(0, line_.size() - cycle.size());
        if (text::ImpliesCycle(text::Words(head)))
            line_ = head;
    }
    // Compared after the shortening, in the form that will be written. A run that reaches
    // kMaxUpdates is closed and the same line starts a new one.
    if (runCount_ > 0 && line_ == runLine_ && runCount_ < kMaxUpdates) {
        ++runCount_;
    } else {
        FlushRun();
        runLine_ = line_;
        runCount_ = 1;
    }
    line_.clear();
}

void Recorder::Flush() {
    if (file_ == nullptr || !error_.empty())
        return;
    // A line half built stays for later: a mark goes between lines only.
    FlushRun();
    // Hex32 takes crc_ before Write adds this line to it, so a mark covers what precedes it, and
    // the next mark covers this one too.
    Write(std::string(1, text::kMark) + Hex32(crc_) + "\n");
    callbacksSinceFlush_ = 0;
    if (std::fflush(file_) != 0)
        Fail("cannot write");
}

void Recorder::DeviceNews(Event event, const Seen &seen) {
    if (!haveAny_ || seen.deviceW != last_.deviceW || seen.deviceH != last_.deviceH)
        Token("S" + std::to_string(seen.deviceW) + "x" + std::to_string(seen.deviceH));
    const DesktopMode &d = seen.desktop, &ld = last_.desktop;
    if (!haveAny_ || d.width != ld.width || d.height != ld.height || d.redBits != ld.redBits ||
        d.greenBits != ld.greenBits || d.blueBits != ld.blueBits)
        Token("Q" + std::to_string(d.width) + "x" + std::to_string(d.height) + ":" +
              std::to_string(d.redBits) + "," + std::to_string(d.greenBits) + "," +
              std::to_string(d.blueBits));
    if (!haveAny_ || seen.rate != last_.rate)
        Token("V" + std::to_string(seen.rate));

    int64_t predicted = last_.clock;
    if (event == Event::Update) {
        // An update is predicted from the previous update's clock, other callbacks from the clock
        // last seen. A game running at a steady pace therefore needs no K.
        predicted = lastUpdateClock_;
        AdvanceClock(predicted, remainder_, seen.rate);
    }
    if (!haveAny_ || seen.clock != predicted)
        Token("K" + std::to_string(seen.clock));
}

void Recorder::InputNews(const Input &in) {
    const Input &was = last_.input;
    for (int code = 0; code < KEY_CODE_COUNT; ++code) {
        bool down = in.down[code] != 0, wasDown = was.down[code] != 0;
        int hits = in.hits[code];
        std::string c = std::to_string(code);
        if (down != wasDown) {
            // A key going down normally has one press and a key going up none, so only other
            // counts are spelled out: "D37" for one press, "D37:2" for two, "U37:1" for a key
            // pressed again before its release.
            int usual = down ? 1 : 0;
            Token((down ? "D" : "U") + c + (hits != usual ? ":" + std::to_string(hits) : ""));
        } else if (hits != 0) {
            Token("H" + c + ":" + std::to_string(hits));
        }
    }
    // Touch slot 0 is expected to follow the mouse. After "M10,20" a touch at 10,20 writes
    // nothing, but one that stayed behind gets its own P0.
    float touchX0 = was.touchX[0], touchY0 = was.touchY[0];
    if (!SameFloat(in.mouseX, was.mouseX) || !SameFloat(in.mouseY, was.mouseY)) {
        Token("M" + FormatFloat(in.mouseX) + "," + FormatFloat(in.mouseY));
        touchX0 = in.mouseX;
        touchY0 = in.mouseY;
    }
    for (int slot = 0; slot < kTouchSlots; ++slot) {
        float wx = slot == 0 ? touchX0 : was.touchX[slot];
        float wy = slot == 0 ? touchY0 : was.touchY[slot];
        if (!SameFloat(in.touchX[slot], wx) || !SameFloat(in.touchY[slot], wy))
            Token("P" + std::to_string(slot) + ":" + FormatFloat(in.touchX[slot]) + "," +
                  FormatFloat(in.touchY[slot]));
    }
    for (int port = 0; port < kJoyPorts; ++port)
        for (int stick = 0; stick < kJoySticks; ++stick)
            if (!SameFloat(in.joyX[port][stick], was.joyX[port][stick]) ||
                !SameFloat(in.joyY[port][stick], was.joyY[port][stick]))
                Token("J" + std::to_string(port) + "." + std::to_string(stick) + ":" +
                      FormatFloat(in.joyX[port][stick]) + "," + FormatFloat(in.joyY[port][stick]));
    if (!SameFloat(in.accelX, was.accelX) || !SameFloat(in.accelY, was.accelY))
        Token("A" + FormatFloat(in.accelX) + "," + FormatFloat(in.accelY));
    for (int ch : in.chars)
        Token("C" + std::to_string(ch));
}

void Recorder::Remember(Event event, const Seen &seen) {
    // Presses and characters do not carry over.
    Input keep;
    // Input is recorded at updates only. Taking it from another callback would hide a change from
    // the next update's comparison, and it would never be written.
    const Input &from = event == Event::Update ? seen.input : last_.input;
    for (int code = 0; code < KEY_CODE_COUNT; ++code)
        keep.down[code] = from.down[code] != 0 ? 1 : 0;
    keep.mouseX = from.mouseX;
    keep.mouseY = from.mouseY;
    std::memcpy(keep.touchX, from.touchX, sizeof keep.touchX);
    std::memcpy(keep.touchY, from.touchY, sizeof keep.touchY);
    std::memcpy(keep.joyX, from.joyX, sizeof keep.joyX);
    std::memcpy(keep.joyY, from.joyY, sizeof keep.joyY);
    keep.accelX = from.accelX;
    keep.accelY = from.accelY;
    // from may refer to last_.input itself, so the copy is completed in keep before this
    // overwrites it.
    last_.input = std::move(keep);
    last_.deviceW = seen.deviceW;
    last_.deviceH = seen.deviceH;
    last_.desktop = seen.desktop;
    last_.rate = seen.rate;
    last_.clock = seen.clock;
    if (event == Event::Update || event == Event::Create)
        lastUpdateClock_ = seen.clock;
    if (!haveAny_)
        lastFlushClock_ = seen.clock;
    haveAny_ = true;
}

void Recorder::Record(Event event, const Seen &seen, const Outcome &after) {
    if (file_ == nullptr)
        return;
    // The comparisons need the old last_, so they come before Remember. In the line, news stands
    // before the callback's letter and checks on its outcome after it.
    DeviceNews(event, seen);
    if (event == Event::Update)
        InputNews(seen.input);
    Token(std::string(1, char(event)));
    Remember(event, seen);

    if (event == Event::Update)
        ++updates_;
    if (event == Event::Create || (event == Event::Update && updates_ % kSeedCheckEvery == 0))
        Token("#" + Hex32(after.seed));
    if (after.saved != lastSaved_) {
        Token("$" + Hex32(Crc32(after.saved)));
        lastSaved_ = after.saved;
    }
    // A render normally closes the line. The length limit does so when updates go on without one.
    if (event == Event::Render || line_.size() > 160)
        EndLine();
    // The clock may also jump back (a replay's own K) or stand still (a test
    // that holds it); a flush is due then too.
    int64_t sinceFlush = int64_t(seen.clock) - lastFlushClock_;
    ++callbacksSinceFlush_;
    // In the middle of a line a due flush waits for the callback that ends it.
    if (line_.empty() && (sinceFlush >= kFlushEveryMs || sinceFlush < 0 ||
                          callbacksSinceFlush_ >= kFlushEveryCallbacks)) {
        Flush();
        lastFlushClock_ = seen.clock;
    }
}

bool Recorder::Commit(const Outcome &after, std::string &error) {
    if (file_ == nullptr) {
        error = "no replay is being recorded";
        return false;
    }
    if (haveAny_)
        Token("#" + Hex32(after.seed));
    // A state saved outside any callback is nothing the replay can check.
    lastSaved_ = after.saved;
    EndLine();
    FlushRun();
    // The update count and the checksum of everything before this line close the file.
    Write("end " + std::to_string(updates_) + " " + Hex32(crc_) + "\n");
    if (error_.empty() && std::fflush(file_) != 0)
        Fail("cannot write");
    // On the disk before it takes the target's place.
    if (error_.empty() && fsync(fileno(file_)) != 0)
        Fail("cannot flush to the disk");
    // Closed before the rename, so that a write error showing up only in fclose still keeps the
    // target untouched.
    CloseFile();
    if (error_.empty() && rename(temp_.c_str(), path_.c_str()) != 0)
        Fail("cannot put in place");
    if (!error_.empty()) {
        // What was flushed before the failure still plays.
        error = error_ + "; what was recorded up to the last flush is in " + temp_;
        return false;
    }
    // Syncing the folder makes the rename itself last through a power cut. The replay is already
    // in place, so a failure here is not reported.
    int dir = open(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    error.clear();
    return true;
}

// After a failed Commit file_ is already null, so this leaves the partial recording where the
// error message says it is.
void Recorder::Abandon() {
    if (file_ == nullptr)
        return;
    std::fclose(file_);
    file_ = nullptr;
    unlink(temp_.c_str());
}

} // namespace replay

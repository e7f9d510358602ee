// Mesa's software rasterizer splits each frame's tiles between its threads
// (two at 1920 x 1080, see window.cpp). Two threads drawing at once cost
// more CPU than one drawing the same tiles after the other, and a light
// frame gains next to no time from them: in a race at 1920 x 1080, paced at
// 60, the whole game took 45-52 % of a core with the threads free and 39-42 %
// with both held on one core, its frames 7.7-8.0 ms against 8.1-8.2 ms. At
// the heaviest stages one core no longer draws 60 frames a second (56-58),
// and both threads are needed. So they share one core while frames are
// light, and draw on every core the game may use as soon as three frames in
// a row take nearly the whole time between updates. After two seconds on
// every core, frames that took well under that on average bring them back
// to one.
//
// Most frames are light, so the threads share one core from the first frame
// the game times. Left free until two seconds of light frames had shown it,
// a race started at once took 8 % more CPU over its first second and a half
// when the game had every core than when it had two, and the same with them
// on one core from the start.
//
// The threads are found by their names, which only this rasterizer gives;
// with any other driver nothing here does anything.
#include "framework/glfw/raster_cores.h"
#include "framework/glfw/test_hooks.h"

#include <dirent.h>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Shares of the time between updates. An odd frame longer than kLongShare
// comes now and then either way; kLongInARow of them spread the threads.
// Spread, frames shorter than kTryShare on average let them try one core.
constexpr double kLongShare = 0.9;
constexpr int kLongInARow = 3;
constexpr double kTryShare = 0.6;
constexpr double kMeanSeconds = 1; // the average's reach
constexpr double kWaitSeconds = 2; // spread, before one core is tried again

struct State {
    std::vector<pid_t> threads;
    cpu_set_t all; // the cores the game may use
    cpu_set_t one; // the one the threads share
    bool together = false;
    bool timed = false; // a frame has been timed since the threads were found
    int longInARow = 0; // frames longer than kLongShare, up to the last
    double spread = 0;  // seconds since the threads were spread
    double mean = 0;    // frame time, over about the last second
} s;

bool Place(const cpu_set_t &cores) {
    bool placed = true;
    for (pid_t tid : s.threads)
        placed = sched_setaffinity(tid, sizeof cores, &cores) == 0 && placed;
    return placed;
}

bool IsRasterizerThread(pid_t tid) {
    char path[64], name[32] = {0};
    std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", int(tid));
    FILE *f = std::fopen(path, "r");
    if (f == nullptr)
        return false;
    const bool named =
        std::fgets(name, sizeof name, f) != nullptr && std::strncmp(name, "llvmpipe-", 9) == 0;
    std::fclose(f);
    return named;
}

} // namespace

namespace backend {

void FindRasterizerThreads() {
    s = State();
    CPU_ZERO(&s.all);
    if (sched_getaffinity(0, sizeof s.all, &s.all) != 0 || CPU_COUNT(&s.all) < 2)
        return;
    DIR *dir = opendir("/proc/self/task");
    if (dir == nullptr)
        return;
    while (const dirent *entry = readdir(dir)) {
        const pid_t tid = pid_t(std::atol(entry->d_name));
        if (tid > 0 && IsRasterizerThread(tid))
            s.threads.push_back(tid);
    }
    closedir(dir);
    if (s.threads.size() < 2) {
        s.threads.clear();
        return;
    }
    // The last core the game may use: the first take most of the interrupts.
    CPU_ZERO(&s.one);
    for (int c = CPU_SETSIZE - 1; c >= 0; --c)
        if (CPU_ISSET(c, &s.all)) {
            CPU_SET(c, &s.one);
            break;
        }
    // They stay free, as the driver made them, until a frame is timed.
}

void NoteFrameTime(double seconds, double budget) {
    if (s.threads.empty())
        return;
    if (!s.timed) {
        s.timed = true;
        s.together = Place(s.one);
    }
    s.longInARow = seconds > kLongShare * budget ? s.longInARow + 1 : 0;
    s.mean += (seconds - s.mean) * std::min(1.0, budget / kMeanSeconds);
    if (s.together) {
        if (s.longInARow < kLongInARow)
            return;
        Place(s.all);
        s.together = false;
        s.spread = 0;
        return;
    }
    s.spread += budget;
    if (s.spread >= kWaitSeconds && s.mean < kTryShare * budget)
        s.together = Place(s.one);
}

void ForgetRasterizerThreads() {
    s = State();
}

void FreeRasterizerThreads() {
    if (!s.threads.empty())
        Place(s.all);
    s.threads.clear();
}

int RasterizerThreadCount() {
    return int(s.threads.size());
}

// Asked of the threads themselves, not of what was meant for them.
bool RasterizerThreadsTogether() {
    if (s.threads.empty())
        return false;
    for (pid_t tid : s.threads) {
        cpu_set_t cores;
        if (sched_getaffinity(tid, sizeof cores, &cores) != 0 || !CPU_EQUAL(&cores, &s.one))
            return false;
    }
    return true;
}

} // namespace backend

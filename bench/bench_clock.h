// Clocks for the benchmarks: wall time, the CPU time of the whole process
// (every thread, the rasterizer's included) and of the calling thread, and
// the page faults taken, read together so that one run can be split into
// per-frame figures.
#pragma once

#include <cstdio>
#include <ctime>
#include <sys/resource.h>

namespace bench {

struct Clocks {
    double wall = 0, process = 0, thread = 0; // seconds
    long faults = 0;                          // minor page faults, whole process

    static Clocks Now() {
        Clocks c;
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        c.wall = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        c.thread = double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
        rusage u;
        getrusage(RUSAGE_SELF, &u);
        c.process = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                    double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        c.faults = u.ru_minflt;
        return c;
    }
};

// One line per implementation, frame and size; the driver script reads it.
inline void PrintResult(const char *impl, const char *frame, int w, int h, int frames,
                        const Clocks &start, const Clocks &end) {
    double wall = end.wall - start.wall;
    std::printf(
        "RESULT impl=%s frame=%s size=%dx%d frames=%d fps=%.1f cpu_ms=%.3f main_ms=%.3f "
        "faults=%.1f\n",
        impl, frame, w, h, frames, frames / wall, (end.process - start.process) * 1e3 / frames,
        (end.thread - start.thread) * 1e3 / frames, double(end.faults - start.faults) / frames);
    std::fflush(stdout);
}

// Timed passes over a sequence of `frames`: at least `asked`, and enough for
// 240 frames, so that a short sequence is not timed over a few milliseconds.
inline int SequencePasses(int asked, size_t frames) {
    const int least = frames == 0 ? 1 : int((240 + frames - 1) / frames);
    return asked > least ? asked : least;
}

// The same for a sequence replayed in order: `frames` is every frame drawn
// in the timed passes.
inline void PrintSequenceResult(const char *impl, const char *sequence, int w, int h, int frames,
                                const Clocks &start, const Clocks &end) {
    double wall = end.wall - start.wall;
    std::printf("SEQRESULT impl=%s sequence=%s size=%dx%d frames=%d fps=%.1f cpu_ms=%.3f "
                "main_ms=%.3f\n",
                impl, sequence, w, h, frames, frames / wall,
                (end.process - start.process) * 1e3 / frames,
                (end.thread - start.thread) * 1e3 / frames);
    std::fflush(stdout);
}

} // namespace bench

// Shared pieces of the fuzz targets: a game object whose saved-state fields
// start from the defaults p_OnCreate gives them, and loud failure.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/c_MyApp.h"
#include "framework/headless.h"

namespace fuzz {

// A broken rule: print it (with the text involved) and abort, which libFuzzer
// reports as a crash and keeps the input for.
[[noreturn]] inline void Fail(const char *rule, const std::string &detail = std::string()) {
    std::fprintf(stderr, "rule broken: %s\n", rule);
    if (!detail.empty())
        std::fprintf(stderr, "  %s\n", detail.c_str());
    std::abort();
}

// The persisted fields as p_OnCreate leaves them before p_Load.
inline void Defaults(c_MyApp &app) {
    for (int &o : app.options)
        o = 0;
    app.options[5] = 1;
    for (auto &f : app.savedFlags)
        f = 0;
    for (int &r : app.records)
        r = 0;
}

// One game object for the whole run: building one per input would spend
// most of the time clearing the track grid.
inline c_MyApp &App(int which = 0) {
    static bool once = [] {
        headless::Reset();
        bbInit();
        return true;
    }();
    (void)once;
    static c_MyApp apps[3];
    return apps[which];
}

// p_Load of `state` on `app` from the defaults; returns what it printed.
inline std::vector<std::string> Load(c_MyApp &app, const std::string &state) {
    Defaults(app);
    headless::State() = state;
    headless::PrintLog().clear();
    app.p_Load();
    std::vector<std::string> log;
    log.swap(headless::PrintLog());
    return log;
}

} // namespace fuzz

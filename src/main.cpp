// Program entry: the game's globals, the command line, then the game object
// run by the desktop backend until the player quits.
#include <cstdio>
#include <memory>

#include "app/c_MyApp.h"
#include "framework/glfw/glfw_backend.h"

#ifndef TARVOLO_VERSION
#define TARVOLO_VERSION "0.0.0"
#endif

int main(int argc, char **argv) {
    bbInit();
    backend::CommandLine cl = backend::ParseCommandLine(argc, argv);
    switch (cl.command) {
    case backend::Command::Help:
        std::fputs(backend::UsageText().c_str(), stdout);
        return 0;
    case backend::Command::Version:
        std::puts("tarvolo " TARVOLO_VERSION);
        return 0;
    case backend::Command::Usage:
        std::fprintf(stderr, "tarvolo: %s\n%s", cl.error.c_str(), backend::UsageText().c_str());
        return 2;
    case backend::Command::Run:
        break;
    }
    backend::Configure(cl.config);
    // The game object is large (all its arrays live inside it): not on the stack.
    auto app = std::make_unique<c_MyApp>();
    return RunApp(*app);
}

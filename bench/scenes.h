// The screens the benchmarks use, reached by playing the real game on the
// headless machine: start-up and the loader, the title menu, a race driven
// with the accelerator held. Where a screen needs more than play gives in a
// few seconds (a full particle pool, a full star trail), the game's own
// fields are set after the real set-up.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/c_MyApp.h"
#include "frame_file.h"

namespace bench {

enum class Scene { RaceHeavy, StageResults, TitleMenu, Credits, Loading };

struct SceneInfo {
    Scene scene;
    const char *name;
};
const std::vector<SceneInfo> &AllScenes();
bool FindScene(const std::string &name, Scene &out);

// A fresh headless machine with a `width` x `height` device, nothing on it.
void PrepareMachine(int width, int height);

// A fresh headless machine with a `width` x `height` device and the game on
// it, brought to the update before `scene`'s frame: the next headless update
// draws that frame. Calls recorded so far are forgotten.
std::unique_ptr<c_MyApp> PrepareScene(Scene scene, int width, int height);

// The same for a race of course 3 at `stage`, driven for a second after the
// countdown, its clock far from running out.
std::unique_ptr<c_MyApp> PrepareRace(int stage, int width, int height);

// The pictures the game asked the headless machine for since the last
// PrepareScene, by the handle they got: file, frame size, count and flags.
struct LoadedImage {
    std::string file;
    int frameW = 0, frameH = 0, frames = 0, flags = 0;
};
const std::map<int, LoadedImage> &LoadedImages();
// Takes note of the pictures loaded in the calls recorded so far, then
// forgets the calls.
void ForgetCalls();

// Steps of play. Update then render `n` times, as the desktop loop does when
// it keeps up.
void Frames(c_MyApp &app, int n);
// Start-up until the first loading cycle is over and the title menu shows.
void StartGame(c_MyApp &app);
// From the title menu, the start of a race of `course` at `stage`: the
// countdown begins on the next update.
void StartCourse(c_MyApp &app, int course, int stage);
// The whole trail: 51 stars curling away behind the kart, where the kart's
// recent path (which the trail follows) is said to have been.
void FillTrail(c_MyApp &app);

// The frame the last update left for the render, with the files of the
// pictures in its slots.
RecordedFrame CaptureFrame(const std::string &name, const c_MyApp &app, int w, int h);

} // namespace bench

// The window, the clock, the main loop and the saved state of the desktop
// backend, and the replays that stand in for the devices, the clock and the
// state file.
#include "framework/glfw/window.h"
#include "framework/glfw/audio.h"
#include "framework/glfw/files.h"
#include "framework/glfw/gamepad_db.h"
#include "framework/glfw/glfw_backend.h"
#include "framework/glfw/images.h"
#include "framework/glfw/input.h"
#include "framework/glfw/paths.h"
#include "framework/glfw/png_check.h"
#include "framework/glfw/present.h"
#include "framework/glfw/raster_cores.h"
#include "framework/glfw/render.h"
#include "framework/glfw/screenshot.h"
#include "framework/glfw/test_hooks.h"

#include <GLFW/glfw3.h>

#define STBI_NO_STDIO
#include <stb/stb_image.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <pwd.h>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace backend;

// At most this many updates run back to back when the loop falls behind;
// the rest of the backlog is dropped so a slow machine slows the game down
// instead of spiralling.
constexpr int kMaxCatchUp = 5;
// GLFW complaints reported while the game runs, at most.
constexpr int kMaxGlfwReports = 8;

struct WindowState {
    Config config;
    GLFWwindow *window = nullptr;
    int fbW = 0, fbH = 0;
    int rate = 60;
    double nextUpdate = 0;
    bool endRequested = false;
    bool inRender = false;
    bool needRedraw = true;
    bool focusLost = false, iconified = false, suspended = false;
    int windowedX = 0, windowedY = 0, windowedW = 640, windowedH = 480;
    int lastGlfwError = 0;
    std::string lastGlfwMessage;
    int glfwReports = 0;
    bool dataResolved = false;
    std::string dataDir;
    bool stateWarned = false;

    // What the game is told during the current callback: the size and rate
    // as it began, the clock that ticks once per update.
    int deviceW = 0, deviceH = 0, callbackRate = 60;
    bool inCallback = false;
    DesktopMode desktop = {640, 480, 8, 8, 8};
    bool clockStarted = false;
    int64_t gameClock = 0; // within an int: see AdvanceGameClock
    int clockRemainder = 0;
    // What LoadState returns: the state read at start, or the last one saved.
    bool stateLoaded = false, stateUnreadable = false;
    std::string savedState;

    bool recording = false, replaying = false;
    bool gameRan = false; // the game was created
    replay::Recorder recorder;
    replay::Player player;
    replay::Seen replaySeen;      // the replay's view for the current callback
    int replayW = 0, replayH = 0; // the size the window was last fitted to

    bool shotPending = false; // a screenshot waits for the next frame
    std::vector<uint8_t> shot;
    int shotW = 0, shotH = 0;
};

WindowState &S() {
    static WindowState s;
    return s;
}

const std::chrono::steady_clock::time_point kStart = std::chrono::steady_clock::now();

int WallMs() {
    return int(static_cast<long long>(Now() * 1000.0) & INT_MAX);
}

// One tick on, in 64 bits, and round past INT_MAX as the wall clock does (a
// recording then writes the clock down, as after any jump).
void AdvanceGameClock() {
    WindowState &s = S();
    replay::AdvanceClock(s.gameClock, s.clockRemainder, s.rate);
    s.gameClock &= INT_MAX;
}

void OnGlfwError(int code, const char *description) {
    WindowState &s = S();
    s.lastGlfwError = code;
    s.lastGlfwMessage = description != nullptr ? description : "unknown error";
    // Before the window is up the failure is reported by whoever asked.
    if (s.window != nullptr && s.glfwReports < kMaxGlfwReports) {
        ++s.glfwReports;
        Warn("GLFW: " + s.lastGlfwMessage);
    }
}

void OnFramebufferSize(GLFWwindow *, int w, int h) {
    S().fbW = w;
    S().fbH = h;
    S().needRedraw = true;
    ShowNextFrame();
}
void OnRefresh(GLFWwindow *) {
    S().needRedraw = true;
    ShowNextFrame();
}
void OnFocus(GLFWwindow *, int focused) {
    S().focusLost = focused == GLFW_FALSE;
}
void OnIconify(GLFWwindow *, int iconified) {
    S().iconified = iconified == GLFW_TRUE;
}

std::string ExeDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string path(buf, size_t(n));
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool IsDir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A data folder that holds no game would give an empty window that runs on
// for ever. The game names its pictures; the backend's own tests bring
// folders of their own and name none.
bool DataFolderHoldsGame() {
    const Config &config = S().config;
    if (config.dataPictures.empty())
        return true;
    std::string problem =
        DataFolderProblem(ChooseDataDir(config.dataDir, std::getenv("TARVOLO_DATA_DIR"), ExeDir(),
                                        TARVOLO_INSTALL_DATADIR, IsDir),
                          config.dataPictures);
    if (!problem.empty())
        Warn(problem);
    return problem.empty();
}

std::string StatePath() {
    WindowState &s = S();
    if (!s.config.stateFile.empty())
        return s.config.stateFile;
    return DefaultStateFile(std::getenv("XDG_DATA_HOME"), HomeDir());
}

std::string ReadStateFile() {
    // A saved state is a few hundred bytes; anything past 64 KiB is not ours.
    std::string text;
    std::string path = StatePath();
    if (path.empty() || ReadFileLimited(path, 64 * 1024, text))
        return text;
    // Something is there that we cannot read (no permission, a folder...):
    // saving over it could throw the player's highscores away.
    // A link to a file not made yet holds nothing to lose.
    struct stat st;
    bool dangling = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
                    stat(path.c_str(), &st) != 0 && errno == ENOENT;
    if (lstat(path.c_str(), &st) == 0 && !dangling) {
        S().stateUnreadable = true;
        Warn("cannot read the saved state in " + path +
             "; it is left as it is and this game is not saved");
    }
    return std::string();
}

// Whether the context really is OpenGL 2.1 or later.
bool HasGl21(std::string &version) {
    const char *v = reinterpret_cast<const char *>(glGetString(GL_VERSION));
    version = v != nullptr ? v : "(none)";
    int major = 0, minor = 0;
    if (v == nullptr || std::sscanf(v, "%d.%d", &major, &minor) != 2)
        return false;
    return major > 2 || (major == 2 && minor >= 1);
}

void SwitchWindow(int width, int height, bool fullscreen) {
    WindowState &s = S();
    if (s.window == nullptr)
        return;
    bool isFull = glfwGetWindowMonitor(s.window) != nullptr;
    if (fullscreen) {
        GLFWmonitor *monitor = glfwGetPrimaryMonitor();
        const GLFWvidmode *mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
        if (mode == nullptr)
            return;
        if (!isFull)
            glfwGetWindowPos(s.window, &s.windowedX, &s.windowedY);
        int w = width > 0 ? width : mode->width;
        int h = height > 0 ? height : mode->height;
        glfwSetWindowMonitor(s.window, monitor, 0, 0, w, h, mode->refreshRate);
    } else {
        int w = width > 0 ? width : s.windowedW;
        int h = height > 0 ? height : s.windowedH;
        if (isFull)
            glfwSetWindowMonitor(s.window, nullptr, s.windowedX, s.windowedY, w, h, 0);
        else
            glfwSetWindowSize(s.window, w, h);
    }
    glfwSwapInterval(1);
    glfwGetFramebufferSize(s.window, &s.fbW, &s.fbH);
    s.needRedraw = true;
    ShowNextFrame();
}

// Before every callback: what the game is told while it runs, from the
// window or from the replay.
void BeginCallback() {
    WindowState &s = S();
    s.inCallback = true;
    if (!s.replaying) {
        s.deviceW = s.fbW;
        s.deviceH = s.fbH;
        s.callbackRate = s.rate;
        return;
    }
    const replay::Seen &seen = s.replaySeen;
    s.deviceW = seen.deviceW;
    s.deviceH = seen.deviceH;
    s.desktop = seen.desktop;
    s.gameClock = seen.clock;
    s.callbackRate = seen.rate;
    // A window the size of the recorded one shows the replay best; in full
    // screen the monitor decides.
    if ((seen.deviceW != s.replayW || seen.deviceH != s.replayH) && seen.deviceW > 0 &&
        seen.deviceH > 0 && glfwGetWindowMonitor(s.window) == nullptr) {
        glfwSetWindowSize(s.window, seen.deviceW, seen.deviceH);
        glfwGetFramebufferSize(s.window, &s.fbW, &s.fbH);
    }
    s.replayW = seen.deviceW;
    s.replayH = seen.deviceH;
}

// After every callback: the recording gets what the game saw and what came
// of it.
void EndCallback(replay::Event event) {
    WindowState &s = S();
    s.inCallback = false;
    if (!s.recording)
        return;
    replay::Seen seen;
    if (event == replay::Event::Update)
        seen.input = CurrentInput();
    seen.deviceW = s.deviceW;
    seen.deviceH = s.deviceH;
    seen.desktop = s.desktop;
    seen.clock = int(s.gameClock);
    seen.rate = s.callbackRate;
    replay::Outcome after;
    after.seed = Seed;
    after.saved = s.savedState;
    s.recorder.Record(event, seen, after);
}

// F12 asks for the next frame drawn; it is saved once read back.
void CheckScreenshotKey() {
    WindowState &s = S();
    if (!TakeScreenshotRequest() || s.shotPending)
        return;
    s.shot.clear();
    s.shotW = s.shotH = 0;
    CaptureNextFrame(&s.shot, &s.shotW, &s.shotH);
    s.shotPending = true;
}

void SaveCapturedScreenshot() {
    WindowState &s = S();
    if (!s.shotPending || s.shot.empty())
        return;
    s.shotPending = false;
    std::string userDirs;
    std::string userDirsFile = UserDirsFile(std::getenv("XDG_CONFIG_HOME"), HomeDir());
    if (!userDirsFile.empty())
        ReadFileLimited(userDirsFile, 64 * 1024, userDirs);
    std::string dir = PicturesDir(std::getenv("XDG_PICTURES_DIR"), userDirs, HomeDir());
    std::time_t now = std::time(nullptr);
    std::tm when{};
    localtime_r(&now, &when);
    std::string path, error;
    if (SaveScreenshot(dir, when, s.shot.data(), s.shotW, s.shotH, path, error))
        std::printf("tarvolo: screenshot saved to %s\n", path.c_str());
    else
        Warn("cannot save the screenshot: " + error);
    std::fflush(stdout);
    s.shot.clear();
}

void Render(c_App &app) {
    WindowState &s = S();
    const double start = Now();
    BeginCallback();
    // A replay may render into a window that shows nothing just now.
    const int width = s.fbW > 0 ? s.fbW : 1, height = s.fbH > 0 ? s.fbH : 1;
    BeforeDrawing(s.window, width, height);
    BeginFrame(width, height);
    s.inRender = true;
    app.p_OnRender();
    s.inRender = false;
    EndFrame();
    EndCallback(replay::Event::Render);
    SaveCapturedScreenshot();
    if (!FrameRepeatsScreen())
        Present(s.window, width, height);
    NoteFrameTime(Now() - start, 1.0 / s.rate);
}

// The window's icon from the data folder, in every size drawn for it. A
// missing one is no reason to complain: the window just goes without. One
// far larger than its size would go whole to the X server.
void SetIcon() {
    WindowState &s = S();
    std::vector<GLFWimage> icons;
    for (int size : {48, 64, 128, 256}) {
        std::string name = "icons/tarvolo-" + std::to_string(size) + ".png";
        std::string bytes;
        if (!ReadFileLimited(DataPath(name), 4 << 20, bytes))
            continue;
        const auto *data = reinterpret_cast<const stbi_uc *>(bytes.data());
        PngSize declared;
        std::string problem = CheckPng(data, bytes.size(), declared);
        if (problem.empty())
            problem = PictureBudgetProblem(declared.width, declared.height, size, size, 1);
        int w = 0, h = 0, channels = 0;
        stbi_uc *pixels = problem.empty()
                              ? stbi_load_from_memory(data, int(bytes.size()), &w, &h, &channels, 4)
                              : nullptr;
        if (pixels != nullptr)
            icons.push_back(GLFWimage{w, h, pixels});
        else
            Warn(name + ": " + (problem.empty() ? "damaged PNG picture" : problem));
    }
    if (!icons.empty())
        glfwSetWindowIcon(s.window, int(icons.size()), icons.data());
    for (GLFWimage &icon : icons)
        stbi_image_free(icon.pixels);
}

DesktopMode QueryDesktopMode() {
    DesktopMode fallback = {640, 480, 8, 8, 8};
    if (S().window == nullptr)
        return fallback;
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode *mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr)
        return fallback;
    return {mode->width, mode->height, mode->redBits, mode->greenBits, mode->blueBits};
}

// The one way a callback reaches the game, live or replayed: what the game
// is told is set before it, and the recording hears of it after.
void Dispatch(c_App &app, replay::Event event) {
    WindowState &s = S();
    if (event == replay::Event::Render) {
        Render(app); // a frame drawn and shown
        return;
    }
    BeginCallback();
    switch (event) {
    case replay::Event::Create:
        s.gameRan = true;
        app.p_OnCreate();
        break;
    case replay::Event::Update:
        app.p_OnUpdate();
        break;
    case replay::Event::Suspend:
        app.p_OnSuspend();
        break;
    case replay::Event::Resume:
        app.p_OnResume();
        break;
    case replay::Event::Render:
        break;
    }
    EndCallback(event);
}

// Focus and iconify arrive as events; the game hears of them here, between
// updates, and only when its foreground state really changes.
void DispatchLifecycle(c_App &app) {
    WindowState &s = S();
    bool suspend = s.focusLost || s.iconified;
    if (suspend == s.suspended)
        return;
    s.suspended = suspend;
    if (suspend)
        ReleaseAllInput();
    Dispatch(app, suspend ? replay::Event::Suspend : replay::Event::Resume);
}

// The devices, the clock and the window drive the game.
int RunLive(c_App &app) {
    WindowState &s = S();
    // Full screen at start is the game's own F11, so that the game knows it
    // is in full screen and the next F11 brings the window back.
    if (s.config.fullscreen)
        InjectTap(KEY_F11);

    s.gameClock = WallMs();
    s.clockStarted = true;
    Dispatch(app, replay::Event::Create);
    s.nextUpdate = Now();
    while (!s.endRequested) {
        glfwPollEvents();
        if (glfwWindowShouldClose(s.window))
            break;
        DispatchLifecycle(app);
        if (s.endRequested)
            break;

        double now = Now();
        int ran = 0;
        while (!s.endRequested && now >= s.nextUpdate && ran < kMaxCatchUp) {
            SampleInput();
            AdvanceGameClock();
            Dispatch(app, replay::Event::Update);
            ++ran;
            s.nextUpdate += 1.0 / s.rate;
        }
        if (s.endRequested)
            break;
        if (now >= s.nextUpdate) {
            s.nextUpdate = now + 1.0 / s.rate; // too far behind: let the backlog go
            int wall = WallMs();
            if (wall > s.gameClock)
                s.gameClock = wall; // and the clock skips the time lost with it
        }
        CheckScreenshotKey();

        // Only a new update (or an exposed or resized window) needs a new frame;
        // a zero-sized or iconified window is not drawn at all.
        if ((ran > 0 || s.needRedraw) && s.fbW > 0 && s.fbH > 0 && !s.iconified) {
            s.needRedraw = false;
            Dispatch(app, replay::Event::Render);
            if (s.endRequested)
                break;
        }

        // Sleep until the next update is due, waking for input. Swap intervals
        // are not relied on: many X servers ignore them.
        double wait = s.nextUpdate - Now();
        if (wait > 0)
            glfwWaitEventsTimeout(wait);
    }
    return 0;
}

// The replay drives the game: its callbacks in their order, updates at the
// update rate. Closing the window stops it. A replay cut short plays to its
// last mark and says so, with status 3.
int RunReplay(c_App &app) {
    WindowState &s = S();
    const std::string &name = s.config.replayFile;
    s.clockStarted = true;
    replay::Outcome outcome;
    outcome.seed = Seed;
    outcome.saved = s.savedState;
    s.nextUpdate = Now();
    for (;;) {
        replay::Event event = replay::Event::Update;
        std::string error;
        replay::Player::Step step = s.player.Next(outcome, event, s.replaySeen, error);
        if (step == replay::Player::Step::Mismatch) {
            Warn("the replay " + name + " does not match this game: " + error);
            return 1;
        }
        if (step == replay::Player::Step::End)
            break;
        if (s.endRequested) {
            Warn("the replay " + name + " does not match this game: the game ended at update " +
                 std::to_string(s.player.UpdatesPlayed() - (event == replay::Event::Update)) +
                 " but the replay goes on");
            return 1;
        }
        if (event == replay::Event::Update) {
            for (;;) {
                glfwPollEvents();
                if (glfwWindowShouldClose(s.window)) {
                    std::printf("tarvolo: replay stopped at update %lld of %lld\n",
                                static_cast<long long>(s.player.UpdatesPlayed() - 1),
                                static_cast<long long>(s.player.Updates()));
                    std::fflush(stdout);
                    return 0;
                }
                CheckScreenshotKey();
                double wait = s.nextUpdate - Now();
                if (wait <= 0)
                    break;
                glfwWaitEventsTimeout(wait);
            }
            int rate = s.rate > 0 ? s.rate : 60;
            if (Now() - s.nextUpdate > double(kMaxCatchUp) / rate)
                s.nextUpdate = Now();
            s.nextUpdate += 1.0 / rate;
            ReplayInput(s.replaySeen.input);
        }
        Dispatch(app, event);
        outcome.seed = Seed;
        outcome.saved = s.savedState;
    }
    const long long updates = s.player.Updates();
    if (s.player.CutShort()) {
        Warn("the replay " + name + " was cut short: it played to update " +
             std::to_string(updates) + ", where its recording stopped without finishing");
        return 3;
    }
    std::printf("tarvolo: replay %s played to its end (%lld updates)\n", name.c_str(), updates);
    std::fflush(stdout);
    return 0;
}

void CloseWindow() {
    WindowState &s = S();
    ShutdownAudio();
    ShutdownImages();
    ShutdownRenderer();
    ForgetRasterizerThreads();
    if (s.window != nullptr)
        glfwDestroyWindow(s.window);
    s.window = nullptr;
    glfwTerminate();
}

// Mesa's software rasterizer starts a thread per core and wakes every one
// of them for each frame. At 60 frames a second each thread costs CPU for
// the same pictures (a race at 1920 x 1080 took 72 % of a core with one,
// 97 % with two and 129 % with fifteen), so it gets as few as draw a frame
// in time: unless the player has chosen, one per 1,100,000 pixels of the
// window the game opens with (one at 640 x 480, two at 1920 x 1080). GPU
// drivers do not read the variable. This runs before the context exists
// (the rasterizer reads it then) and before any thread of ours does.
constexpr long kPixelsPerThread = 1100000;

void ChooseRasterizerThreads(int width, int height) {
    if (std::getenv("LP_NUM_THREADS") != nullptr)
        return;
    cpu_set_t usable;
    CPU_ZERO(&usable);
    const int cores = sched_getaffinity(0, sizeof usable, &usable) == 0
                          ? CPU_COUNT(&usable)
                          : int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    const long pixels = long(width) * long(height);
    const int wanted = int(std::max(1L, (pixels + kPixelsPerThread - 1) / kPixelsPerThread));
    // Never more than the cores the game may run on, which is fewer than the
    // rasterizer would count under taskset or a container's CPU set.
    setenv("LP_NUM_THREADS", std::to_string(std::min(wanted, cores)).c_str(), 0);
}

// Opens the window and its context; false (after saying why) when this
// machine cannot show the game.
bool OpenWindow() {
    WindowState &s = S();
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) {
        Warn("cannot open a window: " + s.lastGlfwMessage);
        return false;
    }
    if (s.config.windowWidth > 0 && s.config.windowHeight > 0) {
        s.windowedW = s.config.windowWidth;
        s.windowedH = s.config.windowHeight;
    }
    int startW = s.windowedW, startH = s.windowedH;
    if (s.config.fullscreen) {
        GLFWmonitor *monitor = glfwGetPrimaryMonitor();
        if (const GLFWvidmode *mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr) {
            startW = mode->width;
            startH = mode->height;
        }
    }
    ChooseRasterizerThreads(startW, startH);
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 0); // 2-D only: no depth or stencil to fill
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    // A replay's window shows only once the driver is known to draw its sizes.
    glfwWindowHint(GLFW_VISIBLE, s.replaying ? GLFW_FALSE : GLFW_TRUE);
    s.lastGlfwError = 0;
    s.window = glfwCreateWindow(s.windowedW, s.windowedH, "Tarvolo", nullptr, nullptr);
    if (s.window == nullptr) {
        if (s.lastGlfwError == GLFW_VERSION_UNAVAILABLE || s.lastGlfwError == GLFW_API_UNAVAILABLE)
            Warn("OpenGL 2.1 is needed but not available: " + s.lastGlfwMessage);
        else
            Warn("cannot open a window: " + s.lastGlfwMessage);
        glfwTerminate();
        return false;
    }
    glfwMakeContextCurrent(s.window);
    std::string version, error;
    if (!HasGl21(version)) {
        error = "this OpenGL is version " + version;
    } else if (const char *missing = LoadGlApi()) {
        error = std::string("this OpenGL lacks ") + missing;
    } else if (!InitRenderer(error)) {
        error = "this OpenGL cannot run the game's shaders: " + error;
    }
    if (!error.empty()) {
        Warn("OpenGL 2.1 is needed but not available: " + error);
        ShutdownRenderer();
        glfwDestroyWindow(s.window);
        s.window = nullptr;
        glfwTerminate();
        return false;
    }
    glfwSwapInterval(1);
    SetIcon();
    glfwSetFramebufferSizeCallback(s.window, OnFramebufferSize);
    glfwSetWindowRefreshCallback(s.window, OnRefresh);
    glfwSetWindowFocusCallback(s.window, OnFocus);
    glfwSetWindowIconifyCallback(s.window, OnIconify);
    InstallInputCallbacks(s.window);
    glfwGetFramebufferSize(s.window, &s.fbW, &s.fbH);
    ChoosePresent(s.fbW, s.fbH);
    FindRasterizerThreads();
    return true;
}

// Whether this driver can draw every window the replay asks for; false,
// with `why`, when it cannot (its largest viewport and texture decide).
bool ReplayFitsDriver(std::string &why) {
    WindowState &s = S();
    GLint viewport[2] = {0, 0}, texture = 0;
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    const int maxW = std::min(viewport[0], texture), maxH = std::min(viewport[1], texture);
    const int w = s.player.LargestWidth(), h = s.player.LargestHeight();
    if (w <= maxW && h <= maxH)
        return true;
    why = "the replay " + s.config.replayFile + " asks for windows up to " + std::to_string(w) +
          " pixels wide and " + std::to_string(h) + " high, and this OpenGL draws at most " +
          std::to_string(maxW) + " x " + std::to_string(maxH);
    return false;
}

} // namespace

namespace backend {

const char *HomeDir() {
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd *pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    return home;
}

void Configure(const Config &config) {
    if (S().window == nullptr)
        S().config = config;
}

bool GameRan() {
    return S().gameRan;
}

GLFWwindow *Window() {
    return S().window;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - kStart).count();
}

int FramebufferWidth() {
    return S().fbW;
}
int FramebufferHeight() {
    return S().fbH;
}
bool InRender() {
    return S().inRender;
}

const std::string &DataDir() {
    WindowState &s = S();
    if (!s.dataResolved) {
        s.dataResolved = true;
        DataDirChoice c = ChooseDataDir(s.config.dataDir, std::getenv("TARVOLO_DATA_DIR"), ExeDir(),
                                        TARVOLO_INSTALL_DATADIR, IsDir);
        s.dataDir = c.path;
        if (!c.found)
            Warn("no data folder at " + c.looked + "; the game runs without pictures and sounds");
    }
    return s.dataDir;
}

std::string DataPath(std::string_view relative) {
    std::string path = DataDir();
    if (!relative.empty() && relative.front() == '/')
        return std::string(relative);
    if (!path.empty() && path.back() != '/')
        path += '/';
    path.append(relative.data(), relative.size());
    return path;
}

void Warn(const std::string &message) {
    std::fprintf(stderr, "tarvolo: %s\n", message.c_str());
}

} // namespace backend

// --- the framework --------------------------------------------------------------

void SetUpdateRate(int hertz) {
    WindowState &s = S();
    s.rate = hertz > 0 ? (hertz < 1000 ? hertz : 1000) : 60;
    // A faster rate takes effect at once, not after the slow tick due next.
    double soonest = Now() + 1.0 / s.rate;
    if (s.nextUpdate > soonest)
        s.nextUpdate = soonest;
}

int UpdateRate() {
    return S().rate;
}

// The game's clock: one tick of the update rate per update, so that it reads
// the same all through a callback and a replay can tell it exactly.
int Millisecs() {
    return S().clockStarted ? int(S().gameClock) : WallMs();
}

// The size as the current callback began: a window that changes size during
// an update is news for the next one.
int DeviceWidth() {
    return S().inCallback ? S().deviceW : S().fbW;
}
int DeviceHeight() {
    return S().inCallback ? S().deviceH : S().fbH;
}

void EndApp() {
    S().endRequested = true;
}

void Print(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

DesktopMode GetGlfwDesktopMode() {
    WindowState &s = S();
    if (!s.replaying)
        s.desktop = QueryDesktopMode(); // and a recording keeps what the game was told
    return s.desktop;
}

void SetGlfwWindow(int width, int height, int, int, int, int, int, int, bool fullscreen) {
    // The colour, depth and stencil bits would need a new context; the one we
    // have keeps every texture, so only the size and the monitor change.
    SwitchWindow(width, height, fullscreen);
}

void SaveState(std::string_view state) {
    WindowState &s = S();
    s.savedState = std::string(state);
    s.stateLoaded = true;
    if (s.replaying || s.stateUnreadable)
        return; // a replay never touches the player's own saved state
    std::string path = StatePath();
    std::string error = "no home folder to keep it in";
    if (!path.empty() && WriteFileAtomically(path, state, error)) {
        s.stateWarned = false;
        return;
    }
    if (!s.stateWarned)
        Warn("cannot save the game state to " + (path.empty() ? "(nowhere)" : path) + ": " + error);
    s.stateWarned = true;
}

std::string LoadState() {
    WindowState &s = S();
    if (!s.stateLoaded) {
        s.savedState = ReadStateFile();
        s.stateLoaded = true;
    }
    return s.savedState;
}

int RunApp(c_App &app) {
    // llvmpipe frees and re-faults its scratch memory on every draw call unless
    // glibc keeps freed memory around.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);

    WindowState &s = S();
    std::string error;
    // A replay is checked whole before any window opens; one that cannot be
    // played is refused like a bad argument.
    s.replaying = !s.config.replayFile.empty();
    if (s.replaying) {
        if (!s.player.Load(s.config.replayFile, s.config.gameVersion, error)) {
            Warn(error);
            return 2;
        }
        s.savedState = s.player.State();
    } else if (!s.stateLoaded) {
        s.savedState = ReadStateFile();
    }
    s.stateLoaded = true;
    if (!DataFolderHoldsGame())
        return 1;
    const std::string &target = s.config.recordFile;
    if (!target.empty()) {
        if (s.recorder.Open(target, s.config.gameVersion, s.savedState, error)) {
            s.recording = true;
        } else {
            Warn(error);
            if (!s.config.keptReplay)
                return 1;
        }
    }

    if (!OpenWindow()) {
        // No game, no replay: the target stays as it was.
        s.recorder.Abandon();
        return 1;
    }
    if (s.recording && !s.config.keptReplay) {
        std::printf("tarvolo: recording into %s, which becomes %s when the game ends\n",
                    s.recorder.PartPath().c_str(), target.c_str());
        std::fflush(stdout);
    }
    if (s.replaying) {
        if (!ReplayFitsDriver(error)) {
            Warn(error);
            CloseWindow();
            return 2;
        }
        glfwShowWindow(s.window);
        glfwGetFramebufferSize(s.window, &s.fbW, &s.fbH);
    }
    DataDir();
    InitAudio();
    LoadGamepadMappings();
    if (!s.replaying)
        s.desktop = QueryDesktopMode();

    int status = s.replaying ? RunReplay(app) : RunLive(app);

    if (s.recording) {
        replay::Outcome after;
        after.seed = Seed;
        after.saved = s.savedState;
        const long long updates = s.recorder.Updates();
        if (s.recorder.Commit(after, error)) {
            if (!s.config.keptReplay)
                std::printf("tarvolo: replay of %lld updates written to %s\n", updates,
                            target.c_str());
            std::fflush(stdout);
        } else {
            Warn(error);
            if (s.config.keptReplay)
                unlink(s.recorder.PartPath().c_str()); // a kept replay that failed is gone
            else
                status = 1;
        }
    }
    CloseWindow();
    return status;
}

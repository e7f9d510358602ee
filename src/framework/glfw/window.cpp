// The window, the clock, the main loop and the saved state of the desktop
// backend.
#include "framework/glfw/backend_internal.h"
#include "framework/glfw/backend_util.h"
#include "framework/glfw/glfw_backend.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <pwd.h>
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
};

WindowState &S() {
    static WindowState s;
    return s;
}

const std::chrono::steady_clock::time_point kStart = std::chrono::steady_clock::now();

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
}
void OnRefresh(GLFWwindow *) {
    S().needRedraw = true;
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

std::string StatePath() {
    WindowState &s = S();
    if (!s.config.stateFile.empty())
        return s.config.stateFile;
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0') {
        const passwd *pw = getpwuid(getuid());
        home = pw != nullptr ? pw->pw_dir : nullptr;
    }
    return DefaultStateFile(std::getenv("XDG_DATA_HOME"), home);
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
}

// Focus and iconify arrive as events; the game hears of them here, between
// updates, and only when its foreground state really changes.
void DispatchLifecycle(c_App &app) {
    WindowState &s = S();
    bool suspend = s.focusLost || s.iconified;
    if (suspend == s.suspended)
        return;
    s.suspended = suspend;
    if (suspend) {
        ReleaseAllInput();
        app.p_OnSuspend();
    } else {
        app.p_OnResume();
    }
}

void Render(c_App &app) {
    WindowState &s = S();
    BeginFrame(s.fbW, s.fbH);
    s.inRender = true;
    app.p_OnRender();
    s.inRender = false;
    EndFrame();
    glfwSwapBuffers(s.window);
}

void CloseWindow() {
    WindowState &s = S();
    ShutdownAudio();
    ShutdownImages();
    ShutdownRenderer();
    if (s.window != nullptr)
        glfwDestroyWindow(s.window);
    s.window = nullptr;
    glfwTerminate();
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
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 2);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    glfwWindowHint(GLFW_DEPTH_BITS, 0); // 2-D only: no depth or stencil to fill
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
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
    glfwSetFramebufferSizeCallback(s.window, OnFramebufferSize);
    glfwSetWindowRefreshCallback(s.window, OnRefresh);
    glfwSetWindowFocusCallback(s.window, OnFocus);
    glfwSetWindowIconifyCallback(s.window, OnIconify);
    InstallInputCallbacks(s.window);
    glfwGetFramebufferSize(s.window, &s.fbW, &s.fbH);
    return true;
}

} // namespace

namespace backend {

void Configure(const Config &config) {
    if (S().window == nullptr)
        S().config = config;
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

int Millisecs() {
    return int(static_cast<long long>(Now() * 1000.0) & INT_MAX);
}

int DeviceWidth() {
    return S().fbW;
}
int DeviceHeight() {
    return S().fbH;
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
    DesktopMode fallback = {640, 480, 8, 8, 8};
    if (S().window == nullptr)
        return fallback;
    GLFWmonitor *monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode *mode = monitor != nullptr ? glfwGetVideoMode(monitor) : nullptr;
    if (mode == nullptr)
        return fallback;
    return {mode->width, mode->height, mode->redBits, mode->greenBits, mode->blueBits};
}

void SetGlfwWindow(int width, int height, int, int, int, int, int, int, bool fullscreen) {
    // The colour, depth and stencil bits would need a new context; the one we
    // have keeps every texture, so only the size and the monitor change.
    SwitchWindow(width, height, fullscreen);
}

void SaveState(std::string_view state) {
    WindowState &s = S();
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
    // A saved state is a few hundred bytes; anything past 64 KiB is not ours.
    std::string text;
    std::string path = StatePath();
    if (path.empty() || !ReadFileLimited(path, 64 * 1024, text))
        return std::string();
    return text;
}

int RunApp(c_App &app) {
    // llvmpipe frees and re-faults its scratch memory on every draw call unless
    // glibc keeps freed memory around.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);

    WindowState &s = S();
    if (!OpenWindow())
        return 1;
    DataDir();
    InitAudio();
    if (s.config.fullscreen)
        SwitchWindow(0, 0, true);

    app.p_OnCreate();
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
            app.p_OnUpdate();
            ++ran;
            s.nextUpdate += 1.0 / s.rate;
        }
        if (s.endRequested)
            break;
        if (now >= s.nextUpdate)
            s.nextUpdate = now + 1.0 / s.rate; // too far behind: let the backlog go

        // Only a new update (or an exposed or resized window) needs a new frame;
        // a zero-sized or iconified window is not drawn at all.
        if ((ran > 0 || s.needRedraw) && s.fbW > 0 && s.fbH > 0 && !s.iconified) {
            s.needRedraw = false;
            Render(app);
            if (s.endRequested)
                break;
        }

        // Sleep until the next update is due, waking for input. Swap intervals
        // are not relied on: many X servers ignore them.
        double wait = s.nextUpdate - Now();
        if (wait > 0)
            glfwWaitEventsTimeout(wait);
    }
    CloseWindow();
    return 0;
}

// The windowless backend: everything the game asks of the platform is
// answered from memory and recorded for the test to inspect.
#include "framework/headless.h"

#include <deque>
#include <iostream>
#include <map>

namespace {

// Holds the whole simulated platform in one value: the test's setters write input, clock and file
// state into it, the framework functions further down answer the game from it, and what the game
// asks for is appended to its logs. Because each field has its starting value here, assigning a
// new Machine is a complete reset. Update is the step that joins the two sides: it moves the
// clock, runs the game's update and then drops the key hits, so hits have to be set before it is
// called.
struct Machine {
    int deviceW = 640, deviceH = 480;
    int desktopW = 1920, desktopH = 1080;
    int desktopBits[3] = {8, 8, 8};
    int clockMs = 0;
    int clockRemainder = 0; // thousandths of a millisecond tick carried over
    int updateRate = 0;
    bool endRequested = false;
    bool keyboardEnabled = false;
    int keyDown[KEY_CODE_COUNT] = {};
    int keyHits[KEY_CODE_COUNT] = {};
    float mouseX = 0, mouseY = 0;
    float touchX[32] = {}, touchY[32] = {};
    float joyX[4] = {}, joyY[4] = {};
    float accelX = 0, accelY = 0;
    std::deque<int> chars;
    // The transparent comparator lets the loaders look up a string_view directly, without building
    // a std::string first.
    std::set<std::string, std::less<>> missing;
    std::string state;
    std::vector<headless::Call> calls;
    std::vector<std::string> printLog;
    // Shared by images and sounds, and starts at 1 because 0 is the result of a failed load.
    int nextHandle = 1;
    int musicState = 0;
    std::string musicPath;
    std::vector<int> *charTap = nullptr;
};

// The static is built on first use, so a call made during another file's static initialisation
// still finds a ready machine. The object stays at one address for the whole run, and Reset
// assigns into it.
Machine &M() {
    static Machine m;
    return m;
}

// Appends a call with zeroed arguments and returns it for the caller to fill in. The reference
// points into a vector, so it is good only until the next Record or ClearCalls; finish filling it
// before recording anything else.
headless::Call &Record(headless::Call::Kind kind) {
    headless::Call c;
    c.kind = kind;
    M().calls.push_back(std::move(c));
    return M().calls.back();
}

// Guards the two key arrays: setters ignore a code out of range, and KeyDown and KeyHit answer 0
// for it.
bool ValidCode(int code) {
    return code >= 0 && code < KEY_CODE_COUNT;
}

} // namespace

namespace headless {

// Also drops the character tap, which a test has to set again afterwards. Seed is a global outside
// Machine and therefore needs its own line.
void Reset() {
    M() = Machine();
    Seed = 1234;
}

void SetDeviceSize(int width, int height) {
    M().deviceW = width;
    M().deviceH = height;
}
void SetDesktopMode(int width, int height, int redBits, int greenBits, int blueBits) {
    M().desktopW = width;
    M().desktopH = height;
    M().desktopBits[0] = redBits;
    M().desktopBits[1] = greenBits;
    M().desktopBits[2] = blueBits;
}
void SetKeyDown(int code, bool down) {
    if (ValidCode(code))
        M().keyDown[code] = down ? 1 : 0;
}
// Hits add up until the next Update ends, so two calls with count 1 make KeyHit return 2.
void AddKeyHit(int code, int count) {
    if (ValidCode(code))
        M().keyHits[code] += count;
}
void Press(int code) {
    SetKeyDown(code, true);
    AddKeyHit(code, 1);
}
void Release(int code) {
    SetKeyDown(code, false);
}
// The copy goes one way: SetTouch on slot 0 leaves the mouse where it was.
void SetMouse(float x, float y) {
    M().mouseX = x;
    M().mouseY = y;
    // The mouse doubles as touch slot 0, as on the desktop.
    M().touchX[0] = x;
    M().touchY[0] = y;
}
void SetTouch(int slot, float x, float y) {
    if (slot >= 0 && slot < 32) {
        M().touchX[slot] = x;
        M().touchY[slot] = y;
    }
}
void SetJoy(int port, float x, float y) {
    if (port >= 0 && port < 4) {
        M().joyX[port] = x;
        M().joyY[port] = y;
    }
}
void SetAccel(float x, float y) {
    M().accelX = x;
    M().accelY = y;
}
void TypeChars(std::string_view chars) {
    // Going through unsigned char keeps bytes above 127 positive: the byte 0xE9 is queued as 233,
    // not as a negative number.
    for (unsigned char ch : chars)
        M().chars.push_back(ch);
}
void TypeCode(int code) {
    M().chars.push_back(code);
}
void AdvanceClock(int ms) {
    M().clockMs += ms;
}
// Leaves the carried fraction alone, so the next Update may still add a millisecond from earlier
// ticks.
void SetClock(int ms) {
    M().clockMs = ms;
}
void SetFileMissing(std::string_view path, bool missing) {
    if (missing)
        M().missing.insert(std::string(path));
    else
        M().missing.erase(std::string(path));
}
void SetCharTap(std::vector<int> *tap) {
    M().charTap = tap;
}
// A live reference: writing through it changes what LoadState returns next.
std::string &State() {
    return M().state;
}

std::vector<Call> &Calls() {
    return M().calls;
}
void ClearCalls() {
    M().calls.clear();
}
// Returns copies in recorded order, which stay usable after ClearCalls, unlike references into
// Calls().
std::vector<Call> CallsOf(Call::Kind kind) {
    std::vector<Call> out;
    for (const Call &c : M().calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}
std::vector<std::string> &PrintLog() {
    return M().printLog;
}
int CurrentUpdateRate() {
    return M().updateRate;
}
bool EndRequested() {
    return M().endRequested;
}
bool KeyboardEnabled() {
    return M().keyboardEnabled;
}
int MusicState() {
    return M().musicState;
}
std::string MusicPath() {
    return M().musicPath;
}

void Create(c_App &app) {
    app.p_OnCreate();
}

void Update(c_App &app, bool advanceClock) {
    if (advanceClock) {
        // A rate that was never set, or is zero or negative, counts as 60, which also avoids
        // dividing by zero.
        int rate = M().updateRate > 0 ? M().updateRate : 60;
        // Works in microseconds so that whole milliseconds do not lose the fraction. At 60 Hz a
        // tick is 16666: the first update adds 16 ms and carries 666, the second has 17332 and
        // adds 17 ms, carrying 332.
        int micro = 1000000 / rate + M().clockRemainder;
        M().clockMs += micro / 1000;
        M().clockRemainder = micro % 1000;
    }
    app.p_OnUpdate();
    // Cleared only after p_OnUpdate, so a hit lasts for exactly one update and a following Render
    // already sees none. Held keys are kept until released.
    for (int &h : M().keyHits)
        h = 0;
}

void Render(c_App &app) {
    // A window of size 0 is not rendered into, as on the desktop.
    if (M().deviceW > 0 && M().deviceH > 0)
        app.p_OnRender();
}

void Frames(c_App &app, int count) {
    for (int k = 0; k < count && !M().endRequested; ++k) {
        Update(app);
        // EndApp may have been called inside the update just run; the frame is then left without a
        // render.
        if (M().endRequested)
            break;
        Render(app);
    }
}

} // namespace headless

// --- the framework, answered from the machine above -----------------------------

using headless::Call;

void SetUpdateRate(int hertz) {
    M().updateRate = hertz;
    Record(Call::SetUpdateRate).i[0] = hertz;
}
int UpdateRate() {
    return M().updateRate;
}
int Millisecs() {
    return M().clockMs;
}
int DeviceWidth() {
    return M().deviceW;
}
int DeviceHeight() {
    return M().deviceH;
}
// Only raises a flag. The callback that called it runs to its end, and Frames and RunApp stop at
// their next check.
void EndApp() {
    M().endRequested = true;
}
void Print(std::string_view line) {
    M().printLog.emplace_back(line);
}

DesktopMode GetGlfwDesktopMode() {
    return {M().desktopW, M().desktopH, M().desktopBits[0], M().desktopBits[1], M().desktopBits[2]};
}
void SetGlfwWindow(int width, int height, int red, int green, int blue, int alpha, int depth,
                   int stencil, bool fullscreen) {
    Call &c = Record(Call::SetGlfwWindow);
    int v[9] = {width, height, red, green, blue, alpha, depth, stencil, fullscreen ? 1 : 0};
    for (int k = 0; k < 9; ++k)
        c.i[k] = v[k];
    // The new size takes effect at once, so DeviceWidth and DeviceHeight report it straight after
    // this call.
    M().deviceW = width;
    M().deviceH = height;
}

void SetColor(float r, float g, float b) {
    Call &c = Record(Call::SetColor);
    c.f[0] = r;
    c.f[1] = g;
    c.f[2] = b;
}
void SetAlpha(float a) {
    Record(Call::SetAlpha).f[0] = a;
}
void SetBlend(int mode) {
    Record(Call::SetBlend).i[0] = mode;
}
static void RecordBox(Call::Kind kind, float a, float b, float c, float d) {
    Call &call = Record(kind);
    call.f[0] = a;
    call.f[1] = b;
    call.f[2] = c;
    call.f[3] = d;
}
void DrawRect(float x, float y, float w, float h) {
    RecordBox(Call::DrawRect, x, y, w, h);
}
void DrawOval(float x, float y, float w, float h) {
    RecordBox(Call::DrawOval, x, y, w, h);
}
void DrawLine(float x1, float y1, float x2, float y2) {
    RecordBox(Call::DrawLine, x1, y1, x2, y2);
}
void DrawImage(Image image, float x, float y, float rotation, float scaleX, float scaleY,
               int frame) {
    Call &c = Record(Call::DrawImage);
    c.i[0] = image;
    c.i[1] = frame;
    c.f[0] = x;
    c.f[1] = y;
    c.f[2] = rotation;
    c.f[3] = scaleX;
    c.f[4] = scaleY;
}

Image LoadImage(std::string_view path, int frameWidth, int frameHeight, int frameCount, int flags) {
    Call &c = Record(Call::LoadImage);
    c.text = std::string(path);
    c.i[0] = frameWidth;
    c.i[1] = frameHeight;
    c.i[2] = frameCount;
    c.i[3] = flags;
    // A missing path gives 0 and uses up no handle. After a Reset, loading an image, a missing
    // file and a sound gives 1, 0 and 2. The failed load is recorded too, with its 0.
    int result = M().missing.count(path) ? 0 : M().nextHandle++;
    c.i[4] = result;
    return result;
}
void FreeImage(Image image) {
    Record(Call::FreeImage).i[0] = image;
}
// Leaves no record and takes no handle, so prefetching does not alter the call log or the numbers
// later loads return.
void PrefetchImage(std::string_view, int, int, int) {}

Sound LoadSound(std::string_view path) {
    Call &c = Record(Call::LoadSound);
    c.text = std::string(path);
    int result = M().missing.count(path) ? 0 : M().nextHandle++;
    c.i[0] = result;
    return result;
}
void FreeSound(Sound sound) {
    Record(Call::FreeSound).i[0] = sound;
}
void PlaySound(Sound sound, int channel, int flags) {
    Call &c = Record(Call::PlaySound);
    c.i[0] = sound;
    c.i[1] = channel;
    c.i[2] = flags;
}
void StopChannel(int channel) {
    Record(Call::StopChannel).i[0] = channel;
}
static void RecordChannel(Call::Kind kind, int channel, float value) {
    Call &c = Record(kind);
    c.i[0] = channel;
    c.f[0] = value;
}
void SetChannelRate(int channel, float rate) {
    RecordChannel(Call::SetChannelRate, channel, rate);
}
void SetChannelVolume(int channel, float volume) {
    RecordChannel(Call::SetChannelVolume, channel, volume);
}
void SetChannelPan(int channel, float pan) {
    RecordChannel(Call::SetChannelPan, channel, pan);
}
void PlayMusic(std::string_view path, int flags) {
    Call &c = Record(Call::PlayMusic);
    c.text = std::string(path);
    c.i[0] = flags;
    M().musicState = 1;
    M().musicPath = std::string(path);
}
// The path is kept, so MusicPath still names the last music played after it has stopped.
void StopMusic() {
    Record(Call::StopMusic);
    M().musicState = 0;
}
void PauseMusic() {
    Record(Call::PauseMusic);
    // Pausing counts only while playing, and resuming only while paused. Stopped music therefore
    // stays stopped through either call, though both are recorded regardless.
    if (M().musicState == 1)
        M().musicState = 2;
}
void ResumeMusic() {
    Record(Call::ResumeMusic);
    if (M().musicState == 2)
        M().musicState = 1;
}

int KeyDown(int code) {
    return ValidCode(code) ? M().keyDown[code] : 0;
}
int KeyHit(int code) {
    return ValidCode(code) ? M().keyHits[code] : 0;
}
// Only stick 0 is simulated; other sticks, and ports outside 0 to 3, read as centred.
float JoyX(int stick, int port) {
    return stick == 0 && port >= 0 && port < 4 ? M().joyX[port] : 0;
}
float JoyY(int stick, int port) {
    return stick == 0 && port >= 0 && port < 4 ? M().joyY[port] : 0;
}
float MouseX() {
    return M().mouseX;
}
float MouseY() {
    return M().mouseY;
}
float TouchX(int slot) {
    return slot >= 0 && slot < 32 ? M().touchX[slot] : 0;
}
float TouchY(int slot) {
    return slot >= 0 && slot < 32 ? M().touchY[slot] : 0;
}
float AccelX() {
    return M().accelX;
}
float AccelY() {
    return M().accelY;
}
// Takes one character per call and returns 0 when nothing is waiting or the keyboard is disabled.
// Such an empty answer does not reach the tap, which sees just the characters removed from the
// queue.
int GetChar() {
    if (!M().keyboardEnabled || M().chars.empty())
        return 0;
    int ch = M().chars.front();
    M().chars.pop_front();
    if (M().charTap != nullptr)
        M().charTap->push_back(ch);
    return ch;
}
void EnableKeyboard() {
    M().keyboardEnabled = true;
    Record(Call::EnableKeyboard);
}
// Unread characters are thrown away, so they cannot turn up after the next EnableKeyboard.
// Characters typed after this call, while still disabled, do wait in the queue.
void DisableKeyboard() {
    M().keyboardEnabled = false;
    M().chars.clear();
    Record(Call::DisableKeyboard);
}

void SaveState(std::string_view state) {
    M().state = std::string(state);
}
std::string LoadState() {
    return M().state;
}

// Returns only once the game calls EndApp, as nothing else ends the loop. If p_OnCreate already
// did so, no update runs at all.
int RunApp(c_App &app) {
    headless::Create(app);
    while (!M().endRequested)
        headless::Frames(app);
    return 0;
}

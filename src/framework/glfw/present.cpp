// How a drawn frame reaches the window. A software renderer's swap puts the
// back buffer on the window and leaves it as it was, but nothing promises
// that. GLX_MESA_copy_sub_buffer does: copying the back buffer to the
// window does not change it. So on a software renderer that offers it,
// frames are shown that way, and the renderer need not draw again what did
// not change since the frame before (see kept_back.cpp). Elsewhere frames
// are swapped: a GPU fills the screen for next to nothing, and its swap
// keeps to the display's refresh.
//
// The back buffer takes a new window size only at a swap, so a frame of a
// new size is preceded by one. And should the window change size between
// that and the copy, the copy fails with an X error: it is caught, and that
// frame is swapped instead.
#include "framework/glfw/present.h"
#include "framework/glfw/kept_back.h"

#include <GL/glx.h>
#include <GLFW/glfw3.h>

#include <atomic>
#include <cstring>

namespace {

using CopySubBuffer = void (*)(Display *, GLXDrawable, int, int, int, int);

struct State {
    CopySubBuffer copySubBuffer = nullptr;
    int width = 0, height = 0; // the back buffer's size as of the last swap
} s;

// The handler is the whole program's while it is in place, and the
// decode-ahead upload thread talks to the X server too.
std::atomic<bool> xFailed{false};

int NoteXError(Display *, XErrorEvent *) {
    xFailed = true;
    return 0;
}

// Mesa's software renderers name themselves first.
bool SoftwareRenderer(const char *renderer) {
    return renderer != nullptr && (std::strncmp(renderer, "llvmpipe", 8) == 0 ||
                                   std::strncmp(renderer, "softpipe", 8) == 0);
}

void Swap(GLFWwindow *window, int width, int height) {
    glfwSwapBuffers(window);
    s.width = width;
    s.height = height;
    backend::KeptBackLost();
}

// Copies the back buffer to the window; false (with nothing shown) when the
// X server refused it.
bool Copy(int width, int height) {
    Display *display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0)
        return false;
    XSync(display, False); // errors from before go where they always went
    xFailed = false;
    XErrorHandler previous = XSetErrorHandler(NoteXError);
    s.copySubBuffer(display, drawable, 0, 0, width, height);
    XSync(display, False);
    XSetErrorHandler(previous);
    return !xFailed;
}

} // namespace

namespace backend {

void ChoosePresent(int width, int height) {
    s.copySubBuffer = nullptr;
    s.width = width;
    s.height = height;
    if (SoftwareRenderer(reinterpret_cast<const char *>(glGetString(GL_RENDERER))) &&
        glXGetCurrentDisplay() != nullptr && glfwExtensionSupported("GLX_MESA_copy_sub_buffer"))
        s.copySubBuffer =
            reinterpret_cast<CopySubBuffer>(glfwGetProcAddress("glXCopySubBufferMESA"));
    KeepBackBuffer(s.copySubBuffer != nullptr);
}

void BeforeDrawing(GLFWwindow *window, int width, int height) {
    if (s.copySubBuffer != nullptr && (width != s.width || height != s.height))
        Swap(window, width, height); // the frame shown already, once more
}

void Present(GLFWwindow *window, int width, int height) {
    if (s.copySubBuffer == nullptr || width != s.width || height != s.height ||
        !Copy(width, height))
        Swap(window, width, height);
}

} // namespace backend

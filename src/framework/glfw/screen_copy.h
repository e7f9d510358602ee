// The copy of the screen that a frame's opening draws left (see
// screen_copy.cpp). The renderer tells it each clear and, at the frame's
// end, hands it the runs drawn since; it answers which of them the copy
// stands for and after which the screen is to be copied.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/glfw/render_batch.h"

namespace backend {

struct ScreenCopyUse {
    GLuint texture = 0; // the copy
    // The runs before `from` left the screen the copy holds: the copy is
    // drawn in their place, and in place of the clear. 0 when it holds none
    // of this frame's.
    size_t from = 0;
    // The screen is copied into `texture` once the runs before `copyAt` are
    // drawn. 0 for no copy.
    size_t copyAt = 0;
    // Drawn over last frame's screen, the frame leaves the same pixels as
    // it did outside `changed`: known when last frame was drawn over the
    // same clear in as many runs. Empty (min above max) for none.
    bool changedKnown = false;
    batch::Box changed = {0, 0, 0, 0};
};

// The frame has just been cleared, to the bytes `back`, at width x height.
void ScreenCopyCleared(int width, int height, const uint8_t back[3]);
// The frame's runs since that clear, at its end, and the vertices they
// draw. Pictures made or given up since the clear leave the copy unused.
// The runs may be put in another order that draws the same screen.
ScreenCopyUse ScreenCopyFor(const batch::Vertex *vertices, batch::Run *runs, size_t count);

// The frame was drawn before its end: the next one has nothing to repeat.
void ForgetScreenCopyFrame();
void DropScreenCopy(); // the texture released, everything forgotten

} // namespace backend

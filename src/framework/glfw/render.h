// A hook for the backend's benchmarks and pixel checks into the renderer.
// No GL, GLFW or OpenAL headers here.
#pragma once

namespace backend {

// From the next frame on, draws the plain way: every drawing call its own
// draw call, always blended, nothing culled, trimmed or folded into the
// background, the background drawn as a rectangle. The picture must come
// out the same either way.
void SetPlainRendering(bool on);

} // namespace backend

// Which cores the software rasterizer's threads draw on (see
// raster_cores.cpp).
#pragma once

namespace backend {

// Once the window's context exists: finds the rasterizer's threads, if the
// driver has any. They stay where they are until a frame is timed.
void FindRasterizerThreads();
// After a frame was drawn and shown: it took `seconds`, of the `budget`
// between two updates.
void NoteFrameTime(double seconds, double budget);
// Before the context goes: its threads go with it.
void ForgetRasterizerThreads();

} // namespace backend

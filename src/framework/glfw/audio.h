// The sound device: sounds and the tune played through OpenAL. No OpenAL
// headers here.
#pragma once

namespace backend {

void InitAudio(); // opens the sound device (or says once that there is none)
// Stops the music and closes the sound device (RunApp does this on exit).
void ShutdownAudio();

} // namespace backend

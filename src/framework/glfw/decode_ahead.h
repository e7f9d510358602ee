// The decode-ahead pool: files the game will load soon, read, checked and
// decoded on worker threads with their frames summarised, then made into
// textures by an upload thread on a context that shares the window's. A
// load that finds its file still being decoded takes the job that brings it.
#pragma once

#include <memory>
#include <string>

#include "framework/glfw/picture_decode.h"

namespace backend {

struct DecodeJob;
using DecodeJobPtr = std::shared_ptr<DecodeJob>;

// The upload thread's context: a hidden window's, sharing the textures of
// the game's window. Made once, on the game's thread (as windows must be),
// when the first picture is asked for; without it the game's thread uploads.
void MakeUploadContext();

// What a load gets for a file: its decoded texels (from the pool when it
// was asked for ahead with the same frames, else decoded here and now), or
// the job still bringing them, whose header passed the checks. One a worker
// is on is waited for briefly; one not started yet is checked here and put
// first in the queue.
struct Taken {
    Decoded now;
    DecodeJobPtr coming;
};
Taken TakeDecoded(const std::string &path, const Frames &frames);

// A job a load took: the size its header declares, whether it is done,
// waiting until it is, and then what it brought.
PngSize DeclaredSize(const DecodeJobPtr &job);
bool JobDone(const DecodeJobPtr &job);
void WaitForJob(const DecodeJobPtr &job);
Decoded &JobResult(const DecodeJobPtr &job);
// Nobody waits for it any more: not decoded if it has not been started,
// else its texture goes once it is done.
void GiveUpJob(const DecodeJobPtr &job);

// Deletes a texture; on the upload thread while there is one, since the
// driver keeps every shared texture locked while that thread fills one, and
// the game's thread is not to wait for that.
void DeleteTexture(GLuint texture);
// On the game's thread: the textures of pictures decoded ahead that nobody
// took go (on the upload thread while there is one).
void DeleteUnclaimedTextures();

// The threads stopped; with a window, the textures nobody took deleted and
// the upload context given up.
void ShutdownDecodeAhead();

} // namespace backend

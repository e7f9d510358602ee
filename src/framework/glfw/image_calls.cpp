// The framework's calls that load and free pictures. A picture's texture
// may be reused by the next picture of its size, so what is queued for
// drawing is drawn before any texture changes; the copies resampled from a
// picture go with it.
#include "framework/glfw/images.h"
#include "framework/glfw/render.h"
#include "framework/glfw/scaled.h"
#include "framework/glfw/window.h"

Image LoadImage(std::string_view path, int frameWidth, int frameHeight, int frameCount, int flags) {
    if (path.empty() || backend::Window() == nullptr)
        return 0;
    if (backend::InRender())
        backend::FlushDrawing();
    return backend::LoadPicture(std::string(path), frameWidth, frameHeight, frameCount,
                                (flags & IMAGE_MIDHANDLE) != 0);
}

void FreeImage(Image image) {
    if (!backend::HoldsPicture(image))
        return;
    backend::DropScaledCopies(image);
    if (backend::InRender())
        backend::FlushDrawing(); // queued drawing may still use the texture
    backend::ReleasePicture(image);
}

/* stb_image_write, compiled here once for every program of the project that
   writes PNG files: the backend's screenshots (through the one function
   below, which leaves the file I/O to the backend), the picture generator,
   the backend probe and the replay benchmark. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

int tarvolo_write_png(void (*sink)(void *, void *, int), void *context, int width, int height,
                      int components, const void *pixels, int stride) {
    return stbi_write_png_to_func(sink, context, width, height, components, pixels, stride);
}

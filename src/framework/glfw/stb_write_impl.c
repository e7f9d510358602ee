/* stb_image_write, for screenshots. Its functions stay private to this file
   (other programs linking the backend may carry their own copy); the backend
   reaches it through the one function below and does its own file I/O. */
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

int tarvolo_write_png(void (*sink)(void *, void *, int), void *context, int width, int height,
                      int components, const void *pixels, int stride) {
    return stbi_write_png_to_func(sink, context, width, height, components, pixels, stride);
}

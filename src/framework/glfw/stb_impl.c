/* The one place stb_image is compiled, for the PNG pictures. It reads from
   memory; the backend does its own file I/O. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

/* PNG writing for the backend probe's own test pictures. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

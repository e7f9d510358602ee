/* PNG writing for the replay's pictures of what it drew. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

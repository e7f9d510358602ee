/* PNG decoding for the peer replays, which do not link the game's backend. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

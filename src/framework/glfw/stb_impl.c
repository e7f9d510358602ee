/* The one place the stb decoders are compiled: PNG pictures and the Ogg
   Vorbis tune. Both read from memory; the backend does its own file I/O. */
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb/stb_image.h>

#define STB_VORBIS_NO_STDIO
#define STB_VORBIS_NO_PUSHDATA_API
#include <stb/stb_vorbis.h>

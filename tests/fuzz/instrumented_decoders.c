/* The font and picture decoders compiled into the fuzz programs, with their sanitizers. */
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

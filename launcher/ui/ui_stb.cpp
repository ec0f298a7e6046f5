// The stb implementations, for builds where no compiled stb library comes with the system:
// Debian ships the headers, and this file compiles the three parts the launcher uses.
#define STB_TRUETYPE_IMPLEMENTATION
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
// File names are UTF-8, like every path of the launcher.
#define STBI_WINDOWS_UTF8
#define STBIW_WINDOWS_UTF8

#include <stb_image.h>
#include <stb_image_write.h>
#include <stb_truetype.h>

// The glTF parser's own code, compiled here only in the fuzz build so that it carries the same
// coverage feedback and sanitizers as the reader around it; other builds link the system's copy.
// Images are decoded by the import itself (ImageDecode), never by the parser: the build defines
// TINYGLTF_NO_STB_IMAGE and TINYGLTF_NO_STB_IMAGE_WRITE for every unit of the reader.
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>

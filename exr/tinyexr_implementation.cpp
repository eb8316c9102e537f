// The Debian package ships the library's implementation inside its header; the Windows builds,
// for which there is no shared library, compile it here against the MinGW zlib.
#define TINYEXR_IMPLEMENTATION
#include <tinyexr.h>

// The Debian package ships the library's implementation inside its header. It is compiled here,
// with threaded encoding, for every target: the Windows builds have no shared library of it,
// and the Linux one encodes on one thread only.
#define TINYEXR_IMPLEMENTATION
#define TINYEXR_USE_THREAD 1
#include <tinyexr.h>

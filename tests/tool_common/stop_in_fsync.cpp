// Preloaded into a tool under test: the tool stops (SIGSTOP) where it would make its file
// durable, that is with the whole file written under its hidden name and not yet renamed, so
// that a test can send it a signal at exactly that moment.
#include <signal.h>

extern "C" int fsync(int) {
    raise(SIGSTOP);
    return 0;
}

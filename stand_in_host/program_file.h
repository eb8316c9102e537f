// The file of the running program, for the tools that find files relative to themselves (the
// module installed with them) or start themselves again (the validator's checks on Windows).
#pragma once

#include <filesystem>

namespace vantorel::standin {

// This process's program file, where the system can tell; else empty.
std::filesystem::path currentProgram();

} // namespace vantorel::standin

// vantorel-inspect --validate: the stand-in host as a validator of a camera module file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>

#include "tools/probe/command_line.h"

namespace vantorel::inspect {

// Loads the module and runs the command's checks on it, each in a process of its own, with
// random cases drawn from the seed. Prints each check's result to out as it ends, then a summary,
// and any failure to load to err. Returns kExitOk when no check failed, crashed or timed out,
// kExitValidationFailed when one did, or the exit status of a module that cannot be loaded.
// On Windows, program is this tool, which is started for each check.
int validateModule(const Command& command, const std::filesystem::path& program, std::ostream& out,
                   std::ostream& err);

// Runs the command's one check in this process and writes its result to out for the parent
// validator that started this process.
int runChildCheck(const Command& command, std::ostream& out, std::ostream& err);

// Each check a line: its name and what it proves.
void listChecks(std::ostream& out);

} // namespace vantorel::inspect

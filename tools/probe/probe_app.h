// vantorel-inspect as a function, so that tests run it like the command line does.
#pragma once

#include <filesystem>
#include <ostream>
#include <span>
#include <string>

#include "stand_in_host/program_file.h"

namespace vantorel::inspect {

// Runs the mode the arguments (program name excluded) choose; returns the exit status. Program
// is the tool itself, which the validator starts for each check on Windows.
int runInspect(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
               const std::filesystem::path& program = standin::currentProgram());

} // namespace vantorel::inspect

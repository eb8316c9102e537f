/*
 * Runs vantorel-inspect from an argument list. It parses the list, reports a usage error on err
 * with exit status 2, and otherwise hands the command to help, inspection or validation and
 * returns that mode's exit status.
 */
#include "tools/inspect/inspect_app.h"

#include "tools/inspect/command_line.h"
#include "tools/inspect/module_report.h"
#include "tools/inspect/validation.h"

namespace vantorel::inspect {

namespace {

int runCommand(const Command& command, std::ostream& out, std::ostream& err) {
    switch (command.mode) {
    case Mode::Help:
        out << helpText();
        return kExitOk;
    case Mode::Inspect:
        return inspectModule(command.module, out, err);
    case Mode::Validate:
        return validateModule(command.module, command.seed, out, err);
    }
    // Reached only for a Mode value outside the enumerators.
    return kExitInternalError;
}

} // namespace

int runInspect(std::span<const std::string> arguments, std::ostream& out, std::ostream& err) {
    const auto parsed = parseCommandLine(arguments);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        err << "vantorel-inspect: " << usage->message << "\n"
            << "Usage: vantorel-inspect MODULE   (vantorel-inspect --help tells more)\n";
        return kExitUsage;
    }
    return runCommand(std::get<Command>(parsed), out, err);
}

} // namespace vantorel::inspect

/*
 * Parses the arguments and dispatches to the chosen mode: help, version, the list of checks,
 * inspecting a module, validating it, or running one check as a child. A usage error prints the
 * message and a short usage line and gives the usage status.
 */
#include "tools/probe/probe_app.h"

#include "tools/probe/command_line.h"
#include "tools/probe/isolation.h"
#include "tools/probe/module_report.h"
#include "tools/probe/validation.h"

namespace vantorel::inspect {

namespace {

// Output nobody asked for, with --quiet.
class NullStream : public std::ostream {
public:
    // An ostream with no buffer is in a failed state, so everything written to it is dropped.
    NullStream() : std::ostream(nullptr) {}
};

int runCommand(const Command& command, const std::filesystem::path& program, std::ostream& out,
               std::ostream& err) {
    switch (command.mode) {
    case Mode::Help:
        out << helpText();
        return kExitOk;
    case Mode::Version:
        out << "vantorel-inspect " << VANTOREL_VERSION << '\n';
        return kExitOk;
    case Mode::ListChecks:
        listChecks(out);
        return kExitOk;
    case Mode::Inspect: {
        NullStream nothing;
        // The null stream lives in this case's block, which lasts through inspectModule. Quiet
        // silences only out; errors still reach err.
        return inspectModule(command.module, command.quiet ? nothing : out, err);
    }
    case Mode::Validate:
        return validateModule(command, program, out, err);
    case Mode::ChildCheck:
        return runChildCheck(command, out, err);
    }
    return kExitInternalError;
}

} // namespace

int runInspect(std::span<const std::string> arguments, std::ostream& out, std::ostream& err,
               const std::filesystem::path& program) {
    const auto parsed = parseCommandLine(arguments);
    if (const auto* usage = std::get_if<UsageError>(&parsed)) {
        err << "vantorel-inspect: " << usage->message << "\n"
            << "Usage: vantorel-inspect MODULE   (vantorel-inspect --help tells more)\n";
        return kExitUsage;
    }
    return runCommand(std::get<Command>(parsed), program, out, err);
}

} // namespace vantorel::inspect

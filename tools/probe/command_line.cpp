/*
 * Turns the tool's arguments into a Command or a UsageError. describeCommandLine registers every
 * option on a CLI11 App whose values land in a Parsed record. parseCommandLine then parses, notes
 * whether any validation option appeared, and hands over to modeOf. modeOf picks the mode and
 * rejects the combinations the parser itself cannot express. helpText builds the same App without
 * parsing, so the help always matches the accepted options, and a hidden option lets a started
 * copy of the tool run exactly one check.
 */
#include "tools/probe/command_line.h"

#include <algorithm>

#include "tools/common/command_line.h"
#include "tools/common/command_line_options.h"
#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

constexpr const char* kUsage = R"(vantorel-inspect MODULE [--quiet]
       vantorel-inspect --validate MODULE [--seed=N] [--check=NAME]... [--check-timeout=SECONDS]
                        [--quiet]
       vantorel-inspect --list-checks
       vantorel-inspect --help | --version)";

constexpr const char* kDescription =
    R"(Loads the camera module file MODULE through the stand-in host and prints what a host sees: the module descriptor, the servers with their classes and tags, the results of activating the camera handler and its panel, the panel of a camera on a default camera item (film 36 x 24 mm) after its first frame, with the focal-length line, and the ray through the film centre and the lens centre at the start of that frame.

With --validate, runs the validator's checks on MODULE instead (--list-checks names them): activation with wrong versions and missing services, thousands of instances created and destroyed, frames with random motion steps and their rays, viewport projections, the panel, random parameters round-tripped through save and load and read back in short reads, and damaged stored state. Every record handed to the module has guard bytes on both sides, checked after each call. The random cases come from the seed: one seed always gives the same run, and a check run alone with --check=NAME gives what it gives in the whole run.

Each check runs in a process of its own, so that a module that crashes or hangs in one is reported and the run goes on; a check that gives no result within the --check-timeout is stopped. Each check is shown as it ends, as one of:
  passed     the module did what the contract requires
  failed     the module broke what the contract requires
  warning    the module did something the contract leaves to it, in a way a host may suffer from
  skipped    what the check needs was not there (another check says why)
  crashed    the module crashed, aborted or ended the process (the signal or exception is shown)
  timed out  the module hung
A crash or a hang in a check of behaviour the contract leaves to the module is only a warning.)";

// These are the statuses from 3 up, which must match the ExitCode values in command_line.h;
// exitStatusHelp puts them in the help footer, so a new code needs a line here as well.
constexpr const char* kOwnExitStatuses = R"(  3    MODULE does not exist or is not a file
  4    MODULE is not a library the system can load
  5    MODULE exports no _mod_descrip
  6    the descriptor's synchronisation word is wrong
  7    the descriptor is for another system version
  8    the module's start-up function is missing or gave no token
  9    the module loaded but its camera could not be activated, created or framed
  10   a validator check failed, crashed or timed out
)";

// Joins the names in validatorChecks order with commas, e.g. "a, b, c", for the error about an
// unknown check name.
std::string checkNames() {
    std::string names;
    for (const CheckEntry& entry : validatorChecks()) {
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    }
    return names;
}

// A CLI11 validator accepts on an empty string and treats any other string as the error, so a
// misspelt name is answered with the list of every valid one.
CLI::Validator checkName() {
    return CLI::Validator(
        [](std::string& name) -> std::string {
            return findCheck(name)
                       ? ""
                       : "no check is named \"" + name + "\"; the checks are " + checkNames();
        },
        "");
}

// What the parser fills, before the mode is worked out.
struct Parsed {
    // Parsed straight into the result; modeOf fills mode and module later.
    Command command;
    std::vector<std::string> files;
    // Empty unless the hidden child option was given; a non-empty name makes the mode ChildCheck.
    std::string childCheck;
    bool help = false;
    bool version = false;
    bool validate = false;
    bool listChecks = false;
    // Filled by parseCommandLine from option counts after parsing, since seed and timeout hold
    // defaults that cannot tell whether the option was given.
    bool validationOptions = false; // --seed, --check or --check-timeout given
};

void addValidationOptions(CLI::App& app, Parsed& parsed) {
    Command& command = parsed.command;
    tools::addSwitch(app, "--validate", parsed.validate, "run the validator's checks on MODULE")
        ->group("Validation");
    tools::addSwitch(app, "--list-checks", parsed.listChecks,
                     "show each check's name and what it proves, and exit")
        ->group("Validation");
    // capture_default_str makes the help show the default seed, kDefaultValidationSeed.
    app.add_option("--seed", command.seed, "the seed of the random cases")
        ->check(tools::seedNumber())
        ->type_name("N")
        ->capture_default_str()
        ->group("Validation");
    // expected(1) with TakeAll makes each --check take one name and collects every repeat, so
    // --check=a --check=b gives {a, b}; duplicates are removed in modeOf.
    app.add_option("--check", command.checks,
                   "run only this check; repeat the option for several (default: every check)")
        ->check(checkName())
        ->type_name("NAME")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group("Validation");
    // Limited to 1 through kLongestCheckTimeout (86400 s), so zero, negative or larger values are
    // refused while parsing.
    app.add_option("--check-timeout", command.checkTimeout,
                   "stop a check that gives no result within this many seconds")
        ->check(tools::wholeNumber(1, kLongestCheckTimeout))
        ->type_name("SECONDS")
        ->capture_default_str()
        ->group("Validation");
    // How a validator runs one check in a copy of itself; not for users.
    app.add_option(std::string(kChildCheckOption), parsed.childCheck)
        ->check(checkName())
        ->group("");
}

// Shared by parseCommandLine and helpText so both see the same options and help text.
void describeCommandLine(CLI::App& app, Parsed& parsed) {
    tools::configureApp(app, "vantorel-inspect", kUsage);
    app.description(kDescription);
    // Collected into a vector so that zero or several files reach modeOf, which names each case in
    // its own message instead of a generic parser error.
    app.add_option("MODULE", parsed.files, "the camera module file")->type_name("");
    addValidationOptions(app, parsed);
    tools::addMessageOptions(app, parsed.command.quiet, parsed.help, parsed.version,
                             "show only the checks that did not pass and the summary; "
                             "inspection prints nothing but failures");
    app.footer("Options take their value as --option VALUE or --option=VALUE.\n\n" +
               tools::exitStatusHelp("the module was loaded and shown, or no check failed, "
                                     "crashed or timed out",
                                     "internal error of the tool", kOwnExitStatuses));
}

// Help beats version, which beats list-checks, and all three win over a missing module file, so
// "--help --version" gives Help.
std::variant<Command, UsageError> modeOf(Parsed& parsed) {
    Command& command = parsed.command;
    if (parsed.help || parsed.version || parsed.listChecks) {
        command.mode = parsed.help ? Mode::Help : parsed.version ? Mode::Version : Mode::ListChecks;
        return command;
    }
    if (parsed.files.size() != 1) {
        return UsageError{parsed.files.empty() ? "no module file given"
                                               : "more than one module file given"};
    }
    if (parsed.files[0].empty()) {
        return UsageError{"the module file name is empty"};
    }
    const bool child = !parsed.childCheck.empty();
    // The validation options are refused in plain inspection but accepted in child mode as well as
    // with --validate.
    if (!parsed.validate && !child && parsed.validationOptions) {
        return UsageError{"--seed, --check and --check-timeout go with --validate"};
    }
    // A child runs only the one check it was named, replacing any --check list.
    if (child) {
        command.checks = {parsed.childCheck};
    }
    // Sorted and made unique so each check runs once, e.g. --check=b --check=a --check=b gives {a,
    // b}.
    std::sort(command.checks.begin(), command.checks.end());
    command.checks.erase(std::unique(command.checks.begin(), command.checks.end()),
                         command.checks.end());
    // The child option takes precedence over --validate.
    command.mode = child ? Mode::ChildCheck : parsed.validate ? Mode::Validate : Mode::Inspect;
    command.module = parsed.files[0];
    return command;
}

} // namespace

std::variant<Command, UsageError> parseCommandLine(std::span<const std::string> arguments) {
    Parsed parsed;
    CLI::App app;
    describeCommandLine(app, parsed);
    try {
        tools::parseArguments(app, {arguments.begin(), arguments.end()});
    } catch (const tools::CommandLineError& error) {
        return UsageError{error.what()};
    }
    // Adding the three counts makes any one of them given enough to set the flag.
    parsed.validationOptions =
        app.count("--seed") + app.count("--check") + app.count("--check-timeout") > 0;
    return modeOf(parsed);
}

// Builds the App only to render its text; nothing is parsed.
std::string helpText() {
    Parsed parsed;
    CLI::App app;
    describeCommandLine(app, parsed);
    return tools::helpText(app);
}

} // namespace vantorel::inspect

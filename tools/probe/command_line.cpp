#include "tools/probe/command_line.h"

#include <charconv>
#include <optional>
#include <vector>

#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

bool isOption(const std::string& argument) {
    return argument.size() > 1 && argument[0] == '-';
}

template <typename Number> std::optional<Number> parseWhole(std::string_view text) {
    Number number = 0;
    const char* end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, number);
    if (text.empty() || parsed.ec != std::errc() || parsed.ptr != end) {
        return std::nullopt;
    }
    return number;
}

std::string checkNames() {
    std::string names;
    for (const CheckEntry& entry : validatorChecks()) {
        names += (names.empty() ? "" : ", ") + std::string(entry.name);
    }
    return names;
}

// Reads the arguments one by one; options take their value as --name=value or --name value.
class Parser {
public:
    explicit Parser(std::span<const std::string> arguments) : arguments_(arguments) {}

    std::variant<Command, UsageError> parse() {
        while (next_ < arguments_.size()) {
            if (auto problem = take(arguments_[next_++])) {
                return UsageError{*problem};
            }
        }
        return finish();
    }

private:
    // The value of an option: after its '=', or the next argument.
    std::optional<std::string> valueOf(std::string_view option, const std::string& argument) {
        if (argument.size() > option.size()) {
            return argument.substr(option.size() + 1);
        }
        if (next_ < arguments_.size()) {
            return arguments_[next_++];
        }
        return std::nullopt;
    }

    static bool is(const std::string& argument, std::string_view option) {
        return argument == option ||
               (argument.size() > option.size() &&
                argument.compare(0, option.size(), option) == 0 && argument[option.size()] == '=');
    }

    std::optional<std::string> take(const std::string& argument) {
        if (optionsEnded_ || !isOption(argument)) {
            files_.push_back(argument);
        } else if (argument == "--") {
            optionsEnded_ = true;
        } else if (argument == "--help" || argument == "-h") {
            help_ = true;
        } else if (argument == "--version") {
            version_ = true;
        } else if (argument == "--quiet" || argument == "-q") {
            command_.quiet = true;
        } else if (argument == "--validate") {
            validate_ = true;
        } else if (argument == "--list-checks") {
            listChecks_ = true;
        } else if (is(argument, "--seed")) {
            return takeSeed(valueOf("--seed", argument));
        } else if (is(argument, "--check-timeout")) {
            return takeTimeout(valueOf("--check-timeout", argument));
        } else if (is(argument, "--check")) {
            return takeCheck(valueOf("--check", argument), false);
        } else if (is(argument, kChildCheckOption)) {
            return takeCheck(valueOf(kChildCheckOption, argument), true);
        } else {
            return "unknown option " + argument;
        }
        return std::nullopt;
    }

    std::optional<std::string> takeSeed(const std::optional<std::string>& value) {
        const auto seed = value ? parseWhole<std::uint64_t>(*value) : std::nullopt;
        if (!seed) {
            return "--seed needs a whole number from 0 to 18446744073709551615";
        }
        command_.seed = *seed;
        seedGiven_ = true;
        return std::nullopt;
    }

    std::optional<std::string> takeTimeout(const std::optional<std::string>& value) {
        const auto seconds = value ? parseWhole<int>(*value) : std::nullopt;
        if (!seconds || *seconds < 1 || *seconds > kLongestCheckTimeout) {
            return "--check-timeout needs a whole number of seconds from 1 to " +
                   std::to_string(kLongestCheckTimeout);
        }
        command_.checkTimeout = *seconds;
        timeoutGiven_ = true;
        return std::nullopt;
    }

    std::optional<std::string> takeCheck(const std::optional<std::string>& value, bool child) {
        if (!value || !findCheck(*value)) {
            return (value ? "no check is named \"" + *value + "\"" : "--check needs a name") +
                   "; the checks are " + checkNames();
        }
        command_.check = *value;
        child_ = child_ || child;
        return std::nullopt;
    }

    std::variant<Command, UsageError> finish() {
        if (help_ || version_ || listChecks_) {
            command_.mode = help_ ? Mode::Help : version_ ? Mode::Version : Mode::ListChecks;
            return command_;
        }
        if (files_.size() != 1) {
            return UsageError{files_.empty() ? "no module file given"
                                             : "more than one module file given"};
        }
        if (files_[0].empty()) {
            return UsageError{"the module file name is empty"};
        }
        if (!validate_ && !child_ && (seedGiven_ || timeoutGiven_ || !command_.check.empty())) {
            return UsageError{"--seed, --check and --check-timeout go with --validate"};
        }
        command_.mode = child_ ? Mode::ChildCheck : validate_ ? Mode::Validate : Mode::Inspect;
        command_.module = files_[0];
        return command_;
    }

    std::span<const std::string> arguments_;
    std::size_t next_ = 0;
    Command command_{};
    std::vector<std::string> files_;
    bool optionsEnded_ = false;
    bool help_ = false;
    bool version_ = false;
    bool validate_ = false;
    bool listChecks_ = false;
    bool child_ = false;
    bool seedGiven_ = false;
    bool timeoutGiven_ = false;
};

} // namespace

std::variant<Command, UsageError> parseCommandLine(std::span<const std::string> arguments) {
    return Parser(arguments).parse();
}

std::string_view helpText() {
    return R"(Usage: vantorel-inspect MODULE [--quiet]
       vantorel-inspect --validate MODULE [--seed=N] [--check=NAME] [--check-timeout=SECONDS]
                        [--quiet]
       vantorel-inspect --list-checks
       vantorel-inspect --help | --version

Loads the camera module file MODULE through the stand-in host and prints what a host sees: the
module descriptor, the servers with their classes and tags, the results of activating the camera
handler and its panel, the panel of a camera on a default camera item (film 36 x 24 mm) after its
first frame, with the focal-length line, and the ray through the film centre and the lens centre
at the start of that frame.

With --validate, runs the validator's checks on MODULE instead (--list-checks names them):
activation with wrong versions and missing services, thousands of instances created and
destroyed, frames with random motion steps and their rays, viewport projections, the panel,
random parameters round-tripped through save and load and read back in short reads, and damaged
stored state. Every record handed to the module has guard bytes on both sides, checked after each
call. The random cases come from seed N (default 1, from 0 to 18446744073709551615): one seed
always gives the same run, and a check run alone with --check=NAME gives what it gives in the
whole run.

Each check runs in a process of its own, so that a module that crashes or hangs in one is reported
and the run goes on; a check that gives no result within SECONDS (default 60, at most 86400) is
stopped. Each check is shown as it ends, as one of:
  passed     the module did what the contract requires
  failed     the module broke what the contract requires
  warning    the module did something the contract leaves to it, in a way a host may suffer from
  skipped    what the check needs was not there (another check says why)
  crashed    the module crashed, aborted or ended the process (the signal or exception is shown)
  timed out  the module hung
A crash or a hang in a check of behaviour the contract leaves to the module is only a warning.
With --quiet only the checks that did not pass and the summary are shown, and inspection prints
nothing but failures.

Exit status:
  0  the module was loaded and shown, or no check failed, crashed or timed out
  1  internal error of the tool
  2  bad arguments, an unknown check name among them
  3  MODULE does not exist or is not a file
  4  MODULE is not a library the system can load
  5  MODULE exports no _mod_descrip
  6  the descriptor's synchronisation word is wrong
  7  the descriptor is for another system version
  8  the module's start-up function is missing or gave no token
  9  the module loaded but its camera could not be activated, created or framed
  10 a validator check failed, crashed or timed out
)";
}

} // namespace vantorel::inspect

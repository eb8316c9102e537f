/*
 * Runs the chosen validator checks on a module and tallies their verdicts into the exit status.
 * Each check goes to runInChild with both a way to run it here and the arguments for a child. Each
 * check gets a fresh Session seeded from the run's seed and the check's name. runChildCheck is the
 * child's side: it reopens the module, runs the one named check and writes the serialised result
 * after a marker. Crashes and hangs in checks whose outcome is the module's own choice are lowered
 * to warnings.
 */
#include "tools/probe/validation.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "stand_in_host/camera_module_host.h"
#include "tools/probe/checks.h"
#include "tools/probe/isolation.h"
#include "tools/probe/module_report.h"
#include "tools/probe/session.h"

namespace vantorel::inspect {

namespace {

using standin::CameraModuleHost;

// Each check draws its random cases from the run's seed and its own name, so that it gives the
// same cases run alone as in the whole run.
std::uint64_t checkSeed(std::uint64_t seed, std::string_view name) {
    // Xor then multiply for each byte, the 64-bit FNV-1a scheme; the name's hash is then xored
    // into the run's seed.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return seed ^ hash;
}

CheckResult runHere(CameraModuleHost& module, const CheckEntry& entry, std::uint64_t seed) {
    Session session(module, checkSeed(seed, entry.name));
    Check check{std::string(entry.name)};
    entry.run(session, check);
    return check.result();
}

// A crash or a hang where the module may do as it likes is only a warning.
CheckResult judged(const CheckEntry& entry, CheckResult result) {
    // Only crashes and time-outs of LeftOpen checks are lowered, and the summary keeps the
    // original verdict's name in front.
    const bool ended = result.verdict == Verdict::Crashed || result.verdict == Verdict::TimedOut;
    if (entry.judgement == Judgement::LeftOpen && ended) {
        result.summary = std::string(verdictName(result.verdict)) + ", " + result.summary +
                         "; what the module does here is its own choice";
        result.verdict = Verdict::Warning;
    }
    return result;
}

std::vector<std::string> childArguments(const Command& command, const CheckEntry& entry) {
    // The child gets the check's name, the same seed and the module path after "--", so it repeats
    // exactly this run's cases.
    return {std::string(kChildCheckOption) + "=" + std::string(entry.name),
            "--seed=" + std::to_string(command.seed), "--", command.module.string()};
}

class Tally {
public:
    void add(Verdict verdict) { ++counts_[static_cast<std::size_t>(verdict)]; }
    // Warnings and skipped checks do not count as faults.
    bool anyFault() const {
        return count(Verdict::Failed) + count(Verdict::Crashed) + count(Verdict::TimedOut) > 0;
    }
    void print(std::ostream& out, std::uint64_t seed) const {
        out << count(Verdict::Passed) << " passed, " << count(Verdict::Failed) << " failed, "
            << count(Verdict::Warning) << " with warnings, " << count(Verdict::Skipped)
            << " skipped, " << count(Verdict::Crashed) << " crashed, " << count(Verdict::TimedOut)
            << " timed out (seed " << seed << ")\n";
    }

private:
    int count(Verdict verdict) const { return counts_[static_cast<std::size_t>(verdict)]; }
    std::array<int, 6> counts_{};
};

std::vector<const CheckEntry*> chosenChecks(const Command& command) {
    std::vector<const CheckEntry*> chosen;
    for (const CheckEntry& entry : validatorChecks()) {
        // An empty list of named checks means all of them. The order is that of validatorChecks,
        // and a name given twice still runs only once.
        if (command.checks.empty() || std::find(command.checks.begin(), command.checks.end(),
                                                entry.name) != command.checks.end()) {
            chosen.push_back(&entry);
        }
    }
    return chosen;
}

} // namespace

int validateModule(const Command& command, const std::filesystem::path& program, std::ostream& out,
                   std::ostream& err) {
    auto opened = openModuleReporting(command.module, err);
    if (!opened) {
        return exitCodeFor(opened.failure().error);
    }
    // Each check runs in a child process that starts from this fresh module.
    CameraModuleHost& module = opened.value();
    out << "Validating " << command.module.string() << " with seed " << command.seed << '\n'
        << std::flush;
    Tally tally;
    for (const CheckEntry* entry : chosenChecks(command)) {
        const ChildRun run{
            std::string(entry->name), [&] { return runHere(module, *entry, command.seed); },
            program, childArguments(command, *entry), std::chrono::seconds(command.checkTimeout)};
        const CheckResult result = judged(*entry, runInChild(run));
        tally.add(result.verdict);
        // With quiet, passed checks are counted but not printed.
        if (!command.quiet || result.verdict != Verdict::Passed) {
            result.print(out);
        }
        // Flushed after every check, so results already printed are out before the next check
        // runs.
        out.flush();
    }
    tally.print(out, command.seed);
    out.flush();
    return tally.anyFault() ? kExitValidationFailed : kExitOk;
}

int runChildCheck(const Command& command, std::ostream& out, std::ostream& err) {
    prepareStartedChild();
    const CheckEntry* entry = findCheck(command.checks.front());
    auto opened = openModuleReporting(command.module, err);
    // An unknown check name gives the usage status; otherwise a module that fails to open gives
    // its load status.
    if (!entry || !opened) {
        return entry ? exitCodeFor(opened.failure().error) : kExitUsage;
    }
    const CheckResult result = runHere(opened.value(), *entry, command.seed);
    // The result follows kChildResultMarker on out and is flushed before the child returns.
    out << kChildResultMarker << result.serialise() << std::flush;
    return kExitOk;
}

void listChecks(std::ostream& out) {
    std::size_t width = 0;
    for (const CheckEntry& entry : validatorChecks()) {
        width = std::max(width, entry.name.size());
    }
    for (const CheckEntry& entry : validatorChecks()) {
        // Names are padded to the longest name plus two. With names of 4 and 8 letters, the
        // shorter gets 6 spaces, so the descriptions line up.
        out << entry.name << std::string(width + 2 - entry.name.size(), ' ') << entry.proves
            << '\n';
    }
}

} // namespace vantorel::inspect

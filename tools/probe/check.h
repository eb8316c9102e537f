// The findings of one validator check and the result they add up to.
#pragma once

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorel::inspect {

enum class Verdict {
    Passed,
    Failed,   // the module broke what the contract requires
    Warning,  // the module did something the contract leaves open, in a way a host may suffer from
    Skipped,  // what the check needs was not there
    Crashed,  // the check's process ended without a result
    TimedOut, // the check gave no result within its time limit
};

std::string_view verdictName(Verdict verdict);
std::optional<Verdict> verdictNamed(std::string_view name);

// What a check found, as it is printed and as a child process hands it to its parent.
struct CheckResult {
    std::string name;
    Verdict verdict = Verdict::Passed;
    std::string summary;               // a line about what the check did, saw or why it stopped
    std::vector<std::string> findings; // the problems or warnings behind the verdict

    void print(std::ostream& out) const;
    // One value a line, line breaks inside values escaped; read back by parse.
    std::string serialise() const;
    static std::optional<CheckResult> parse(std::string_view text);
};

// Collects one check's findings: problems the contract forbids fail it, behaviour the contract
// leaves open that a host may suffer from only warns. The first few different findings of each
// kind are kept, with how often each came.
class Check {
public:
    explicit Check(std::string name) : name_(std::move(name)) {}

    // Note a problem when the condition does not hold; returns the condition.
    bool expect(bool holds, const std::string& problem);
    bool expectGuarded(const std::string& damage, const std::string& call) {
        return expect(damage.empty(), call + ": " + damage);
    }
    // Note a warning when the condition does not hold; returns the condition.
    bool advise(bool holds, const std::string& warning);
    void skip(std::string reason) { skipReason_ = std::move(reason); }
    void note(std::string detail) { detail_ = std::move(detail); }

    bool failed() const { return problems_.count > 0; }
    CheckResult result() const;

private:
    struct Finding {
        std::string text;
        std::size_t times;
    };
    struct Findings {
        std::vector<Finding> kept; // the first few different ones
        std::size_t count = 0;
        void add(const std::string& text);
        void listInto(std::vector<std::string>& lines) const;
    };

    std::string name_;
    Findings problems_;
    Findings warnings_;
    std::string skipReason_;
    std::string detail_;
};

} // namespace vantorel::inspect

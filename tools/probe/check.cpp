/*
 * Gathers what one validator check finds and turns it into a CheckResult that can be printed, or
 * passed between processes as text. Check counts problems and warnings apart and keeps the first
 * five different texts of each, with how often each came. result() picks the verdict from them.
 * serialise writes one escaped value per line and parse reads them back, and both use the same
 * table of verdict names.
 */
#include "tools/probe/check.h"

#include <array>
#include <sstream>
#include <utility>

namespace vantorel::inspect {

namespace {

constexpr std::size_t kFindingsKept = 5;

// verdictName and verdictNamed both search this table, so a verdict added here is printed and
// parsed alike.
constexpr std::array<std::pair<Verdict, std::string_view>, 6> kVerdictNames = {{
    {Verdict::Passed, "passed"},
    {Verdict::Failed, "failed"},
    {Verdict::Warning, "warning"},
    {Verdict::Skipped, "skipped"},
    {Verdict::Crashed, "crashed"},
    {Verdict::TimedOut, "timed out"},
}};

// Backslash is escaped too, which keeps the mapping reversible: a backslash followed by n becomes
// three characters and reads back as backslash and n, not as a line break.
std::string escaped(std::string_view text) {
    std::string line;
    for (char c : text) {
        if (c == '\\') {
            line += "\\\\";
        } else if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else {
            line += c;
        }
    }
    return line;
}

std::string unescaped(std::string_view line) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // A backslash at the very end has nothing to decode and is kept as it is. Any escaped
        // character other than n or r stands for itself.
        if (line[i] != '\\' || i + 1 == line.size()) {
            text += line[i];
            continue;
        }
        const char code = line[++i];
        text += code == 'n' ? '\n' : code == 'r' ? '\r' : code;
    }
    return text;
}

} // namespace

std::string_view verdictName(Verdict verdict) {
    for (const auto& [known, name] : kVerdictNames) {
        if (known == verdict) {
            return name;
        }
    }
    // Only a value outside the table reaches this.
    return "unknown";
}

std::optional<Verdict> verdictNamed(std::string_view name) {
    for (const auto& [verdict, known] : kVerdictNames) {
        if (known == name) {
            return verdict;
        }
    }
    return std::nullopt;
}

void CheckResult::print(std::ostream& out) const {
    std::string word(verdictName(verdict));
    // The verdict is padded to 11 characters so that the names line up; "timed out", the longest,
    // has 9.
    word.resize(11, ' ');
    out << "  " << word << name;
    if (!summary.empty()) {
        out << ": " << summary;
    }
    out << '\n';
    for (const std::string& finding : findings) {
        out << "             - " << finding << '\n';
    }
}

std::string CheckResult::serialise() const {
    std::string text =
        escaped(name) + '\n' + std::string(verdictName(verdict)) + '\n' + escaped(summary) + '\n';
    for (const std::string& finding : findings) {
        text += escaped(finding) + '\n';
    }
    return text;
}

std::optional<CheckResult> CheckResult::parse(std::string_view text) {
    std::vector<std::string> lines;
    std::istringstream stream{std::string(text)};
    // Each line is unescaped after the split, so escaped line breaks never split a value. The
    // newline that ends serialise's text yields no empty last line.
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(unescaped(line));
    }
    // Name, verdict and summary are required, and every line after the third is a finding.
    if (lines.size() < 3) {
        return std::nullopt;
    }
    const auto verdict = verdictNamed(lines[1]);
    if (!verdict) {
        return std::nullopt;
    }
    return CheckResult{lines[0], *verdict, lines[2], {lines.begin() + 3, lines.end()}};
}

void Check::Findings::add(const std::string& text) {
    // count includes every call, also those whose text is not kept.
    ++count;
    for (Finding& seen : kept) {
        if (seen.text == text) {
            ++seen.times;
            return;
        }
    }
    // Once five texts are kept, a new text is only counted, and so are its repeats.
    if (kept.size() < kFindingsKept) {
        kept.push_back(Finding{text, 1});
    }
}

void Check::Findings::listInto(std::vector<std::string>& lines) const {
    std::size_t listed = 0;
    for (const Finding& finding : kept) {
        lines.push_back(finding.times > 1
                            ? finding.text + " (" + std::to_string(finding.times) + " times)"
                            : finding.text);
        // For A three times, then B, C, D, E, F, F: kept are A (3 times), B, C, D and E, so 7 are
        // listed out of a count of 9, giving "and 2 more".
        listed += finding.times;
    }
    if (count > listed) {
        lines.push_back("and " + std::to_string(count - listed) + " more");
    }
}

bool Check::expect(bool holds, const std::string& problem) {
    if (!holds) {
        problems_.add(problem);
    }
    return holds;
}

bool Check::advise(bool holds, const std::string& warning) {
    if (!holds) {
        warnings_.add(warning);
    }
    return holds;
}

CheckResult Check::result() const {
    // Problems outrank warnings, and warnings outrank a skip. The skip reason replaces the summary
    // only when it decides the verdict, and problems are listed only on failure.
    CheckResult result{name_, Verdict::Passed, detail_, {}};
    if (failed()) {
        result.verdict = Verdict::Failed;
        problems_.listInto(result.findings);
    } else if (warnings_.count > 0) {
        result.verdict = Verdict::Warning;
    } else if (!skipReason_.empty()) {
        result.verdict = Verdict::Skipped;
        result.summary = skipReason_;
    }
    std::vector<std::string> warnings;
    warnings_.listInto(warnings);
    for (std::string& warning : warnings) {
        // Warnings are always listed. On a failed check they get a prefix so they are not taken
        // for problems.
        result.findings.push_back(failed() ? "warning: " + warning : std::move(warning));
    }
    return result;
}

} // namespace vantorel::inspect

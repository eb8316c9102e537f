// vantorel-match: the camera's zoom factor, distortion and film shift from photos of a board.
#include <exception>
#include <iostream>

#include "tools/common/exit_status.h"
#include "tools/common/signals.h"
#include "tools/match/match_app.h"
#include "tools/match/match_command_line.h"

int main(int argc, char** argv) {
    using vantorel::match::ParsedCommandLine;
    const ParsedCommandLine parsed =
        vantorel::match::parseMatchCommandLine({argv + (argc > 0 ? 1 : 0), argv + argc});
    switch (parsed.action) {
    case ParsedCommandLine::Action::Print:
        std::cout << parsed.text;
        return vantorel::tools::kExitSuccess;
    case ParsedCommandLine::Action::Refuse:
        std::cerr << parsed.text;
        return vantorel::tools::kExitUsage;
    case ParsedCommandLine::Action::Run:
        break;
    }
    vantorel::tools::cleanUpOnTerminatingSignals("vantorel-match");
    try {
        vantorel::match::runMatch(parsed.options, std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "vantorel-match: " << error.what() << '\n';
        return vantorel::tools::kExitFailed;
    }
    return vantorel::tools::kExitSuccess;
}

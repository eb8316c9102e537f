// vantorel-match: the camera's zoom factor, distortion and film shift from photos of a board.
#include <iostream>

#include "tools/common/exit_status.h"
#include "tools/common/signals.h"
#include "tools/match/match_app.h"
#include "tools/match/match_command_line.h"

int main(int argc, char** argv) {
    using namespace vantorel::match;
    using namespace vantorel::tools;
    // Installed under the program's name before anything is parsed or written.
    cleanUpOnTerminatingSignals("vantorel-match");
    return exitStatusOf("vantorel-match", [&] {
        // argv[0] is skipped when present; with an argc of 0, the range is empty.
        const MatchOptions options =
            parseMatchCommandLine({argv + (argc > 0 ? 1 : 0), argv + argc});
        // --help takes precedence over --version, and either one skips the match.
        if (options.help) {
            std::cout << matchUsageText();
        } else if (options.version) {
            std::cout << "vantorel-match " VANTOREL_VERSION "\n";
        } else {
            runMatch(options, std::cout, std::cerr);
        }
        return kExitSuccess;
    });
}

// vantorel-match: the camera's zoom factor, distortion and film shift from photos of a board.
#include <exception>
#include <iostream>
#include <new>

#include "tools/common/exit_status.h"
#include "tools/common/memory.h"
#include "tools/common/signals.h"
#include "tools/match/match_app.h"
#include "tools/match/match_command_line.h"

int main(int argc, char** argv) {
    using namespace vantorel::match;
    using namespace vantorel::tools;
    cleanUpOnTerminatingSignals("vantorel-match");
    try {
        const MatchOptions options =
            parseMatchCommandLine({argv + (argc > 0 ? 1 : 0), argv + argc});
        if (options.help) {
            std::cout << matchUsageText();
            return kExitSuccess;
        }
        if (options.version) {
            std::cout << "vantorel-match " VANTOREL_VERSION "\n";
            return kExitSuccess;
        }
        runMatch(options, std::cout, std::cerr);
        return kExitSuccess;
    } catch (const CommandLineError& error) {
        std::cerr << "vantorel-match: " << error.what() << "\n"
                  << "Try 'vantorel-match --help'.\n";
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::cerr << "vantorel-match: " << outOfMemoryMessage() << "\n";
        return kExitFailed;
    } catch (const std::exception& error) {
        std::cerr << "vantorel-match: " << error.what() << "\n";
        return kExitFailed;
    }
}

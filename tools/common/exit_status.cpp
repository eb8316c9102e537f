/*
 * Turns the outcome of a tool's run into the shared exit statuses, and writes the help section
 * that lists them.
 */
#include "tools/common/exit_status.h"

#include <exception>
#include <iostream>
#include <new>

#include "tools/common/command_line.h"
#include "tools/common/memory.h"

namespace vantorel::tools {

std::string exitStatusHelp(const std::string& success, const std::string& failure,
                           const std::string& ownLines) {
    return "Exit status:\n"
           "  0    " +
           success + "\n  1    " + failure +
           "\n"
           "  2    the command line is wrong (an unknown option, a value out of its range, an\n"
           "       output no writer knows); nothing was done\n" +
           ownLines +
           "  128+N  ended by signal N: 129 hung up (SIGHUP), 130 interrupted (SIGINT), 143\n"
           "       terminated (SIGTERM)\n";
}

// The catch order matters. CommandLineError and std::bad_alloc both derive from std::exception, so
// they must come first to keep status 2 and the memory message. An exception not derived from
// std::exception is not caught here.
int exitStatusOf(const std::string& program, const std::function<int()>& run) {
    try {
        return run();
    } catch (const CommandLineError& error) {
        std::cerr << program << ": " << error.what() << "\n"
                  << "Try '" << program << " --help'.\n";
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::cerr << program << ": " << outOfMemoryMessage() << "\n";
        return kExitFailed;
    } catch (const std::exception& error) {
        std::cerr << program << ": " << error.what() << "\n";
        return kExitFailed;
    }
}

} // namespace vantorel::tools

#include "tools/common/exit_status.h"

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

} // namespace vantorel::tools

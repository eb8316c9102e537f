// vantorel-inspect MODULE: what a host sees of a camera module file.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "tools/probe/command_line.h"
#include "tools/probe/probe_app.h"

int main(int argc, char** argv) {
    try {
        // Skips argv[0], the program name, when there is one; with argc of zero the range is empty
        // rather than starting past the end.
        const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
        return vantorel::inspect::runInspect(arguments, std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "vantorel-inspect: internal error: " << error.what() << '\n';
    } catch (...) {
        std::cerr << "vantorel-inspect: internal error\n";
    }
    // Reached only after an exception was caught and reported.
    return vantorel::inspect::kExitInternalError;
}

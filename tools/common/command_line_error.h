// The error every tool's command-line parsing throws: a wrong command line, exit status 2. Kept
// apart from the parser so that code which only refuses an argument does not compile the parser.
#pragma once

#include <stdexcept>

namespace vantorel::tools {

class CommandLineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vantorel::tools

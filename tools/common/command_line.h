// What every tool's command line shares: the parser's conventions, number checks that say what
// they expect, and parsing into whatever the options were bound to.
//
// Options take their value as --option VALUE or --option=VALUE; an option given twice is refused
// unless it is declared to repeat; a switch takes no value.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "tools/common/command_line_error.h"

namespace vantorel::tools {

// A parser for program with the shared conventions; --help is a switch of the tool's own. usage,
// when given, replaces the generated usage line: the lines after "Usage: ".
void configureApp(CLI::App& app, const std::string& program, const std::string& usage = {});

// A switch, refused when given twice or given a value.
CLI::Option* addSwitch(CLI::App& app, const std::string& names, bool& value,
                       const std::string& description);

// A whole number written in decimal digits, from lowest to highest.
CLI::Validator wholeNumber(long long lowest, long long highest);
// A whole number from 0 to 2^64-1, as seeds are.
CLI::Validator seedNumber();
// A finite decimal number from lowest to highest.
CLI::Validator realNumber(double lowest, double highest);
// A file name, not an empty one.
CLI::Validator fileName();

// Parses arguments (without the program's name) into what app's options were bound to. Throws
// CommandLineError with the reason.
void parseArguments(CLI::App& app, const std::vector<std::string>& arguments);

} // namespace vantorel::tools

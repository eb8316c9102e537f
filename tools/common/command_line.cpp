#include "tools/common/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

namespace vantorel::tools {

namespace {

std::string numberText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string rangeText(const std::string& lowest, const std::string& highest) {
    return lowest + " to " + highest;
}

// Help lines end by this column, as on a terminal of 100 columns.
constexpr std::size_t kHelpWidth = 99;
constexpr std::size_t kOptionColumn = 28;

// Each line of text longer than width broken between words. The lines an indented line is
// broken into line up after its first two-space gap, as in a list of "NAME  meaning".
std::string wrapped(const std::string& text, std::size_t width) {
    std::string result;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t newline = std::min(text.find('\n', begin), text.size());
        std::string line = text.substr(begin, newline - begin);
        const std::size_t gap = line.starts_with(' ') ? line.find("  ", line.find_first_not_of(' '))
                                                      : std::string::npos;
        const std::string indent(gap == std::string::npos ? 0 : gap + 2, ' ');
        while (line.size() > width) {
            const std::size_t space = line.rfind(' ', width);
            if (space == std::string::npos || space <= indent.size()) {
                break;
            }
            result += line.substr(0, space) + "\n";
            line = indent + line.substr(space + 1);
        }
        result += line;
        if (newline < text.size()) {
            result += "\n";
        }
        begin = newline + 1;
    }
    return result;
}

// " (LIMITS; default: VALUE)" for an option that has either and does not say its default itself.
std::string limitsAndDefault(const CLI::Option* option) {
    const std::string type = option->get_type_name();
    const std::size_t colon = type.find(':');
    std::string limits = colon == std::string::npos ? std::string() : type.substr(colon + 1);
    std::replace(limits.begin(), limits.end(), ':', ',');
    const std::string& value = option->get_default_str();
    const bool saysDefault = option->get_description().find("default") != std::string::npos;
    const std::string fallback = value.empty() || saysDefault ? std::string() : "default: " + value;
    if (limits.empty() && fallback.empty()) {
        return {};
    }
    return " (" + limits + (limits.empty() || fallback.empty() ? "" : "; ") + fallback + ")";
}

// The library's layout with long descriptions wrapped, so that the help reads on a terminal and
// turns into a manual page line by line.
class WrappingFormatter : public CLI::Formatter {
public:
    explicit WrappingFormatter(std::string usage) : usage_(std::move(usage)) {}

    // The value's name alone beside the option; its limits and default go into the description,
    // where they read as words rather than the library's "N:1 to 16=4".
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->get_option_text().empty() || option->get_type_size() == 0) {
            return CLI::Formatter::make_option_opts(option);
        }
        const std::string type = option->get_type_name();
        return type.empty() ? std::string() : " " + type.substr(0, type.find(':'));
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        return wrapped(CLI::Formatter::make_option_desc(option) + limitsAndDefault(option),
                       kHelpWidth - kOptionColumn);
    }
    // The usage line first, as manual-page generators expect, then what the program does.
    std::string make_usage(const CLI::App* app, std::string name) const override {
        const std::string usage = usage_.empty() ? CLI::Formatter::make_usage(app, std::move(name))
                                                 : "Usage: " + usage_ + "\n";
        return usage + "\n" + wrapped(CLI::Formatter::make_description(app), kHelpWidth);
    }
    std::string make_description(const CLI::App*) const override { return {}; }
    std::string make_footer(const CLI::App* app) const override {
        return wrapped(CLI::Formatter::make_footer(app), kHelpWidth);
    }

private:
    std::string usage_;
};

} // namespace

void configureApp(CLI::App& app, const std::string& program, const std::string& usage) {
    app.name(program);
    app.set_help_flag();
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::Throw);
    // parseArguments names what is left over itself.
    app.allow_extras();
    // On Windows the library would take /NAME for an option; here it is a path, as everywhere.
    app.allow_windows_style_options(false);
    auto formatter = std::make_shared<WrappingFormatter>(usage);
    formatter->column_width(kOptionColumn);
    app.formatter(formatter);
}

CLI::Option* addSwitch(CLI::App& app, const std::string& names, bool& value,
                       const std::string& description) {
    return app.add_flag(names, value, description)
        ->multi_option_policy(CLI::MultiOptionPolicy::Throw)
        ->disable_flag_override();
}

CLI::Validator wholeNumber(long long lowest, long long highest) {
    const std::string range = rangeText(std::to_string(lowest), std::to_string(highest));
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            long long value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (text.empty() || stop != end ||
                (error != std::errc() && error != std::errc::result_out_of_range)) {
                return "not a whole number: \"" + text + "\"";
            }
            if (error == std::errc::result_out_of_range || value < lowest || value > highest) {
                return "must be between " + std::to_string(lowest) + " and " +
                       std::to_string(highest) + " (got " + text + ")";
            }
            return {};
        },
        range);
}

CLI::Validator seedNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            unsigned long long value = 0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (text.empty() || stop != end || error != std::errc()) {
                return "needs a whole number from 0 to 18446744073709551615 (got \"" + text + "\")";
            }
            return {};
        },
        "0 to 2^64-1");
}

CLI::Validator realNumber(double lowest, double highest) {
    const std::string range = rangeText(numberText(lowest), numberText(highest));
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            double value = 0.0;
            const char* end = text.data() + text.size();
            const auto [stop, error] = std::from_chars(text.data(), end, value);
            if (text.empty() || stop != end || error != std::errc() || !std::isfinite(value)) {
                return "not a number: \"" + text + "\"";
            }
            if (value < lowest || value > highest) {
                return "must be between " + numberText(lowest) + " and " + numberText(highest) +
                       " (got " + text + ")";
            }
            return {};
        },
        range);
}

CLI::Validator fileName() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            return text.empty() ? "needs a file name, not an empty one" : "";
        },
        "");
}

void parseArguments(CLI::App& app, const std::vector<std::string>& arguments) {
    // The library takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        throw CommandLineError(error.what());
    }
    // Left over, in the order given: the first is named. The library keeps the "--" that ends the
    // options among them.
    std::vector<std::string> unknown = app.remaining();
    std::erase(unknown, "--");
    if (!unknown.empty()) {
        const std::string& first = unknown.front();
        throw CommandLineError(
            "unknown " + std::string(first.starts_with("-") ? "option " : "argument ") + first);
    }
}

} // namespace vantorel::tools

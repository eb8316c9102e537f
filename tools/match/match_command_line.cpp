#include "tools/match/match_command_line.h"

#include <charconv>
#include <optional>
#include <string_view>

#include <CLI/CLI.hpp>

namespace vantorel::match {

namespace {

constexpr const char* kExitStatuses = R"(Exit status:
  0    the lens was matched and every output written
  1    the run failed: a photo unreadable or of another size, the board in fewer than two
       photos, a failed fit, an output that cannot be written (nothing is written then)
  2    a wrong command line
  128+n  ended by signal n (130 for SIGINT, 143 for SIGTERM))";

// A count of corners at the start of text, advancing past it; none unless 1 to 4 digits.
std::optional<int> cornerCount(std::string_view& text) {
    int count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    const auto digits = static_cast<size_t>(end - text.data());
    if (error != std::errc() || digits == 0 || digits > 4 || text[0] == '-') {
        return std::nullopt;
    }
    text.remove_prefix(digits);
    return count;
}

// COLSxROWS, each at least 2.
BoardSize parseBoard(const std::string& text) {
    std::string_view rest = text;
    const std::optional<int> columns = cornerCount(rest);
    const bool separated = !rest.empty() && (rest[0] == 'x' || rest[0] == 'X');
    if (separated) {
        rest.remove_prefix(1);
    }
    const std::optional<int> rows = separated ? cornerCount(rest) : std::nullopt;
    if (!columns || !rows || !rest.empty()) {
        throw CLI::ValidationError("--board", "'" + text + "' is not COLSxROWS, such as 9x6");
    }
    if (*columns < 2 || *rows < 2) {
        throw CLI::ValidationError("--board", "a board has at least 2 x 2 inner corners");
    }
    return {*columns, *rows};
}

// The options every tool shares, in one place so that they can move to the shared declarations.
void addCommonOptions(CLI::App& app, MatchOptions& options) {
    app.add_option("--module", options.modulePath,
                   "camera module file (default: the module built with this tool)")
        ->type_name("FILE");
    app.add_flag("--quiet", options.quiet, "print nothing but errors and warnings");
    app.set_version_flag("--version", std::string("vantorel-match ") + VANTOREL_VERSION);
}

void addOptions(CLI::App& app, MatchOptions& options, std::string& board) {
    app.add_option("photos", options.photos,
                   "two or more photos of the board (JPEG, PNG, TIFF, OpenEXR), one lens, one "
                   "size")
        ->required()
        ->expected(2, 100000);
    app.add_option("--board", board, "inner corners of the board along a row and a column")
        ->required()
        ->type_name("COLSxROWS");
    app.add_option("--square", options.squareSize,
                   "side of a square in metres; only scales the board poses")
        ->check(CLI::Range(1e-6, 1e3))
        ->capture_default_str()
        ->type_name("METRES");
    app.add_option("--film-height", options.filmHeight, "film height in metres")
        ->check(CLI::Range(1e-4, 10.0))
        ->capture_default_str()
        ->type_name("METRES");
    app.add_option("--film-width", options.filmWidth,
                   "film width in metres (default: from the height and the photos' aspect; "
                   "refused unless of their aspect)")
        ->check(CLI::Range(1e-4, 10.0))
        ->type_name("METRES");
    app.add_flag("--fix-shift", options.fixShift, "keep both film shifts at 0");
    app.add_option("--fix-distortion", options.fixedDistortion,
                   "hold the distortion at this value instead of fitting it")
        ->check(CLI::Range(-2.0, 2.0))
        ->type_name("VALUE");
    app.add_option("--save-camera", options.saveCamera,
                   "write the camera's state, as vantorel-render --load-camera reads it")
        ->type_name("FILE");
    app.add_option("--json", options.json, "write the match as JSON (- for standard output)")
        ->type_name("FILE");
    app.add_option("--report", options.report,
                   "write a PNG per photo with corners and residuals, and a plot of residual "
                   "against distance from the axis, into this existing folder")
        ->type_name("DIR");
    app.add_option("--stmap", options.stmap,
                   "write the ST-maps of the matched lens for the photos' size, as vantorel-stmap "
                   "makes them")
        ->type_name("FILE.exr");
}

} // namespace

ParsedCommandLine parseMatchCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    CLI::App app("Finds the camera's zoom factor, distortion and film shift from photos of a "
                 "chessboard.",
                 "vantorel-match");
    app.get_formatter()->column_width(30);
    app.footer(kExitStatuses);
    std::string board;
    addOptions(app, parsed.options, board);
    addCommonOptions(app, parsed.options);
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
        parsed.options.board = parseBoard(board);
    } catch (const CLI::CallForHelp&) {
        parsed.action = ParsedCommandLine::Action::Print;
        parsed.text = app.help();
    } catch (const CLI::CallForVersion& version) {
        parsed.action = ParsedCommandLine::Action::Print;
        parsed.text = version.what();
        parsed.text += '\n';
    } catch (const CLI::Error& error) {
        parsed.action = ParsedCommandLine::Action::Refuse;
        parsed.text =
            std::string("vantorel-match: ") + error.what() + "\nRun with --help for the options.\n";
    }
    return parsed;
}

} // namespace vantorel::match

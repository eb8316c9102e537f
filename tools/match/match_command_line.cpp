/*
 * Turns the arguments into MatchOptions with CLI11. describeCommandLine declares every option into
 * a fresh CLI::App, and both parseMatchCommandLine and matchUsageText call it, so the help text
 * shows exactly the options that are parsed. --board is taken through a callback that also sets
 * boardGiven, since a BoardSize of zeros cannot tell that the board is missing. checkRun then
 * requires the board, two photos and a valid ST-map name, but only when neither --help nor
 * --version was given.
 */
#include "tools/match/match_command_line.h"

#include <cctype>

#include "tools/common/command_line_options.h"
#include "tools/common/exit_status.h"
#include "tools/stmap/stmap_command_line.h"

namespace vantorel::match {

namespace {

constexpr const char* kUsage = "vantorel-match --board=COLSxROWS [options] PHOTO PHOTO...";

constexpr const char* kDescription =
    "Finds the Vantorel camera's zoom factor, distortion and film shift from photos of a "
    "chessboard taken through one lens at one focus and zoom, and measures the match through the "
    "rays of the camera module loaded from its file. The summary goes to standard output; every "
    "output is checked before the first photo is read, and nothing is written when the match "
    "fails.";

// The inner corners along a row or a column, as one side of COLSxROWS.
int cornerCount(std::string text, const std::string& board) {
    // A CLI11 validator returns an empty string when the text passes; being static, it is built
    // once.
    static const CLI::Validator count = tools::wholeNumber(2, 9999);
    if (const std::string reason = count(text); !reason.empty()) {
        // The error quotes the whole --board text, not only the side that failed.
        throw CLI::ValidationError("--board", "'" + board + "': " + reason);
    }
    return std::stoi(text);
}

BoardSize parseBoard(const std::string& text) {
    // The first x or X splits the text, in either case: 9x6 gives 9 and 6.
    const size_t separator = text.find_first_of("xX");
    // Requiring a digit at each end rejects x6, 9x and empty text before either side is read.
    if (text.empty() || separator == std::string::npos ||
        !std::isdigit(static_cast<unsigned char>(text.front())) ||
        !std::isdigit(static_cast<unsigned char>(text.back()))) {
        throw CLI::ValidationError("--board", "'" + text + "' is not COLSxROWS, such as 9x6");
    }
    return {cornerCount(text.substr(0, separator), text),
            cornerCount(text.substr(separator + 1), text)};
}

void addBoardOptions(CLI::App& app, MatchOptions& options, bool& boardGiven) {
    // All remaining positional arguments are the photos, and each must be a file name; their count
    // is checked in checkRun.
    app.add_option("photos", options.photos,
                   "two or more photos of the board (JPEG, PNG, TIFF, OpenEXR), one lens, one "
                   "size")
        ->check(tools::fileName())
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("PHOTO");
    // A callback, rather than a plain field, so that giving --board also sets boardGiven.
    app.add_option_function<std::string>(
           "--board",
           [&](const std::string& text) {
               options.board = parseBoard(text);
               boardGiven = true;
           },
           "inner corners of the board along a row and a column, each 2 to 9999 (required)")
        ->type_name("COLSxROWS")
        ->group("Board");
    // Scaling every corner by the square size scales each translation by the same factor and
    // leaves x/z and y/z unchanged, so the lens does not depend on it.
    app.add_option("--square", options.squareSize,
                   "side of a square in metres; only scales the board poses")
        ->check(tools::realNumber(1e-6, 1e3))
        ->type_name("M")
        ->capture_default_str()
        ->group("Board");
}

void addFitOptions(CLI::App& app, MatchOptions& options) {
    app.add_option("--film-height", options.filmHeight, "film height in metres")
        ->check(tools::realNumber(1e-4, 10.0))
        ->type_name("M")
        ->capture_default_str()
        ->group("Film");
    // When left empty, filmOf derives the width from the height and the photos' aspect.
    tools::addOptionalValue(app, "--film-width", options.filmWidth,
                            "film width in metres; refused unless of the photos' aspect, as "
                            "pixels are square")
        ->check(tools::realNumber(1e-4, 10.0))
        ->type_name("M")
        ->default_str("from the height and the photos' aspect")
        ->group("Film");
    tools::addSwitch(app, "--fix-shift", options.fixShift, "keep both film shifts at 0")
        ->group("Fit");
    // When given, fitLens starts the distortion at this value and holds it there through the
    // subset manifold.
    tools::addOptionalValue(app, "--fix-distortion", options.fixedDistortion,
                            "hold the distortion at this value instead of fitting it")
        ->check(tools::realNumber(-2.0, 2.0))
        ->type_name("X")
        ->default_str("fitted")
        ->group("Fit");
}

// Every output shares the file-name check, a type name and the Output group.
CLI::Option* addOutput(CLI::App& app, const std::string& name,
                       std::optional<std::filesystem::path>& field, const std::string& description,
                       const std::string& typeName) {
    return tools::addOptionalValue(app, name, field, description)
        ->check(tools::fileName())
        ->type_name(typeName)
        ->group("Output");
}

void addOutputOptions(CLI::App& app, MatchOptions& options) {
    addOutput(app, "--save-camera", options.saveCamera,
              "write the camera's state, as vantorel-render --load-camera, vantorel-stmap "
              "--load-camera and the lens explorer read it",
              "FILE");
    addOutput(app, "--json", options.json, "write the match as JSON (- for standard output)",
              "FILE");
    addOutput(app, "--report", options.report,
              "write into this existing folder NN-NAME.png for the NNth photo named NAME.*, with "
              "its corners and residuals, and residuals.png, the residuals against the distance "
              "from the optical axis",
              "DIR");
    addOutput(app, "--stmap", options.stmap,
              "write the ST-maps of the matched lens for the photos' size, as vantorel-stmap "
              "makes them",
              "FILE.exr");
}

void describeCommandLine(CLI::App& app, MatchOptions& options, bool& boardGiven) {
    tools::configureApp(app, "vantorel-match", kUsage);
    app.description(kDescription);
    addBoardOptions(app, options, boardGiven);
    addFitOptions(app, options);
    addOutputOptions(app, options);
    tools::addModuleOption(app, options.modulePath, "the one built with this program");
    tools::addMessageOptions(app, options.quiet, options.help, options.version,
                             "print nothing but errors and warnings");
    app.footer("Options take their value as --option VALUE or --option=VALUE. A progress line per "
               "photo goes to standard error once a run has taken a second.\n\n" +
               tools::exitStatusHelp("the lens was matched and every output written",
                                     "the match failed (a photo unreadable or of another size, "
                                     "the board in fewer than\n       two photos, a failed fit) "
                                     "or an output cannot be written; nothing was written"));
}

void checkRun(const MatchOptions& options, bool boardGiven) {
    // The board has no default, so running without one is a command-line error rather than a fit
    // on zero corners.
    if (!boardGiven) {
        throw tools::CommandLineError("no board: give its inner corners with --board=COLSxROWS");
    }
    if (options.photos.size() < 2) {
        throw tools::CommandLineError("the match needs two or more photos (got " +
                                      std::to_string(options.photos.size()) + ")");
    }
    // The ST-map file name must follow the stmap tool's own rule.
    if (options.stmap) {
        stmap::requireMapFileName(*options.stmap);
    }
}

} // namespace

MatchOptions parseMatchCommandLine(const std::vector<std::string>& arguments) {
    MatchOptions options;
    bool boardGiven = false;
    CLI::App app;
    describeCommandLine(app, options, boardGiven);
    tools::parseArguments(app, arguments);
    // Help and version skip the run checks, so --help works without a board or photos.
    if (!options.help && !options.version) {
        checkRun(options, boardGiven);
    }
    return options;
}

std::string matchUsageText() {
    // Fresh options and a fresh app, so the help text shows the defaults and never parsed values.
    MatchOptions options;
    bool boardGiven = false;
    CLI::App app;
    describeCommandLine(app, options, boardGiven);
    return tools::helpText(app);
}

} // namespace vantorel::match

/*
 * Adds the options several tools share to a CLI::App, each bound to a field of the caller's, which
 * must outlive parsing because the bindings and callbacks keep references to it. Most values go
 * through addOptionalValue, so a field stays empty unless its option is given. Each value gets a
 * check from command_line (realNumber, wholeNumber or fileName), a value name and sometimes a
 * default text, which configureApp's formatter turns into words in the help. The groups "Lens",
 * "Messages" and "Frames" gather options into their own help sections.
 */
#include "tools/common/command_line_options.h"

#include "tools/common/command_line.h"
#include "tools/common/frame_list.h"

namespace vantorel::tools {

namespace {

// Every lens value is an optional real number within its limits. The type name "X" is set here so
// that a caller can replace it afterwards, as the film sizes do with "M".
CLI::Option* addLensValue(CLI::App& app, const std::string& name, std::optional<double>& field,
                          double lowest, double highest, const std::string& description) {
    return addOptionalValue(app, name, field, description)
        ->check(realNumber(lowest, highest))
        ->type_name("X")
        ->group("Lens");
}

} // namespace

void addLensOptions(CLI::App& app, LensOptions& lens) {
    // The description already says "default", so the help adds only the check's limits,
    // realNumber(1e-4, 10.0) reading " (0.0001 to 10)".
    addLensValue(app, "--film-width", lens.filmWidth, 1e-4, 10.0,
                 "film width in metres (default 0.036)")
        ->type_name("M");
    addLensValue(app, "--film-height", lens.filmHeight, 1e-4, 10.0,
                 "film height in metres (default 0.024)")
        ->type_name("M");
    addLensValue(app, "--zoom-factor", lens.zoomFactor, 1e-3, 1000.0,
                 "zoom factor, as on the panel (default: a new camera's)");
    // The shifts are shares of the film size, so -10 to 10 allows a shift of up to ten film widths
    // or heights either way.
    addLensValue(app, "--horizontal-shift", lens.horizontalShift, -10.0, 10.0,
                 "film shift, share of the film width (default: a new camera's)");
    addLensValue(app, "--vertical-shift", lens.verticalShift, -10.0, 10.0,
                 "film shift, share of the film height (default: a new camera's)");
    addLensValue(app, "--distortion", lens.distortion, -100.0, 100.0,
                 "radial distortion amount (default: a new camera's)");
}

// Only an empty path is refused here. defaultText is help text only; the field stays empty without
// --module.
CLI::Option* addModuleOption(CLI::App& app, std::optional<std::filesystem::path>& module,
                             const std::string& defaultText) {
    return addOptionalValue(app, "--module", module, "the camera module file to load")
        ->check(fileName())
        ->type_name("FILE")
        ->default_str(defaultText);
}

// highest is 1024 unless the caller gives one. "every core" only labels the help, since the field
// stays empty when --threads is absent.
CLI::Option* addThreadsOption(CLI::App& app, std::optional<int>& threads, int highest) {
    return addOptionalValue(app, "--threads", threads, "threads doing the work")
        ->check(wholeNumber(1, highest))
        ->type_name("N")
        ->default_str("every core");
}

// configureApp removes the library's own help flag, so -h/--help is an ordinary switch. The tool
// must test help itself and print helpText.
void addMessageOptions(CLI::App& app, bool& quiet, bool& help, bool& version,
                       const std::string& quietText) {
    addSwitch(app, "-q,--quiet", quiet, quietText)->group("Messages");
    addSwitch(app, "-h,--help", help, "show this text and exit")->group("Messages");
    addSwitch(app, "--version", version, "show the version and exit")->group("Messages");
}

// Only an empty path is refused here; framePath gives '#' and streams their meaning.
CLI::Option* addOutputOption(CLI::App& app, std::optional<std::filesystem::path>& output,
                             const std::string& description) {
    return addOptionalValue(app, "-o,--output", output, description)
        ->check(fileName())
        ->type_name("PATH");
}

// This binds a plain double rather than an optional, so whatever the caller stored before parsing
// is the default, and capture_default_str shows it in the help.
CLI::Option* addOverscanOption(CLI::App& app, double& percent, const std::string& description) {
    return app.add_option("--overscan", percent, description)
        ->check(realNumber(0.0, 50.0))
        ->type_name("PERCENT")
        ->capture_default_str();
}

void addImageSizeOptions(CLI::App& app, std::optional<int>& width, std::optional<int>& height,
                         const std::string& defaultText) {
    addOptionalValue(app, "--width", width, "image width in pixels")
        ->check(wholeNumber(1, 16384))
        ->type_name("PX")
        ->default_str(defaultText);
    addOptionalValue(app, "--height", height, "image height in pixels")
        ->check(wholeNumber(1, 16384))
        ->type_name("PX")
        ->default_str(defaultText);
}

// The list is parsed as soon as the option is read, into sorted frames without duplicates, and
// parseFrameList throws CommandLineError for a bad one. The check against the scene's frames waits
// for selectedFrames, once the count is known.
void addFrameOptions(CLI::App& app, std::optional<std::vector<int>>& frameList, bool& skipExisting,
                     bool& printSceneFrames, const std::string& what) {
    app.add_option_function<std::string>(
           "--frame-range",
           [&frameList](const std::string& list) { frameList = parseFrameList(list); },
           "only these frames, counted from 0: 7, 1-100 (both ends included), 1-100x5 (every "
           "fifth), 1-10,20,30-40x2; up to 99999, each within the scene's frames")
        ->type_name("LIST")
        ->default_str("every frame")
        ->group("Frames");
    addSwitch(app, "--skip-existing", skipExisting,
              "leave the frames whose " + what + " is already there (to resume a job)")
        ->group("Frames");
    addSwitch(app, "--scene-frames", printSceneFrames,
              "print the scene's frame count and exit (for farm scripts that cut a chunk at the "
              "scene's end)")
        ->group("Frames");
}

// The formatting comes from the formatter app has, which is the wrapping one when configureApp set
// it up.
std::string helpText(const CLI::App& app) {
    return app.help();
}

} // namespace vantorel::tools

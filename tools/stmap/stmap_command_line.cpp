/*
 * Declares vantorel-stmap's options on a CLI11 app, parses an argument list into StmapOptions and
 * refuses options that cannot be combined. describeCommandLine is the one place the options are
 * declared. Both parseStmapCommandLine and stmapUsageText call it on a fresh app bound to a fresh
 * StmapOptions, so the help text and the parser cannot drift apart. Parsing fills the struct
 * through those bindings, and the combination checks run afterwards on the filled struct, except
 * when help, version or --scene-frames was asked for.
 */
#include "tools/stmap/stmap_command_line.h"

#include <algorithm>
#include <cctype>

#include "tools/common/command_line.h"
#include "tools/common/command_line_options.h"
#include "tools/common/exit_status.h"
#include "tools/common/frame_list.h"

namespace vantorel::stmap {

namespace {

constexpr const char* kUsage =
    R"(vantorel-stmap -o FILE.exr [lens options] [image options]
       vantorel-stmap -o FILE.exr --scene SCENE.json [--frame N] [image options]
       vantorel-stmap -o 'FILE.####.exr' --scene SCENE.json --frame-range LIST [--skip-existing]
                      [image options]
       vantorel-stmap -o FILE.exr --load-camera CAMERA [--film-width M --film-height M]
                      [image options])";

constexpr const char* kDescription =
    R"(Writes the Vantorel camera's lens distortion as ST-maps, computed from the rays of the camera module loaded from its file as a host loads it. One OpenEXR file, four 32-bit float channels, PIZ compressed (lossless, the format's wavelet coding):
  R, G  undistort map: for each pixel of the undistorted image (the same camera with distortion 0), the position in the distorted image that shows the same ray
  B, A  redistort map: for each pixel of the distorted image, the position in the undistorted image
Positions are normalised to the display window: column i, row j from the top of a W x H image has its centre at s = (i + 0.5) / W, t = 1 - (j + 0.5) / H; (0, 0) is the bottom-left corner, (1, 1) the top-right one. Pixels without a preimage (amounts beyond -1...1 can fold the mapping) hold -1000000 in both channels of their map; the summary counts them. The lens parameters are written into the file's header.

The lens is a new camera's as the module makes it, changed by the lens options; or a scene's at one frame (--scene, --frame) or at each frame of a list (--frame-range, one file per frame, for a lens animated over a shot); or a camera state saved by vantorel-render --save-camera (--load-camera).)";

constexpr const char* kOutputText =
    "the map to write, an .exr file; each run of # in the name becomes the frame number, padded "
    "with zeros (lens.####.exr -> lens.0007.exr); without #, the maps of a --frame-range are "
    "NAME_0000.exr, NAME_0001.exr, ... An existing regular file is replaced, nothing else is";

// Registers the lens sources other than the lens options: a scene with one frame or a frame list,
// or a saved camera state. Conflicts between them are refused later, in checkCombinations, not by
// the parser.
void addLensSources(CLI::App& app, StmapOptions& options) {
    tools::addOptionalValue(app, "--scene", options.scenePath,
                            "take film size, image size and lens from a scene file instead")
        ->check(tools::fileName())
        ->type_name("FILE")
        ->group("Scene");
    // default_str only changes the help text, so options.frame stays empty when --frame is absent.
    // checkCombinations relies on that to tell a given --frame from the default.
    tools::addOptionalValue(app, "--frame", options.frame, "the scene's frame whose lens is mapped")
        ->check(tools::wholeNumber(0, 99999))
        ->type_name("N")
        ->default_str("0")
        ->group("Frames");
    tools::addFrameOptions(app, options.frameList, options.skipExisting, options.printSceneFrames,
                           "map file");
    tools::addOptionalValue(app, "--load-camera", options.loadCamera,
                            "take the lens from a camera state saved by vantorel-render "
                            "--save-camera instead")
        ->check(tools::fileName())
        ->type_name("FILE")
        ->group("Lens");
}

// The order matters only for the help layout. Every option writes straight into the bound
// StmapOptions, which must outlive the app's parse.
void describeCommandLine(CLI::App& app, StmapOptions& options) {
    tools::configureApp(app, "vantorel-stmap", kUsage);
    app.description(kDescription);
    tools::addOutputOption(app, options.output, kOutputText)->group("Output");
    tools::addLensOptions(app, options);
    addLensSources(app, options);
    tools::addImageSizeOptions(app, options.width, options.height,
                               "600 x 400, or the scene's image size");
    tools::addOverscanOption(app, options.overscanPercent,
                             "data window larger than the display window by this share of the "
                             "width and height on each side; positions stay normalised to the "
                             "display window");
    tools::addThreadsOption(app, options.threads);
    tools::addModuleOption(app, options.modulePath, "the one built with this program");
    tools::addMessageOptions(app, options.quiet, options.help, options.version);
    app.footer("Options take their value as --option VALUE or --option=VALUE.\n\n" +
               tools::exitStatusHelp("the maps were written (or every frame's file was already "
                                     "there with --skip-existing)",
                                     "they could not be made or written (module, scene, camera "
                                     "file or output)"));
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127. For example, ".EXR"
// becomes ".exr", so the extension check ignores case.
std::string lowercase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A missing -o is reported here rather than by the parser, so help and version requests still work
// without it.
void checkOutputName(const StmapOptions& o) {
    if (!o.output) {
        throw StmapCommandLineError("no output: name the map with -o FILE.exr");
    }
    requireMapFileName(*o.output);
}

// The checks run in order and the first conflict found is the one reported. With --scene,
// --load-camera and --zoom-factor all given, only the --scene/--load-camera message appears. The
// output name is checked last.
void checkCombinations(const StmapOptions& o) {
    if (o.scenePath && o.loadCamera) {
        throw StmapCommandLineError("--scene and --load-camera both name the lens: give one");
    }
    // The message names whichever file source was given. The first check has already ruled out
    // both being present at once.
    if ((o.scenePath || o.loadCamera) && o.anyLensParameter()) {
        throw StmapCommandLineError(
            std::string(o.scenePath ? "--scene" : "--load-camera") +
            " takes the lens from the file: it does not combine with --zoom-factor, "
            "--horizontal-shift, --vertical-shift or --distortion");
    }
    if (o.scenePath && o.anyFilmSize()) {
        throw StmapCommandLineError("--scene takes the film size from the scene: it does not "
                                    "combine with --film-width or --film-height");
    }
    // Frames only make sense for a scene, so --frame 3 alone is refused even though it passed its
    // 0..99999 range check.
    if ((o.frame || o.frameList) && !o.scenePath) {
        throw StmapCommandLineError("--frame and --frame-range pick frames of a --scene");
    }
    if (o.frame && o.frameList) {
        throw StmapCommandLineError("--frame names one frame and --frame-range a list: give one");
    }
    checkOutputName(o);
}

} // namespace

StmapOptions parseStmapCommandLine(const std::vector<std::string>& arguments) {
    StmapOptions options;
    CLI::App app;
    describeCommandLine(app, options);
    tools::parseArguments(app, arguments);
    // --scene-frames needs a scene even though it skips the other combination checks, because
    // counting frames is all it does.
    if (options.printSceneFrames && !options.scenePath) {
        throw StmapCommandLineError("--scene-frames counts the frames of a --scene");
    }
    // Skipping the checks here lets -h, --version or --scene-frames work without -o, which
    // checkOutputName would otherwise demand.
    if (!options.help && !options.version && !options.printSceneFrames) {
        checkCombinations(options);
    }
    return options;
}

void requireMapFileName(const std::filesystem::path& output) {
    // Standard output, a device or a FIFO takes the one map file under its own name.
    if (!tools::isStream(output) && lowercase(output.extension().string()) != ".exr") {
        throw StmapCommandLineError(output.string() + ": ST-maps are OpenEXR files; name it .exr");
    }
}

// The app and the options are throwaway, built only so tools::helpText sees exactly the
// declarations that parsing uses.
std::string stmapUsageText() {
    StmapOptions options;
    CLI::App app;
    describeCommandLine(app, options);
    return tools::helpText(app);
}

} // namespace vantorel::stmap

/*
 * Builds the renderer's command line on a CLI::App whose options are bound directly to the fields
 * of one Options value, grouped under Output, Frames, Picture and Camera, with a footer ending in
 * the exit-status help. describeCommandLine does all the registering; parseCommandLine and
 * usageText each run it on a fresh app and a fresh Options, so the parser and the help text come
 * from the same steps. parseCommandLine then lets tools::parseArguments fill the bound fields and
 * returns them, and versionText joins the program name to the compiled-in version.
 */
#include "render/command_line.h"

#include "tools/common/command_line.h"
#include "tools/common/command_line_options.h"
#include "tools/common/exit_status.h"

namespace vantorel::render {

namespace {

constexpr const char* kDescription =
    "Renders a scene through the Vantorel camera module, loaded from its file as a host loads "
    "it. Without a scene file it renders the embedded default scene.";

// Help text only: nothing in this file checks the folder, format or numbering rules it states.
constexpr const char* kOutputText =
    "the picture to write, or the folder for it: a PATH ending in / is a folder, created if "
    "missing; any other folder must exist. The format follows the extension: .png, or .exr "
    "(OpenEXR: linear RGB, half floats, ZIP, with the camera in its header); \"-\" writes one "
    "picture as PNG to standard output, as a device or a FIFO takes one picture. Each run of # in "
    "the name becomes the frame number, padded with zeros (shot.####.png -> shot.0007.png); "
    "without #, the frames of an animation are NAME_0000.png, NAME_0001.png, ... An existing file "
    "is replaced whole or not at all.";

// Ends in a blank line because exitStatusHelp is appended right after it in describeCommandLine.
constexpr const char* kFooter =
    "Options take their value as --option VALUE or --option=VALUE. Progress goes to standard "
    "error: a bar on a terminal, otherwise a line at every tenth of a single frame or one line "
    "per frame; a summary goes to standard output (to standard error when the picture does).\n\n";

void addOutputOptions(CLI::App& app, Options& options) {
    // options.output is an empty optional, so there is no value to capture; default_str only sets
    // what the help prints as the default.
    tools::addOutputOption(app, options.output, kOutputText)
        ->default_str("out/SCENE.png (vantorel.png, gallery.png)")
        ->group("Output");
    tools::addSwitch(app, "--png16", options.linear16,
                     "write 16-bit linear PNG instead of 8-bit sRGB")
        ->group("Output");
    tools::addSwitch(app, "--exr-float", options.exrFloat,
                     "write OpenEXR with 32-bit float channels instead of half floats")
        ->group("Output");
    tools::addOverscanOption(app, options.overscanPercent,
                             "render this share of the width and height more on each side: an "
                             "OpenEXR file keeps the display window and holds the rest in its "
                             "data window, a PNG gets the larger canvas")
        ->group("Output");
}

void addPictureOptions(CLI::App& app, Options& options) {
    // Absent stays std::nullopt; a given value must pass tools::wholeNumber(1, 100000) before it
    // is stored.
    tools::addOptionalValue(app, "--frames", options.frames, "the scene's frame count")
        ->check(tools::wholeNumber(1, 100000))
        ->type_name("N")
        ->default_str("the scene's")
        ->group("Frames");
    tools::addImageSizeOptions(app, options.width, options.height, "the scene's");
    // addImageSizeOptions registers --width and --height itself, so they are found again by name
    // to regroup them; CLI11's get_option throws if either name is not registered.
    app.get_option("--width")->group("Picture");
    app.get_option("--height")->group("Picture");
    tools::addOptionalValue(app, "--samples", options.samples, "camera rays per pixel")
        ->check(tools::wholeNumber(1, 4096))
        ->type_name("N")
        ->default_str("the scene's")
        ->group("Picture");
    // seed is a plain uint64_t that starts at 1, not an optional, so capture_default_str prints
    // that current value in the help.
    app.add_option("--seed", options.seed, "seed of the sample patterns")
        ->check(tools::seedNumber())
        ->type_name("N")
        ->capture_default_str()
        ->group("Picture");
    tools::addThreadsOption(app, options.threads)->group("Picture");
    tools::addSwitch(app, "--gallery", options.gallery,
                     "write a contact sheet of the scene under a row of lens settings")
        ->group("Picture");
}

void addCameraOptions(CLI::App& app, Options& options) {
    tools::addOptionalValue(app, "--save-camera", options.saveCamera,
                            "store the camera's state through the module's save")
        ->check(tools::fileName())
        ->type_name("FILE")
        ->group("Camera");
    tools::addOptionalValue(app, "--load-camera", options.loadCamera,
                            "restore the camera's state through the module's load before rendering")
        ->check(tools::fileName())
        ->type_name("FILE")
        ->group("Camera");
    tools::addModuleOption(app, options.modulePath, "the one installed or built with this program")
        ->group("Camera");
}

// Options are registered in the order the help lists them, and every option keeps a reference into
// options, which must outlive app.
void describeCommandLine(CLI::App& app, Options& options) {
    tools::configureApp(app, "vantorel-render");
    app.description(kDescription);
    // The only positional argument; an empty type_name keeps a type placeholder out of the usage
    // line.
    tools::addOptionalValue(app, "SCENE", options.scenePath, "the scene file (JSON)")
        ->check(tools::fileName())
        ->type_name("")
        ->default_str("the embedded default scene");
    addOutputOptions(app, options);
    tools::addFrameOptions(app, options.frameList, options.skipExisting, options.printSceneFrames,
                           "file");
    addPictureOptions(app, options);
    addCameraOptions(app, options);
    tools::addMessageOptions(app, options.quiet, options.help, options.version);
    // The first text is what success means and the second what failure means.
    app.footer(std::string(kFooter) +
               tools::exitStatusHelp("written (or every frame already there with "
                                     "--skip-existing)",
                                     "failed (scene, camera, module or output; the message names "
                                     "the file and the reason)"));
}

} // namespace

// options outlives app within this function, so every binding stays valid through the parse;
// tools::parseArguments is the step that throws on a bad argument, and --help or --version only
// set their flags here.
Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    CLI::App app;
    describeCommandLine(app, options);
    tools::parseArguments(app, arguments);
    return options;
}

std::string usageText() {
    // A throwaway Options exists only to give the bindings a target, so the defaults shown are
    // those of a fresh Options.
    Options options;
    CLI::App app;
    describeCommandLine(app, options);
    return tools::helpText(app);
}

std::string versionText() {
    // VANTOREL_VERSION must expand to a string literal, because it is joined to the others at
    // compile time.
    return "vantorel-render " VANTOREL_VERSION "\n";
}

} // namespace vantorel::render

#include "tools/stmap/stmap_command_line.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>

namespace vantorel::stmap {

namespace {

double parseReal(const std::string& option, const std::string& text, double lowest,
                 double highest) {
    double value = 0.0;
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    if (text.empty() || !(stream >> value) || !stream.eof() || !std::isfinite(value)) {
        throw StmapCommandLineError(option + ": not a number: \"" + text + "\"");
    }
    if (value < lowest || value > highest) {
        std::ostringstream range;
        range << option << ": must be between " << lowest << " and " << highest << " (got " << text
              << ")";
        throw StmapCommandLineError(range.str());
    }
    return value;
}

int parseWhole(const std::string& option, const std::string& text, int lowest, int highest) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw StmapCommandLineError(option + ": not a whole number: \"" + text + "\"");
    }
    if (value < lowest || value > highest) {
        throw StmapCommandLineError(option + ": must be between " + std::to_string(lowest) +
                                    " and " + std::to_string(highest) + " (got " + text + ")");
    }
    return value;
}

using Setter = std::function<void(StmapOptions&, const std::string&, const std::string&)>;

const std::map<std::string, Setter>& valueOptions() {
    using O = StmapOptions;
    using S = const std::string;
    static const std::map<std::string, Setter> options = {
        {"--output", [](O& o, S&, S& v) { o.output = v; }},
        {"--scene", [](O& o, S&, S& v) { o.scenePath = v; }},
        {"--frame", [](O& o, S& n, S& v) { o.frame = parseWhole(n, v, 0, 1000000); }},
        {"--load-camera", [](O& o, S&, S& v) { o.loadCamera = v; }},
        {"--module", [](O& o, S&, S& v) { o.modulePath = v; }},
        {"--film-width", [](O& o, S& n, S& v) { o.filmWidth = parseReal(n, v, 1e-4, 10.0); }},
        {"--film-height", [](O& o, S& n, S& v) { o.filmHeight = parseReal(n, v, 1e-4, 10.0); }},
        {"--zoom-factor", [](O& o, S& n, S& v) { o.zoomFactor = parseReal(n, v, 1e-3, 1000.0); }},
        {"--horizontal-shift",
         [](O& o, S& n, S& v) { o.horizontalShift = parseReal(n, v, -10.0, 10.0); }},
        {"--vertical-shift",
         [](O& o, S& n, S& v) { o.verticalShift = parseReal(n, v, -10.0, 10.0); }},
        {"--distortion", [](O& o, S& n, S& v) { o.distortion = parseReal(n, v, -100.0, 100.0); }},
        {"--width", [](O& o, S& n, S& v) { o.width = parseWhole(n, v, 1, 16384); }},
        {"--height", [](O& o, S& n, S& v) { o.height = parseWhole(n, v, 1, 16384); }},
        {"--overscan", [](O& o, S& n, S& v) { o.overscanPercent = parseReal(n, v, 0.0, 50.0); }},
        {"--threads", [](O& o, S& n, S& v) { o.threads = parseWhole(n, v, 1, 1024); }},
    };
    return options;
}

void checkCombinations(const StmapOptions& o) {
    if (o.scenePath && o.loadCamera) {
        throw StmapCommandLineError("--scene and --load-camera both name the lens: give one");
    }
    const bool lensOptions = o.zoomFactor || o.horizontalShift || o.verticalShift || o.distortion;
    if ((o.scenePath || o.loadCamera) && lensOptions) {
        throw StmapCommandLineError(
            std::string(o.scenePath ? "--scene" : "--load-camera") +
            " takes the lens from the file: it does not combine with --zoom-factor, "
            "--horizontal-shift, --vertical-shift or --distortion");
    }
    if (o.scenePath && (o.filmWidth || o.filmHeight)) {
        throw StmapCommandLineError("--scene takes the film size from the scene: it does not "
                                    "combine with --film-width or --film-height");
    }
    if (o.frame && !o.scenePath) {
        throw StmapCommandLineError("--frame picks a frame of a --scene");
    }
    if (!o.output) {
        throw StmapCommandLineError("no output: name the map with -o FILE.exr");
    }
}

} // namespace

StmapOptions parseStmapCommandLine(const std::vector<std::string>& arguments) {
    StmapOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::optional<std::string> value;
        if (argument.starts_with("--") && argument.find('=') != std::string::npos) {
            value = argument.substr(argument.find('=') + 1);
            argument.resize(argument.find('='));
        }
        if (argument == "-o") {
            argument = "--output";
        }
        const auto setter = valueOptions().find(argument);
        if (setter != valueOptions().end()) {
            if (!value) {
                if (i + 1 == arguments.size()) {
                    throw StmapCommandLineError(argument + ": needs a value");
                }
                value = arguments[++i];
            }
            setter->second(options, argument, *value);
        } else if (value) {
            throw StmapCommandLineError(argument + " takes no value");
        } else if (argument == "-h" || argument == "--help") {
            options.help = true;
        } else if (argument == "--version") {
            options.version = true;
        } else if (argument == "-q" || argument == "--quiet") {
            options.quiet = true;
        } else {
            throw StmapCommandLineError(
                "unknown " + std::string(argument.starts_with("-") ? "option " : "argument ") +
                argument);
        }
    }
    if (!options.help && !options.version) {
        checkCombinations(options);
    }
    return options;
}

std::string stmapUsageText() {
    return R"(usage: vantorel-stmap -o FILE.exr [lens options] [image options]
       vantorel-stmap -o FILE.exr --scene SCENE.json [--frame N] [image options]
       vantorel-stmap -o FILE.exr --load-camera CAMERA [--film-width M --film-height M]
                      [image options]

Writes the Vantorel camera's lens distortion as ST-maps, computed from the rays of the camera
module loaded from its file as a host loads it. One OpenEXR file, four 32-bit float channels,
PIZ compressed:
  R, G  undistort map: for each pixel of the undistorted image (the same camera with
        distortion 0), the position in the distorted image that shows the same ray
  B, A  redistort map: for each pixel of the distorted image, the position in the
        undistorted image
Positions are normalised to the display window: column i, row j from the top of a W x H
image has its centre at s = (i + 0.5) / W, t = 1 - (j + 0.5) / H; (0, 0) is the bottom-left
corner, (1, 1) the top-right one. Pixels without a preimage (amounts beyond -1...1 can fold
the mapping) hold -1000000 in both channels of their map; the summary counts them. The lens
parameters are written into the file's header.

Lens (default: the camera's defaults):
  --film-width M        film width in metres, 0.0001 to 10 (default 0.036)
  --film-height M       film height in metres, 0.0001 to 10 (default 0.024)
  --zoom-factor Z       0.001 to 1000 (default 2)
  --horizontal-shift F  film shift as a fraction of the film width, -10 to 10 (default 0)
  --vertical-shift F    film shift as a fraction of the film height, -10 to 10 (default 0)
  --distortion D        distortion amount, -100 to 100 (default 0)
  --scene FILE          take film size, image size and lens from a scene file instead
  --frame N             the scene's frame whose lens is mapped, 0 to 1000000 (default 0)
  --load-camera FILE    take the lens from a camera state saved by vantorel-render
                        --save-camera instead
Image:
  --width PX, --height PX  display window in pixels, 1 to 16384 (default 600 x 400, or
                        the scene's image size)
  --overscan PERCENT    data window larger than the display window by this share of the
                        width and height on each side, 0 to 50 (default 0); positions stay
                        normalised to the display window
Output and running:
  -o, --output FILE.exr the map to write; an existing regular file is replaced, nothing
                        else is
  --threads N           threads computing the maps, 1 to 1024 (default: every core)
  --module FILE         the camera module to load (default: the one built with this program)
  -q, --quiet           print nothing but errors
  --version             show the version
  -h, --help            show this text
Options take their value as --option VALUE or --option=VALUE.

Exit status: 0 the map was written; 1 it could not be made or written (module, scene,
camera file or output); 2 the command line is wrong.
)";
}

} // namespace vantorel::stmap

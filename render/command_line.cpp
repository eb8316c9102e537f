#include "render/command_line.h"

#include <charconv>
#include <functional>
#include <map>
#include <optional>

#include "render/frame_list.h"

namespace vantorel::render {

namespace {

template <class Number> Number parseNumber(const std::string& option, const std::string& text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw CommandLineError(option + ": not a whole number: \"" + text + "\"");
    }
    return value;
}

int parseCount(const std::string& option, const std::string& text, int lowest, int highest) {
    const int value = parseNumber<int>(option, text);
    if (value < lowest || value > highest) {
        throw CommandLineError(option + ": must be between " + std::to_string(lowest) + " and " +
                               std::to_string(highest) + " (got " + text + ")");
    }
    return value;
}

std::string nonEmpty(const std::string& option, const std::string& text) {
    if (text.empty()) {
        throw CommandLineError(option + ": needs a file name, not an empty one");
    }
    return text;
}

const std::map<std::string, bool Options::*>& switches() {
    static const std::map<std::string, bool Options::*> switches = {
        {"-h", &Options::help},           {"--help", &Options::help},
        {"--version", &Options::version}, {"-q", &Options::quiet},
        {"--quiet", &Options::quiet},     {"--png16", &Options::linear16},
        {"--gallery", &Options::gallery}, {"--skip-existing", &Options::skipExisting},
    };
    return switches;
}

using ValueSetter = std::function<void(Options&, const std::string& option, const std::string&)>;

const std::map<std::string, ValueSetter>& valueOptions() {
    static const std::map<std::string, ValueSetter> options = {
        {"--output", [](Options& o, auto& n, auto& v) { o.output = nonEmpty(n, v); }},
        {"--module", [](Options& o, auto& n, auto& v) { o.modulePath = nonEmpty(n, v); }},
        {"--width", [](Options& o, auto& n, auto& v) { o.width = parseCount(n, v, 1, 16384); }},
        {"--height", [](Options& o, auto& n, auto& v) { o.height = parseCount(n, v, 1, 16384); }},
        {"--samples", [](Options& o, auto& n, auto& v) { o.samples = parseCount(n, v, 1, 4096); }},
        {"--frames", [](Options& o, auto& n, auto& v) { o.frames = parseCount(n, v, 1, 100000); }},
        {"--threads", [](Options& o, auto& n, auto& v) { o.threads = parseCount(n, v, 1, 1024); }},
        {"--seed", [](Options& o, auto& n, auto& v) { o.seed = parseNumber<uint64_t>(n, v); }},
        {"--frame-range", [](Options& o, auto&, auto& v) { o.frameList = parseFrameList(v); }},
        {"--save-camera", [](Options& o, auto& n, auto& v) { o.saveCamera = nonEmpty(n, v); }},
        {"--load-camera", [](Options& o, auto& n, auto& v) { o.loadCamera = nonEmpty(n, v); }},
    };
    return options;
}

} // namespace

Options parseCommandLine(const std::vector<std::string>& arguments) {
    Options options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string argument = arguments[i];
        std::optional<std::string> value;
        if (argument == "-o") {
            argument = "--output";
        } else if (const size_t equals = argument.find('=');
                   argument.starts_with("--") && equals != std::string::npos) {
            value = argument.substr(equals + 1);
            argument.resize(equals);
        }
        if (auto flag = switches().find(argument); flag != switches().end()) {
            if (value) {
                throw CommandLineError(argument + ": takes no value");
            }
            options.*(flag->second) = true;
        } else if (auto setter = valueOptions().find(argument); setter != valueOptions().end()) {
            if (!value && i + 1 == arguments.size()) {
                throw CommandLineError(argument + ": needs a value");
            }
            setter->second(options, argument, value ? *value : arguments[++i]);
        } else if (argument.starts_with("-")) {
            throw CommandLineError("unknown option " + argument);
        } else if (options.scenePath) {
            throw CommandLineError("one scene file only (got " + options.scenePath->string() +
                                   " and " + argument + ")");
        } else {
            options.scenePath = nonEmpty("the scene file", argument);
        }
    }
    return options;
}

std::string usageText() {
    return R"(usage: vantorel-render [SCENE.json] [options]

Renders a scene through the Vantorel camera module, loaded from its file as a host loads it.
Without a scene file it renders the embedded default scene. Options take their value as
--option VALUE or --option=VALUE.

Output
  -o, --output PATH     the picture to write, or the folder for it: a PATH ending in / is a
                        folder, created if missing; any other folder must exist. The format
                        follows the extension: .png (.exr is not written yet). "-" writes one
                        picture as PNG to standard output. Default: out/ as SCENE.png, named
                        after the scene file (vantorel.png for the embedded scene, gallery.png
                        for --gallery). Each run of # in the name becomes the frame number,
                        padded with zeros (shot.####.png -> shot.0007.png); without #, the
                        frames of an animation are NAME_0000.png, NAME_0001.png, ...
                        An existing file is replaced whole or not at all; a device, a FIFO
                        or the file behind a symbolic link is written through.
  --png16               write 16-bit linear PNG instead of 8-bit sRGB
  --skip-existing       leave the frames whose file is already there (to resume a job)

Frames
  --frame-range LIST    render only these frames, counted from 0: 7, 1-100 (both ends
                        included), 1-100x5 (every fifth), 1-10,20,30-40x2; up to 99999, each
                        within the scene's frames. Default: every frame. A frame is the same
                        picture whichever run, range or thread count renders it.
  --frames N            the scene's frame count, 1 to 100000 (default: the scene's)

Picture
  --width N, --height N image size in pixels, 1 to 16384 (default: the scene's)
  --samples N           camera rays per pixel, 1 to 4096 (default: the scene's)
  --seed N              seed of the sample patterns, 0 to 2^64-1 (default 1)
  --threads N           render threads, 1 to 1024 (default: every core)
  --gallery             write a contact sheet of the scene under a row of lens settings

Camera
  --save-camera FILE    store the camera's state through the module's save
  --load-camera FILE    restore the camera's state through the module's load before rendering
  --module FILE         the camera module to load (default: the one installed or built with
                        this program)

Messages
  -q, --quiet           print nothing but errors
  -h, --help            show this text and exit
  --version             show the version and exit

Progress goes to standard error: a bar on a terminal, otherwise a line at every tenth of a
single frame or one line per frame; a summary goes to standard output (to standard error
when the picture does).

Exit status: 0 written (or every frame already there with --skip-existing), 1 failed (scene,
camera, module or output; the message names the file and the reason), 2 bad command line,
130 interrupted (SIGINT), 143 terminated (SIGTERM); an interrupted run leaves no partial file.
)";
}

std::string versionText() {
    return "vantorel-render " VANTOREL_VERSION "\n";
}

} // namespace vantorel::render

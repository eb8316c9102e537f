#include "tools/explore/explore_command_line.h"

#include <charconv>
#include <functional>
#include <map>

namespace vantorel::explore {

namespace {

int parseCount(const std::string& option, const std::string& text, int lowest, int highest) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        throw CommandLineError(option + ": not a whole number: \"" + text + "\"");
    }
    if (value < lowest || value > highest) {
        throw CommandLineError(option + ": must be between " + std::to_string(lowest) + " and " +
                               std::to_string(highest) + " (got " + text + ")");
    }
    return value;
}

using Setter = std::function<void(CommandLine&, const std::string& option, const std::string&)>;

const std::map<std::string, Setter>& valueOptions() {
    static const std::map<std::string, Setter> options = {
        {"--module", [](CommandLine& c, auto&, auto& v) { c.module = v; }},
        {"--output", [](CommandLine& c, auto&, auto& v) { c.outputFolder = v; }},
        {"--bind", [](CommandLine& c, auto&, auto& v) { c.bind = v; }},
        {"--port", [](CommandLine& c, auto& n, auto& v) { c.port = parseCount(n, v, 0, 65535); }},
        {"--preview-width",
         [](CommandLine& c, auto& n, auto& v) { c.previewWidth = parseCount(n, v, 64, 1920); }},
        {"--threads",
         [](CommandLine& c, auto& n, auto& v) { c.threads = parseCount(n, v, 1, 256); }},
        // The session's limits and its token.
        {"--token-file", [](CommandLine& c, auto&, auto& v) { c.tokenFile = v; }},
        {"--max-files",
         [](CommandLine& c, auto& n, auto& v) { c.maxFiles = parseCount(n, v, 1, 99999); }},
        {"--min-free-space", [](CommandLine& c, auto& n,
                                auto& v) { c.minFreeMebibytes = parseCount(n, v, 0, 1 << 24); }},
    };
    return options;
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const std::size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        if (argument == "-h" || argument == "--help") {
            line.help = true;
        } else if (argument == "--version") {
            line.version = true;
        } else if (argument == "--quiet") {
            line.quiet = true;
        } else if (auto setter = valueOptions().find(name); setter != valueOptions().end()) {
            if (equals == std::string::npos && i + 1 == arguments.size()) {
                throw CommandLineError(name + ": needs a value");
            }
            setter->second(line, name,
                           equals == std::string::npos ? arguments[++i]
                                                       : argument.substr(equals + 1));
        } else if (argument.starts_with("-")) {
            throw CommandLineError("unknown option " + name);
        } else if (line.scene) {
            throw CommandLineError("one scene file only (got " + line.scene->string() + " and " +
                                   argument + ")");
        } else {
            line.scene = argument;
        }
    }
    return line;
}

std::string usageText() {
    return R"(usage: vantorel-explore [SCENE.json] [options]

Serves a page with the camera module's own panel beside a live preview through the module's
rays. Without a scene file the renderer's default scene is shown. Stop it with Ctrl-C.

options:
  --port=N            port to listen on, 0 for any free one (default 8080, 0-65535)
  --bind=ADDRESS      address to listen on (default 127.0.0.1, this machine only)
  --module=FILE       the camera module to load (default: the one built with the explorer)
  --output=FOLDER     where "Render full frame" writes explore-NNNN.png or .exr and "Export
                      ST-maps" explore-NNNN-stmap.exr; without it the page offers neither.
                      Existing files are never replaced.
  --preview-width=N   largest preview width in pixels, the height follows the film; the page
                      shows it smaller where the window is narrower (default 1280, 64-1920)
  --threads=N         preview and render threads (default: every core, 1-256)
  --max-files=N       files one session may write into the output folder (default 200,
                      1-99999)
  --min-free-space=MIB  refuse to write while the output folder's disk has less than this
                      many MiB free (default 1024, 0-16777216)
  --token-file=FILE   take the session token from the first line of FILE (16-128 letters,
                      digits, '-' or '_') instead of a new random one, so that an open page
                      keeps working after a restart
  --quiet             print only the address
  --help, --version

It prints "Serving http://ADDRESS:PORT/?token=TOKEN" once it listens. Only that address opens a
working page: every request that changes something must carry the token, and requests whose
Host is not the server's own address are refused (403). Idle or half-sent requests are closed
after 2 seconds; 256 connections are served at once and 256 more wait.

exit statuses:
  0  stopped by Ctrl-C or SIGTERM
  2  bad arguments
  3  the scene file cannot be used
  4  the camera module cannot be used
  5  cannot listen on the address and port
  6  the output folder cannot be used
)";
}

} // namespace vantorel::explore

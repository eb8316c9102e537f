/*
 * Declares vantorel-explore's options on a CLI11 app and binds each one to a field of CommandLine,
 * so parsing fills the struct directly. parseCommandLine and usageText build the same description
 * on a fresh app and a default CommandLine, so the help shows the defaults the parser starts from.
 */
#include "tools/explore/explore_command_line.h"

#include "tools/common/command_line.h"
#include "tools/common/command_line_options.h"
#include "tools/common/exit_status.h"

namespace vantorel::explore {

namespace {

// Shown as the help's description; the figures it quotes are text only and are read by none of the
// options below.
constexpr const char* kDescription =
    "Serves a page with the camera module's own panel beside a live preview through the "
    "module's rays. Without a scene file the renderer's default scene is shown. Stop it with "
    "Ctrl-C. It prints \"Serving http://ADDRESS:PORT/?token=TOKEN\" once it listens. Only that "
    "address opens a working page: every request that changes something must carry the token, "
    "and requests whose Host is not the server's own address are refused (403). Idle or "
    "half-sent requests are closed after 2 seconds; 256 connections are served at once and 256 "
    "more wait.";

// Rows appended to the shared exit-status help; they must stay in step with kExitBadScene through
// kExitBadOutputFolder (3 to 6) in the header.
constexpr const char* kOwnExitStatuses = R"(  3    the scene file cannot be used
  4    the camera module cannot be used
  5    cannot listen on the address and port
  6    the output folder cannot be used
)";

void addServerOptions(CLI::App& app, CommandLine& line) {
    // Accepts 0 to 65535 inclusive; 0 asks for any free port, and capture_default_str shows the
    // default 8080 in the help.
    app.add_option("--port", line.port, "port to listen on, 0 for any free one")
        ->check(tools::wholeNumber(0, 65535))
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--bind", line.bind, "address to listen on (127.0.0.1: this machine only)")
        ->type_name("ADDRESS")
        ->capture_default_str();
    // Without --output, outputFolder stays empty: the explorer then reports no render action to
    // the page and refuses writes with 404.
    tools::addOptionalValue(app, "--output", line.outputFolder,
                            "where \"Render full frame\" writes explore-NNNN.png or .exr and "
                            "\"Export ST-maps\" explore-NNNN-stmap.exr; without it the page "
                            "offers neither. Existing files are never replaced.")
        ->check(tools::fileName())
        ->type_name("FOLDER");
    // Only the width is taken; previewHeight in the explorer derives the height from the film's
    // aspect, so a 36 by 24 film at width 1280 gives 853.
    app.add_option(
           "--preview-width", line.previewWidth,
           "largest preview width in pixels, the height follows the film; the page shows it "
           "smaller where the window is narrower")
        ->check(tools::wholeNumber(64, 1920))
        ->type_name("N")
        ->capture_default_str();
}

// What a session may write, and how the page proves it belongs to the session.
void addSessionOptions(CLI::App& app, CommandLine& line) {
    // The token rule quoted here, 16 to 128 characters, is checked where the file is read; this
    // option only checks that the name is a file name.
    tools::addOptionalValue(app, "--token-file", line.tokenFile,
                            "take the session token from the first line of FILE (16-128 letters, "
                            "digits, '-' or '_') instead of a new random one, so that an open "
                            "page keeps working after a restart")
        ->check(tools::fileName())
        ->type_name("FILE");
    // A session may write 1 to 99999 files; the explorer's numbering also stops at explore-99999.
    app.add_option("--max-files", line.maxFiles,
                   "files one session may write into the output folder")
        ->check(tools::wholeNumber(1, 99999))
        ->type_name("N")
        ->capture_default_str();
    // The upper bound 1 << 24 MiB is 16 TiB.
    app.add_option("--min-free-space", line.minFreeMebibytes,
                   "refuse to write while the output folder's disk has less than this many MiB "
                   "free")
        ->check(tools::wholeNumber(0, 1 << 24))
        ->type_name("MIB")
        ->capture_default_str();
}

// Options are added in the order the help lists them: the positional SCENE first, then the server,
// session, module, thread and message options.
void describeCommandLine(CLI::App& app, CommandLine& line) {
    tools::configureApp(app, "vantorel-explore");
    app.description(kDescription);
    tools::addOptionalValue(app, "SCENE", line.scene, "the scene file (JSON)")
        ->check(tools::fileName())
        ->type_name("")
        ->default_str("the renderer's default scene");
    addServerOptions(app, line);
    addSessionOptions(app, line);
    tools::addModuleOption(app, line.module, "the one built with the explorer");
    // Threads are capped at 256, and this description replaces the one the shared helper sets.
    tools::addThreadsOption(app, line.threads, 256)->description("preview and render threads");
    tools::addMessageOptions(app, line.quiet, line.help, line.version, "print only the address");
    // The footer joins the option syntax with the shared exit-status help, where Ctrl-C and
    // SIGTERM take the stopped status, which kExitStopped makes the success status.
    app.footer("Options take their value as --option VALUE or --option=VALUE.\n\n" +
               tools::exitStatusHelp("stopped by Ctrl-C or SIGTERM", "a failure not listed below",
                                     kOwnExitStatuses));
}

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    CLI::App app;
    describeCommandLine(app, line);
    // The header says bad input ends here with CommandLineError naming the option, so a
    // CommandLine is returned only when every option passed its checks.
    tools::parseArguments(app, arguments);
    return line;
}

std::string usageText() {
    // A fresh CommandLine, so the help shows the built-in defaults rather than any parsed values.
    CommandLine line;
    CLI::App app;
    describeCommandLine(app, line);
    return tools::helpText(app);
}

} // namespace vantorel::explore

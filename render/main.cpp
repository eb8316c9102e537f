// vantorel-render: renders a scene through the Vantorel camera module.
#include <iostream>

#include "render/command_line.h"
#include "render/render_app.h"
#include "tools/common/exit_status.h"
#include "tools/common/output_file.h"
#include "tools/common/signals.h"

int main(int argc, char** argv) {
    using namespace vantorel::render;
    using vantorel::tools::kStandardOutput;
    vantorel::tools::cleanUpOnTerminatingSignals("vantorel-render");
    return vantorel::tools::exitStatusOf("vantorel-render", [&]() -> int {
        const Options options = parseCommandLine({argv + 1, argv + argc});
        if (options.help) {
            std::cout << usageText();
            return vantorel::tools::kExitSuccess;
        }
        if (options.version) {
            std::cout << versionText();
            return vantorel::tools::kExitSuccess;
        }
        if (options.printSceneFrames) {
            std::cout << sceneFrameCount(options) << "\n";
            return vantorel::tools::kExitSuccess;
        }
        // The picture may be what goes to standard output; the summary then goes beside the
        // messages.
        const bool pictureToStandardOutput = options.output && *options.output == kStandardOutput;
        return runRenderer(options, pictureToStandardOutput ? std::cerr : std::cout);
    });
}

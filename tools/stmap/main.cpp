// vantorel-stmap: writes the camera's lens distortion as ST-maps in an OpenEXR file.
#include <iostream>

#include "tools/common/exit_status.h"
#include "tools/common/output_file.h"
#include "tools/common/signals.h"
#include "tools/stmap/stmap_app.h"

int main(int argc, char** argv) {
    using namespace vantorel::stmap;
    using namespace vantorel::tools;
    cleanUpOnTerminatingSignals("vantorel-stmap");
    return exitStatusOf("vantorel-stmap", [&]() -> int {
        const StmapOptions options = parseStmapCommandLine({argv + 1, argv + argc});
        if (options.help) {
            std::cout << stmapUsageText();
            return kExitSuccess;
        }
        if (options.version) {
            std::cout << "vantorel-stmap " VANTOREL_VERSION "\n";
            return kExitSuccess;
        }
        if (options.printSceneFrames) {
            std::cout << sceneFrameCount(*options.scenePath) << "\n";
            return kExitSuccess;
        }
        // Maps written to standard output leave it to them: the summary goes to standard error.
        const bool mapsToStandardOutput = *options.output == kStandardOutput;
        return runStmap(options, mapsToStandardOutput ? std::cerr : std::cout);
    });
}

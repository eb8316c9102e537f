// vantorel-stmap: writes the camera's lens distortion as ST-maps in an OpenEXR file.
#include <exception>
#include <iostream>
#include <new>

#include "tools/common/exit_status.h"
#include "tools/common/memory.h"
#include "tools/common/output_file.h"
#include "tools/common/signals.h"
#include "tools/stmap/stmap_app.h"

int main(int argc, char** argv) {
    using namespace vantorel::stmap;
    using namespace vantorel::tools;
    cleanUpOnTerminatingSignals("vantorel-stmap");
    try {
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
    } catch (const StmapCommandLineError& error) {
        std::cerr << "vantorel-stmap: " << error.what() << "\n"
                  << "Try 'vantorel-stmap --help'.\n";
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::cerr << "vantorel-stmap: " << outOfMemoryMessage() << "\n";
        return kExitFailed;
    } catch (const std::exception& error) {
        std::cerr << "vantorel-stmap: " << error.what() << "\n";
        return kExitFailed;
    }
}

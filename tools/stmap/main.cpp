// vantorel-stmap: writes the camera's lens distortion as ST-maps in an OpenEXR file.
#include <exception>
#include <iostream>
#include <new>

#include "tools/common/memory.h"
#include "tools/common/signals.h"
#include "tools/stmap/stmap_app.h"

int main(int argc, char** argv) {
    using namespace vantorel::stmap;
    vantorel::tools::cleanUpOnTerminatingSignals("vantorel-stmap");
    try {
        const StmapOptions options = parseStmapCommandLine({argv + 1, argv + argc});
        if (options.help) {
            std::cout << stmapUsageText();
            return 0;
        }
        if (options.version) {
            std::cout << "vantorel-stmap " VANTOREL_VERSION "\n";
            return 0;
        }
        return runStmap(options, std::cout);
    } catch (const StmapCommandLineError& error) {
        std::cerr << "vantorel-stmap: " << error.what() << "\n"
                  << "Try 'vantorel-stmap --help'.\n";
        return 2;
    } catch (const std::bad_alloc&) {
        std::cerr << "vantorel-stmap: " << vantorel::tools::outOfMemoryMessage() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "vantorel-stmap: " << error.what() << "\n";
        return 1;
    }
}

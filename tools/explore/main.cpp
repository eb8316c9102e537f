// vantorel-explore: the camera module's panel in a browser beside a live preview.
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <exception>
#include <iostream>
#include <thread>

#include <pthread.h>
#include <sys/socket.h>

#include "render/camera_connection.h"
#include "render/default_scene.h"
#include "render/scene_json.h"
#include "tools/explore/bounded_pool.h"
#include "tools/explore/explore_command_line.h"
#include "tools/explore/explore_routes.h"
#include "tools/explore/explorer.h"
#include "tools/explore/session_guard.h"

namespace {

using namespace vantorel;

// Connections served at once, one thread each, and connections waiting for a thread. A waiting
// preview request holds one; the bound is far above what pages use, so that a crowd of idle
// connections leaves room for the page while the read timeout closes them.
constexpr std::size_t kWorkerThreads = 256;
constexpr std::size_t kWaitingConnections = 256;
// Seconds a connection may stay silent before, within or between requests.
constexpr time_t kReadTimeoutSeconds = 2;
constexpr time_t kWriteTimeoutSeconds = 5;

// Blocks SIGINT and SIGTERM in every thread started after this, so that one thread can wait for
// them and stop the server in an orderly way.
sigset_t blockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

render::Scene chosenScene(const explore::CommandLine& line) {
    return line.scene ? render::loadSceneFile(*line.scene) : render::defaultScene();
}

int checkOutputFolder(const explore::CommandLine& line) {
    if (!line.outputFolder) {
        return explore::kExitStopped;
    }
    std::error_code error;
    std::filesystem::create_directories(*line.outputFolder, error);
    if (error || !std::filesystem::is_directory(*line.outputFolder)) {
        std::cerr << "vantorel-explore: " << line.outputFolder->string()
                  << ": cannot be used as the output folder"
                  << (error ? ": " + error.message() : ": not a folder") << "\n";
        return explore::kExitBadOutputFolder;
    }
    return explore::kExitStopped;
}

std::string urlHost(const std::string& bind) {
    return bind.find(':') == std::string::npos ? bind : "[" + bind + "]";
}

int serve(const explore::CommandLine& line, explore::Explorer& explorer,
          explore::SessionAccess& access, const sigset_t& signals) {
    httplib::Server server;
    server.new_task_queue = [] {
        return new explore::BoundedPool(kWorkerThreads, kWaitingConnections);
    };
    server.set_read_timeout(kReadTimeoutSeconds);
    server.set_keep_alive_timeout(kReadTimeoutSeconds);
    server.set_write_timeout(kWriteTimeoutSeconds);
    socket_t listening = INVALID_SOCKET;
    server.set_socket_options([&listening](socket_t socket) {
        httplib::default_socket_options(socket);
        listening = socket;
    });
    explore::guardRoutes(server, access);
    explore::addRoutes(server, explorer);
    const int port = line.port == 0 ? server.bind_to_any_port(line.bind)
                                    : (server.bind_to_port(line.bind, line.port) ? line.port : -1);
    if (port < 0) {
        std::cerr << "vantorel-explore: cannot listen on " << line.bind << ":" << line.port << "\n";
        return explore::kExitCannotListen;
    }
    // The library listens with a backlog of 5: a burst of connections beyond it is dropped by the
    // kernel and reset later. Listening again on the bound socket only enlarges the queue.
    ::listen(listening, SOMAXCONN);
    access.hosts = explore::allowedHosts(line.bind, port);
    std::cout << "Serving http://" << urlHost(line.bind) << ":" << port
              << "/?token=" << access.token << std::endl;
    std::atomic<bool> signalled = false;
    std::jthread stopper([&] {
        int signal = 0;
        sigwait(&signals, &signal);
        signalled = true;
        explorer.preview().releaseWaiters();
        server.stop();
    });
    server.listen_after_bind();
    if (!signalled) {
        // The server ended on its own; wake the thread that waits for a signal.
        pthread_kill(stopper.native_handle(), SIGTERM);
    }
    if (!line.quiet) {
        std::cout << "Stopped." << std::endl;
    }
    return explore::kExitStopped;
}

} // namespace

int main(int argc, char** argv) {
    const sigset_t signals = blockStopSignals();
    explore::CommandLine line;
    try {
        line = explore::parseCommandLine({argv + 1, argv + argc});
    } catch (const explore::CommandLineError& error) {
        std::cerr << "vantorel-explore: " << error.what() << "\nTry 'vantorel-explore --help'.\n";
        return explore::kExitBadArguments;
    }
    if (line.help) {
        std::cout << explore::usageText();
        return explore::kExitStopped;
    }
    if (line.version) {
        std::cout << "vantorel-explore " << VANTOREL_VERSION << "\n";
        return explore::kExitStopped;
    }
    explore::SessionAccess access{explore::randomToken(), explore::randomToken(), {}};
    if (line.tokenFile) {
        try {
            access.token = explore::readTokenFile(line.tokenFile->string());
        } catch (const std::exception& error) {
            std::cerr << "vantorel-explore: " << error.what() << "\n";
            return explore::kExitBadArguments;
        }
    }
    explore::ExplorerOptions options;
    try {
        options.scene = chosenScene(line);
    } catch (const std::exception& error) {
        std::cerr << "vantorel-explore: " << error.what() << "\n";
        return explore::kExitBadScene;
    }
    if (const int status = checkOutputFolder(line); status != explore::kExitStopped) {
        return status;
    }
    options.module = line.module.value_or(render::defaultModulePath());
    options.previewWidth = line.previewWidth;
    options.threads =
        line.threads.value_or(static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
    options.outputFolder = line.outputFolder;
    options.maxFiles = line.maxFiles;
    options.minFreeBytes = static_cast<std::uintmax_t>(line.minFreeMebibytes) << 20;

    std::unique_ptr<explore::Explorer> explorer;
    try {
        explorer = std::make_unique<explore::Explorer>(options);
    } catch (const std::exception& error) {
        std::cerr << "vantorel-explore: " << error.what() << "\n";
        return explore::kExitBadModule;
    }
    return serve(line, *explorer, access, signals);
}

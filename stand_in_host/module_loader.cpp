/*
 * Loads a module either from a file, through the platform's library loader, or from a descriptor
 * linked into the program. It checks the descriptor, calls its start-up function and hands back a
 * LoadedModule that owns the library handle, the descriptor and the start-up token. Failures come
 * back as ModuleFailure values whose detail starts with the file's path. Closing, which
 * destruction and move assignment also do, calls shutdown with the token before the library is
 * unloaded. Server and tag lists are read from tables ended by an all-null entry, with kMaxServers
 * as the bound.
 */
#include "stand_in_host/module_loader.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "stand_in_host/stand_in_host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vantorel::standin {

namespace {

// Bounds how far a server or tag table is read when its all-null end entry is missing, so a table
// with no end stops here instead of reading on.
constexpr std::size_t kMaxServers = 256;

// ---- The platform's library loader ----

#ifdef _WIN32
void* openLibrary(const std::filesystem::path& file, std::string& error) {
    HMODULE library = LoadLibraryA(file.string().c_str());
    if (!library) {
        // The loader's numeric error code is put into the failure detail, because the system gives
        // no text for it here.
        error = "the system could not load it (error " + std::to_string(GetLastError()) + ")";
    }
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}
#else
void* openLibrary(const std::filesystem::path& file, std::string& error) {
    // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than
    // at a later call. RTLD_LOCAL keeps the module's symbols from resolving libraries loaded after
    // it.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // dlerror can give null, and the fallback keeps the failure detail from being empty.
        const char* reason = dlerror();
        error = reason ? reason : "the system could not load it";
    }
    return library;
}

void* findSymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void closeLibrary(void* library) {
    dlclose(library);
}
#endif

std::string hexWord(std::uint32_t word) {
    char text[16];
    // "0x" and eight hex digits make ten characters, which leaves room in the 16-byte buffer for
    // the terminating zero.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(word));
    return text;
}

// A null text never matches, so a server record with a missing name is skipped by findServer
// rather than read.
bool sameText(const char* text, std::string_view expected) {
    return text && std::string_view(text) == expected;
}

ModuleFailure failure(ModuleError error, const std::filesystem::path& file, std::string detail) {
    return ModuleFailure{error, file.string() + ": " + detail};
}

// Checks what the descriptor says before any of its functions is called.
std::optional<ModuleFailure> checkDescriptor(const ModuleDescriptor* descriptor,
                                             const std::filesystem::path& file) {
    if (!descriptor) {
        return failure(ModuleError::NoDescriptor, file,
                       std::string("no ") + MODULE_DESCRIPTOR_SYMBOL + " symbol");
    }
    // The checks run in a fixed order: descriptor, synchronisation word, system version, start-up
    // function. The first that fails names the failure, and none of them calls into the module.
    if (descriptor->synchronisation != MODULE_SYNCHRONISATION) {
        return failure(ModuleError::WrongSynchronisation, file,
                       "synchronisation word " + hexWord(descriptor->synchronisation) +
                           ", expected " + hexWord(MODULE_SYNCHRONISATION));
    }
    if (descriptor->systemVersion != MODULE_SYSTEM_VERSION) {
        return failure(ModuleError::WrongVersion, file,
                       "system version " + std::to_string(descriptor->systemVersion) +
                           ", expected " + std::to_string(MODULE_SYSTEM_VERSION));
    }
    if (!descriptor->startup) {
        return failure(ModuleError::StartupFailed, file, "no start-up function");
    }
    return std::nullopt;
}

// Checks the descriptor and calls its start-up function: the start-up token.
Result<void*> startDescriptor(const ModuleDescriptor* descriptor,
                              const std::filesystem::path& file) {
    if (auto problem = checkDescriptor(descriptor, file)) {
        return std::move(*problem);
    }
    // This is the first module code to run. A null token counts as failure, so close never calls
    // shutdown without one.
    void* token = descriptor->startup();
    if (!token) {
        return failure(ModuleError::StartupFailed, file, "start-up gave no token");
    }
    return token;
}

} // namespace

std::string_view errorName(ModuleError error) {
    switch (error) {
    case ModuleError::FileMissing:
        return "file missing";
    case ModuleError::NotLoadable:
        return "not a loadable module";
    case ModuleError::NoDescriptor:
        return "no module descriptor";
    case ModuleError::WrongSynchronisation:
        return "wrong synchronisation word";
    case ModuleError::WrongVersion:
        return "wrong system version";
    case ModuleError::StartupFailed:
        return "start-up failed";
    case ModuleError::ServerNotFound:
        return "server not found";
    }
    return "unknown error";
}

Result<LoadedModule> LoadedModule::open(const std::filesystem::path& file) {
    std::error_code ignored;
    // With the error code, a path that cannot be examined reads as missing instead of throwing.
    if (!std::filesystem::is_regular_file(file, ignored)) {
        return failure(ModuleError::FileMissing, file, "no such file");
    }
    // A bare file name would send the loader searching the system's library paths.
    const std::filesystem::path absolute = std::filesystem::absolute(file, ignored);
    std::string reason;
    // absolute gives an empty path when it fails, and then the path as given is used.
    void* library = openLibrary(absolute.empty() ? file : absolute, reason);
    if (!library) {
        return failure(ModuleError::NotLoadable, file, reason);
    }
    const auto* descriptor =
        static_cast<const ModuleDescriptor*>(findSymbol(library, MODULE_DESCRIPTOR_SYMBOL));
    auto started = startDescriptor(descriptor, file);
    if (!started) {
        // When the descriptor is refused or start-up fails, the library is unloaded here, and no
        // shutdown runs because no token exists.
        closeLibrary(library);
        return started.failure();
    }
    return LoadedModule(library, descriptor, started.value());
}

Result<LoadedModule> LoadedModule::start(const ModuleDescriptor* descriptor,
                                         std::string_view name) {
    auto started = startDescriptor(descriptor, std::filesystem::path(name));
    if (!started) {
        return started.failure();
    }
    // With no library handle, close calls shutdown but unloads nothing.
    return LoadedModule(nullptr, descriptor, started.value());
}

LoadedModule::LoadedModule(void* library, const ModuleDescriptor* descriptor, void* startupToken)
    : library_(library), descriptor_(descriptor), startupToken_(startupToken) {}

// The moved-from module is left with a null descriptor, so its close returns at once even though
// it still holds the copied token.
LoadedModule::LoadedModule(LoadedModule&& other) noexcept
    : library_(std::exchange(other.library_, nullptr)),
      descriptor_(std::exchange(other.descriptor_, nullptr)), startupToken_(other.startupToken_) {}

LoadedModule& LoadedModule::operator=(LoadedModule&& other) noexcept {
    if (this != &other) {
        // This module is shut down and unloaded before it takes the other's handle, so the old
        // library is not leaked.
        close();
        library_ = std::exchange(other.library_, nullptr);
        descriptor_ = std::exchange(other.descriptor_, nullptr);
        startupToken_ = other.startupToken_;
    }
    return *this;
}

LoadedModule::~LoadedModule() {
    close();
}

void LoadedModule::close() {
    // Exchanging the descriptor first makes a second close do nothing. Shutdown runs before
    // unloading because its code lives in the library.
    const ModuleDescriptor* descriptor = std::exchange(descriptor_, nullptr);
    if (!descriptor) {
        return;
    }
    if (descriptor->shutdown) {
        descriptor->shutdown(startupToken_);
    }
    if (library_) {
        closeLibrary(std::exchange(library_, nullptr));
    }
}

std::vector<const ServerRecord*> LoadedModule::servers() const {
    std::vector<const ServerRecord*> found;
    // This dereferences descriptor_, so it may only be called on an open module, not on a closed
    // or moved-from one.
    const ServerRecord* list = descriptor_->servers;
    for (std::size_t i = 0; list && i < kMaxServers; ++i) {
        const ServerRecord& server = list[i];
        // Only an entry with all four fields null ends the list; an entry with some fields null is
        // still listed.
        if (!server.className && !server.serverName && !server.activate && !server.tags) {
            break;
        }
        found.push_back(&server);
    }
    return found;
}

std::vector<const ServerTag*> LoadedModule::tags(const ServerRecord& server) {
    std::vector<const ServerTag*> found;
    for (std::size_t i = 0; server.tags && i < kMaxServers; ++i) {
        const ServerTag& tag = server.tags[i];
        // A tag entry ends the list only when its text is null and its tag is zero.
        if (!tag.text && tag.tag == 0) {
            break;
        }
        found.push_back(&tag);
    }
    return found;
}

Result<const ServerRecord*> LoadedModule::findServer(std::string_view className,
                                                     std::string_view serverName) const {
    for (const ServerRecord* server : servers()) {
        if (sameText(server->className, className) && sameText(server->serverName, serverName)) {
            return server;
        }
    }
    // Unlike the other failures, this detail names no file, because the module does not hold its
    // path.
    return ModuleFailure{ModuleError::ServerNotFound, "no server of class " +
                                                          std::string(className) + " named " +
                                                          std::string(serverName)};
}

int LoadedModule::activate(const ServerRecord& server, int version, void* local, void* serverData) {
    if (!server.activate) {
        return -1;
    }
    return server.activate(version, StandInHost::globalLookup(), local, serverData);
}

} // namespace vantorel::standin

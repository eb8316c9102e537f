/*
 * Finds the running program's file: on Windows by asking for the module's name in a buffer that
 * doubles until the name fits, elsewhere by reading the /proc/self/exe link; empty on failure.
 */
#include "stand_in_host/program_file.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantorel::standin {

std::filesystem::path currentProgram() {
#ifdef _WIN32
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        // A length equal to the buffer size means the name was cut off, so the buffer grows and
        // the call repeats.
        path.resize(path.size() * 2);
    }
#else
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
#endif
}

} // namespace vantorel::standin

# Cross build for 32-bit Windows with MinGW-w64 (posix threads, for std::thread), tests run under
# Wine. The project itself asks for SSE2 arithmetic on 32-bit x86, and the module refuses to
# compile without it.
set(VANTOREL_MINGW_TRIPLET i686-w64-mingw32)
set(VANTOREL_WINE_ARCH win32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

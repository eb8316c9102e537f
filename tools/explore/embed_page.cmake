# Writes OUTPUT, a C++ source defining pageAssets() with the files of INPUTS (a ;-list) as raw
# string literals, so that the page is part of the program.
set(assets "")
foreach(input IN LISTS INPUTS)
    get_filename_component(name ${input} NAME)
    get_filename_component(extension ${input} LAST_EXT)
    if(extension STREQUAL ".html")
        set(type "text/html; charset=utf-8")
    elseif(extension STREQUAL ".js")
        set(type "text/javascript; charset=utf-8")
    elseif(extension STREQUAL ".css")
        set(type "text/css; charset=utf-8")
    else()
        message(FATAL_ERROR "${input}: no media type known for ${extension}")
    endif()
    file(READ ${input} body)
    string(FIND "${body}" ")page\"" clash)
    if(NOT clash EQUAL -1)
        message(FATAL_ERROR "${input}: contains the literal's closing sequence")
    endif()
    string(APPEND assets "    {\"${name}\", \"${type}\", R\"page(${body})page\"},\n")
endforeach()
file(WRITE ${OUTPUT}.new
"// Generated from tools/explore/page/ by embed_page.cmake; edit the files there.
#include \"tools/explore/page_assets.h\"

namespace vantorel::explore {

namespace {
const PageAsset kAssets[] = {
${assets}};
} // namespace

std::span<const PageAsset> pageAssets() {
    return kAssets;
}

} // namespace vantorel::explore
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)

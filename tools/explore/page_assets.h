// The page's files, built into the program so that it runs from wherever it is installed.
#pragma once

#include <span>
#include <string_view>

namespace vantorel::explore {

struct PageAsset {
    std::string_view name; // file name below page/
    std::string_view type; // its media type
    std::string_view body;
};

std::span<const PageAsset> pageAssets();

} // namespace vantorel::explore

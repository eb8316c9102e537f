// What the match tests share: OpenCV's sample photos of a real lens, and a run of the tool
// through the module built with it.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>
#include <vector>

#include "tools/match/match_app.h"

namespace vantorel::match::test {

// left01.jpg ... left14.jpg of Debian's opencv-doc: 13 photos of a 9 x 6 board; none when the
// package is missing.
inline std::vector<std::filesystem::path> samplePhotos() {
    std::vector<std::filesystem::path> photos;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(VANTOREL_SAMPLE_PHOTOS, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == 10 && name.starts_with("left") && name.ends_with(".jpg") &&
            std::isdigit(static_cast<unsigned char>(name[4])) &&
            std::isdigit(static_cast<unsigned char>(name[5]))) {
            photos.push_back(entry.path());
        }
    }
    std::sort(photos.begin(), photos.end());
    return photos;
}

inline MatchOptions sampleOptions(std::vector<std::filesystem::path> photos) {
    MatchOptions options;
    options.photos = std::move(photos);
    options.board = {9, 6};
    options.modulePath = VANTOREL_MODULE_FILE;
    options.quiet = true;
    return options;
}

} // namespace vantorel::match::test

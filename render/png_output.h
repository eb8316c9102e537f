// Pictures as PNG files.
#pragma once

#include <string>

#include "render/image.h"

namespace vantorel::render {

enum class PngEncoding {
    Srgb8,    // 8 bits per channel, display (sRGB) encoded
    Linear16, // 16 bits per channel, linear light
};

// How much time goes into the bytes.
enum class PngEffort {
    // libpng's default compression and the exact display encoding: files.
    Thorough,
    // The fastest compression and the display encoding from a table, which may be one 8-bit step
    // off the exact value and shows not-a-number as black: pictures shown once, such as previews.
    Quick,
};

// The bytes of a PNG file holding image. Throws std::runtime_error when libpng fails.
std::string encodePng(const Image& image, PngEncoding encoding,
                      PngEffort effort = PngEffort::Thorough);

} // namespace vantorel::render

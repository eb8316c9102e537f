// The preview's pictures as PNG, made for speed rather than size: display encoding from a
// table instead of a power per value, and the fastest compression.
#pragma once

#include <string>

#include "render/image.h"

namespace vantorel::explore {

// 8-bit sRGB PNG bytes of a linear picture. Throws std::runtime_error when libpng fails.
std::string encodePreviewPng(const render::Image& image);

} // namespace vantorel::explore

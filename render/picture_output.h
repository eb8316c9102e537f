// Picture files: the format follows the file's extension.
#pragma once

#include <filesystem>
#include <string>

#include "render/image.h"

namespace vantorel::render {

struct PictureOptions {
    bool linear16 = false; // PNG: 16-bit linear light instead of 8-bit sRGB
};

using PictureEncoder = std::string (*)(const Image& image, const PictureOptions& options);

// The encoder of the format path's extension names; standard output ("-"), a FIFO or a device
// without an extension takes PNG. Throws
// std::runtime_error naming the path when this program writes no such format.
PictureEncoder pictureEncoderFor(const std::filesystem::path& path);

// Encodes image in path's format and writes it (see writeWholeFile).
void writePicture(const Image& image, const std::filesystem::path& path,
                  const PictureOptions& options);

} // namespace vantorel::render

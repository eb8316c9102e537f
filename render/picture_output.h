// Picture files: the format follows the file's extension.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "exr/exr_file.h"

#include "render/image.h"

namespace vantorel::render {

struct PictureOptions {
    bool linear16 = false; // PNG: 16-bit linear light instead of 8-bit sRGB
    bool exrFloat = false; // OpenEXR: 32-bit float channels instead of half floats
    // Pixels of the image beyond each side of the display window; OpenEXR keeps them in its
    // data window, PNG shows the whole canvas.
    int overscanX = 0;
    int overscanY = 0;
    std::vector<exr::Attribute> attributes; // OpenEXR header
};

using PictureEncoder = std::string (*)(const Image& image, const PictureOptions& options);

// The encoder of the format path's extension names; standard output ("-"), a FIFO or a device
// without an extension takes PNG. Throws tools::CommandLineError naming the path when this
// program writes no such format.
PictureEncoder pictureEncoderFor(const std::filesystem::path& path);

// The most memory a width x height picture (overscan included) takes while it is rendered and
// then encoded in path's format, as if its file did not compress at all.
std::uint64_t pictureMemory(const std::filesystem::path& path, int width, int height,
                            const PictureOptions& options);

// Whether path names an OpenEXR file (else the picture is PNG).
bool isOpenExrPath(const std::filesystem::path& path);

// Encodes image in path's format and writes it (see writeWholeFile).
void writePicture(const Image& image, const std::filesystem::path& path,
                  const PictureOptions& options);

} // namespace vantorel::render

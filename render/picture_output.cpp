/*
 * Chooses a picture encoder from the lowercased file extension through a table of formats, encodes
 * an Image into the bytes of a PNG or OpenEXR file, and writes them whole. pictureEncoderFor is
 * the single point of choice. writePicture calls the function it returns, and pictureMemory
 * compares it with exrFile to pick its estimate. An unknown, unwritable or missing extension
 * throws CommandLineError. A path without an extension that is a stream gets PNG.
 */
#include "render/picture_output.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "render/png_output.h"
#include "tools/common/command_line_error.h"
#include "tools/common/frame_list.h"
#include "tools/common/output_file.h"

namespace vantorel::render {

using tools::kStandardOutput;
using tools::writeWholeFile;

namespace {

std::string pngFile(const Image& image, const PictureOptions& options) {
    // Overscan and attributes are not used; PNG holds the whole image.
    return encodePng(image, options.linear16 ? PngEncoding::Linear16 : PngEncoding::Srgb8);
}

// Linear RGB, ZIP compressed, the display window the picture without overscan.
std::string exrFile(const Image& image, const PictureOptions& options) {
    exr::Picture picture;
    // With a 100 x 80 image and overscan 10, 5, the data window runs from (-10, -5) to (89, 74)
    // and the display window from (0, 0) to (79, 69).
    picture.dataWindow = {-options.overscanX, -options.overscanY,
                          image.width() - 1 - options.overscanX,
                          image.height() - 1 - options.overscanY};
    picture.displayWindow = {0, 0, image.width() - 2 * options.overscanX - 1,
                             image.height() - 2 * options.overscanY - 1};
    picture.pixelType = options.exrFloat ? exr::PixelType::Float : exr::PixelType::Half;
    // The order matters: the loop below fills channels 0, 1 and 2 with r, g and b by index.
    picture.channels = {{"R", {}}, {"G", {}}, {"B", {}}};
    for (exr::Channel& channel : picture.channels) {
        channel.pixels.reserve(static_cast<size_t>(image.width()) * image.height());
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Color c = image.at(x, y);
            picture.channels[0].pixels.push_back(static_cast<float>(c.r));
            picture.channels[1].pixels.push_back(static_cast<float>(c.g));
            picture.channels[2].pixels.push_back(static_cast<float>(c.b));
        }
    }
    picture.attributes = options.attributes;
    return exr::encodeExr(picture);
}

struct PictureFormat {
    const char* extension;
    PictureEncoder encoder; // none: known, not written yet
};

// Searched in order by pictureEncoderFor; an entry with a null encoder would be reported as known
// but not writable yet.
constexpr PictureFormat kFormats[] = {
    {".png", pngFile},
    {".exr", exrFile},
};

std::string lowerCase(std::string text) {
    // Converting to unsigned char before tolower keeps negative char values out of it, which would
    // be undefined.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

bool isOpenExrPath(const std::filesystem::path& path) {
    // The comparison ignores case, so "shot.EXR" counts.
    return lowerCase(path.extension().string()) == ".exr";
}

PictureEncoder pictureEncoderFor(const std::filesystem::path& path) {
    const std::string extension = lowerCase(path.extension().string());
    // Streams and devices have no extension to go by.
    if (extension.empty() && tools::isStream(path)) {
        return pngFile;
    }
    for (const PictureFormat& format : kFormats) {
        // A matching entry with an encoder is returned, a matching entry without one throws, and
        // no match falls through to the error below.
        if (extension == format.extension && format.encoder) {
            return format.encoder;
        }
        if (extension == format.extension) {
            throw tools::CommandLineError(path.string() + ": this build cannot write " + extension +
                                          " files yet; use .png or .exr");
        }
    }
    const std::string found =
        extension.empty() ? "no extension" : "unknown picture format \"" + extension + "\"";
    throw tools::CommandLineError(path.string() + ": " + found +
                                  "; the file name must end in .png or .exr");
}

std::uint64_t pictureMemory(const std::filesystem::path& path, int width, int height,
                            const PictureOptions& options) {
    // The rendered Image holds three floats per pixel.
    constexpr std::uint64_t kRendered = 3 * sizeof(float);
    std::uint64_t encoding = 0;
    // Going through pictureEncoderFor makes an unwritable path throw here just as it would in
    // writePicture.
    if (pictureEncoderFor(path) == exrFile) {
        // The float planes handed to the encoder; its blocks, the file it assembles and the
        // copy returned, each at most the stored size.
        encoding = 3 * sizeof(float) + 3 * (options.exrFloat ? 12 : 6);
    } else {
        // The rows handed to the encoder and the file.
        encoding = 2 * (options.linear16 ? 6 : 3);
    }
    // Multiplied in 64 bits, so large pictures do not overflow int.
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
           (kRendered + encoding);
}

void writePicture(const Image& image, const std::filesystem::path& path,
                  const PictureOptions& options) {
    // The encoder is chosen before any encoding, so an unwritable path fails before work is done.
    writeWholeFile(path, pictureEncoderFor(path)(image, options));
}

} // namespace vantorel::render

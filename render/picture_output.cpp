#include "render/picture_output.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "render/files.h"
#include "render/png_output.h"

namespace vantorel::render {

namespace {

std::string pngFile(const Image& image, const PictureOptions& options) {
    return encodePng(image, options.linear16 ? PngEncoding::Linear16 : PngEncoding::Srgb8);
}

struct PictureFormat {
    const char* extension;
    PictureEncoder encoder; // none: known, not written yet
};

constexpr PictureFormat kFormats[] = {
    {".png", pngFile},
    {".exr", nullptr},
};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

PictureEncoder pictureEncoderFor(const std::filesystem::path& path) {
    const std::string extension = lowerCase(path.extension().string());
    std::error_code error;
    const auto kind = std::filesystem::status(path, error).type();
    // Streams and devices have no extension to go by.
    if (extension.empty() && (path == kStandardOutput || kind == std::filesystem::file_type::fifo ||
                              kind == std::filesystem::file_type::character ||
                              kind == std::filesystem::file_type::block)) {
        return pngFile;
    }
    for (const PictureFormat& format : kFormats) {
        if (extension == format.extension && format.encoder) {
            return format.encoder;
        }
        if (extension == format.extension) {
            throw std::runtime_error(path.string() + ": this build cannot write " + extension +
                                     " files yet; use .png");
        }
    }
    const std::string found =
        extension.empty() ? "no extension" : "unknown picture format \"" + extension + "\"";
    throw std::runtime_error(path.string() + ": " + found + "; the file name must end in .png");
}

void writePicture(const Image& image, const std::filesystem::path& path,
                  const PictureOptions& options) {
    writeWholeFile(path, pictureEncoderFor(path)(image, options));
}

} // namespace vantorel::render

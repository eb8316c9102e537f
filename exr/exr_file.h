// OpenEXR files: scanline images of half or float channels, ZIP or PIZ compressed, with a data
// window that may differ from the display window and named header attributes.
#pragma once

#include <array>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vantorel::exr {

class ExrError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Inclusive pixel bounds, as the file format stores them; y grows downwards.
struct Box {
    int minX = 0;
    int minY = 0;
    int maxX = -1;
    int maxY = -1;

    int width() const { return maxX - minX + 1; }
    int height() const { return maxY - minY + 1; }
    bool operator==(const Box&) const = default;
};

enum class PixelType { Half, Float };

// Both lossless and read by every OpenEXR reader. PIZ (wavelet and Huffman coding) encodes
// smooth 32-bit data in about a third of ZIP's time and into about two thirds of its bytes.
enum class Compression { Zip, Piz };

// Row-major 4 x 4 matrix, as the file's m44f attributes hold it.
using Matrix44 = std::array<float, 16>;

using AttributeValue = std::variant<std::string, float, Matrix44>;

struct Attribute {
    std::string name; // at most 31 bytes, so that every reader takes it
    AttributeValue value;
};

// One channel's pixels over the data window, rows from the top.
struct Channel {
    std::string name;
    std::vector<float> pixels;
};

struct Picture {
    Box dataWindow;
    Box displayWindow;
    PixelType pixelType = PixelType::Half;
    std::vector<Channel> channels;
    std::vector<Attribute> attributes;
    Compression compression = Compression::Zip;
};

// The bytes of the file. Throws ExrError when the picture cannot be stored: empty or mismatched
// windows, channel sizes that differ from the data window, bad names.
std::string encodeExr(const Picture& picture);

} // namespace vantorel::exr

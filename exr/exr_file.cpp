/*
 * Encodes a Picture into the bytes of an EXR file. encodeExr validates the picture and orders its
 * channels by name. It turns each attribute into a type name and value bytes, and gives tinyexr
 * float planes along with the requested stored pixel type and compression. The library's output is
 * copied into a string. HeaderPatcher then rewrites the data and display windows and each chunk's
 * first line, because the library writes both windows at (0, 0). Any invalid input or library
 * failure throws ExrError.
 */
#include "exr/exr_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <tinyexr.h>

namespace vantorel::exr {

namespace {

// Longest channel or attribute name accepted, matching checkName's message.
constexpr size_t kLongestName = 31;

// The tinyexr compression constant together with the scanlines it packs per chunk. Any compression
// other than Piz is written as ZIP with 16 lines.
struct Encoding {
    int type;
    int linesPerChunk;
};

Encoding encodingOf(Compression compression) {
    return compression == Compression::Piz ? Encoding{TINYEXR_COMPRESSIONTYPE_PIZ, 32}
                                           : Encoding{TINYEXR_COMPRESSIONTYPE_ZIP, 16};
}

void checkName(const std::string& name, const char* what) {
    // A NUL inside a name would cut it short once it is copied into the library's C string.
    if (name.empty() || name.size() > kLongestName || name.find('\0') != std::string::npos) {
        throw ExrError(std::string(what) + " name \"" + name +
                       "\" must be 1 to 31 bytes without NUL");
    }
}

void checkPicture(const Picture& picture) {
    const Box& data = picture.dataWindow;
    const Box& display = picture.displayWindow;
    if (data.width() <= 0 || data.height() <= 0 || display.width() <= 0 || display.height() <= 0) {
        throw ExrError("empty data or display window");
    }
    if (picture.channels.empty()) {
        throw ExrError("no channels");
    }
    // Each channel plane must hold exactly width × height floats of the data window, e.g. 12 for a
    // 4 × 3 window. The product is taken in size_t so large windows do not overflow int.
    const size_t pixels = static_cast<size_t>(data.width()) * static_cast<size_t>(data.height());
    for (const Channel& channel : picture.channels) {
        checkName(channel.name, "channel");
        if (channel.pixels.size() != pixels) {
            throw ExrError("channel " + channel.name + " holds " +
                           std::to_string(channel.pixels.size()) + " pixels, the data window " +
                           std::to_string(pixels));
        }
    }
    for (const Attribute& attribute : picture.attributes) {
        checkName(attribute.name, "attribute");
    }
}

// The file format's attribute value bytes, little-endian as on every platform we build for.
struct EncodedAttribute {
    std::string type;
    std::vector<unsigned char> bytes;
};

template <class T> std::vector<unsigned char> bytesOf(const T& value) {
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

EncodedAttribute encodeAttribute(const AttributeValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        // A string's bytes go in without a terminator; a float takes sizeof(float) bytes, and a
        // Matrix44 is written as m44f.
        return {"string", {text->begin(), text->end()}};
    }
    if (const auto* number = std::get_if<float>(&value)) {
        return {"float", bytesOf(*number)};
    }
    return {"m44f", bytesOf(std::get<Matrix44>(value))};
}

void copyName(char (&target)[256], const std::string& name) {
    // Zero-filling first and copying at most 255 bytes keeps the 256-byte field NUL-terminated.
    std::memset(target, 0, sizeof target);
    std::memcpy(target, name.data(), std::min(name.size(), sizeof target - 1));
}

// Readers expect the channel list, and the pixel data, in the order of the channel names.
std::vector<const Channel*> channelsByName(const Picture& picture) {
    // The pointers refer into picture.channels, so the picture must stay alive while they are
    // used. std::string's operator< orders the names byte by byte.
    std::vector<const Channel*> sorted;
    for (const Channel& channel : picture.channels) {
        sorted.push_back(&channel);
    }
    std::sort(sorted.begin(), sorted.end(),
              [](const Channel* a, const Channel* b) { return a->name < b->name; });
    return sorted;
}

// The library writes every image with both windows at (0, 0) and its scanline chunks numbered
// from 0. The windows are set here, and every chunk's first line is moved by the data window's
// top, as the file layout asks: all sizes stay the same, so no offset changes.
class HeaderPatcher {
public:
    explicit HeaderPatcher(std::string& bytes) : bytes_(bytes) {}

    // Each header attribute is a name, a type (both NUL-terminated), an int32 value size and the
    // value. An empty name ends the header, so the loop stops at its NUL. Only box2i windows are
    // overwritten in place; every value is skipped by its declared size.
    void setWindows(const Box& data, const Box& display, int chunkCount) {
        size_t at = 8; // magic number and version
        while (at < bytes_.size() && bytes_[at] != '\0') {
            const std::string name = readText(at);
            const std::string type = readText(at);
            const int32_t size = read<int32_t>(at);
            if (name == "dataWindow" && type == "box2i") {
                writeBox(at, data);
            } else if (name == "displayWindow" && type == "box2i") {
                writeBox(at, display);
            }
            at += static_cast<size_t>(size);
        }
        ++at; // end of header
        for (int chunk = 0; chunk < chunkCount; ++chunk) {
            size_t line = static_cast<size_t>(read<uint64_t>(at));
            const int32_t first = read<int32_t>(line);
            // read moved line past the value, so it is stepped back to overwrite the same four
            // bytes.
            line -= sizeof first;
            write(line, static_cast<int32_t>(first + data.minY));
        }
    }

private:
    std::string readText(size_t& at) {
        const size_t end = bytes_.find('\0', at);
        if (end == std::string::npos) {
            throw ExrError("the encoder wrote an unterminated header");
        }
        std::string text = bytes_.substr(at, end - at);
        at = end + 1;
        return text;
    }

    template <class T> T read(size_t& at) {
        // Guards every read against running past the encoded bytes.
        if (at + sizeof(T) > bytes_.size()) {
            throw ExrError("the encoder wrote a truncated file");
        }
        T value;
        std::memcpy(&value, bytes_.data() + at, sizeof value);
        at += sizeof value;
        return value;
    }

    template <class T> void write(size_t at, T value) {
        std::memcpy(bytes_.data() + at, &value, sizeof value);
    }

    void writeBox(size_t at, const Box& box) {
        // The box2i layout: minX, minY, maxX, maxY.
        const int32_t values[4] = {box.minX, box.minY, box.maxX, box.maxY};
        std::memcpy(bytes_.data() + at, values, sizeof values);
    }

    std::string& bytes_;
};

} // namespace

std::string encodeExr(const Picture& picture) {
    checkPicture(picture);
    const std::vector<const Channel*> channels = channelsByName(picture);
    const int count = static_cast<int>(channels.size());

    std::vector<EXRChannelInfo> infos(channels.size());
    // The planes always come in as 32-bit floats. The stored type is half or float according to
    // picture.pixelType.
    std::vector<int> inputTypes(channels.size(), TINYEXR_PIXELTYPE_FLOAT);
    std::vector<int> storedTypes(channels.size(), picture.pixelType == PixelType::Half
                                                      ? TINYEXR_PIXELTYPE_HALF
                                                      : TINYEXR_PIXELTYPE_FLOAT);
    std::vector<unsigned char*> planes;
    for (size_t i = 0; i < channels.size(); ++i) {
        copyName(infos[i].name, channels[i]->name);
        // The library reads the planes and never writes them.
        planes.push_back(
            reinterpret_cast<unsigned char*>(const_cast<float*>(channels[i]->pixels.data())));
    }

    // These buffers hold the bytes that attributes[i].value points to, so they must outlive
    // SaveEXRImageToMemory.
    std::vector<EncodedAttribute> encoded;
    std::vector<EXRAttribute> attributes(picture.attributes.size());
    for (size_t i = 0; i < picture.attributes.size(); ++i) {
        encoded.push_back(encodeAttribute(picture.attributes[i].value));
        copyName(attributes[i].name, picture.attributes[i].name);
        copyName(attributes[i].type, encoded[i].type);
        attributes[i].value = encoded[i].bytes.data();
        attributes[i].size = static_cast<int>(encoded[i].bytes.size());
    }

    EXRHeader header;
    InitEXRHeader(&header);
    header.num_channels = count;
    header.channels = infos.data();
    header.pixel_types = inputTypes.data();
    header.requested_pixel_types = storedTypes.data();
    const Encoding encoding = encodingOf(picture.compression);
    header.compression_type = encoding.type;
    header.num_custom_attributes = static_cast<int>(attributes.size());
    header.custom_attributes = attributes.empty() ? nullptr : attributes.data();

    EXRImage image;
    InitEXRImage(&image);
    image.num_channels = count;
    image.images = planes.data();
    image.width = picture.dataWindow.width();
    image.height = picture.dataWindow.height();

    unsigned char* memory = nullptr;
    const char* error = nullptr;
    // A size of 0 means failure. The library's error message is freed only after it has been
    // copied into reason.
    const size_t size = SaveEXRImageToMemory(&image, &header, &memory, &error);
    if (size == 0) {
        const std::string reason = error ? error : "no reason given";
        FreeEXRErrorMessage(error);
        throw ExrError("cannot encode the picture: " + reason);
    }
    // The string takes its own copy, so the library's buffer is released right away.
    std::string bytes(reinterpret_cast<const char*>(memory), size);
    std::free(memory);

    // Rounds up: a height of 100 with ZIP's 16 lines gives (100 + 15) / 16 = 7 chunks. This count
    // is how many offsets setWindows walks.
    const int chunks = (image.height + encoding.linesPerChunk - 1) / encoding.linesPerChunk;
    HeaderPatcher(bytes).setWindows(picture.dataWindow, picture.displayWindow, chunks);
    return bytes;
}

} // namespace vantorel::exr

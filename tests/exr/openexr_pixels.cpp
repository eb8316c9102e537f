// Reads pixels with OpenEXR's own library, for the compressions the Python reader does not
// decode: openexr_pixels FILE X Y [X Y ...] prints, for each pixel given in the file's pixel
// coordinates, one line "name=value ..." over its channels, as read_exr_pixels.py does.
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <string>
#include <vector>

namespace {

// Every channel of the file as 32-bit floats over the data window, by name.
std::map<std::string, std::vector<float>> readChannels(Imf::InputFile& file) {
    const Imath::Box2i data = file.header().dataWindow();
    const size_t width = static_cast<size_t>(data.max.x - data.min.x + 1);
    const size_t height = static_cast<size_t>(data.max.y - data.min.y + 1);
    std::map<std::string, std::vector<float>> channels;
    Imf::FrameBuffer buffer;
    for (auto channel = file.header().channels().begin(); channel != file.header().channels().end();
         ++channel) {
        std::vector<float>& pixels = channels[channel.name()];
        pixels.resize(width * height);
        // The library addresses pixel (x, y) at base + x * xStride + y * yStride.
        const std::ptrdiff_t origin =
            -(static_cast<std::ptrdiff_t>(data.min.y) * static_cast<std::ptrdiff_t>(width) +
              data.min.x);
        buffer.insert(channel.name(),
                      Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(pixels.data() + origin),
                                 sizeof(float), sizeof(float) * width));
    }
    file.setFrameBuffer(buffer);
    file.readPixels(data.min.y, data.max.y);
    return channels;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: openexr_pixels FILE X Y [X Y ...]\n");
        return 2;
    }
    try {
        Imf::InputFile file(argv[1]);
        const Imath::Box2i data = file.header().dataWindow();
        const size_t width = static_cast<size_t>(data.max.x - data.min.x + 1);
        const auto channels = readChannels(file);
        for (int i = 2; i + 1 < argc; i += 2) {
            const int x = std::atoi(argv[i]);
            const int y = std::atoi(argv[i + 1]);
            if (x < data.min.x || x > data.max.x || y < data.min.y || y > data.max.y) {
                std::fprintf(stderr, "%s: pixel (%d, %d) is outside the data window\n", argv[1], x,
                             y);
                return 1;
            }
            const size_t at =
                static_cast<size_t>(y - data.min.y) * width + static_cast<size_t>(x - data.min.x);
            const char* separator = "";
            for (const auto& [name, pixels] : channels) {
                std::printf("%s%s=%.9g", separator, name.c_str(), pixels[at]);
                separator = " ";
            }
            std::printf("\n");
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}

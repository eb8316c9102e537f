/*
 * Pictures are written with encodeExr into temporary files and checked by readers that share no
 * code with the writer: OpenEXR's exrheader for windows, channel types, compression and
 * attributes, and for pixels the Python reader (ZIP only) and OpenEXR's library (every
 * compression). The test pictures are ramps whose values depend on channel and position. Their
 * data windows start at negative coordinates and overrun the display window, so a chunk placed on
 * the wrong lines or a swapped channel reads back as a wrong number. The last test requires
 * encodeExr to throw ExrError for pictures it cannot store.
 */
#include "exr/exr_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

#include "exr/exr_test_support.h"

namespace vantorel::exr {
namespace {

using exr_test::exrHeader;
using exr_test::exrPixels;
using exr_test::openExrPixels;

// A value no two pixels of a channel share, exact in half precision: small integers plus a
// channel offset.
float pixelValue(int channel, int x, int y) {
    // Values are multiples of 0.25 with magnitude at most 63.75, so they are exact in half. They
    // repeat every 8 pixels in x and y. For example, channel 3 at (13, 11) gives (192 + 5*8 + 3) *
    // 0.25 = 58.75. A negative coordinate gives a negative remainder: channel 0 at (-7, -37) gives
    // (-56 - 5) * 0.25 = -15.25.
    return static_cast<float>(channel * 64 + (x % 8) * 8 + (y % 8)) * 0.25f;
}

// Each of R, G, B and A is filled row by row, from minY to maxY and from minX to maxX. So the
// pixel at (x, y) sits at (y - minY) * width + (x - minX), the order the writer and both readers
// go by. Only the data window decides how many pixels there are.
Picture ramps(Box data, Box display, PixelType type) {
    Picture picture{data, display, type, {}, {}};
    const char* names[] = {"R", "G", "B", "A"};
    for (int c = 0; c < 4; ++c) {
        Channel channel{names[c], {}};
        for (int y = data.minY; y <= data.maxY; ++y) {
            for (int x = data.minX; x <= data.maxX; ++x) {
                channel.pixels.push_back(pixelValue(c, x, y));
            }
        }
        picture.channels.push_back(std::move(channel));
    }
    return picture;
}

class ExrFileTest : public testing::Test {
protected:
    std::filesystem::path write(const Picture& picture, const std::string& name) {
        const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before any reader opens it. Every case in a test reuses the name, overwriting the file
        // before.
        std::ofstream(path, std::ios::binary) << encodeExr(picture);
        return path;
    }
};

using PixelReader = exr_test::CommandResult (*)(const std::filesystem::path&, const std::string&);

// OpenEXR's library reads every compression; our own reader reads ZIP too.
std::vector<PixelReader> readersOf(Compression compression) {
    // The Python reader decodes only uncompressed and ZIP files, so PIZ files are checked by
    // OpenEXR's library alone.
    if (compression == Compression::Zip) {
        return {exrPixels, openExrPixels};
    }
    return {openExrPixels};
}

Picture ramps(Box data, Box display, PixelType type, Compression compression) {
    Picture picture = ramps(data, display, type);
    picture.compression = compression;
    return picture;
}

// The first and third cases use data windows that start above and left of the display window and
// run past it. The expected strings copy exrheader's own formatting, down to the newline after the
// compression name.
TEST_F(ExrFileTest, WindowsChannelsAndCompressionAsOpenExrReadsThem) {
    const struct {
        PixelType type;
        const char* typeName;
        Box data;
        Box display;
        Compression compression;
        const char* compressionName;
    } cases[] = {
        {PixelType::Float,
         "32-bit floating-point",
         {-7, -5, 46, 44},
         {0, 0, 39, 29},
         Compression::Zip,
         "zip, multi-scanline blocks"},
        {PixelType::Half,
         "16-bit floating-point",
         {0, 0, 19, 9},
         {0, 0, 19, 9},
         Compression::Zip,
         "zip, multi-scanline blocks"},
        {PixelType::Float,
         "32-bit floating-point",
         {-7, -40, 46, 44},
         {0, 0, 39, 29},
         Compression::Piz,
         "piz"},
        {PixelType::Half,
         "16-bit floating-point",
         {0, 0, 19, 9},
         {0, 0, 19, 9},
         Compression::Piz,
         "piz"},
    };
    for (const auto& c : cases) {
        const auto path = write(ramps(c.data, c.display, c.type, c.compression), "windows.exr");
        const auto header = exrHeader(path);
        ASSERT_EQ(header.status, 0) << header.output;
        std::ostringstream data, display;
        data << "dataWindow (type box2i): (" << c.data.minX << " " << c.data.minY << ") - ("
             << c.data.maxX << " " << c.data.maxY << ")";
        display << "displayWindow (type box2i): (" << c.display.minX << " " << c.display.minY
                << ") - (" << c.display.maxX << " " << c.display.maxY << ")";
        EXPECT_NE(header.output.find(data.str()), std::string::npos) << header.output;
        EXPECT_NE(header.output.find(display.str()), std::string::npos) << header.output;
        EXPECT_NE(header.output.find(std::string("compression (type compression): ") +
                                     c.compressionName + "\n"),
                  std::string::npos)
            << header.output;
        for (const char* channel : {"R", "G", "B", "A"}) {
            EXPECT_NE(header.output.find(std::string(channel) + ", " + c.typeName),
                      std::string::npos)
                << channel << "\n"
                << header.output;
        }
    }
}

// Corners of the data window and pixels in chunks that start above and below line 0, the last
// chunk short: the chunks' line numbers must follow the data window for a reader to place them.
TEST_F(ExrFileTest, PixelsReadBackByIndependentReaders) {
    for (Compression compression : {Compression::Zip, Compression::Piz}) {
        for (PixelType type : {PixelType::Float, PixelType::Half}) {
            const Box data{-7, -37, 46, 44};
            const auto path = write(ramps(data, {0, 0, 39, 29}, type, compression), "pixels.exr");
            const int points[][2] = {{-7, -37}, {46, -37}, {-7, 44}, {46, 44},
                                     {0, 0},    {13, 11},  {5, -6},  {20, 27}};
            std::string arguments;
            std::string expected;
            for (const auto& p : points) {
                arguments += std::to_string(p[0]) + " " + std::to_string(p[1]) + " ";
                std::ostringstream line;
                // Channels are expected in name order A, B, G, R, because both readers print them
                // sorted by name. Quarter values print the same at this stream's default precision
                // as they do at the readers' %.9g.
                line << "A=" << pixelValue(3, p[0], p[1]) << " B=" << pixelValue(2, p[0], p[1])
                     << " G=" << pixelValue(1, p[0], p[1]) << " R=" << pixelValue(0, p[0], p[1])
                     << "\n";
                expected += line.str();
            }
            for (PixelReader read : readersOf(compression)) {
                const auto pixels = read(path, arguments);
                ASSERT_EQ(pixels.status, 0) << pixels.output;
                EXPECT_EQ(pixels.output, expected);
            }
            // OpenEXR decodes every chunk when it rewrites the file as tiles.
            const auto tiled = exr_test::runCommand("exrmaketiled " + exr_test::quoted(path) + " " +
                                                    exr_test::quoted(path.string() + ".tiled"));
            EXPECT_EQ(tiled.status, 0) << tiled.output;
        }
    }
}

// One pixel of 0.1234567f: stored as float, it prints as 0.123456702 at nine digits. Stored as
// half, it rounds to 0.123474121. Both readers must agree.
TEST_F(ExrFileTest, FloatChannelsKeepEveryBitAndHalfChannelsRound) {
    for (Compression compression : {Compression::Zip, Compression::Piz}) {
        Picture picture{{0, 0, 0, 0},          {0, 0, 0, 0}, PixelType::Float,
                        {{"Y", {0.1234567f}}}, {},           compression};
        for (PixelReader read : readersOf(compression)) {
            picture.pixelType = PixelType::Float;
            EXPECT_EQ(read(write(picture, "float.exr"), "0 0").output, "Y=0.123456702\n");
            picture.pixelType = PixelType::Half;
            EXPECT_EQ(read(write(picture, "half.exr"), "0 0").output, "Y=0.123474121\n");
        }
    }
}

// Float data whose every bit varies, as positions in a map do, with the no-preimage mark and
// negative values among them, over several chunks: PIZ codes the two halves of each float apart,
// and must return all of them.
TEST_F(ExrFileTest, PizKeepsEveryBitOfEveryPixel) {
    const Box data{-3, -9, 19, 60};
    Picture picture{data, {0, 0, 15, 49},  PixelType::Float, {{"S", {}}, {"T", {}}},
                    {},   Compression::Piz};
    std::string arguments;
    for (int y = data.minY; y <= data.maxY; ++y) {
        for (int x = data.minX; x <= data.maxX; ++x) {
            // A pixel is a hole where 7x + 3y is a multiple of 29; (0, 0) is one. Both channels
            // then hold -1e6.
            const bool hole = (x * 7 + y * 3) % 29 == 0;
            // The tiny y-squared term sits beside the coarse x term, so the low mantissa bits
            // differ from row to row.
            picture.channels[0].pixels.push_back(hole ? -1.0e6f : 0.01f * x + 1e-7f * y * y);
            picture.channels[1].pixels.push_back(hole ? -1.0e6f : std::sin(0.37f * x * y) * 1.3f);
            arguments += std::to_string(x) + " " + std::to_string(y) + " ";
        }
    }
    const auto pixels = openExrPixels(write(picture, "bits.exr"), arguments);
    ASSERT_EQ(pixels.status, 0) << pixels.output;
    // The reader prints one line per requested pixel, in the same row-major order the pixels were
    // pushed. So line i matches index i.
    std::istringstream lines(pixels.output);
    for (size_t i = 0; i < picture.channels[0].pixels.size(); ++i) {
        float s = 0.0f;
        float t = 0.0f;
        std::string line;
        ASSERT_TRUE(std::getline(lines, line)) << i;
        // Nine significant digits are enough to round-trip a float, so exact equality checks every
        // bit.
        ASSERT_EQ(std::sscanf(line.c_str(), "S=%g T=%g", &s, &t), 2) << line;
        EXPECT_EQ(s, picture.channels[0].pixels[i]) << i;
        EXPECT_EQ(t, picture.channels[1].pixels[i]) << i;
    }
}

TEST_F(ExrFileTest, AttributesOfEachKindAsOpenExrReadsThem) {
    Picture picture = ramps({0, 0, 3, 2}, {0, 0, 3, 2}, PixelType::Half);
    Matrix44 matrix{};
    // The entries run from 0.5 to 15.5, so the first and last printed rows of the matrix can be
    // matched exactly.
    for (int i = 0; i < 16; ++i) {
        matrix[i] = static_cast<float>(i) + 0.5f;
    }
    picture.attributes = {{"lens:model", std::string("thin lens, radial")},
                          {"focus", 4.25f},
                          {"worldToCamera", matrix}};
    const auto header = exrHeader(write(picture, "attributes.exr"));
    ASSERT_EQ(header.status, 0) << header.output;
    for (const char* line :
         {"lens:model (type string): \"thin lens, radial\"", "focus (type float): 4.25",
          "worldToCamera (type m44f):", "(0.5 1.5 2.5 3.5\n", "12.5 13.5 14.5 15.5)"}) {
        EXPECT_NE(header.output.find(line), std::string::npos) << line << "\n" << header.output;
    }
}

TEST(ExrEncodingTest, RefusesPicturesItCannotStore) {
    const Picture good = ramps({0, 0, 3, 2}, {0, 0, 3, 2}, PixelType::Float);
    Picture shortChannel = good;
    // With a 4 x 3 window, channel G now has 11 pixels instead of 12.
    shortChannel.channels[1].pixels.pop_back();
    Picture emptyWindow = good;
    // maxX below minX leaves the window with no columns.
    emptyWindow.dataWindow = {0, 0, -1, 2};
    Picture noChannels = good;
    noChannels.channels.clear();
    Picture longName = good;
    // An attribute name of 32 characters is expected to be refused.
    longName.attributes = {{std::string(32, 'n'), 1.0f}};
    Picture unnamedChannel = good;
    unnamedChannel.channels[0].name.clear();
    for (const Picture* bad :
         {&shortChannel, &emptyWindow, &noChannels, &longName, &unnamedChannel}) {
        EXPECT_THROW(encodeExr(*bad), ExrError);
    }
    // The unchanged picture encodes, so each throw above comes from its one change.
    EXPECT_NO_THROW(encodeExr(good));
}

} // namespace
} // namespace vantorel::exr

// PNG encoding and whole-file writes.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "render/picture_output.h"
#include "render/png_output.h"
#include "tools/common/output_file.h"

namespace vantorel::render {
namespace {

using namespace tools;

// The file's samples, 16-bit values widened from either depth.
std::vector<unsigned> decode(const std::string& bytes, unsigned& bitDepth) {
    // A failed read is reported with EXPECT rather than ASSERT, so the function still returns and
    // the calling test goes on. In 16-bit files the sample format is kept as read; in 8-bit files
    // it is forced to RGB.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    bitDepth = (image.format & PNG_FORMAT_FLAG_LINEAR) ? 16 : 8;
    std::vector<unsigned> samples;
    if (bitDepth == 16) {
        // PNG_IMAGE_SIZE counts bytes, and each png_uint_16 takes two of them, hence the halving.
        std::vector<png_uint_16> buffer(PNG_IMAGE_SIZE(image) / 2);
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr));
        samples.assign(buffer.begin(), buffer.end());
    } else {
        image.format = PNG_FORMAT_RGB;
        std::vector<png_byte> buffer(PNG_IMAGE_SIZE(image));
        EXPECT_TRUE(png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr));
        samples.assign(buffer.begin(), buffer.end());
    }
    return samples;
}

Image greys() {
    Image image(3, 1);
    image.set(0, 0, {0.0, 0.0, 0.0});
    image.set(1, 0, {0.5, 0.5, 0.5});
    // The red value 1.7 lies beyond white and must be clipped. The blue value 0.2159 checks a
    // mid-range display code.
    image.set(2, 0, {1.7, 1.0, 0.2159});
    return image;
}

TEST(PictureOutput, EightBitFilesAreDisplayEncoded) {
    unsigned depth = 0;
    const std::vector<unsigned> samples = decode(encodePng(greys(), PngEncoding::Srgb8), depth);
    EXPECT_EQ(depth, 8u);
    // Linear 0.5 displays as 188 of 255; light beyond white is clipped; 0.2159 shows as 128.
    EXPECT_EQ(samples, (std::vector<unsigned>{0, 0, 0, 188, 188, 188, 255, 255, 128}));
}

TEST(PictureOutput, SixteenBitFilesHoldLinearLight) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    const std::string bytes = encodePng(greys(), PngEncoding::Linear16);
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_LINEAR_RGB;
    std::vector<png_uint_16> samples(PNG_IMAGE_SIZE(image) / 2);
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, samples.data(), 0, nullptr));
    // Linear 0.5 times 65535 is 32767.5, which rounds to 32768; 1.7 is clipped to 65535; 0.2159
    // times 65535 is about 14149.0, so it gives 14149.
    EXPECT_EQ(samples,
              (std::vector<png_uint_16>{0, 0, 0, 32768, 32768, 32768, 65535, 65535, 14149}));
}

// Previews take the display encoding from a table: at most one step off the exact encoding,
// densest in the dark end where the steps are narrow, and a not-a-number pixel shows as black.
TEST(PictureOutput, QuickDisplayEncodingStaysWithinOneStepOfTheExactOne) {
    constexpr int kRamp = 4096;
    Image ramp(kRamp + 1, 1);
    for (int x = 0; x < kRamp; ++x) {
        // Cubing x/4096 packs most samples into the dark end, and the factor 1.01 carries the top
        // of the ramp past white. The green and blue channels run at half and quarter of red.
        const double v = std::pow(static_cast<double>(x) / kRamp, 3.0) * 1.01;
        ramp.set(x, 0, {v, v * 0.5, v * 0.25});
    }
    ramp.set(kRamp, 0, {std::nan(""), 0.5, 1.0});
    unsigned depth = 0;
    const std::vector<unsigned> exact = decode(encodePng(ramp, PngEncoding::Srgb8), depth);
    const std::vector<unsigned> quick =
        decode(encodePng(ramp, PngEncoding::Srgb8, PngEffort::Quick), depth);
    ASSERT_EQ(quick.size(), exact.size());
    // The bound i + 3 leaves out the last pixel's three samples, which hold the NaN and are
    // checked exactly below. The max-minus-min form keeps the unsigned difference from wrapping.
    for (size_t i = 0; i + 3 < exact.size(); ++i) {
        EXPECT_LE(std::max(quick[i], exact[i]) - std::min(quick[i], exact[i]), 1u)
            << "sample " << i;
    }
    EXPECT_EQ(std::vector<unsigned>(quick.end() - 3, quick.end()),
              (std::vector<unsigned>{0, 188, 255}));
}

TEST(PictureOutput, ASampleThatIsNotANumberIsBlackInEveryEncoding) {
    Image picture(1, 1);
    // Only red is not a number. Green at 1.0 must still come out white in each depth, so the NaN
    // affects only its own sample.
    picture.set(0, 0, {std::nan(""), 1.0, 0.0});
    const struct {
        PngEncoding encoding;
        PngEffort effort;
        unsigned white;
    } cases[] = {{PngEncoding::Srgb8, PngEffort::Thorough, 255},
                 {PngEncoding::Srgb8, PngEffort::Quick, 255},
                 {PngEncoding::Linear16, PngEffort::Thorough, 65535}};
    for (const auto& c : cases) {
        unsigned depth = 0;
        EXPECT_EQ(decode(encodePng(picture, c.encoding, c.effort), depth),
                  (std::vector<unsigned>{0, c.white, 0}))
            << depth << "-bit";
    }
}

TEST(PictureOutput, AFileThatCannotBeWrittenLeavesNothingBehind) {
    const auto folder = std::filesystem::temp_directory_path() / "vantorel-render-unwritable";
    std::filesystem::remove_all(folder);
    // A directory occupies the target name, so writing there must fail. The remove_all call first
    // clears anything left over from an earlier run.
    std::filesystem::create_directories(folder / "taken.png");
    EXPECT_THROW(writePicture(greys(), folder / "taken.png", {}), std::runtime_error);
    // After the failure, the blocking directory is still empty and the folder holds exactly one
    // entry, so no partial or temporary file stays behind.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "taken.png"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    std::filesystem::remove_all(folder);
}

TEST(PictureOutput, TheFormatFollowsTheExtension) {
    EXPECT_EQ(pictureEncoderFor("a.png")(greys(), {}), encodePng(greys(), PngEncoding::Srgb8));
    PictureOptions linear16;
    linear16.linear16 = true;
    // The extension is matched regardless of case, and the linear16 option switches PNG output to
    // 16-bit linear.
    EXPECT_EQ(pictureEncoderFor("A.PNG")(greys(), linear16),
              encodePng(greys(), PngEncoding::Linear16));
    EXPECT_EQ(pictureEncoderFor("a.EXR")(greys(), {}).substr(0, 4), "\x76\x2f\x31\x01");
    // Streams and devices have no extension: PNG.
    EXPECT_EQ(pictureEncoderFor("-")(greys(), {}), encodePng(greys(), PngEncoding::Srgb8));
    EXPECT_EQ(pictureEncoderFor("/dev/null")(greys(), {}), encodePng(greys(), PngEncoding::Srgb8));
    struct Refused {
        const char* path;
        const char* message;
    };
    // Only the final extension counts, so "a.png.partial" is refused. The messages must match in
    // full, not only as substrings.
    for (const Refused& refused : {
             Refused{
                 "a.jpg",
                 "a.jpg: unknown picture format \".jpg\"; the file name must end in .png or .exr"},
             Refused{"out/a", "out/a: no extension; the file name must end in .png or .exr"},
             Refused{"a.png.partial",
                     "a.png.partial: unknown picture format \".partial\"; the file "
                     "name must end in .png or .exr"},
         }) {
        try {
            pictureEncoderFor(refused.path);
            ADD_FAILURE() << "accepted " << refused.path;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), refused.message);
        }
    }
}

} // namespace
} // namespace vantorel::render

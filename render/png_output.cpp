/*
 * Encodes an Image as an RGB PNG in memory with libpng. Samples are first packed into one buffer
 * of rows: 16-bit big-endian linear, or 8-bit sRGB computed exactly per sample or, at quick
 * effort, looked up in a table. encodeRows then feeds those rows to libpng, whose write callback
 * appends to an Encoder's string. A libpng error is recorded in the Encoder and escapes by
 * longjmp, and encodePng turns a recorded failure into an exception after libpng's structures are
 * freed.
 */
#include "render/png_output.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <stdexcept>
#include <vector>

namespace vantorel::render {

namespace {

// Reached by libpng through its error and io pointers: bytes collects the file and failure holds
// the error message. A non-empty failure means encoding failed.
struct Encoder {
    std::string bytes;
    std::string failure;
};

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    static_cast<Encoder*>(png_get_error_ptr(png))->failure = message;
    // Jumps back to the setjmp in encodeRows, so this never returns to libpng.
    png_longjmp(png, 1);
}

// Warnings are dropped; only errors stop encoding.
void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    // libpng may call this many times; the chunks are appended in the order written.
    static_cast<Encoder*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<char*>(data), length);
}

void onFlush(png_structp) {}

// Linear values in [0, 1] sampled finely enough that neighbouring entries never differ by more
// than one 8-bit step where it matters (the dark end is linear in the display encoding).
constexpr int kSrgbTableSize = 8192;

const std::array<unsigned char, kSrgbTableSize + 1>& srgbTable() {
    // A function-local static, built once on first use; C++ makes that first initialisation
    // thread-safe.
    static const auto table = [] {
        std::array<unsigned char, kSrgbTableSize + 1> values{};
        for (int i = 0; i <= kSrgbTableSize; ++i) {
            // Entry i holds the display byte of linear value i / kSrgbTableSize, so the last entry
            // is the byte for 1.0.
            values[i] = static_cast<unsigned char>(
                std::lround(linearToSrgb(static_cast<double>(i) / kSrgbTableSize) * 255.0));
        }
        return values;
    }();
    return table;
}

unsigned char exactDisplayByte(double linear) {
    // linearToSrgb already clamps, so the product lies in [0, 255] before rounding.
    return static_cast<unsigned char>(std::lround(linearToSrgb(linear) * 255.0));
}

unsigned char tableDisplayByte(double linear) {
    // NaN becomes 0 and out-of-range values clamp in toUnitInterval, so the rounded index always
    // lies in [0, kSrgbTableSize].
    return srgbTable()[static_cast<size_t>(std::lround(toUnitInterval(linear) * kSrgbTableSize))];
}

// The picture's samples in row order, each written by put as bytesPerSample bytes.
template <class Put>
std::vector<unsigned char> rowBytes(const Image& image, size_t bytesPerSample, Put put) {
    // One buffer for the whole image: width * height * 3 samples of bytesPerSample bytes, row
    // after row.
    std::vector<unsigned char> bytes(static_cast<size_t>(image.width()) * image.height() * 3u *
                                     bytesPerSample);
    unsigned char* out = bytes.data();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const Color c = image.at(x, y);
            for (double channel : {c.r, c.g, c.b}) {
                put(channel, out);
                out += bytesPerSample;
            }
        }
    }
    return bytes;
}

std::vector<unsigned char> rowBytes(const Image& image, PngEncoding encoding, PngEffort effort) {
    if (encoding == PngEncoding::Linear16) {
        return rowBytes(image, 2, [](double channel, unsigned char* out) {
            // For example, 0.5 gives lround(32767.5) = 32768, written as bytes 0x80, 0x00.
            const auto v = static_cast<unsigned>(std::lround(toUnitInterval(channel) * 65535.0));
            // PNG stores 16-bit samples with the most significant byte first.
            out[0] = static_cast<unsigned char>(v >> 8u);
            out[1] = static_cast<unsigned char>(v & 0xffu);
        });
    }
    if (effort == PngEffort::Quick) {
        return rowBytes(
            image, 1, [](double channel, unsigned char* out) { *out = tableDisplayByte(channel); });
    }
    return rowBytes(image, 1,
                    [](double channel, unsigned char* out) { *out = exactDisplayByte(channel); });
}

// libpng reports errors by jumping back to the setjmp below, so no object with a destructor is
// created after it.
void encodeRows(Encoder& encoder, const Image& image, PngEncoding encoding, PngEffort effort,
                unsigned char* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, onError, onWarning);
    // The info struct is created only if the write struct was. When either is missing, what exists
    // is freed and the failure is recorded without any jump.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        encoder.failure = "out of memory";
        return;
    }
    const bool wide = encoding == PngEncoding::Linear16;
    // Matches the layout rowBytes produced, so row y starts at y * stride.
    const size_t stride = static_cast<size_t>(image.width()) * 3u * (wide ? 2u : 1u);
    // setjmp returns 0 on the first pass. After onError jumps back it returns non-zero, skipping
    // to the cleanup with failure already set.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &encoder, onWrite, onFlush);
        if (effort == PngEffort::Quick) {
            // At quick effort, a low zlib level and the single Sub filter trade file size for
            // speed.
            png_set_compression_level(png, 1);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        }
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()),
                     static_cast<png_uint_32>(image.height()), wide ? 16 : 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (wide) {
            // Marks the 16-bit samples as linear light.
            png_set_gAMA(png, info, 1.0);
        } else {
            // The 8-bit rows hold sRGB-encoded bytes, so the sRGB chunk with its gamma and
            // chromaticities is written.
            png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        }
        png_write_info(png, info);
        for (int y = 0; y < image.height(); ++y) {
            png_write_row(png, rows + stride * static_cast<size_t>(y));
        }
        png_write_end(png, nullptr);
    }
    // Reached both after a normal finish and after an error jump.
    png_destroy_write_struct(&png, &info);
}

} // namespace

std::string encodePng(const Image& image, PngEncoding encoding, PngEffort effort) {
    std::vector<unsigned char> rows = rowBytes(image, encoding, effort);
    Encoder encoder;
    encodeRows(encoder, image, encoding, effort, rows.data());
    // failure is set only by onError or by the allocation check in encodeRows.
    if (!encoder.failure.empty()) {
        throw std::runtime_error("cannot encode PNG: " + encoder.failure);
    }
    return std::move(encoder.bytes);
}

} // namespace vantorel::render

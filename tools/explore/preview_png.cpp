/*
 * Encodes a linear render::Image as an 8-bit RGB PNG held in a string. Each channel is clamped and
 * mapped to a display byte through a lookup table that is built once on first use. encodeRows then
 * drives libpng with a write callback that appends to Encoder.bytes. libpng errors reach onError,
 * which records the message in Encoder.failure and longjmps back into encodeRows. encodePreviewPng
 * turns a recorded failure into std::runtime_error.
 */
#include "tools/explore/preview_png.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csetjmp>
#include <stdexcept>
#include <vector>

namespace vantorel::explore {

namespace {

// Linear values in [0, 1] sampled finely enough that neighbouring entries never differ by more
// than one 8-bit step where it matters (the dark end is linear in the display encoding).
constexpr int kTableSize = 8192;

// The table is built on the first call only, because a function-local static is initialised once
// and thread-safely. It has kTableSize + 1 entries, so a value of exactly 1.0 has its own slot.
const std::array<unsigned char, kTableSize + 1>& srgbTable() {
    static const auto table = [] {
        std::array<unsigned char, kTableSize + 1> values{};
        for (int i = 0; i <= kTableSize; ++i) {
            values[i] = static_cast<unsigned char>(
                std::lround(render::linearToSrgb(static_cast<double>(i) / kTableSize) * 255.0));
        }
        return values;
    }();
    return table;
}

unsigned char displayByte(double linear) {
    // NaN and values outside [0, 1] are pinned to the ends. For example, 0.25 reads entry 2048 and
    // 2.0 reads entry 8192.
    const double clamped = std::clamp(std::isnan(linear) ? 0.0 : linear, 0.0, 1.0);
    return srgbTable()[static_cast<std::size_t>(std::lround(clamped * kTableSize))];
}

struct Encoder {
    std::string bytes;
    std::string failure;
};

// libpng requires the error handler not to return. The message is kept first, because png_longjmp
// leaves for the setjmp in encodeRows.
[[noreturn]] void onError(png_structp png, png_const_charp message) {
    static_cast<Encoder*>(png_get_error_ptr(png))->failure = message;
    png_longjmp(png, 1);
}

// Warnings are dropped, so only errors end an encoding.
void onWarning(png_structp, png_const_charp) {}

void onWrite(png_structp png, png_bytep data, png_size_t length) {
    // libpng passes the Encoder given to png_set_write_fn, and the output grows by each chunk
    // libpng hands over.
    static_cast<Encoder*>(png_get_io_ptr(png))->bytes.append(reinterpret_cast<char*>(data), length);
}

void onFlush(png_structp) {}

// libpng reports errors by jumping back to the setjmp below, so no object with a destructor is
// created after it.
void encodeRows(Encoder& encoder, int width, int height, unsigned char* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoder, onError, onWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // If either struct cannot be made, the failure is recorded without reaching setjmp.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        encoder.failure = "out of memory";
        return;
    }
    // Three bytes per pixel, matching the RGB buffer filled by encodePreviewPng.
    const std::size_t stride = static_cast<std::size_t>(width) * 3u;
    // setjmp returns 0 on the way in. After onError jumps back, it is nonzero, the rest of the
    // writing is skipped, and control falls through to the cleanup.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &encoder, onWrite, onFlush);
        // Level 1 and the single SUB filter favour encoding speed over file size.
        png_set_compression_level(png, 1);
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_sRGB_gAMA_and_cHRM(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y) {
            png_write_row(png, rows + stride * static_cast<std::size_t>(y));
        }
        png_write_end(png, nullptr);
    }
    // This runs on both the normal and the error path, so the structs are freed either way.
    png_destroy_write_struct(&png, &info);
}

} // namespace

std::string encodePreviewPng(const render::Image& image) {
    // The buffer is allocated here, before encodeRows, so that no destructor-bearing object lives
    // past its setjmp.
    std::vector<unsigned char> rows(static_cast<std::size_t>(image.width()) * image.height() * 3u);
    std::size_t i = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const render::Color c = image.at(x, y);
            rows[i++] = displayByte(c.r);
            rows[i++] = displayByte(c.g);
            rows[i++] = displayByte(c.b);
        }
    }
    Encoder encoder;
    encodeRows(encoder, image.width(), image.height(), rows.data());
    // Any bytes written before a failure are discarded with the encoder.
    if (!encoder.failure.empty()) {
        throw std::runtime_error("cannot encode PNG: " + encoder.failure);
    }
    return std::move(encoder.bytes);
}

} // namespace vantorel::explore

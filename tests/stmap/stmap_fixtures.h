// Maps of the built module's lens, and reading positions out of them as a compositor does.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/stmap/lens_maps.h"
#include "tools/stmap/mapped_lens.h"

namespace vantorel::stmap_test {

using stmap::FilmPoint;
using stmap::MapLayout;

inline stmap::StmapOptions lensOptions(double distortion, int width, int height,
                                       double overscanPercent = 0.0, double horizontalShift = 0.0,
                                       double verticalShift = 0.0) {
    stmap::StmapOptions options;
    options.modulePath = VANTOREL_MODULE_FILE;
    options.output = "unused.exr";
    options.distortion = distortion;
    options.width = width;
    options.height = height;
    options.overscanPercent = overscanPercent;
    options.horizontalShift = horizontalShift;
    options.verticalShift = verticalShift;
    return options;
}

// One map (two channels) over the data window, sampled as an STMap node samples its input.
class MapChannels {
public:
    MapChannels(const MapLayout& layout, const std::vector<float>& s, const std::vector<float>& t)
        : layout_(layout), data_(layout.dataWindow()), s_(s), t_(t) {}

    // The stored position of pixel (i, j), display window coordinates.
    FilmPoint at(int i, int j) const {
        const size_t index = static_cast<size_t>(j - data_.minY) * data_.width() + (i - data_.minX);
        return {s_[index], t_[index]};
    }

    bool marked(int i, int j) const { return at(i, j).x == stmap::kNoPreimage; }

    // Bilinear between pixel centres at normalised position (s, t); false outside the data
    // window or next to a marked pixel.
    bool sample(FilmPoint position, FilmPoint& value) const {
        const double x = position.x * layout_.width - 0.5;
        const double y = (1.0 - position.y) * layout_.height - 0.5;
        const int i = static_cast<int>(std::floor(x));
        const int j = static_cast<int>(std::floor(y));
        if (i < data_.minX || j < data_.minY || i + 1 > data_.maxX || j + 1 > data_.maxY) {
            return false;
        }
        const double fx = x - i;
        const double fy = y - j;
        FilmPoint corners[4] = {at(i, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)};
        for (const FilmPoint& corner : corners) {
            if (corner.x == stmap::kNoPreimage) {
                return false;
            }
        }
        auto mix = [&](double a, double b, double c, double d) {
            return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy;
        };
        value = {mix(corners[0].x, corners[1].x, corners[2].x, corners[3].x),
                 mix(corners[0].y, corners[1].y, corners[2].y, corners[3].y)};
        return true;
    }

private:
    const MapLayout& layout_;
    exr::Box data_;
    const std::vector<float>& s_;
    const std::vector<float>& t_;
};

inline FilmPoint normalisedCentre(const MapLayout& layout, int i, int j) {
    return {(i + 0.5) / layout.width, 1.0 - (j + 0.5) / layout.height};
}

inline FilmPoint filmOf(const MapLayout& layout, FilmPoint normalised) {
    return {(normalised.x - 0.5) * layout.filmWidth, (normalised.y - 0.5) * layout.filmHeight};
}

} // namespace vantorel::stmap_test

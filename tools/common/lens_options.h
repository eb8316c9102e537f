// The lens options several tools take, as values; tools/common/command_line_options.h declares
// them on a parser.
#pragma once

#include <optional>

namespace vantorel::tools {

// The lens a tool builds from options; a value not given is the module's default for a new
// camera, or the scene's.
struct LensOptions {
    std::optional<double> filmWidth; // metres
    std::optional<double> filmHeight;
    std::optional<double> zoomFactor;
    std::optional<double> horizontalShift; // share of the film width
    std::optional<double> verticalShift;   // share of the film height
    std::optional<double> distortion;

    bool anyLensParameter() const {
        return zoomFactor || horizontalShift || verticalShift || distortion;
    }
    bool anyFilmSize() const { return filmWidth || filmHeight; }
};

} // namespace vantorel::tools

// The fitted lens as the loaded camera module sees it: where its own rays put a point on the
// photo. Errors are measured through this, not through the fit's own formulas.
#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "tools/match/board_photos.h"
#include "tools/match/lens_fit.h"
#include "tools/stmap/lens_maps.h"
#include "tools/stmap/mapped_lens.h"

namespace vantorel::match {

class ModuleLens {
public:
    // Loads the module and stages one camera with the lens on the photos' film. Throws the
    // module's errors.
    ModuleLens(const std::filesystem::path& module, const LensParameters& lens, const Film& film);

    // The pixel whose ray through the lens centre passes through a point given in the camera's
    // frame (x right, y down, z forward); false when no pixel's ray does.
    bool pixelOf(const std::array<double, 3>& point, PixelPoint& pixel) const;

    // The direction, in the camera's frame, of the ray through the lens centre from a pixel.
    bool directionOf(PixelPoint pixel, std::array<double, 3>& direction) const;

    // The lens as the module holds it: its channels keep values at the host's precision.
    LensParameters lens() const;

    std::string cameraState() const { return mapped_.cameraState(); }

private:
    Film film_;
    stmap::MappedLens mapped_;
    stmap::LensMapping mapping_;
};

} // namespace vantorel::match

// The lens an ST-map is made of: the camera module loaded through the stand-in host, one
// instance staged with the lens the options name, given the mapped frame.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "render/camera_connection.h"
#include "render/scene.h"
#include "tools/stmap/lens_maps.h"
#include "tools/stmap/stmap_command_line.h"

namespace vantorel::stmap {

// The five parameters as the instance holds them for the mapped frame.
struct LensValues {
    double zoomFactor = 0.0;
    double horizontalShift = 0.0;
    double verticalShift = 0.0;
    double distortion = 0.0;
    double vignetting = 0.0;
};

class MappedLens {
public:
    // Throws the module's, the scene's or the camera file's errors.
    explicit MappedLens(const StmapOptions& options);

    const MapLayout& layout() const { return layout_; }
    const LensValues& values() const { return values_; }
    int frame() const { return frame_; }
    double focalLength() const { return undistorted_->focalLength(); }
    // Valid while this object lives.
    LensMapping mapping() const;
    // The camera's state as the module saves it, for --load-camera.
    std::string cameraState() const { return camera_->saveState(); }

private:
    std::unique_ptr<render::CameraConnection> camera_;
    render::Scene scene_;
    MapLayout layout_;
    int frame_ = 0;
    LensValues values_;
    std::optional<UndistortedFilm> undistorted_;
    render::RayCamera distorted_;
};

} // namespace vantorel::stmap

// ST-maps of the camera's distortion, from the module's own rays: for every pixel of one image,
// the normalised position in the other image that shows the same ray.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "exr/exr_file.h"
#include "render/frame_renderer.h"
#include "render/pinhole_film.h"

namespace vantorel::stmap {

// The film, its points, the camera's central rays and the pinhole fit are the renderer's.
using render::centralRay;
using render::Direction;
using render::FilmPoint;
using render::UndistortedFilm;

// What the maps are made of: the distorted camera's rays, the undistorted film they are
// projected onto, and the optical axis on the film, about which the distortion is radial.
struct LensMapping {
    render::RayCamera distorted;
    const UndistortedFilm* undistorted = nullptr;
    FilmPoint axis;
    // How far from the axis preimages are searched for, in metres, and whether the mapping
    // folds somewhere within that reach (then a target may have several preimages, and the map
    // holds the one nearest the axis). computeStMaps sets both.
    double reach = 0.0;
    bool folded = false;
};

// Whether the distance from the axis of the undistorted image stops growing somewhere along
// lines from the axis within reach.
bool foldsWithin(const LensMapping& lens, double reach);

// Display window size and the overscan on each side, in pixels; the film covers the display
// window.
struct MapLayout {
    int width = 0;
    int height = 0;
    int overscanX = 0;
    int overscanY = 0;
    double filmWidth = 0.036;
    double filmHeight = 0.024;

    exr::Box displayWindow() const { return {0, 0, width - 1, height - 1}; }
    exr::Box dataWindow() const {
        return {-overscanX, -overscanY, width - 1 + overscanX, height - 1 + overscanY};
    }
};

// Positions of pixels that have no preimage, in both channels of a map. No real position comes
// near it: positions farther than kFarthestPosition from the image are marked the same way.
inline constexpr float kNoPreimage = -1.0e6f;
inline constexpr double kFarthestPosition = 1.0e5;

struct StMaps {
    // Over the data window, rows from the top.
    std::vector<float> undistortS, undistortT; // per undistorted pixel: distorted position
    std::vector<float> redistortS, redistortT; // per distorted pixel: undistorted position
    uint64_t undistortWithoutPreimage = 0;
    uint64_t redistortWithoutPreimage = 0;
};

// The lens with its reach set to 20 times the distance from the axis to the farthest corner of
// the data window, and whether it folds within it.
LensMapping withReach(const LensMapping& lens, const MapLayout& layout);

// Rows are shared among the threads; the lens gets its reach from withReach.
StMaps computeStMaps(const LensMapping& lens, const MapLayout& layout, int threads);

// The maps as the file holds them: the undistort map in R and G, the redistort map in B and A,
// 32-bit floats (half floats would show as steps in a warp), PIZ compressed.
exr::Picture mapPicture(StMaps&& maps, const MapLayout& layout,
                        std::vector<exr::Attribute> attributes);

// The film point at the centre of pixel (i, j) of the display window (either may lie outside it,
// in the overscan), and the normalised position (s, t) of a film point.
FilmPoint pixelCentre(const MapLayout& layout, int i, int j);
FilmPoint normalisedPosition(const MapLayout& layout, FilmPoint film);

// Where the previous inversions of a row ended: ratios of distorted to undistorted distance from
// the axis of the last three pixels, extrapolated for the next, and the local slope of distorted
// over undistorted distance. Neighbouring pixels start close to their answer: the ratio changes
// smoothly along a row, so a quadratic through the last three usually lands within the
// tolerance, and one ray settles the pixel where a line through two would leave a secant step.
class InversionStart {
public:
    double nextRatio() const;
    void solved(double ratio);

    double slope = 1.0;

private:
    std::array<double, 3> ratios_{}; // newest first
    int known_ = 0;                  // none at a row's start and after a pixel without preimage
};

// The distorted film point whose ray the undistorted film shows at target, found along the line
// from the optical axis to within tolerance metres; false when there is no such point within
// the lens's reach. Where the mapping folds, the preimage nearest the axis.
bool distortedPointOf(const LensMapping& lens, FilmPoint target, double tolerance,
                      InversionStart& start, FilmPoint& found);

} // namespace vantorel::stmap

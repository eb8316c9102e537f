#include "tools/stmap/lens_maps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace vantorel::stmap {

namespace {

constexpr int kMostSecantSteps = 40;
constexpr int kMostBracketSteps = 200;
// Preimages are searched for this far from the axis, in units of the data window's farthest
// corner, and in this many steps along each line where the mapping folds.
constexpr double kReachInCorners = 20.0;
constexpr int kScanSteps = 2048;
constexpr int kFoldProbeLines = 64;
// Inversions are driven ten times below the required accuracy of 1e-6 of the image size.
constexpr double kInversionTolerance = 1e-7;

// The undistorted film point the distorted camera shows at film point p.
bool redistorted(const LensMapping& lens, FilmPoint p, FilmPoint& image) {
    CameraRay ray;
    return centralRay(lens.distorted, p, ray) && lens.undistorted->pointOf(ray.direction, image);
}

double squaredDistance(FilmPoint a, FilmPoint b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

class MapWork {
public:
    MapWork(const LensMapping& lens, const MapLayout& layout)
        : lens_(lens), layout_(layout), data_(layout.dataWindow()),
          tolerance_(kInversionTolerance * std::min(layout.filmWidth, layout.filmHeight)) {
        const size_t pixels = static_cast<size_t>(data_.width()) * data_.height();
        for (std::vector<float>* channel :
             {&maps_.undistortS, &maps_.undistortT, &maps_.redistortS, &maps_.redistortT}) {
            channel->assign(pixels, kNoPreimage);
        }
    }

    void computeRows() {
        uint64_t undistortHoles = 0;
        uint64_t redistortHoles = 0;
        for (int row = nextRow_++; row < data_.height(); row = nextRow_++) {
            InversionStart start;
            for (int column = 0; column < data_.width(); ++column) {
                const size_t at = static_cast<size_t>(row) * data_.width() + column;
                const FilmPoint centre =
                    pixelCentre(layout_, data_.minX + column, data_.minY + row);
                FilmPoint image;
                if (!(redistorted(lens_, centre, image) &&
                      store(image, maps_.redistortS, maps_.redistortT, at))) {
                    ++redistortHoles;
                }
                FilmPoint preimage;
                if (!(distortedPointOf(lens_, centre, tolerance_, start, preimage) &&
                      store(preimage, maps_.undistortS, maps_.undistortT, at))) {
                    ++undistortHoles;
                    start = {};
                }
            }
        }
        undistortHoles_ += undistortHoles;
        redistortHoles_ += redistortHoles;
    }

    StMaps result() {
        maps_.undistortWithoutPreimage = undistortHoles_;
        maps_.redistortWithoutPreimage = redistortHoles_;
        return std::move(maps_);
    }

private:
    bool store(FilmPoint film, std::vector<float>& s, std::vector<float>& t, size_t at) const {
        const FilmPoint position = normalisedPosition(layout_, film);
        if (!(std::abs(position.x) <= kFarthestPosition &&
              std::abs(position.y) <= kFarthestPosition)) {
            return false;
        }
        s[at] = static_cast<float>(position.x);
        t[at] = static_cast<float>(position.y);
        return true;
    }

    const LensMapping& lens_;
    const MapLayout& layout_;
    const exr::Box data_;
    const double tolerance_;
    StMaps maps_;
    std::atomic<int> nextRow_{0};
    std::atomic<uint64_t> undistortHoles_{0};
    std::atomic<uint64_t> redistortHoles_{0};
};

} // namespace

double InversionStart::nextRatio() const {
    switch (known_) {
    case 0:
        return 1.0;
    case 1:
        return ratios_[0];
    case 2:
        return 2.0 * ratios_[0] - ratios_[1];
    default:
        return 3.0 * (ratios_[0] - ratios_[1]) + ratios_[2];
    }
}

void InversionStart::solved(double ratio) {
    ratios_ = {ratio, ratios_[0], ratios_[1]};
    known_ = std::min(known_ + 1, 3);
}

FilmPoint pixelCentre(const MapLayout& layout, int i, int j) {
    return {((i + 0.5) / layout.width - 0.5) * layout.filmWidth,
            (0.5 - (j + 0.5) / layout.height) * layout.filmHeight};
}

FilmPoint normalisedPosition(const MapLayout& layout, FilmPoint film) {
    return {film.x / layout.filmWidth + 0.5, film.y / layout.filmHeight + 0.5};
}

namespace {

// The line from the axis through a target, and how the undistorted film shows its points.
class RadialLine {
public:
    RadialLine(const LensMapping& lens, FilmPoint target) : lens_(lens), target_(target) {
        const double dx = target.x - lens.axis.x;
        const double dy = target.y - lens.axis.y;
        radius_ = std::sqrt(dx * dx + dy * dy);
        ex_ = radius_ > 0.0 ? dx / radius_ : 1.0;
        ey_ = radius_ > 0.0 ? dy / radius_ : 0.0;
    }

    double radius() const { return radius_; }
    FilmPoint pointAt(double t) const { return {lens_.axis.x + t * ex_, lens_.axis.y + t * ey_}; }

    // The image of the point at distance t, and its distance from the axis along the line.
    bool imageAt(double t, FilmPoint& image, double& along) const {
        if (!redistorted(lens_, pointAt(t), image)) {
            return false;
        }
        along = alongOf(image);
        return true;
    }

    double alongOf(FilmPoint image) const {
        return (image.x - lens_.axis.x) * ex_ + (image.y - lens_.axis.y) * ey_;
    }

    bool hits(FilmPoint image, double tolerance) const {
        return squaredDistance(image, target_) <= tolerance * tolerance;
    }

private:
    const LensMapping& lens_;
    FilmPoint target_;
    double radius_ = 0.0;
    double ex_ = 1.0;
    double ey_ = 0.0;
};

// Steps on the distance t from the axis: the first from the previous pixel's slope, then
// secant steps. Fast, and sure to find the one preimage where the mapping does not fold.
bool secantSearch(const RadialLine& line, double tolerance, InversionStart& start, double& found,
                  FilmPoint& foundImage) {
    const double radius = line.radius();
    double t0 = start.nextRatio() * radius;
    if (!(t0 > 0.0)) {
        t0 = radius;
    }
    FilmPoint image0;
    double along0 = 0.0;
    if (!line.imageAt(t0, image0, along0)) {
        return false;
    }
    double t1 = t0 + (radius - along0) * start.slope;
    for (int step = 0; step < kMostSecantSteps && std::abs(along0 - radius) > tolerance; ++step) {
        FilmPoint image1;
        double along1 = 0.0;
        if (!line.imageAt(t1, image1, along1) || along1 == along0) {
            return false;
        }
        const double slope = (t1 - t0) / (along1 - along0);
        const double next = t1 - (along1 - radius) * slope;
        t0 = t1;
        along0 = along1;
        image0 = image1;
        start.slope = slope;
        t1 = next > 0.0 ? next : 0.5 * t1;
        if (!std::isfinite(t1)) {
            return false;
        }
    }
    found = t0;
    foundImage = image0;
    return std::abs(along0 - radius) <= tolerance;
}

// Closes in by regula falsi (Illinois: the end that stays has its miss halved) on the point
// between low and high, on the side of the axis given by sign, whose image is at the target's
// distance. Fails where the bracket holds a pole instead, across which the image jumps.
bool closeIn(const RadialLine& line, double sign, double low, double lowMiss, double high,
             double highMiss, double tolerance, double& found, FilmPoint& foundImage) {
    const double radius = line.radius();
    for (int k = 0; k < kMostBracketSteps; ++k) {
        const double t = (low * highMiss - high * lowMiss) / (highMiss - lowMiss);
        FilmPoint image;
        double along = 0.0;
        if (!line.imageAt(sign * t, image, along)) {
            return false;
        }
        const double miss = along - radius;
        if (std::abs(miss) <= tolerance || high - low <= 1e-15 * high) {
            found = sign * t;
            foundImage = image;
            return std::abs(miss) <= tolerance;
        }
        if (miss < 0.0) {
            low = t;
            lowMiss = miss;
            highMiss *= 0.5;
        } else {
            high = t;
            highMiss = miss;
            lowMiss *= 0.5;
        }
    }
    return false;
}

// Between two points whose images both fall short of the target's distance but jump (change
// side of the axis, or move more than that distance), a pole may hide a stretch that passes it.
// Halves the interval towards the jump until a point passes the target, then closes in on
// either side of that point.
bool searchAcrossJump(const RadialLine& line, double sign, double low, double lowAlong, double high,
                      double highAlong, double tolerance, double& found, FilmPoint& foundImage) {
    const double radius = line.radius();
    for (int k = 0; k < kMostBracketSteps && high - low > 1e-15 * high; ++k) {
        const double middle = 0.5 * (low + high);
        FilmPoint image;
        double along = 0.0;
        if (!line.imageAt(sign * middle, image, along)) {
            return false;
        }
        if (along >= radius) {
            // Before the pole, or after it, where the image comes back from beyond.
            return closeIn(line, sign, low, lowAlong - radius, middle, along - radius, tolerance,
                           found, foundImage) ||
                   closeIn(line, sign, middle, along - radius, high, highAlong - radius, tolerance,
                           found, foundImage);
        }
        if (std::abs(along - lowAlong) > std::abs(highAlong - along)) {
            high = middle;
            highAlong = along;
        } else {
            low = middle;
            lowAlong = along;
        }
    }
    return false;
}

// Walks out from the axis, which shows itself, on both sides of it (a folded lens may show a
// point on the far side), to the first point whose image crosses the target's distance, and
// closes in on it.
bool scanningSearch(const RadialLine& line, double reach, double tolerance, double& found,
                    FilmPoint& foundImage) {
    const double radius = line.radius();
    const double step = reach / kScanSteps;
    double low[2] = {0.0, 0.0};
    double lowMiss[2] = {-radius, -radius};
    for (int k = 1; k <= kScanSteps; ++k) {
        for (int side = 0; side < 2; ++side) {
            const double sign = side == 0 ? 1.0 : -1.0;
            FilmPoint image;
            double along = 0.0;
            if (!line.imageAt(sign * k * step, image, along)) {
                continue;
            }
            const double miss = along - radius;
            const bool crossed = (miss >= 0.0) != (lowMiss[side] >= 0.0);
            if (crossed && closeIn(line, sign, low[side], lowMiss[side], k * step, miss, tolerance,
                                   found, foundImage)) {
                return true;
            }
            const double lowAlong = lowMiss[side] + radius;
            const bool jumped = lowAlong * along < 0.0 || std::abs(along - lowAlong) > radius;
            if (!crossed && miss < 0.0 && jumped &&
                searchAcrossJump(line, sign, low[side], lowMiss[side] + radius, k * step, along,
                                 tolerance, found, foundImage)) {
                return true;
            }
            low[side] = k * step;
            lowMiss[side] = miss;
        }
    }
    return false;
}

} // namespace

bool distortedPointOf(const LensMapping& lens, FilmPoint target, double tolerance,
                      InversionStart& start, FilmPoint& found) {
    const RadialLine line(lens, target);
    double t = 0.0;
    FilmPoint image;
    const bool solved = lens.folded ? scanningSearch(line, lens.reach, tolerance, t, image)
                                    : secantSearch(line, tolerance, start, t, image) ||
                                          scanningSearch(line, lens.reach, tolerance, t, image);
    // The distortion keeps directions from the axis; an image that left the line means the
    // target has no preimage on it.
    if (!solved || !line.hits(image, tolerance)) {
        return false;
    }
    if (line.radius() > 0.0 && t > 0.0) {
        // The distance the slope says would have hit exactly: the next pixel's extrapolation
        // builds on it, and would amplify the miss of t itself.
        const double exact = t + (line.radius() - line.alongOf(image)) * start.slope;
        start.solved(exact / line.radius());
    } else {
        start = {};
    }
    found = line.pointAt(t);
    return true;
}

bool foldsWithin(const LensMapping& lens, double reach) {
    constexpr double kTau = 6.283185307179586;
    for (int k = 0; k < kFoldProbeLines; ++k) {
        const double angle = kTau * (k + 0.5) / kFoldProbeLines;
        const RadialLine line(
            lens, {lens.axis.x + reach * std::cos(angle), lens.axis.y + reach * std::sin(angle)});
        double previous = 0.0;
        for (int step = 1; step <= kScanSteps / 8; ++step) {
            FilmPoint image;
            double along = 0.0;
            if (!line.imageAt(step * reach / (kScanSteps / 8), image, along) ||
                !(along > previous)) {
                return true;
            }
            previous = along;
        }
    }
    return false;
}

LensMapping withReach(const LensMapping& given, const MapLayout& layout) {
    LensMapping lens = given;
    const exr::Box data = layout.dataWindow();
    double farthest = 0.0;
    for (FilmPoint corner :
         {pixelCentre(layout, data.minX, data.minY), pixelCentre(layout, data.maxX, data.minY),
          pixelCentre(layout, data.minX, data.maxY), pixelCentre(layout, data.maxX, data.maxY)}) {
        farthest = std::max(farthest, std::hypot(corner.x - lens.axis.x, corner.y - lens.axis.y));
    }
    lens.reach = kReachInCorners * farthest;
    lens.folded = foldsWithin(lens, lens.reach);
    return lens;
}

StMaps computeStMaps(const LensMapping& given, const MapLayout& layout, int threads) {
    const LensMapping lens = withReach(given, layout);
    MapWork work(lens, layout);
    {
        std::vector<std::jthread> workers;
        const int count = std::clamp(threads, 1, layout.dataWindow().height());
        for (int i = 0; i < count; ++i) {
            workers.emplace_back([&work] { work.computeRows(); });
        }
    }
    return work.result();
}

exr::Picture mapPicture(StMaps&& maps, const MapLayout& layout,
                        std::vector<exr::Attribute> attributes) {
    exr::Picture picture;
    picture.dataWindow = layout.dataWindow();
    picture.displayWindow = layout.displayWindow();
    picture.pixelType = exr::PixelType::Float;
    picture.channels = {{"R", std::move(maps.undistortS)},
                        {"G", std::move(maps.undistortT)},
                        {"B", std::move(maps.redistortS)},
                        {"A", std::move(maps.redistortT)}};
    picture.attributes = std::move(attributes);
    picture.compression = exr::Compression::Piz;
    return picture;
}

} // namespace vantorel::stmap

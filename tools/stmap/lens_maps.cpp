#include "tools/stmap/lens_maps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

namespace vantorel::stmap {

namespace {

constexpr int kMostSecantSteps = 40;
// Inversions are driven ten times below the required accuracy of 1e-6 of the image size.
constexpr double kInversionTolerance = 1e-7;

double dot(const Direction& a, const Direction& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Direction operator-(const Direction& a, const Direction& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Direction scaled(const Direction& a, double factor) {
    return {a.x * factor, a.y * factor, a.z * factor};
}

Direction requiredDirection(const render::RayCamera& camera, FilmPoint point, CameraRay& ray) {
    if (!centralRay(camera, point, ray)) {
        throw std::runtime_error("the camera without distortion wrote no ray for the film point (" +
                                 std::to_string(point.x) + ", " + std::to_string(point.y) + ")");
    }
    return {ray.direction[0], ray.direction[1], ray.direction[2]};
}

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

bool centralRay(const render::RayCamera& camera, FilmPoint point, CameraRay& ray) {
    if (!camera.evaluate(camera.instance, point.x, point.y, 0.0, 0.0, 0.0, &ray)) {
        return false;
    }
    // Infinity minus itself and NaN are both NaN: one test for the three components.
    const double sum = ray.direction[0] + ray.direction[1] + ray.direction[2];
    return sum - sum == 0.0;
}

UndistortedFilm::UndistortedFilm(const render::RayCamera& undistorted, double filmWidth,
                                 double filmHeight) {
    const double stepX = 0.5 * filmWidth;
    const double stepY = 0.5 * filmHeight;
    CameraRay central{};
    CameraRay other{};
    const Direction throughCentre = requiredDirection(undistorted, {0.0, 0.0}, central);
    const Direction throughRight = requiredDirection(undistorted, {stepX, 0.0}, other);
    const Direction throughTop = requiredDirection(undistorted, {0.0, stepY}, other);
    const Direction normal{central.filmNormal[0], central.filmNormal[1], central.filmNormal[2]};
    const double length = std::sqrt(dot(normal, normal));
    if (!(length > 0.0) || !std::isfinite(length)) {
        throw std::runtime_error("the camera without distortion gave no film normal");
    }
    normal_ = scaled(normal, 1.0 / length);
    auto onUnitPlane = [&](const Direction& d) {
        const double depth = dot(d, normal_);
        if (!(depth > 0.0)) {
            throw std::runtime_error("the camera without distortion looks away from its film");
        }
        return scaled(d, 1.0 / depth);
    };
    centre_ = onUnitPlane(throughCentre);
    acrossX_ = scaled(onUnitPlane(throughRight) - centre_, 1.0 / stepX);
    acrossY_ = scaled(onUnitPlane(throughTop) - centre_, 1.0 / stepY);
    const double xx = dot(acrossX_, acrossX_);
    const double xy = dot(acrossX_, acrossY_);
    const double yy = dot(acrossY_, acrossY_);
    const double determinant = xx * yy - xy * xy;
    if (!(determinant > 0.0)) {
        throw std::runtime_error("the camera without distortion maps its film onto a line");
    }
    inverse_[0][0] = yy / determinant;
    inverse_[0][1] = -xy / determinant;
    inverse_[1][0] = -xy / determinant;
    inverse_[1][1] = xx / determinant;
    focalLength_ = 1.0 / std::sqrt(xx);
}

bool UndistortedFilm::pointOf(const double direction[3], FilmPoint& point) const {
    const Direction d{direction[0], direction[1], direction[2]};
    const double depth = dot(d, normal_);
    if (!(depth > 0.0)) {
        return false;
    }
    const Direction offset = scaled(d, 1.0 / depth) - centre_;
    const double alongX = dot(offset, acrossX_);
    const double alongY = dot(offset, acrossY_);
    point = {inverse_[0][0] * alongX + inverse_[0][1] * alongY,
             inverse_[1][0] * alongX + inverse_[1][1] * alongY};
    return true;
}

FilmPoint pixelCentre(const MapLayout& layout, int i, int j) {
    return {((i + 0.5) / layout.width - 0.5) * layout.filmWidth,
            (0.5 - (j + 0.5) / layout.height) * layout.filmHeight};
}

FilmPoint normalisedPosition(const MapLayout& layout, FilmPoint film) {
    return {film.x / layout.filmWidth + 0.5, film.y / layout.filmHeight + 0.5};
}

bool distortedPointOf(const LensMapping& lens, FilmPoint target, double tolerance,
                      InversionStart& start, FilmPoint& found) {
    const double dx = target.x - lens.axis.x;
    const double dy = target.y - lens.axis.y;
    const double radius = std::sqrt(dx * dx + dy * dy);
    const double ex = radius > 0.0 ? dx / radius : 1.0;
    const double ey = radius > 0.0 ? dy / radius : 0.0;
    const auto pointAt = [&](double t) {
        return FilmPoint{lens.axis.x + t * ex, lens.axis.y + t * ey};
    };
    const auto along = [&](FilmPoint image) {
        return (image.x - lens.axis.x) * ex + (image.y - lens.axis.y) * ey;
    };
    // Steps on the distance t from the axis: the first from the previous pixel's slope, then
    // secant steps.
    double t0 = (2.0 * start.ratio - start.previousRatio) * radius;
    if (!(t0 > 0.0)) {
        t0 = start.ratio * radius;
    }
    FilmPoint image0;
    if (!redistorted(lens, pointAt(t0), image0)) {
        return false;
    }
    double along0 = along(image0);
    double t1 = t0 + (radius - along0) * start.slope;
    for (int step = 0; step < kMostSecantSteps && std::abs(along0 - radius) > tolerance; ++step) {
        FilmPoint image1;
        if (!redistorted(lens, pointAt(t1), image1)) {
            return false;
        }
        const double along1 = along(image1);
        if (along1 == along0) {
            break;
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
    // Where the mapping folds, no distance along the line may reach the target, or the image
    // may leave the line: either way the target has no preimage.
    if (!(squaredDistance(image0, target) <= tolerance * tolerance)) {
        return false;
    }
    if (radius > 0.0) {
        start.previousRatio = start.ratio;
        start.ratio = t0 / radius;
    }
    found = pointAt(t0);
    return true;
}

StMaps computeStMaps(const LensMapping& lens, const MapLayout& layout, int threads) {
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

} // namespace vantorel::stmap

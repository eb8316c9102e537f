// The render's worldToCamera and worldToNDC against the module's own rays: a world point
// projected by worldToNDC lies on the ray the camera without distortion sends through that
// picture position, and the camera matrix puts the camera at the origin looking along +z.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

#include "render/camera_matrices.h"
#include "render/default_scene.h"
#include "render/vec.h"

namespace vantorel::render {
namespace {

// Where the default scene's camera looks.
constexpr Vec3 kTarget{0.0, 0.75, 0.0};

struct Homogeneous {
    double x, y, z, w;
};

Homogeneous applied(const RowMatrix& m, Vec3 p) {
    auto column = [&](int c) { return p.x * m[c] + p.y * m[4 + c] + p.z * m[8 + c] + m[12 + c]; };
    return {column(0), column(1), column(2), column(3)};
}

Vec3 transformed(const RowMatrix& m, Vec3 p) {
    const Homogeneous h = applied(m, p);
    return {h.x / h.w, h.y / h.w, h.z / h.w};
}

struct MatrixCase {
    const char* name;
    double zoom;
    double horizontalShift;
    double verticalShift;
    double distortion;
    double bank; // degrees
    int frame;
    bool turning; // the camera turns between two orientation keys around the frame
};

Scene sceneFor(const MatrixCase& c) {
    Scene scene = defaultScene();
    scene.image = {300, 200, 1};
    scene.animation.motionSteps = 0;
    scene.animation.frames = 4;
    CameraState camera = scene.camera.valueAt(0.0);
    camera.headingPitchBank.z = c.bank;
    if (c.turning) {
        CameraState turned = camera;
        turned.position = camera.position + Vec3{0.5, 0.2, 0.3};
        turned.headingPitchBank.x += 50.0;
        scene.camera = Track<CameraState>::constant(camera);
        scene.camera.setKey(0.0, camera);
        scene.camera.setKey(3.0 / 24.0, turned);
    } else {
        scene.camera = Track<CameraState>::constant(camera);
    }
    scene.lens.zoomFactor = Track<double>::constant(c.zoom);
    scene.lens.horizontalShift = Track<double>::constant(c.horizontalShift);
    scene.lens.verticalShift = Track<double>::constant(c.verticalShift);
    scene.lens.distortion = Track<double>::constant(c.distortion);
    return scene;
}

// The default scene's sphere centres and a few points around the camera's target.
std::vector<Vec3> worldPoints(const Scene& scene) {
    std::vector<Vec3> points;
    for (const SceneObject& object : scene.objects) {
        if (object.shape == SceneObject::Shape::Sphere) {
            points.push_back(object.position);
        }
    }
    for (const Vec3 offset : {Vec3{0.8, 0.3, 0.0}, Vec3{-0.9, -0.4, 1.0}, Vec3{0.3, 0.5, -2.0}}) {
        points.push_back(kTarget + offset);
    }
    return points;
}

double distanceFromRay(const CameraRay& ray, Vec3 point) {
    const Vec3 origin{ray.origin[0], ray.origin[1], ray.origin[2]};
    const Vec3 direction = normalize({ray.direction[0], ray.direction[1], ray.direction[2]});
    const Vec3 offset = point - origin;
    return length(offset - direction * dot(offset, direction));
}

const MatrixCase kCases[] = {
    {"default lens, distortion ignored", 3.2, 0.0, 0.04, 0.6, 0.0, 0, false},
    {"wide, shifted both ways, banked", 1.4, -0.12, 0.08, -0.5, 25.0, 0, false},
    {"long lens, later frame", 6.0, 0.05, -0.03, 0.0, -10.0, 2, false},
    {"between orientation keys", 2.5, 0.1, 0.0, 0.3, 0.0, 1, true},
};

TEST(CameraMatricesTest, WorldToNdcLandsOnTheModulesRays) {
    double worstPixels = 0.0;
    for (const MatrixCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Scene scene = sceneFor(c);
        CameraConnection camera(defaultModulePath());
        camera.stage(scene);
        const CameraMatrices matrices = cameraMatrices(camera, c.frame);

        Scene plain = scene;
        plain.lens.distortion = Track<double>::constant(0.0);
        camera.stage(plain);
        camera.beginFrame(c.frame);
        const RayCamera rays = camera.rayCamera();
        const double pixelPitch = scene.film.width / scene.image.width;
        const double focal = camera.undistortedFilm(c.frame).focalLength();
        for (const Vec3 point : worldPoints(scene)) {
            const Homogeneous h = applied(matrices.worldToNdc, point);
            ASSERT_GT(h.w, 0.0);
            EXPECT_NEAR(h.z / h.w, 1.0 / h.w, 1e-12);
            const double u = h.x / h.w;
            const double v = h.y / h.w;
            const FilmPoint exact{(u - 0.5) * scene.film.width, (0.5 - v) * scene.film.height};
            CameraRay ray{};
            ASSERT_TRUE(centralRay(rays, exact, ray));
            // The miss seen from the lens, in pixels of the picture.
            const double miss = distanceFromRay(ray, point) / h.w * focal / pixelPitch;
            worstPixels = std::max(worstPixels, miss);
            EXPECT_LT(miss, 1e-3) << "point " << point.x << " " << point.y << " " << point.z;

            // The ray through the centre of the pixel the point lands in passes within half a
            // pixel's diagonal of it.
            const double column = std::floor(u * scene.image.width);
            const double row = std::floor(v * scene.image.height);
            const FilmPoint centre = filmPoint(scene.image, scene.film, column + 0.5, row + 0.5);
            ASSERT_TRUE(centralRay(rays, centre, ray));
            EXPECT_LE(distanceFromRay(ray, point) / h.w * focal / pixelPitch, 0.7072);
        }
    }
    std::printf("worst distance of a projected point from the module's ray: %.3g pixels\n",
                worstPixels);
}

TEST(CameraMatricesTest, WorldToCameraPutsTheCameraAtTheOriginLookingAlongZ) {
    for (const MatrixCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Scene scene = sceneFor(c);
        CameraConnection camera(defaultModulePath());
        camera.stage(scene);
        const CameraMatrices matrices = cameraMatrices(camera, c.frame);
        const double time = c.frame / scene.animation.framesPerSecond;
        const Vec3 eye = scene.camera.valueAt(time).position;

        const Vec3 origin = transformed(matrices.worldToCamera, eye);
        EXPECT_LT(length(origin), 1e-9);
        if (c.turning) {
            continue; // the keys' axes interpolate to neither the target nor right angles
        }
        const Vec3 ahead = transformed(matrices.worldToCamera, kTarget);
        EXPECT_NEAR(ahead.x, 0.0, 1e-9);
        EXPECT_NEAR(ahead.y, 0.0, 1e-9);
        EXPECT_NEAR(ahead.z, length(kTarget - eye), 1e-9);

        // Unit scale and the same picture as worldToNDC: a point's camera coordinates over its
        // depth are its film position from the optical axis over the focal length, x right and
        // y up, and its depth is worldToNDC's w. The host keeps the shifts in single precision.
        const double focal = camera.undistortedFilm(c.frame).focalLength();
        const std::vector<Vec3> points = worldPoints(scene);
        for (size_t i = 0; i < points.size(); ++i) {
            const Vec3 p = transformed(matrices.worldToCamera, points[i]);
            const Vec3 q = transformed(matrices.worldToCamera, points[(i + 1) % points.size()]);
            EXPECT_NEAR(length(p - q), length(points[i] - points[(i + 1) % points.size()]), 1e-9);
            const Homogeneous h = applied(matrices.worldToNdc, points[i]);
            EXPECT_NEAR(h.w, p.z, 1e-9 * p.z);
            const double u = h.x / h.w;
            const double v = h.y / h.w;
            EXPECT_NEAR(p.x / p.z, (u - 0.5 + c.horizontalShift) * scene.film.width / focal, 1e-7);
            EXPECT_NEAR(p.y / p.z, (0.5 + c.verticalShift - v) * scene.film.height / focal, 1e-7);
        }
    }
}

} // namespace
} // namespace vantorel::render

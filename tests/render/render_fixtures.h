// Small scenes and picture measurements shared by the renderer's tests.
#pragma once

#include <vector>

#include "render/camera_connection.h"
#include "render/image.h"
#include "render/render_app.h"
#include "render/scene.h"

namespace vantorel::render::testing {

// A camera at the origin looking along +z, everything sharp unless a test opens the lens, under
// a uniform white sky (radiance 1 wherever a ray meets nothing) and no sun.
inline Scene plainScene(int width = 150, int height = 100, int samples = 16) {
    Scene scene;
    scene.image = {width, height, samples};
    scene.film = {0.036, 0.024};
    scene.animation = {1, 24.0, 0.5, 0};
    CameraState camera;
    camera.position = {0.0, 0.0, 0.0};
    camera.headingPitchBank = {0.0, 0.0, 0.0};
    camera.zoom = 2.0;
    camera.focusDistance = 5.0;
    // An f-stop of 64 gives a tiny aperture, which is what keeps everything sharp until a test
    // opens the lens.
    camera.fStop = 64.0;
    // Constant tracks hold the same value at every time, so the camera and zoom do not move
    // between frames.
    scene.camera = Track<CameraState>::constant(camera);
    scene.lens.zoomFactor = Track<double>::constant(2.0);
    // With no sun and equal zenith and horizon colours the sky is 1 everywhere, so pixels seeing
    // nothing are white.
    scene.lighting.sun = {0.0, 0.0, 0.0};
    scene.lighting.skyZenith = {1.0, 1.0, 1.0};
    scene.lighting.skyHorizon = {1.0, 1.0, 1.0};
    scene.lighting.shadows = false;
    return scene;
}

// A base colour of zero makes the sphere dark against the white sky, so its edges show clearly in
// row and column measurements.
inline SceneObject blackSphere(Vec3 centre, double radius) {
    SceneObject sphere;
    sphere.shape = SceneObject::Shape::Sphere;
    sphere.position = centre;
    sphere.radius = radius;
    sphere.texture.base = {0.0, 0.0, 0.0};
    return sphere;
}

// Passes the change on to the camera track's changeValues, so a test edits the camera values
// without building a new track.
template <class Change> void changeCamera(Scene& scene, Change change) {
    scene.camera.changeValues(change);
}

inline Image renderOnce(CameraConnection& camera, const Scene& scene, uint64_t seed = 1,
                        int threads = 2) {
    // The scene is staged on the camera before rendering; only frame 0 is rendered, and just its
    // image is returned.
    camera.stage(scene);
    return renderThroughCamera(camera, scene, 0, seed, threads).image;
}

inline Image render(const Scene& scene, uint64_t seed = 1, int threads = 2) {
    // A new camera connection on the default module per call; tests rendering many times can keep
    // one and call renderOnce.
    CameraConnection camera(defaultModulePath());
    return renderOnce(camera, scene, seed, threads);
}

// Luminance of each pixel in row y, from left to right; column gives them from top to bottom.
inline std::vector<double> row(const Image& image, int y) {
    std::vector<double> values;
    for (int x = 0; x < image.width(); ++x) {
        values.push_back(luminance(image.at(x, y)));
    }
    return values;
}

inline std::vector<double> column(const Image& image, int x) {
    std::vector<double> values;
    for (int y = 0; y < image.height(); ++y) {
        values.push_back(luminance(image.at(x, y)));
    }
    return values;
}

} // namespace vantorel::render::testing

/*
 * Builds, in code, the scene used when no scene file is given: one fixed camera, constant lens
 * settings, a checkered ground, a grid chart across the back and five checkered spheres at
 * different depths, one of them moving sideways. Each helper fills only the SceneObject fields it
 * names, and every other field keeps its default.
 */
#include "render/default_scene.h"

namespace vantorel::render {

namespace {

// Sets only shape, name, position, radius and texture; velocity and the plane fields stay at their
// defaults.
SceneObject sphere(const char* name, Vec3 centre, double radius, Texture texture) {
    SceneObject object;
    object.name = name;
    object.shape = SceneObject::Shape::Sphere;
    object.position = centre;
    object.radius = radius;
    object.texture = texture;
    return object;
}

Texture checker(Color base, Color accent, double cellSize) {
    // Texture is filled in declaration order; the trailing 0.0, 0 and 0 take the members after
    // cellSize.
    return {Texture::Kind::Checker, base, accent, cellSize, 0.0, 0, 0};
}

// Has no position, width or height of its own, so it keeps SceneObject's defaults for them.
SceneObject ground() {
    SceneObject object;
    object.name = "ground";
    object.shape = SceneObject::Shape::Plane;
    object.normal = {0.0, 1.0, 0.0};
    object.up = {0.0, 0.0, 1.0};
    object.texture = checker({0.55, 0.55, 0.5}, {0.3, 0.3, 0.28}, 0.5);
    return object;
}

SceneObject gridChart() {
    SceneObject object;
    object.name = "chart";
    object.shape = SceneObject::Shape::Plane;
    // Placed at z = 5 with its normal along -z, so it faces the camera at z = -4.
    object.position = {0.0, 2.5, 5.0};
    object.normal = {0.0, 0.0, -1.0};
    object.up = {0.0, 1.0, 0.0};
    object.width = 16.0;
    object.height = 5.0;
    object.texture = {Texture::Kind::Grid, {0.85, 0.85, 0.82}, {0.04, 0.04, 0.05}, 0.5, 0.05};
    return object;
}

} // namespace

Scene defaultScene() {
    Scene scene;
    scene.image = {600, 400, 32};
    scene.film = {0.036, 0.024};
    scene.animation = {1, 24.0, 0.5, 2};

    CameraState camera;
    camera.position = {0.0, 1.0, -4.0};
    // Aims from (0, 1, -4) at a point 4 ahead and 0.25 lower, a slight downward pitch.
    camera.headingPitchBank = headingPitchTowards(camera.position, {0.0, 0.75, 0.0});
    camera.zoom = 3.2;
    // The "in focus" sphere's centre lies sqrt(0.04 + 0.25 + 10.24) ≈ 3.24 from the camera, close
    // to this distance.
    camera.focusDistance = 3.2;
    camera.fStop = 1.0;
    // A constant track, so the camera state is the same at every time of every frame.
    scene.camera = Track<CameraState>::constant(camera);

    scene.lens.zoomFactor = Track<double>::constant(3.2);
    scene.lens.verticalShift = Track<double>::constant(0.04);
    scene.lens.distortion = Track<double>::constant(0.6);
    scene.lens.vignetting = Track<double>::constant(0.9);

    SceneObject moving = sphere("moving", {0.85, 0.35, -1.4}, 0.35,
                                checker({0.95, 0.8, 0.2}, {0.15, 0.1, 0.05}, 0.12));
    // Only this object has a velocity, 2.5 along +x.
    moving.velocity = {2.5, 0.0, 0.0};

    scene.objects = {
        ground(),
        gridChart(),
        sphere("near", {-0.45, 0.62, -2.65}, 0.15,
               checker({0.2, 0.45, 0.9}, {0.9, 0.9, 0.9}, 0.06)),
        sphere("in focus", {-0.2, 0.5, -0.8}, 0.5,
               checker({0.85, 0.15, 0.1}, {0.95, 0.95, 0.9}, 0.15)),
        moving,
        sphere("far", {1.9, 0.7, 2.4}, 0.7, checker({0.2, 0.7, 0.35}, {0.85, 0.95, 0.85}, 0.25)),
        sphere("farther", {-2.2, 0.8, 3.0}, 0.8, checker({0.6, 0.3, 0.8}, {0.9, 0.85, 0.95}, 0.3)),
    };
    return scene;
}

} // namespace vantorel::render

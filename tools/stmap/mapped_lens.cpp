#include "tools/stmap/mapped_lens.h"

#include <cmath>

#include "render/scene_json.h"
#include "tools/common/output_file.h"

namespace vantorel::stmap {

namespace {

// The scene's lens, or a new camera's changed by the lens options.
render::Scene sceneFor(const StmapOptions& options, render::CameraConnection& camera) {
    render::Scene scene;
    if (options.scenePath) {
        scene = render::loadSceneFile(*options.scenePath);
    } else {
        scene.lens = camera.newCameraLens();
        scene.film.width = options.filmWidth.value_or(scene.film.width);
        scene.film.height = options.filmHeight.value_or(scene.film.height);
        render::LensTracks& lens = scene.lens;
        using Track = render::Track<double>;
        lens.zoomFactor = Track::constant(options.zoomFactor.value_or(lens.zoomFactor.valueAt(0)));
        lens.horizontalShift =
            Track::constant(options.horizontalShift.value_or(lens.horizontalShift.valueAt(0)));
        lens.verticalShift =
            Track::constant(options.verticalShift.value_or(lens.verticalShift.valueAt(0)));
        lens.distortion = Track::constant(options.distortion.value_or(lens.distortion.valueAt(0)));
    }
    scene.image.width = options.width.value_or(scene.image.width);
    scene.image.height = options.height.value_or(scene.image.height);
    // One sample of the lens per frame, at the frame's time.
    scene.animation.motionSteps = 0;
    return scene;
}

MapLayout layoutFor(const StmapOptions& options, const render::Scene& scene) {
    MapLayout layout;
    layout.width = scene.image.width;
    layout.height = scene.image.height;
    layout.overscanX = static_cast<int>(std::lround(layout.width * options.overscanPercent / 100));
    layout.overscanY = static_cast<int>(std::lround(layout.height * options.overscanPercent / 100));
    layout.filmWidth = scene.film.width;
    layout.filmHeight = scene.film.height;
    return layout;
}

LensValues lensValuesAt(render::CameraConnection& camera, double time) {
    return {camera.lensChannel("ZoomFactor").valueAt(time),
            camera.lensChannel("HShift").valueAt(time), camera.lensChannel("VShift").valueAt(time),
            camera.lensChannel("Distortion").valueAt(time),
            camera.lensChannel("Vignetting").valueAt(time)};
}

} // namespace

// The instance is first given the frame with distortion 0, for the undistorted film, and then
// with its own distortion, whose rays the maps are made of.
MappedLens::MappedLens(const StmapOptions& options)
    : camera_(std::make_unique<render::CameraConnection>(
          options.modulePath.value_or(render::defaultModulePath()))),
      scene_(sceneFor(options, *camera_)), layout_(layoutFor(options, scene_)),
      frame_(options.frame.value_or(0)) {
    camera_->stage(scene_);
    if (options.loadCamera) {
        camera_->loadState(tools::readWholeFile(*options.loadCamera), options.loadCamera->string());
    }
    const FrameInfo info = camera_->beginFrame(frame_);
    values_ = lensValuesAt(*camera_, info.exposureStart);
    undistorted_.emplace(camera_->undistortedFilm(frame_));
    distorted_ = camera_->rayCamera();
}

LensMapping MappedLens::mapping() const {
    // The distortion is radial about the optical axis, which crosses the film at minus the
    // film shift.
    return {distorted_,
            &*undistorted_,
            {-values_.horizontalShift * layout_.filmWidth,
             -values_.verticalShift * layout_.filmHeight}};
}

} // namespace vantorel::stmap

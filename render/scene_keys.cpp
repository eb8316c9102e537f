#include "render/scene_keys.h"

#include <numbers>
#include <string>

#include "stand_in_host/camera_module_names.h"

namespace vantorel::render {

namespace {

// The stand-in host keeps channel keys in double precision but stores them in single precision;
// keys set at single precision make a saved and reloaded camera render exactly the same picture.
double storable(double value) {
    return static_cast<float>(value);
}

standin::Vec3 toHost(Vec3 v) {
    return {v.x, v.y, v.z};
}

double radians(double degrees) {
    return degrees * (std::numbers::pi / 180.0);
}

} // namespace

void keyCameraItem(standin::SceneItem& item, const Scene& scene) {
    for (const Key<CameraState>& key : scene.camera.keys()) {
        const CameraState& state = key.value;
        item.position.setKey(key.time, toHost(state.position));
        const Vec3& hpb = state.headingPitchBank;
        standin::setAxesKey(
            item, key.time,
            standin::axesFromHeadingPitchBank(radians(hpb.x), radians(hpb.y), radians(hpb.z)));
        item.zoomFactor.setKey(key.time, state.zoom);
        item.focusDistance.setKey(key.time, state.focusDistance);
        item.fStop.setKey(key.time, state.fStop);
    }
    item.imageWidth = scene.image.width;
    item.imageHeight = scene.image.height;
    item.filmWidth = scene.film.width;
    item.filmHeight = scene.film.height;
    item.pixelAspect =
        (scene.film.width / scene.image.width) / (scene.film.height / scene.image.height);
}

standin::Channel& lensChannel(standin::StandInHost& host, ItemHandle cameraItem, const char* name) {
    standin::Channel* channel = host.findChannel(host.channelGroupOf(cameraItem), name);
    if (!channel) {
        throw CameraError(std::string("the camera instance has no channel ") + name);
    }
    return *channel;
}

void keyLensChannels(standin::StandInHost& host, ItemHandle cameraItem, const LensTracks& lens) {
    // The module's channels, in their fixed order, found by name in the camera item's group.
    const Track<double>* tracks[standin::kLensParameterCount] = {
        &lens.zoomFactor, &lens.horizontalShift, &lens.verticalShift, &lens.distortion,
        &lens.vignetting};
    for (int p = 0; p < standin::kLensParameterCount; ++p) {
        standin::Channel& channel = lensChannel(host, cameraItem, standin::kLensChannelNames[p]);
        channel.clearKeys();
        for (const Key<double>& key : tracks[p]->keys()) {
            channel.setKey(storable(key.time), storable(key.value));
        }
    }
}

} // namespace vantorel::render

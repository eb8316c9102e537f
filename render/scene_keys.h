// A scene's camera and lens as keys on the stand-in host: the camera item animated as the
// scene's camera and a camera instance's parameter channels keyed as the scene's lens. The
// renderer and the lens explorer stage their cameras through these, so both show the same
// animation.
#pragma once

#include <stdexcept>

#include "host/host_interface.h"
#include "render/scene.h"
#include "stand_in_host/camera_module_host.h"

namespace vantorel::render {

class CameraError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Keys the item's placement, zoom, focus and f-stop at the scene camera's key times and gives it
// the scene's image and film.
void keyCameraItem(standin::SceneItem& item, const Scene& scene);

// One of a camera instance's parameter channels on the camera item, by its name ("Distortion");
// throws CameraError when there is none.
standin::Channel& lensChannel(standin::StandInHost& host, ItemHandle cameraItem, const char* name);

// Replaces the keys of the instance's five parameter channels on the camera item with the lens
// tracks. Throws CameraError when a channel is missing.
void keyLensChannels(standin::StandInHost& host, ItemHandle cameraItem, const LensTracks& lens);

} // namespace vantorel::render

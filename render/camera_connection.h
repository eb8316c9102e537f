// The camera module as the renderer reaches it: loaded from its file through the stand-in host
// exactly as a host loads it (descriptor, start-up, activation of both servers), one camera item
// and one camera instance, and from then on only the tables the module filled in.
#pragma once

#include <filesystem>
#include <string>

#include "host/host_interface.h"
#include "render/frame_renderer.h"
#include "render/pinhole_film.h"
#include "render/scene.h"
#include "render/scene_keys.h"
#include "stand_in_host/camera_module_host.h"

namespace vantorel::render {

class CameraConnection {
public:
    // Loads the module and activates its camera handler. Throws CameraError naming the file
    // when it is missing or not a usable camera module.
    explicit CameraConnection(const std::filesystem::path& modulePath);
    ~CameraConnection();
    CameraConnection(const CameraConnection&) = delete;
    CameraConnection& operator=(const CameraConnection&) = delete;

    // A new camera item animated as the scene's camera, a new instance of the camera on it with
    // its five parameters keyed as the scene's lens, and the instance's panel. Replaces the
    // previous instance.
    void stage(const Scene& scene);

    // The lens a new instance of the camera takes on a fresh camera item, as the module sets it
    // up: one constant track per parameter. Replaces the staged instance; stage again to use it.
    LensTracks newCameraLens();

    // Moves the host to the frame and hands the instance the frame; throws CameraError with the
    // module's text when it refuses. Returns the frame as the instance was given it.
    FrameInfo beginFrame(int frame);

    // Valid between beginFrame and the next stage or beginFrame.
    RayCamera rayCamera() const { return {modules_.handler().evaluate, instance_}; }

    // The pinhole the instance's rays make at the frame with distortion 0; afterwards the
    // instance holds the frame again with its own distortion. Throws CameraError when it refuses
    // the frame, std::runtime_error when its rays make no pinhole.
    UndistortedFilm undistortedFilm(int frame);

    // Where the camera item stands at a time and its axes as the host reports them: right, up
    // and forward, not necessarily of unit length or orthogonal between orientation keys.
    struct Placement {
        standin::Vec3 position;
        standin::Vec3 right, up, forward;
    };
    Placement placementAt(double time) const;

    // One of the instance's five parameter channels on the host, by its name ("Distortion"), to
    // read or rekey; throws CameraError when there is none. Valid until the next stage.
    standin::Channel& lensChannel(const char* name);

    // The panel's focal-length line at the current time; empty when the module gave no panel.
    std::string focalLengthLine();

    // The camera's state, written by the module's save in the host's text encoding.
    std::string saveState();
    // Restores a state saveState wrote; sourceName names it in errors.
    void loadState(const std::string& text, const std::string& sourceName);

private:
    void destroyInstance();

    standin::CameraModuleHost modules_;
    ItemHandle cameraItem_ = nullptr;
    void* instance_ = nullptr;
    bool panelOpened_ = false;
};

// The module a program loads when none is named: the one installed with the program (found
// from the program's own folder), else the one built with it.
std::filesystem::path defaultModulePath();

} // namespace vantorel::render

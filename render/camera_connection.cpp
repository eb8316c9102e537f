#include "render/camera_connection.h"

#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "stand_in_host/camera_module_names.h"
#include "stand_in_host/program_file.h"

namespace vantorel::render {

namespace {

standin::CameraModuleHost openModule(const std::filesystem::path& path) {
    auto opened = standin::CameraModuleHost::open(path, standin::kCameraServerName);
    if (!opened) {
        const standin::ModuleFailure& failure = opened.failure();
        // The detail is appended in parentheses only when it is non-empty, e.g. "cannot load the
        // camera module cam.so: <error name> (detail)".
        throw CameraError("cannot load the camera module " + path.string() + ": " +
                          std::string(standin::errorName(failure.error)) +
                          (failure.detail.empty() ? "" : " (" + failure.detail + ")"));
    }
    return std::move(opened.value());
}

} // namespace

std::filesystem::path defaultModulePath() {
    // Installed programs and packages keep the module where the install put it, relative to
    // the program; only a program in the build tree falls back to the build's own module.
    if (const std::filesystem::path program = standin::currentProgram(); !program.empty()) {
        // The installed module's path is taken relative to the folder holding the running program.
        const std::filesystem::path installed = program.parent_path() / VANTOREL_INSTALLED_MODULE;
        std::error_code error;
        // The error_code overload does not throw, so a path that cannot be examined counts as no
        // installed module.
        if (std::filesystem::is_regular_file(installed, error)) {
            return installed.lexically_normal();
        }
    }
    // Reached when the program's own path is unknown (empty) or no regular file sits at the
    // installed location.
    return VANTOREL_DEFAULT_MODULE;
}

CameraConnection::CameraConnection(const std::filesystem::path& modulePath)
    : modules_(openModule(modulePath)) {
    // Every host call of a long render would otherwise be kept.
    modules_.host().log().setRecording(false);
    if (auto panelServer = modules_.interfaceServer(); !panelServer) {
        throw CameraError(panelServer.failure().detail);
    }
    if (auto activated = modules_.activate(); !activated) {
        throw CameraError("the camera handler refused activation: " + activated.failure().detail);
    }
}

CameraConnection::~CameraConnection() {
    destroyInstance();
}

void CameraConnection::destroyInstance() {
    // instance_ is cleared before destroy runs, and the first stage passes null here because
    // nothing was created yet.
    modules_.destroy(std::exchange(instance_, nullptr));
    panelOpened_ = false;
}

void CameraConnection::stage(const Scene& scene) {
    destroyInstance();
    standin::StandInHost& host = modules_.host();
    cameraItem_ = host.addCamera("Camera");
    keyCameraItem(host.item(cameraItem_), scene);
    host.frameTiming() = {scene.animation.framesPerSecond, scene.animation.shutter,
                          scene.animation.motionSteps};
    // The item is keyed and the host set to frame 0 before create, so the instance is made on an
    // item already animated.
    host.goToFrame(0);

    auto created = modules_.create(cameraItem_);
    if (!created) {
        throw CameraError(created.failure().detail);
    }
    instance_ = created.value();
    keyLensChannels(host, cameraItem_, scene.lens);
    // A panel that fails to open is not an error; focalLengthLine then returns an empty line.
    panelOpened_ = modules_.openPanel(instance_).ok();
}

LensTracks CameraConnection::newCameraLens() {
    destroyInstance();
    cameraItem_ = modules_.host().addCamera("New camera");
    auto created = modules_.create(cameraItem_);
    if (!created) {
        throw CameraError(created.failure().detail);
    }
    instance_ = created.value();
    // In the order of the module's channel names.
    Track<double> LensTracks::*const tracks[standin::kLensParameterCount] = {
        &LensTracks::zoomFactor, &LensTracks::horizontalShift, &LensTracks::verticalShift,
        &LensTracks::distortion, &LensTracks::vignetting};
    LensTracks lens;
    // Index p pairs each member pointer with standin::kLensChannelNames[p], so both lists must
    // keep the same order.
    for (int p = 0; p < standin::kLensParameterCount; ++p) {
        // Each channel is read once at time 0 and frozen into a constant track.
        lens.*tracks[p] =
            Track<double>::constant(lensChannel(standin::kLensChannelNames[p]).valueAt(0.0));
    }
    return lens;
}

standin::Channel& CameraConnection::lensChannel(const char* name) {
    return render::lensChannel(modules_.host(), cameraItem_, name);
}

FrameInfo CameraConnection::beginFrame(int frame) {
    standin::StandInHost& host = modules_.host();
    host.goToFrame(frame);
    const FrameInfo info = host.frameInfo(frame);
    const CameraAccess access = host.cameraAccess(cameraItem_);
    if (auto accepted = modules_.newFrame(instance_, &info, &access); !accepted) {
        throw CameraError("the camera refused frame " + std::to_string(frame) + ": " +
                          accepted.failure().moduleText);
    }
    return info;
}

UndistortedFilm CameraConnection::undistortedFilm(int frame) {
    standin::Channel& distortion = lensChannel("Distortion");
    // A full copy of the channel's animation, restored on both the normal and the exception path.
    const standin::Channel own = distortion;
    distortion.clearKeys();
    distortion.setValue(0.0);
    // The instance must see the zeroed channel, so the frame is begun after the change.
    beginFrame(frame);
    const standin::SceneItem& item = modules_.host().item(cameraItem_);
    std::optional<UndistortedFilm> film;
    try {
        film.emplace(rayCamera(), item.filmWidth, item.filmHeight);
    } catch (...) {
        distortion.copyAnimationFrom(own);
        // Re-beginning the frame after restoring leaves the instance on the frame with its own
        // distortion even when the pinhole fails.
        beginFrame(frame);
        throw;
    }
    distortion.copyAnimationFrom(own);
    beginFrame(frame);
    return *film;
}

CameraConnection::Placement CameraConnection::placementAt(double time) const {
    const standin::SceneItem& item = modules_.host().item(cameraItem_);
    return {item.position.valueAt(time), item.right.valueAt(time), item.up.valueAt(time),
            item.forward.valueAt(time)};
}

std::string CameraConnection::focalLengthLine() {
    if (!panelOpened_) {
        return "";
    }
    auto line = modules_.panelGet(instance_, standin::kFocalLengthLineField);
    // A failed call or a null pointer both give an empty line.
    return line.ok() && line.value() ? static_cast<const char*>(line.value()) : "";
}

std::string CameraConnection::saveState() {
    auto saved = modules_.save(instance_, STATE_ENCODING_TEXT);
    if (!saved) {
        throw CameraError(saved.failure().detail);
    }
    return saved.value();
}

void CameraConnection::loadState(const std::string& text, const std::string& sourceName) {
    if (const auto unreadable = standin::firstUnreadableWord(text)) {
        throw CameraError(sourceName + ":" + std::to_string(unreadable->line) +
                          ": not a saved camera state (\"" + unreadable->word +
                          "\" is not a number)");
    }
    if (auto loaded = modules_.load(instance_, text, STATE_ENCODING_TEXT); !loaded) {
        throw CameraError(sourceName + ": " + loaded.failure().detail);
    }
}

} // namespace vantorel::render

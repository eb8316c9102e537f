#include "render/camera_connection.h"

#include <numbers>
#include <optional>
#include <utility>

#include "stand_in_host/camera_module_names.h"

namespace vantorel::render {

namespace {

standin::CameraModuleHost openModule(const std::filesystem::path& path) {
    auto opened = standin::CameraModuleHost::open(path, standin::kCameraServerName);
    if (!opened) {
        const standin::ModuleFailure& failure = opened.failure();
        throw CameraError("cannot load the camera module " + path.string() + ": " +
                          std::string(standin::errorName(failure.error)) +
                          (failure.detail.empty() ? "" : " (" + failure.detail + ")"));
    }
    return std::move(opened.value());
}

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

std::filesystem::path defaultModulePath() {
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
    modules_.destroy(std::exchange(instance_, nullptr));
    panelOpened_ = false;
}

void CameraConnection::stage(const Scene& scene) {
    destroyInstance();
    standin::StandInHost& host = modules_.host();
    cameraItem_ = host.addCamera("Camera");
    keyCameraItem(scene);
    host.frameTiming() = {scene.animation.framesPerSecond, scene.animation.shutter,
                          scene.animation.motionSteps};
    host.goToFrame(0);

    auto created = modules_.create(cameraItem_);
    if (!created) {
        throw CameraError(created.failure().detail);
    }
    instance_ = created.value();
    keyLensChannels(scene.lens);
    panelOpened_ = modules_.openPanel(instance_).ok();
}

void CameraConnection::keyCameraItem(const Scene& scene) {
    standin::SceneItem& item = modules_.host().item(cameraItem_);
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

void CameraConnection::keyLensChannels(const LensTracks& lens) {
    // The module's channels, in their fixed order, found by name in the camera item's group.
    const Track<double>* tracks[standin::kLensParameterCount] = {
        &lens.zoomFactor, &lens.horizontalShift, &lens.verticalShift, &lens.distortion,
        &lens.vignetting};
    for (int p = 0; p < standin::kLensParameterCount; ++p) {
        standin::Channel& channel = lensChannel(standin::kLensChannelNames[p]);
        channel.clearKeys();
        for (const Key<double>& key : tracks[p]->keys()) {
            channel.setKey(storable(key.time), storable(key.value));
        }
    }
}

standin::Channel& CameraConnection::lensChannel(const char* name) {
    standin::StandInHost& host = modules_.host();
    standin::Channel* channel = host.findChannel(host.channelGroupOf(cameraItem_), name);
    if (!channel) {
        throw CameraError(std::string("the camera instance has no channel ") + name);
    }
    return *channel;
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
    const standin::Channel own = distortion;
    distortion.clearKeys();
    distortion.setValue(0.0);
    beginFrame(frame);
    const standin::SceneItem& item = modules_.host().item(cameraItem_);
    std::optional<UndistortedFilm> film;
    try {
        film.emplace(rayCamera(), item.filmWidth, item.filmHeight);
    } catch (...) {
        distortion.copyAnimationFrom(own);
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

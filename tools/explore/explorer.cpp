#include "tools/explore/explorer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "exr/exr_file.h"
#include "render/frame_renderer.h"
#include "render/png_output.h"
#include "render/scene_keys.h"
#include "render/surfaces.h"
#include "stand_in_host/camera_module_host.h"
#include "stand_in_host/camera_module_names.h"
#include "tools/common/output_file.h"
#include "tools/stmap/stmap_app.h"

namespace vantorel::explore {

namespace {

// %g gives at most six significant digits, so 1000.0 prints as 1000 and 0.05 as 0.05 in refusal
// messages.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

// The module reached through the hosting class, its camera instance on a camera item keyed as
// the scene's camera, and the panel the module built for that instance.
class Explorer::Camera {
public:
    // The module is activated, and the camera item is keyed from the scene with the host's timing
    // and time set before create, so the new instance starts from the scene camera. Saving right
    // after create and before keyLensChannels keeps the scene's lens values out of defaults_, so a
    // reset goes back to what the module itself chose. Each failure throws with the module's path
    // in the message.
    Camera(const std::filesystem::path& modulePath, const render::Scene& scene)
        : modules_(open(modulePath)) {
        standin::StandInHost& host = modules_.host();
        // Every call of a long session would otherwise be kept.
        host.log().setRecording(false);
        if (auto activated = modules_.activate(); !activated) {
            throw std::runtime_error(
                modulePath.string() +
                ": the camera handler refused activation: " + activated.failure().detail);
        }
        item_ = host.addCamera("Camera");
        render::keyCameraItem(host.item(item_), scene);
        host.frameTiming() = {scene.animation.framesPerSecond, scene.animation.shutter,
                              scene.animation.motionSteps};
        // Time 0 and frame 0: exposures start at the beginning of the animation until the time
        // control moves them.
        host.setTime(0.0, 0);
        auto created = modules_.create(item_);
        if (!created) {
            throw std::runtime_error(modulePath.string() + ": " + created.failure().detail);
        }
        instance_ = created.value();
        defaults_ = save();
        render::keyLensChannels(host, item_, scene.lens);
        auto panel = modules_.openPanel(instance_);
        if (!panel) {
            throw std::runtime_error(modulePath.string() + ": " + panel.failure().detail);
        }
        panel_ = panel.value();
    }

    // The body runs before modules_ is destroyed, so the instance is destroyed while the module is
    // still loaded.
    ~Camera() { modules_.destroy(instance_); }

    standin::StandInHost& host() { return modules_.host(); }
    standin::SceneItem& item() { return host().item(item_); }
    const standin::Panel& panel() const { return *panel_; }
    // A failed get gives null, which stateLocked treats as no channel for an editable field and as
    // no text for a read-only one.
    void* panelGet(std::uint32_t id) {
        auto value = modules_.panelGet(instance_, id);
        return value ? value.value() : nullptr;
    }
    // 0 means refused, whether the call failed or the module itself answered 0.
    int panelSet(std::uint32_t id, double value) {
        auto result = modules_.panelSetNumber(instance_, id, value);
        return result ? result.value() : 0;
    }
    // The number of instance updates the host has recorded; setFieldLocked compares it before and
    // after a set to learn whether the module asked for one.
    std::size_t updateCount() const { return modules_.host().instanceUpdates().size(); }
    standin::Channel* channel(const char* name) {
        return host().findChannel(host().channelGroupOf(item_), name);
    }

    // Gives the instance the frame whose exposure starts at the host's current time.
    std::optional<PreparedFrame> beginFrame() {
        standin::StandInHost& host = modules_.host();
        const standin::FrameTiming& timing = host.frameTiming();
        const double start = host.timeInfo().time;
        // The shutter lasts shutterFraction / framesPerSecond seconds: a fraction of 0.5 at 25 fps
        // gives 0.02 s.
        const FrameInfo frame{start,
                              host.timeInfo().frame,
                              start,
                              timing.shutterFraction / timing.framesPerSecond,
                              timing.framesPerSecond,
                              timing.motionSteps};
        const CameraAccess access = host.cameraAccess(item_);
        // A refused frame gives nullopt; callers then treat the frame as missing or answer with a
        // refusal.
        if (!modules_.newFrame(instance_, &frame, &access)) {
            return std::nullopt;
        }
        const standin::RaySource rays = modules_.raySource(instance_);
        // Pairs the module's evaluate function and instance with the frame they were prepared for.
        return PreparedFrame{{rays.evaluate, rays.instance}, frame};
    }

    const std::string& defaults() const { return defaults_; }

    std::string save() {
        // The text encoding lets the state go to the browser as a download and come back through
        // loadCamera unchanged.
        auto saved = modules_.save(instance_, STATE_ENCODING_TEXT);
        if (!saved) {
            throw Refusal(500, "the camera could not save its state: " + saved.failure().detail);
        }
        return std::move(saved.value());
    }

    // A refused state leaves the camera as it was: the module loads the channels before the one
    // it fails on, so what it held is saved first and put back.
    void load(const std::string& text) {
        const std::string before = save();
        if (auto loaded = modules_.load(instance_, text, STATE_ENCODING_TEXT); !loaded) {
            // The restore's own result is not checked; the 422 is thrown either way.
            modules_.load(instance_, before, STATE_ENCODING_TEXT);
            throw Refusal(422, "not a saved camera: " + loaded.failure().detail);
        }
    }

private:
    // The message names the kind of failure from errorName and adds the detail in brackets only
    // when it is non-empty.
    static standin::CameraModuleHost open(const std::filesystem::path& path) {
        auto opened = standin::CameraModuleHost::open(path, standin::kCameraServerName);
        if (!opened) {
            const standin::ModuleFailure& failure = opened.failure();
            throw std::runtime_error("cannot load the camera module " + path.string() + ": " +
                                     std::string(standin::errorName(failure.error)) +
                                     (failure.detail.empty() ? "" : " (" + failure.detail + ")"));
        }
        return std::move(opened.value());
    }

    standin::CameraModuleHost modules_;
    ItemHandle item_ = nullptr;
    void* instance_ = nullptr;
    const standin::Panel* panel_ = nullptr;
    std::string defaults_; // the state the module gave a new instance
};

// Keeps the film's aspect: width 1280 on a 36 by 24 film gives 853.33, rounded to 853, then
// clamped into 1 to kMaxPictureSide.
int previewHeight(const render::Scene& scene, int width) {
    const double height = width * scene.film.height / scene.film.width;
    return std::clamp(static_cast<int>(std::lround(height)), 1, kMaxPictureSide);
}

// layout_ is built from camera_->panel(), so camera_ must be declared, and thus initialised,
// before layout_.
Explorer::Explorer(const ExplorerOptions& options)
    : scene_(options.scene), options_(options),
      camera_(std::make_unique<Camera>(options.module, options.scene)),
      layout_(readPanelLayout(camera_->panel())) {
    const render::AnimationSettings& animation = scene_.animation;
    // focus_distance must stay first, because focusAt takes front() as the focus control. Time
    // spans the whole animation in steps of a tenth of a frame: 48 frames at 24 fps gives 0 to 2 s
    // in steps of 1/240 s.
    sceneControls_ = {
        {"focus_distance", "Focus Distance (m)", 0.05, 1000.0, 0.01},
        {"f_stop", "F-Stop", 0.5, 64.0, 0.1},
        {"time", "Time (s)", 0.0, animation.frames / animation.framesPerSecond,
         0.1 / animation.framesPerSecond},
    };
    // The panel's focal-length line needs the film, which the camera learns from its first frame.
    camera_->beginFrame();
    // Created only after the camera has had its first frame; each frame it renders comes through
    // prepareFrame.
    preview_ = std::make_unique<ProgressivePreview>(
        scene_, options.previewWidth, previewHeight(scene_, options.previewWidth), options.threads,
        [this] { return prepareFrame(); });
    preview_->restart();
}

Explorer::~Explorer() {
    preview_.reset(); // no ray of the instance may be evaluated once it is gone
}

std::optional<PreparedFrame> Explorer::prepareFrame() {
    // Every frame the preview starts passes through here, so it waits while any handler holds
    // hostLock_.
    std::lock_guard lock(hostLock_);
    return camera_->beginFrame();
}

nlohmann::json Explorer::description() const {
    nlohmann::json scene = nlohmann::json::array();
    for (const SceneControl& control : sceneControls_) {
        scene.push_back({{"name", control.name},
                         {"label", control.label},
                         {"min", control.min},
                         {"max", control.max},
                         {"step", control.step}});
    }
    // One flag answers for rendering and for ST-map export, since both need the output folder.
    return {
        {"panel", toJson(layout_)},
        {"scene", scene},
        {"film", {{"width", scene_.film.width}, {"height", scene_.film.height}}},
        {"preview",
         {{"width", options_.previewWidth},
          {"height", previewHeight(scene_, options_.previewWidth)}}},
        {"actions", {{"render", options_.outputFolder.has_value()}, {"formats", {"png", "exr"}}}}};
}

nlohmann::json Explorer::state() {
    std::lock_guard lock(hostLock_);
    return stateLocked();
}

// Callers hold hostLock_. Editable fields report their channel's value at the current time times
// displayScale under "panel/<id>"; read-only fields report the module's text under info, and
// fields with nothing to report are left out.
nlohmann::json Explorer::stateLocked() {
    standin::StandInHost& host = camera_->host();
    const double time = host.timeInfo().time;
    nlohmann::json values = nlohmann::json::object();
    nlohmann::json info = nlohmann::json::object();
    for (const PanelField& field : layout_.fields) {
        void* value = camera_->panelGet(field.id);
        if (field.editable) {
            // For editable fields panelGet gives a channel handle, for the others a C string;
            // field.editable alone decides which way value is read.
            if (const standin::Channel* channel = host.channel(static_cast<ChannelHandle>(value))) {
                values["panel/" + std::to_string(field.id)] =
                    channel->valueAt(time) * field.displayScale;
            }
        } else if (value) {
            info[std::to_string(field.id)] = static_cast<const char*>(value);
        }
    }
    const standin::SceneItem& item = camera_->item();
    values["scene/focus_distance"] = item.focusDistance.valueAt(time);
    values["scene/f_stop"] = item.fStop.valueAt(time);
    values["scene/time"] = time;
    // The optical axis crosses the film at minus the film shift; distortion leaves the circle of
    // half the film height around it in place.
    const standin::Channel* hShift = camera_->channel(standin::kLensChannelNames[1]);
    const standin::Channel* vShift = camera_->channel(standin::kLensChannelNames[2]);
    // A horizontal shift of 0.1 puts the axis at x 0.4, and a vertical shift of 0.1 at y 0.6,
    // because picture y grows downwards.
    const double axisX = 0.5 - (hShift ? hShift->valueAt(time) : 0.0);
    const double axisY = 0.5 + (vShift ? vShift->valueAt(time) : 0.0);
    return {{"values", values},
            {"info", info},
            {"lensEffects", !lensAsSet_.has_value()},
            {"generation", preview_ ? preview_->generation() : 0},
            {"overlay", {{"axis", {axisX, axisY}}, {"radius", 0.5}}}};
}

// The checks that need no lock come first: an unknown id gives 404 and a value that refusal
// rejects gives 422 before hostLock_ is taken. The value arrives in display units and is divided
// by displayScale before it reaches the channel.
nlohmann::json Explorer::setPanelField(std::uint32_t id, double value) {
    const PanelField* field = findField(layout_, id);
    if (!field) {
        throw Refusal(404, "the panel has no field " + std::to_string(id));
    }
    if (const auto why = refusal(*field, value)) {
        throw Refusal(422, *why);
    }
    std::lock_guard lock(hostLock_);
    requireLensAsSet();
    // The preview restarts only when the set made the module record an instance update; the state
    // is returned in either case.
    if (setFieldLocked(*field, value / field->displayScale)) {
        preview_->restart();
    }
    return stateLocked();
}

// Callers hold hostLock_. Writes the channel first, then tells the module through panelSet, and
// returns whether the count of instance updates grew meanwhile.
bool Explorer::setFieldLocked(const PanelField& field, double channelValue) {
    standin::StandInHost& host = camera_->host();
    standin::Channel* channel =
        host.channel(static_cast<ChannelHandle>(camera_->panelGet(field.id)));
    if (!channel) {
        throw Refusal(422, field.label + " is bound to no channel");
    }
    // An animated channel gets a key at the current time, as a host's auto-key would set it.
    if (channel->track().keys().empty()) {
        // Without keys the value holds for every time; with keys, only the key at the current time
        // is set and the rest of the animation stays.
        channel->setValue(channelValue);
    } else {
        channel->setKey(host.timeInfo().time, channelValue);
    }
    const std::size_t updates = camera_->updateCount();
    if (!camera_->panelSet(field.id, channelValue)) {
        throw Refusal(422, field.label + ": the module refused the value");
    }
    return camera_->updateCount() != updates;
}

nlohmann::json Explorer::showLensEffects(bool shown) {
    std::lock_guard lock(hostLock_);
    // Hiding twice or showing twice changes nothing and only reports the state, since each branch
    // needs lensAsSet_ in the opposite state.
    if (!shown && !lensAsSet_) {
        // Saved before any field is zeroed, so showing again loads back exactly the lens as set,
        // and requireLensAsSet sees the hidden state.
        lensAsSet_ = camera_->save();
        for (const std::uint32_t id : {standin::kDistortionField, standin::kVignettingField}) {
            if (const PanelField* field = findField(layout_, id)) {
                // setFieldLocked directly, because setPanelField would refuse with 409 once
                // lensAsSet_ is set; a field the panel lacks is skipped.
                setFieldLocked(*field, 0.0);
            }
        }
        preview_->restart();
    } else if (shown && lensAsSet_) {
        camera_->load(*lensAsSet_);
        lensAsSet_.reset();
        preview_->restart();
    }
    return stateLocked();
}

namespace {

// 16 points per side plus the closing corner gives 65 points in all.
constexpr int kOutlinePointsPerSide = 16;

// The film's edge, corners included, anticlockwise from the lower left, in metres from its
// centre.
std::vector<render::FilmPoint> filmEdge(const render::FilmSettings& film) {
    const double w = film.width / 2;
    const double h = film.height / 2;
    // The first corner is repeated at the end so the last side can run towards corners[side + 1].
    const render::FilmPoint corners[] = {{-w, -h}, {w, -h}, {w, h}, {-w, h}, {-w, -h}};
    std::vector<render::FilmPoint> edge;
    for (int side = 0; side < 4; ++side) {
        for (int i = 0; i < kOutlinePointsPerSide; ++i) {
            // t runs 0, 1/16, ... 15/16, so each side includes its starting corner but not its
            // end, which the next side starts with.
            const double t = static_cast<double>(i) / kOutlinePointsPerSide;
            edge.push_back({corners[side].x + t * (corners[side + 1].x - corners[side].x),
                            corners[side].y + t * (corners[side + 1].y - corners[side].y)});
        }
    }
    edge.push_back(corners[4]);
    return edge;
}

// The direction of the ray through a film point at the lens centre, or none where the camera
// refuses it.
std::optional<render::Vec3> directionAt(const PreparedFrame& frame, render::FilmPoint point) {
    CameraRay ray{};
    if (!frame.camera.evaluate(frame.camera.instance, point.x, point.y, 0.5, 0.5, 0.0, &ray)) {
        return std::nullopt;
    }
    return normalize(render::Vec3{ray.direction[0], ray.direction[1], ray.direction[2]});
}

// The film point whose ray runs along wanted, by Newton's method from start; none where the
// camera refuses a ray or the iteration does not settle.
std::optional<render::FilmPoint> pointLookingAlong(const PreparedFrame& frame, render::Vec3 wanted,
                                                   render::FilmPoint start, double filmHeight) {
    // Two axes across the wanted direction; the residual is the ray's slope along them.
    const render::Vec3 helper =
        std::abs(wanted.y) < 0.9 ? render::Vec3{0, 1, 0} : render::Vec3{1, 0, 0};
    // The helper is the y axis unless wanted lies nearly along y, where their cross product would
    // be close to zero; across, up and wanted then form a right-handed frame of unit vectors.
    const render::Vec3 across = normalize(cross(helper, wanted));
    const render::Vec3 up = cross(wanted, across);
    const auto residual = [&](render::FilmPoint p) -> std::optional<std::pair<double, double>> {
        const auto d = directionAt(frame, p);
        // Rays that point away from wanted (dot of 0 or less) count as refused, which also keeps
        // the divisions below away from zero.
        if (!d || dot(*d, wanted) <= 0.0) {
            return std::nullopt;
        }
        // Each component is the tangent of the ray's angle from wanted along one axis; both are 0
        // exactly when the ray runs along wanted.
        return std::pair{dot(*d, across) / dot(*d, wanted), dot(*d, up) / dot(*d, wanted)};
    };
    // The finite-difference step is 1e-4 of the film height, 2.4 micrometres on a 24 mm film.
    const double step = filmHeight * 1e-4;
    render::FilmPoint p = start;
    for (int iteration = 0; iteration < 20; ++iteration) {
        const auto r = residual(p);
        const auto rx = residual({p.x + step, p.y});
        const auto ry = residual({p.x, p.y + step});
        if (!r || !rx || !ry) {
            return std::nullopt;
        }
        // a, b, c and d make the Jacobian [[a, b], [c, d]] of the residual by forward differences,
        // so each iteration evaluates three rays at least.
        const double a = (rx->first - r->first) / step, b = (ry->first - r->first) / step;
        const double c = (rx->second - r->second) / step, d = (ry->second - r->second) / step;
        const double determinant = a * d - b * c;
        if (determinant == 0.0 || !std::isfinite(determinant)) {
            return std::nullopt;
        }
        // Cramer's rule solves J (dx, dy) = r, and the step is subtracted, as Newton's method
        // needs.
        const double dx = (d * r->first - b * r->second) / determinant;
        const double dy = (a * r->second - c * r->first) / determinant;
        p = {p.x - dx, p.y - dy};
        // Settled once a step is under a millionth of the film height; 20 iterations without that
        // give none.
        if (std::hypot(dx, dy) < filmHeight * 1e-6) {
            return p;
        }
    }
    return std::nullopt;
}

} // namespace

// Takes frameLock before hostLock_, the same order as the other operations that take both. For
// each edge point it finds the direction that point looks along without distortion, then the film
// point that looks along that direction with distortion, and returns the found points as picture
// fractions with y down.
nlohmann::json Explorer::undistortedOutline() {
    std::lock_guard frameLock(preview_->frameLock());
    std::lock_guard lock(hostLock_);
    const std::vector<render::FilmPoint> edge = filmEdge(scene_.film);
    std::vector<std::optional<render::Vec3>> wanted;
    {
        // The lens without distortion for a moment, put back exactly as it was; the preview
        // waits on the frame lock meanwhile and gives the camera its frame again.
        const std::string asSet = camera_->save();
        if (const PanelField* field = findField(layout_, standin::kDistortionField)) {
            setFieldLocked(*field, 0.0);
        }
        // Prepared after distortion is zeroed, so these rays are undistorted; if the camera
        // refuses the frame, no direction is wanted for any point.
        const std::optional<PreparedFrame> straight = camera_->beginFrame();
        for (const render::FilmPoint& point : edge) {
            wanted.push_back(straight ? directionAt(*straight, point) : std::nullopt);
        }
        // Loading asSet restores every field zeroed above, distortion included.
        camera_->load(asSet);
    }
    // A fresh frame, so the search below uses the rays with distortion put back.
    const std::optional<PreparedFrame> frame = camera_->beginFrame();
    nlohmann::json outline = nlohmann::json::array();
    for (std::size_t i = 0; i < edge.size() && frame; ++i) {
        // Each search starts from the edge point itself; points that are not found are left out,
        // so the outline may hold fewer than 65 points.
        const auto point = wanted[i]
                               ? pointLookingAlong(*frame, *wanted[i], edge[i], scene_.film.height)
                               : std::nullopt;
        if (point) {
            // Film metres to picture fractions: the centre maps to (0.5, 0.5), and y is flipped,
            // so the film's top edge at y = h maps to 0.
            outline.push_back(
                {point->x / scene_.film.width + 0.5, 0.5 - point->y / scene_.film.height});
        }
    }
    return outline;
}

void Explorer::requireLensAsSet() const {
    if (lensAsSet_) {
        throw Refusal(409, "the preview shows the lens without distortion and vignetting: switch "
                           "back to the lens as set first");
    }
}

nlohmann::json Explorer::setSceneControl(const std::string& name, double value) {
    const auto control = std::find_if(sceneControls_.begin(), sceneControls_.end(),
                                      [&](const SceneControl& c) { return c.name == name; });
    if (control == sceneControls_.end()) {
        throw Refusal(404, "the scene camera has no control " + name);
    }
    // !isfinite also refuses NaN, which would pass both range comparisons.
    if (!std::isfinite(value) || value < control->min || value > control->max) {
        throw Refusal(422, control->label + " must be between " + number(control->min) + " and " +
                               number(control->max) + " (got " + number(value) + ")");
    }
    std::lock_guard lock(hostLock_);
    standin::SceneItem& item = camera_->item();
    if (name == "time") {
        const double fps = camera_->host().frameTiming().framesPerSecond;
        // The frame number counts the whole frames elapsed: 1.05 s at 24 fps is 25.2 frames,
        // floored to 25.
        camera_->host().setTime(value, static_cast<int>(std::floor(value * fps)));
    } else {
        standin::KeyedTrack<double>& track = name == "f_stop" ? item.fStop : item.focusDistance;
        // Keys are cleared, so the control sets one value for the whole animation, unlike panel
        // fields, which get a key when animated.
        track.clearKeys();
        track.setValue(value);
    }
    preview_->restart();
    return stateLocked();
}

nlohmann::json Explorer::resetLens() {
    std::lock_guard lock(hostLock_);
    requireLensAsSet();
    camera_->load(camera_->defaults());
    preview_->restart();
    return stateLocked();
}

nlohmann::json Explorer::focusAt(double x, double y) {
    // Written as a negated conjunction so that NaN, which fails every comparison, is refused too.
    if (!(x >= 0.0 && x <= 1.0 && y >= 0.0 && y <= 1.0)) {
        throw Refusal(422, "the point must lie in the picture (0 to 1 across and down)");
    }
    std::optional<double> depth;
    {
        // frameLock is held only for the lookup and released before setSceneControl takes
        // hostLock_ on its own.
        std::lock_guard frameLock(preview_->frameLock());
        depth = depthAt(x, y);
    }
    const SceneControl& focus = sceneControls_.front();
    if (!depth) {
        throw Refusal(422, "nothing to focus on there: the ray meets no surface");
    }
    // A depth outside 0.05 to 1000 m is clamped into the control's range instead of refused.
    return setSceneControl(focus.name, std::clamp(*depth, focus.min, focus.max));
}

// The distance along the camera's view, at the centre of the lens, to the surface the ray
// through that point of the picture meets first.
std::optional<double> Explorer::depthAt(double x, double y) {
    const std::optional<PreparedFrame> frame = prepareFrame();
    if (!frame) {
        return std::nullopt;
    }
    const auto rayThrough = [&](double filmX, double filmY) -> std::optional<render::Ray> {
        CameraRay ray{};
        if (!frame->camera.evaluate(frame->camera.instance, filmX, filmY, 0.5, 0.5, 0.0, &ray)) {
            return std::nullopt;
        }
        return render::Ray{{ray.origin[0], ray.origin[1], ray.origin[2]},
                           {ray.direction[0], ray.direction[1], ray.direction[2]}};
    };
    // The ray through the film centre gives the direction of the camera's view.
    const std::optional<render::Ray> view = rayThrough(0.0, 0.0);
    const std::optional<render::Ray> ray =
        rayThrough((x - 0.5) * scene_.film.width, (0.5 - y) * scene_.film.height);
    if (!view || !ray) {
        return std::nullopt;
    }
    render::Hit hit;
    const double time = render::sampleSceneTime(frame->frame, 0.0);
    // One hit is shared by every object; its distance stays non-finite when no object is met,
    // which the check below turns into none.
    for (const render::SceneObject& object : scene_.objects) {
        render::intersect(object, *ray, time, hit);
    }
    if (!std::isfinite(hit.distance)) {
        return std::nullopt;
    }
    const render::Vec3 along = ray->direction * hit.distance;
    // Projects the offset to the hit onto the view ray's direction, so a point off to the side
    // reports its depth along the view rather than its distance along the slanted ray.
    return dot(along, view->direction);
}

std::string Explorer::saveCamera() {
    std::lock_guard lock(hostLock_);
    // While the effects are hidden, the lens as set is saved, not the zeroed one the camera holds.
    return lensAsSet_ ? *lensAsSet_ : camera_->save();
}

nlohmann::json Explorer::loadCamera(const std::string& text) {
    std::lock_guard lock(hostLock_);
    requireLensAsSet();
    // load puts the previous state back itself when it refuses, so after a 422 the camera holds
    // the state it had before.
    camera_->load(text);
    preview_->restart();
    return stateLocked();
}

namespace {

const char* extension(FrameFormat format) {
    return format == FrameFormat::Exr ? ".exr" : ".png";
}

// PNG is 8-bit sRGB; EXR stores R, G and B as half floats, row by row from the top, with data and
// display windows covering the whole image.
std::string encodeFrame(const render::Image& image, FrameFormat format) {
    if (format == FrameFormat::Png) {
        return render::encodePng(image, render::PngEncoding::Srgb8);
    }
    exr::Picture picture;
    picture.dataWindow = picture.displayWindow = {0, 0, image.width() - 1, image.height() - 1};
    picture.pixelType = exr::PixelType::Half;
    picture.channels = {{"R", {}}, {"G", {}}, {"B", {}}};
    for (exr::Channel& channel : picture.channels) {
        channel.pixels.reserve(static_cast<std::size_t>(image.width()) * image.height());
    }
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const render::Color c = image.at(x, y);
            picture.channels[0].pixels.push_back(static_cast<float>(c.r));
            picture.channels[1].pixels.push_back(static_cast<float>(c.g));
            picture.channels[2].pixels.push_back(static_cast<float>(c.b));
        }
    }
    return exr::encodeExr(picture);
}

} // namespace

// What the explorer writes: frames and ST-maps share one numbering, so that a number names one
// output whatever its kind.
const char* const kOutputSuffixes[] = {".png", ".exr", "-stmap.exr"};

std::filesystem::path Explorer::nextOutputFile(const std::string& suffix) const {
    // A name is taken by any entry, a symbolic link to nothing included.
    const auto taken = [](const std::string& name) {
        // symlink_status does not follow links, so a link to nothing still counts as taken and
        // nothing is written through it.
        return std::filesystem::exists(std::filesystem::symlink_status(name));
    };
    // A number is used only if it is free under all three suffixes, so explore-0007.png is never
    // chosen while explore-0007-stmap.exr exists. After 9999, %04d grows to five digits, which the
    // output route's \d{4,5} admits.
    for (int n = 1; n < 100000; ++n) {
        char stem[32];
        std::snprintf(stem, sizeof stem, "explore-%04d", n);
        const std::string base = (*options_.outputFolder / stem).string();
        if (std::none_of(std::begin(kOutputSuffixes), std::end(kOutputSuffixes),
                         [&](const char* s) { return taken(base + s); })) {
            return base + suffix;
        }
    }
    // 507 once all numbers up to 99999 are taken.
    throw Refusal(507, "the output folder holds no free explore-NNNN name");
}

// Checks, in order, that an output folder was given, that this session has written fewer files
// than --max-files, and that the folder's disk has at least minFreeBytes available.
void Explorer::requireRoomForOutput() const {
    if (!options_.outputFolder) {
        throw Refusal(404, "no output folder was given on the command line");
    }
    {
        std::lock_guard lock(outputLock_);
        if (written_.size() >= static_cast<std::size_t>(options_.maxFiles)) {
            throw Refusal(507, "this session has written " + std::to_string(written_.size()) +
                                   " files, as many as --max-files allows");
        }
    }
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(*options_.outputFolder, error);
    if (error) {
        throw Refusal(507, options_.outputFolder->string() +
                               ": cannot tell the free space: " + error.message());
    }
    if (space.available < options_.minFreeBytes) {
        // Shifting by 20 turns bytes into whole MiB, rounding down.
        throw Refusal(507, options_.outputFolder->string() + ": only " +
                               std::to_string(space.available >> 20) +
                               " MiB left on its disk, less than the " +
                               std::to_string(options_.minFreeBytes >> 20) +
                               " MiB the explorer keeps free");
    }
}

void Explorer::noteWritten(const std::filesystem::path& path) {
    std::lock_guard lock(outputLock_);
    written_.push_back(path.filename().string());
}

// Only names recorded by noteWritten resolve; any other name gives 404 even when such a file is in
// the folder.
std::filesystem::path Explorer::writtenFile(const std::string& name) const {
    std::lock_guard lock(outputLock_);
    if (!options_.outputFolder ||
        std::find(written_.begin(), written_.end(), name) == written_.end()) {
        throw Refusal(404, "this session wrote no file " + name);
    }
    return *options_.outputFolder / name;
}

// hostLock_ is released after the 409 check; frameLock then holds the preview off while the render
// uses the camera's rays on options_.threads threads.
std::string Explorer::renderFullFrame(FrameFormat format) {
    requireRoomForOutput();
    {
        std::lock_guard lock(hostLock_);
        requireLensAsSet();
    }
    std::lock_guard frameLock(preview_->frameLock());
    std::optional<PreparedFrame> frame = prepareFrame();
    if (!frame) {
        throw Refusal(500, "the camera refused the frame");
    }
    render::FrameRequest request;
    request.scene = &scene_;
    request.camera = frame->camera;
    request.frame = frame->frame;
    request.threads = options_.threads;
    const render::FrameResult result = render::renderFrame(request);
    // The name is chosen after the render, just before the write.
    const std::filesystem::path path = nextOutputFile(extension(format));
    tools::writeWholeFile(path, encodeFrame(result.image, format));
    // Recorded only after writeWholeFile returns, so a write that throws does not count against
    // --max-files.
    noteWritten(path);
    return path.filename().string();
}

std::string Explorer::exportStMaps() {
    requireRoomForOutput();
    // The ST-map tool hosts the module on a stand-in host of its own, which answers the module's
    // service lookups while it lives: nothing else may call into the module meanwhile.
    std::lock_guard frameLock(preview_->frameLock());
    std::lock_guard lock(hostLock_);
    requireLensAsSet();
    // Lens channel values at the current time, with a missing channel read as 0; the assignments
    // below take indices 0 to 3 as zoom, horizontal shift, vertical shift and distortion.
    const double time = camera_->host().timeInfo().time;
    const auto valueOf = [&](int parameter) {
        const standin::Channel* channel = camera_->channel(standin::kLensChannelNames[parameter]);
        return channel ? channel->valueAt(time) : 0.0;
    };
    stmap::StmapOptions maps;
    maps.modulePath = options_.module;
    maps.filmWidth = scene_.film.width;
    maps.filmHeight = scene_.film.height;
    maps.width = scene_.image.width;
    maps.height = scene_.image.height;
    maps.zoomFactor = valueOf(0);
    maps.horizontalShift = valueOf(1);
    maps.verticalShift = valueOf(2);
    maps.distortion = valueOf(3);
    maps.threads = options_.threads;
    // quiet, with the report collected in summary and then left unused, keeps the ST-map tool's
    // output off the server's console.
    maps.quiet = true;
    maps.output = nextOutputFile("-stmap.exr");
    std::ostringstream summary;
    stmap::runStmap(maps, summary);
    noteWritten(*maps.output);
    return maps.output->filename().string();
}

} // namespace vantorel::explore

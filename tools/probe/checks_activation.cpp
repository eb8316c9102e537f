// Checks of the module's servers and their activation.
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "stand_in_host/number_text.h"
#include "tools/probe/checks.h"

namespace vantorel::inspect {

namespace {

using standin::numberText;

// checkMissingServices turns these off one at a time, and each one alone must make the handler's
// activation refuse.
constexpr const char* kRequiredServices[] = {CHANNEL_SERVICE_NAME, ITEM_INFO_SERVICE_NAME,
                                             ENVELOPE_SERVICE_NAME, TIME_INFO_SERVICE_NAME};
// The zoom factor a camera starts with when the host has no camera information to give.
constexpr double kZoomWithoutCameraInformation = 2.6217;

void checkHandlerVersion(Session& s, Check& check, int version) {
    // Byte snapshots of the handler record and its function table are taken before activation, so
    // any change a refusal makes to either is caught.
    const auto before = s.guardedHandler().bytes();
    const auto functionsBefore = s.guardedFunctions().bytes();
    const int result = s.activateHandler(check, version);
    check.expect(result == ACTIVATE_BAD_VERSION, "handler version " + std::to_string(version) +
                                                     " gave " + std::to_string(result) + ", not 1");
    check.expect(s.guardedHandler().unchangedSince(before) &&
                     s.guardedFunctions().unchangedSince(functionsBefore),
                 "handler version " + std::to_string(version) + " changed the record");
}

void checkInterfaceVersion(Session& s, Check& check, int version) {
    // Each call uses a fresh guarded record, so one version's writes cannot hide or cause another
    // version's finding.
    Guarded<CameraInterfaceRecord> record;
    const auto before = record.bytes();
    const int result = s.activateInterface(check, version, record);
    check.expect(result == ACTIVATE_BAD_VERSION, "interface version " + std::to_string(version) +
                                                     " gave " + std::to_string(result) + ", not 1");
    check.expect(record.unchangedSince(before),
                 "interface version " + std::to_string(version) + " changed the record");
}

// Activation and creation without camera information, which activation does not demand.
void checkCreationWithoutCameraInformation(Session& s, Check& check) {
    // The service stays off after this returns; a caller that needs it afterwards must turn it
    // back on.
    s.host().setServiceAvailable(CAMERA_INFO_SERVICE_NAME, false);
    const int result = s.activateHandler(check, CAMERA_HANDLER_VERSION);
    // Without create and destroy there is nothing more to test here, and the activation result has
    // already been judged.
    if (!check.expect(result == ACTIVATE_OK, "without camera information the handler gave " +
                                                 std::to_string(result) + ", not 0") ||
        !s.functions().create || !s.functions().destroy) {
        return;
    }
    const ItemHandle item = s.host().addCamera("No camera information");
    void* instance = s.create(check, item);
    if (!check.expect(instance != nullptr, "no camera without camera information")) {
        return;
    }
    const standin::Channel* zoom = s.channelOf(item, 0);
    // A missing channel gives NaN, which equals nothing, so the check fails rather than passing on
    // a default.
    const double zoomFactor = zoom ? zoom->track().staticValue() : std::nan("");
    // The comparison is exact: the camera must start at this value, not near it.
    check.expect(zoomFactor == kZoomWithoutCameraInformation,
                 "without camera information the zoom factor starts at " + numberText(zoomFactor) +
                     ", not " + numberText(kZoomWithoutCameraInformation));
    s.functions().destroy(instance);
}

bool unitAndFinite(const CameraRay& ray) {
    double length = 0.0;
    for (int c = 0; c < 3; ++c) {
        if (!std::isfinite(ray.origin[c]) || !std::isfinite(ray.direction[c])) {
            return false;
        }
        length += ray.direction[c] * ray.direction[c];
    }
    // A tolerance of 1e-9 on the length allows the rounding of a normalised vector but not a
    // vector left at some other length.
    return std::fabs(std::sqrt(length) - 1.0) < 1e-9;
}

} // namespace

void checkServers(Session& s, Check& check) {
    // The message names a missing interface when the handler server was found, and a missing
    // handler otherwise.
    if (!s.findServers(check)) {
        check.expect(false, s.handlerServer() ? "no camera interface server of the handler's name"
                                              : "no camera handler server");
        return;
    }
    check.note(std::string(CAMERA_HANDLER_CLASS) + " and " + CAMERA_INTERFACE_CLASS + " " +
               quotedText(s.handlerServer()->serverName));
}

void checkOtherVersions(Session& s, Check& check) {
    if (!s.findServers(check)) {
        return;
    }
    // Zero, small values, -1 and the int limits, plus four random values from the session's
    // generator: 13 in all.
    std::vector<int> versions = {0, 1, 2, 3, 4, 5, -1, INT_MIN, INT_MAX};
    for (int i = 0; i < 4; ++i) {
        versions.push_back(static_cast<int>(s.random().next()));
    }
    for (int version : versions) {
        // Each server's own version is left out because it must be accepted, and a random value
        // equal to it is left out the same way.
        if (version != CAMERA_HANDLER_VERSION) {
            checkHandlerVersion(s, check, version);
        }
        if (version != CAMERA_INTERFACE_VERSION) {
            checkInterfaceVersion(s, check, version);
        }
    }
    // The note counts the whole list, so it says 13 even when some values were not tried on one of
    // the servers.
    check.note(std::to_string(versions.size()) + " versions");
}

void checkMissingServices(Session& s, Check& check) {
    if (!s.findServers(check)) {
        return;
    }
    // Only one required service is off at a time, since each is turned back on after its
    // activation, so each refusal is tied to that one service.
    for (const char* service : kRequiredServices) {
        s.host().setServiceAvailable(service, false);
        const auto before = s.guardedHandler().bytes();
        const auto functionsBefore = s.guardedFunctions().bytes();
        const int result = s.activateHandler(check, CAMERA_HANDLER_VERSION);
        check.expect(result == ACTIVATE_MISSING_SERVICE, std::string("without ") + service +
                                                             " the handler gave " +
                                                             std::to_string(result) + ", not 2");
        check.expect(s.guardedHandler().unchangedSince(before) &&
                         s.guardedFunctions().unchangedSince(functionsBefore),
                     std::string("without ") + service + " the record was changed");
        s.host().setServiceAvailable(service, true);
    }
    // The interface must refuse without the panel service, which is off for this one activation
    // only.
    s.host().setServiceAvailable(PANEL_SERVICE_NAME, false);
    Guarded<CameraInterfaceRecord> record;
    const int result = s.activateInterface(check, CAMERA_INTERFACE_VERSION, record);
    check.expect(result == ACTIVATE_MISSING_SERVICE,
                 "without the panel service the interface gave " + std::to_string(result));
    s.host().setServiceAvailable(PANEL_SERVICE_NAME, true);
    // Runs last because it leaves camera information off.
    checkCreationWithoutCameraInformation(s, check);
    s.checkHost(check);
}

void checkHandlerRecord(Session& s, Check& check) {
    if (!s.findServers(check)) {
        return;
    }
    // The host's item and render tables, and the handler's pointers to them, are recorded before
    // activation. This shows afterwards that the module neither pointed them elsewhere nor wrote
    // into them.
    const auto itemBefore = s.itemFunctions().bytes();
    const auto renderBefore = s.renderFunctions().bytes();
    const HostItemFuncs* item = s.handler().item;
    const HostRenderFuncs* render = s.handler().rend;
    const int result = s.activateHandler(check, CAMERA_HANDLER_VERSION);
    check.expect(result == ACTIVATE_OK, "version 2 gave " + std::to_string(result));
    const InstanceFuncs& f = s.functions();
    const CameraHandlerRecord& h = s.handler();
    check.expect(f.create && f.destroy && f.copy && f.load && f.save && f.describe,
                 "an instance function is missing");
    check.expect(h.preview && h.newFrame && h.evaluate && h.flags, "a handler function is missing");
    // inst must point at the session's guarded function table, the table the module fills with the
    // instance functions.
    check.expect(h.inst == s.guardedFunctions().get() && h.item == item && h.rend == render,
                 "the host's table pointers were changed");
    check.expectGuarded(s.itemFunctions().damage(), "item functions");
    check.expectGuarded(s.renderFunctions().damage(), "render functions");
    check.expect(s.itemFunctions().unchangedSince(itemBefore) &&
                     s.renderFunctions().unchangedSince(renderBefore),
                 "the module wrote into the host's item or render functions");
    s.checkHost(check);
}

// Frames, rays and previews need camera information, which activation does not demand; what
// they do without it is the module's choice. Sound choices are a refused frame whose rays are
// refused too, or finite rays and matrices; anything else is a warning.
void checkWithoutCameraInformation(Session& s, Check& check) {
    // Here activation must still succeed; only what frames, rays and previews do afterwards may
    // vary.
    s.host().setServiceAvailable(CAMERA_INFO_SERVICE_NAME, false);
    if (!s.activate(check)) {
        return;
    }
    const Scene scene = s.randomScene("No camera information", 0.0, 1.0);
    void* instance = s.create(check, scene.item);
    if (!instance) {
        // A handler that creates no camera here leaves nothing to look at, so the check is
        // skipped, not failed.
        check.skip("no camera without camera information");
        return;
    }
    const CameraAccess access = s.host().cameraAccess(scene.item);
    const char* refusal = s.newFrame(check, instance, s.host().frameInfo(0), access);
    Guarded<CameraRay> ray;
    const auto before = ray.bytes();
    const int evaluated = s.evaluate(check, instance, {0.0, 0.0, 0.5, 0.5, 0.5}, ray);
    // A refused frame must also refuse the ray and leave its record untouched, and an accepted
    // frame must give a finite unit ray. Either way a miss is only a warning.
    if (refusal) {
        check.advise(evaluated == 0 && ray.unchangedSince(before),
                     "a ray came from a frame that was refused");
    } else {
        check.advise(evaluated == 1 && unitAndFinite(ray.record()),
                     "the frame was accepted but gave no finite unit ray");
    }
    Guarded<ProjectionMatrix> matrix;
    const int previewed = s.handler().preview(instance, 0.5, 0.5, matrix.get(), &access);
    // Writing beyond the matrix's record fails the check even here, while a matrix that is not
    // finite only warns.
    check.expectGuarded(matrix.damage(), "preview's matrix");
    bool finite = true;
    for (double entry : matrix.record().m) {
        finite = finite && std::isfinite(entry);
    }
    check.advise(previewed == 1 && finite, "the preview is not a finite matrix");
    s.functions().destroy(instance);
    // The note records which way the module chose, which a warning alone would not tell.
    check.note("new frame " + (refusal ? "refused with " + quotedText(refusal) : "accepted") +
               ", evaluate gave " + std::to_string(evaluated) + ", preview gave " +
               std::to_string(previewed) + (finite ? " and a finite matrix" : ""));
}

} // namespace vantorel::inspect

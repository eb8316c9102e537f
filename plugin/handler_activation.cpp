/*
 * Turns the host's activation call for the camera handler into a filled handler record.
 * handlerActivate first checks the version and that a record with an instance table was handed
 * over. It then stores the global lookup and the looked-up services in the module-wide
 * hostServices, and requires every service except camera information. Only when both checks pass
 * does fillHandlerRecord write the camera's functions, so a refused activation leaves the host's
 * record untouched.
 */
#include "plugin/handler_activation.h"

#include "camera/camera_instance.h"
#include "camera/persistence.h"
#include "camera/preview_projection.h"
#include "camera/ray_evaluation.h"
#include "camera/time_samples.h"
#include "host/services.h"

namespace vantorel {

namespace {

void acquireHandlerServices(GlobalLookup global) noexcept {
    hostServices.globalLookup = global;
    hostServices.channels = static_cast<const ChannelFuncs*>(lookUpService(CHANNEL_SERVICE_NAME));
    hostServices.items = static_cast<const ItemInfo*>(lookUpService(ITEM_INFO_SERVICE_NAME));
    hostServices.envelopes = lookUpService(ENVELOPE_SERVICE_NAME);
    hostServices.timeInfo = static_cast<const TimeInfo*>(lookUpService(TIME_INFO_SERVICE_NAME));
    hostServices.cameraInfo =
        static_cast<const CameraInfo*>(lookUpService(CAMERA_INFO_SERVICE_NAME));
}

// Camera information is not demanded: creation falls back without it and a frame reports it.
bool requiredHandlerServicesPresent() noexcept {
    return hostServices.channels && hostServices.items && hostServices.envelopes &&
           hostServices.timeInfo;
}

void fillHandlerRecord(CameraHandlerRecord& record) noexcept {
    InstanceFuncs& inst = *record.inst;
    // The instance table's private data carries the host's global lookup function itself, cast to
    // a plain pointer.
    inst.privateData = reinterpret_cast<void*>(hostServices.globalLookup);
    inst.create = cameraCreate;
    inst.destroy = cameraDestroy;
    inst.copy = cameraCopy;
    inst.load = cameraLoad;
    inst.save = cameraSave;
    inst.describe = cameraDescribe;
    record.preview = cameraPreview;
    record.newFrame = cameraNewFrame;
    record.evaluate = cameraEvaluate;
    record.flags = cameraFlags;
}

} // namespace

int handlerActivate(int version, GlobalLookup global, void* local, void* /*serverData*/) noexcept {
    auto* record = static_cast<CameraHandlerRecord*>(local);
    // A host that hands over no record, or no instance table, does not speak this version.
    if (version != CAMERA_HANDLER_VERSION || !record || !record->inst) {
        return ACTIVATE_BAD_VERSION;
    }
    acquireHandlerServices(global);
    if (!requiredHandlerServicesPresent()) {
        return ACTIVATE_MISSING_SERVICE;
    }
    fillHandlerRecord(*record);
    return ACTIVATE_OK;
}

int cameraFlags(void* /*inst*/) noexcept {
    return 1;
}

} // namespace vantorel

/*
 * Implements the instance handlers. Create allocates a zeroed instance, takes its zoom from the
 * host's camera info and makes one channel for each kParameters row, seeded from that row's cached
 * value. sampleParameters refreshes the cached values from those channels. Copy and destroy walk
 * the same rows and skip any channel the host did not create.
 */
#include "camera/camera_instance.h"

#include "camera/allocation.h"
#include "host/services.h"

namespace vantorel {

double currentHostTime() noexcept {
    // Without the time service, create asks for the camera's zoom at time 0.
    const auto* timeInfo = static_cast<const TimeInfo*>(lookUpService(TIME_INFO_SERVICE_NAME));
    return timeInfo ? timeInfo->time : 0.0;
}

ChannelHandle makeChannel(int kind, const char* name, ChannelGroupHandle group,
                          const double* initial) noexcept {
    const ChannelFuncs* channels = hostServices.channels;
    if (!channels) {
        return nullptr;
    }
    ChannelHandle channel = channels->create(kind, -1);
    if (!channel) {
        return nullptr;
    }
    channels->setup(channel, name, group, nullptr, nullptr, nullptr, nullptr);
    // Seeds the channel with the cached value, so a new channel starts where the instance already
    // is.
    channels->setValue(channel, initial);
    return channel;
}

void sampleParameters(CameraInstance& instance, double t) noexcept {
    const ChannelFuncs* channels = hostServices.channels;
    if (!channels) {
        return;
    }
    for (const ParameterSlot& slot : kParameters) {
        // Member pointers let one loop serve all five parameters; a null channel is skipped and
        // its cached value stands.
        ChannelHandle channel = instance.*slot.channel;
        if (!channel) {
            continue;
        }
        // A host that writes nothing leaves the cached value as it was.
        double value[3] = {instance.*slot.cached, 0.0, 0.0};
        channels->getValue(channel, t, nullptr, value);
        instance.*slot.cached = value[0];
    }
}

void* cameraCreate(void* /*privateData*/, void* context, const char** error) noexcept {
    // Zeroed, so every channel handle and samples start null and sampleCount and lensKind
    // (perSample) start at zero until a frame fills them.
    auto* instance = static_cast<CameraInstance*>(allocateZeroed(1, sizeof(CameraInstance)));
    if (!instance) {
        // error may be null; the text is written only when the host gave a place for it.
        if (error) {
            *error = kCreateFailedText;
        }
        return nullptr;
    }
    // The context is taken as the camera item's handle.
    instance->cameraItem = static_cast<ItemHandle>(context);

    const double now = currentHostTime();
    const auto* cameraInfo =
        static_cast<const CameraInfo*>(lookUpService(CAMERA_INFO_SERVICE_NAME));
    // The zoom is the host camera's at the current time, else kDefaultZoomFactor, 2.6217.
    instance->zoomFactor =
        cameraInfo ? cameraInfo->zoomFactor(instance->cameraItem, now) : kDefaultZoomFactor;

    if (hostServices.items) {
        instance->channelGroup = hostServices.items->channelGroup(instance->cameraItem);
    }
    // Must follow the zoom assignment: each channel starts at its cached value, so the zoom
    // channel gets the host's zoom while the other four start at zero from the allocation.
    for (const ParameterSlot& slot : kParameters) {
        instance->*slot.channel = makeChannel(slot.kind, slot.channelName, instance->channelGroup,
                                              &(instance->*slot.cached));
    }
    return instance;
}

void cameraDestroy(void* inst) noexcept {
    auto* instance = static_cast<CameraInstance*>(inst);
    if (!instance) {
        return;
    }
    // Without the channel service no channel is destroyed, but the memory is still released.
    if (const ChannelFuncs* channels = hostServices.channels) {
        for (const ParameterSlot& slot : kParameters) {
            if (ChannelHandle channel = instance->*slot.channel) {
                channels->destroy(channel);
            }
        }
    }
    // The sample table goes first, since its pointer lives in the instance.
    releaseMemory(instance->samples);
    releaseMemory(instance);
}

// Only channel states are copied; the destination's cached values, film size and sample table stay
// as they were. Returns none in every case, a missing argument included.
const char* cameraCopy(void* destination, void* source) noexcept {
    auto* to = static_cast<CameraInstance*>(destination);
    const auto* from = static_cast<const CameraInstance*>(source);
    const ChannelFuncs* channels = hostServices.channels;
    if (!to || !from || !channels) {
        return nullptr;
    }
    for (const ParameterSlot& slot : kParameters) {
        ChannelHandle toChannel = to->*slot.channel;
        ChannelHandle fromChannel = from->*slot.channel;
        if (toChannel && fromChannel) {
            channels->copy(toChannel, fromChannel);
        }
    }
    return nullptr;
}

const char* cameraDescribe(void* /*inst*/) noexcept {
    return kDescribeText;
}

} // namespace vantorel

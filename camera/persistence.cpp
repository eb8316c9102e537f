// Scene persistence: the five channel states, then the five cached values in single precision,
// in the fixed parameter order, whatever encoding the host chose.
#include "camera/camera_instance.h"
#include "host/services.h"
#include "host/stored_float.h"

namespace vantorel {

const char* cameraSave(void* inst, const SaveState* state) noexcept {
    const auto* instance = static_cast<const CameraInstance*>(inst);
    if (!instance || !state) {
        return kMissingStateText;
    }
    // Channels first, in kParameters order, then the floats; cameraLoad reads in the same order,
    // so the two must change together. A failing channel save returns before any float is written.
    if (const ChannelFuncs* channels = hostServices.channels) {
        for (const ParameterSlot& slot : kParameters) {
            ChannelHandle channel = instance->*slot.channel;
            if (!channel) {
                continue;
            }
            if (const char* failure = channels->save(channel, state)) {
                return failure;
            }
        }
    }
    // Stored as five floats, so a loaded value keeps only single precision.
    float cached[kParameterCount];
    for (int p = 0; p < kParameterCount; ++p) {
        cached[p] = toStoredFloat(instance->*kParameters[p].cached);
    }
    // A state without a float writer still has its channels saved and reports success.
    if (state->writeFloats) {
        state->writeFloats(state->writerData, cached, kParameterCount);
    }
    return nullptr;
}

const char* cameraLoad(void* inst, const LoadState* state) noexcept {
    auto* instance = static_cast<CameraInstance*>(inst);
    if (!instance || !state) {
        return kMissingStateText;
    }
    if (const ChannelFuncs* channels = hostServices.channels) {
        for (const ParameterSlot& slot : kParameters) {
            ChannelHandle channel = instance->*slot.channel;
            if (!channel) {
                continue;
            }
            if (const char* failure = channels->load(channel, state)) {
                return failure;
            }
        }
    }
    // Without a float reader the channels are loaded and the cached values kept.
    if (!state->readFloats) {
        return nullptr;
    }
    // Zero-filled, though slots beyond what the reader delivered are never copied.
    float cached[kParameterCount] = {};
    // A count above five is capped by the loop at kParameterCount.
    const int delivered = state->readFloats(state->readerData, cached, kParameterCount);
    // A short read keeps the cached values it did not deliver.
    for (int p = 0; p < delivered && p < kParameterCount; ++p) {
        instance->*kParameters[p].cached = static_cast<double>(cached[p]);
    }
    return nullptr;
}

} // namespace vantorel

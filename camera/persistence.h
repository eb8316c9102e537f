// Scene persistence of a camera instance: the five channel states, then the five cached values in
// single precision, in the fixed parameter order, whatever encoding the host chose.
#pragma once

#include "host/host_interface.h"

namespace vantorel {

// Host thread. Each returns none on success, else the failure text of the host's channel service
// or of a missing instance or state.
const char* cameraLoad(void* inst, const LoadState* state) noexcept;
const char* cameraSave(void* inst, const SaveState* state) noexcept;

} // namespace vantorel

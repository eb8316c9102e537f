// The camera handler server: activation fills the host's record with the camera's functions.
#pragma once

#include "host/host_interface.h"

namespace vantorel {

// Host thread, whenever the host switches the camera on. Acquires the host services and fills the
// handler record with the camera's functions. 0 accepted, 1 wrong version, 2 a service missing.
int handlerActivate(int version, GlobalLookup global, void* local, void* serverData) noexcept;

// Any thread. The camera's handler flags: 1 for every instance.
int cameraFlags(void* inst) noexcept;

} // namespace vantorel

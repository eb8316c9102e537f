// The camera interface server: the camera's panel, five animatable fields bound straight to the
// instance's channels and a read-only line with the focal length the zoom factor gives on the
// current film.
#pragma once

#include <cstdint>

#include "host/host_interface.h"

namespace vantorel {

// Host thread, whenever the host opens the camera's panel. 0 accepted (also when the panel cannot
// be created), 1 wrong version, 2 no panel service.
int interfaceActivate(int version, GlobalLookup global, void* local, void* serverData) noexcept;

// Panel callbacks: the value a control shows, and a value the user set.
void* panelGet(void* inst, uint32_t id) noexcept;
int panelSet(void* inst, uint32_t id, void* value) noexcept;

// Accepts one pointer and does nothing: the panel's notification callbacks and the module's
// shutdown function.
void noOpCallback(void* ignored) noexcept;

} // namespace vantorel

// The module's servers: the camera handler, its parameter panel and the descriptor that lists
// them, under the name generated from the project's version. These functions are the only ones
// that write the module-wide host services.
#pragma once

#include "camera/camera_instance.h"
#include "plugin/handler_activation.h"
#include "plugin/module_descriptor.h"
#include "plugin/parameter_panel.h"
#include "server_name.h"

// What vantorel-render does with its command line: render frames or a contact sheet through the
// camera module, write picture files and sum up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>

#include "render/camera_connection.h"
#include "render/command_line.h"
#include "render/frame_renderer.h"
#include "render/scene.h"

namespace vantorel::render {

// Renders frame of the scene the camera was last staged with.
// Pixels rendered beyond each side of the scene's picture.
struct Overscan {
    int x = 0;
    int y = 0;
};

FrameResult renderThroughCamera(CameraConnection& camera, const Scene& scene, int frame,
                                uint64_t seed, int threads,
                                const std::function<void(double)>& onProgress = {},
                                Overscan overscan = {});

// The frame count of the scene the options name, after --frames.
int sceneFrameCount(const Options& options);

// Runs the renderer; the summary goes to out, progress to standard error, neither with
// --quiet. Returns the exit status. Throws on errors, each naming what went wrong and why;
// the output is checked before any rendering, and nothing is written before the scene and the
// camera are known to be usable.
int runRenderer(const Options& options, std::ostream& out);

} // namespace vantorel::render

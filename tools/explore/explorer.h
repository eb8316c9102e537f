// One camera module, one scene and one camera instance, shared by every request of the page.
//
// The stand-in host runs on one thread at a time, so every call into it holds the host lock; the
// preview evaluates rays without it, holding the frame lock instead, under which the instance is
// also given its frames (lock order: frame lock, then host lock).
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "render/scene.h"
#include "tools/explore/panel_layout.h"
#include "tools/explore/progressive_preview.h"

namespace vantorel::explore {

// A request the explorer refuses; status is the HTTP status that says why.
class Refusal : public std::runtime_error {
public:
    Refusal(int status, const std::string& message)
        : std::runtime_error(message), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

struct ExplorerOptions {
    std::filesystem::path module;
    render::Scene scene;
    int previewWidth = 480; // the height follows the film's aspect
    int threads = 2;
    std::optional<std::filesystem::path> outputFolder; // full-frame renders go here
    // Writing stops while the output folder's disk has less than this left, and after this many
    // files in one session.
    std::uintmax_t minFreeBytes = std::uintmax_t{1} << 30;
    int maxFiles = 200;
};

// Full frames as 8-bit sRGB PNG, or as linear half-float OpenEXR.
enum class FrameFormat { Png, Exr };

// The scene camera's own controls beside the module's panel, with the explorer's limits.
struct SceneControl {
    std::string name;
    std::string label;
    double min;
    double max;
    double step;
};

class Explorer {
public:
    // Throws std::runtime_error naming the module when it cannot be used.
    explicit Explorer(const ExplorerOptions& options);
    ~Explorer();
    Explorer(const Explorer&) = delete;
    Explorer& operator=(const Explorer&) = delete;

    // The panel as the module described it, the scene controls, the preview's size and the
    // actions on offer.
    nlohmann::json description() const;
    // Every control's value, the read-only lines' texts, the overlay's geometry.
    nlohmann::json state();

    // Set a field of the module's panel, in the panel's units; throws Refusal. Returns state().
    nlohmann::json setPanelField(std::uint32_t id, double value);
    nlohmann::json setSceneControl(const std::string& name, double value);

    // The camera's state as the module saves it, in the host's text encoding.
    std::string saveCamera();
    // Restores what saveCamera gave; throws Refusal when the module refuses it. Returns state().
    nlohmann::json loadCamera(const std::string& text);

    // Renders the whole frame at the scene's size and samples into the output folder under a
    // name of the explorer's choosing and returns that name; throws Refusal without a folder.
    std::string renderFullFrame(FrameFormat format = FrameFormat::Png);

    // Writes the ST-maps of the lens as it is now (at the scene's picture size) into the output
    // folder and returns the file's name; throws Refusal without a folder.
    std::string exportStMaps();

    // A file this session wrote, for offering it as a download; throws Refusal for any other.
    std::filesystem::path writtenFile(const std::string& name) const;

    // Sets the focus distance to the depth of the surface seen at a point of the picture (0 to
    // 1 from the left and the top); throws Refusal where the ray meets nothing. Returns state().
    nlohmann::json focusAt(double x, double y);

    // Without its effects the preview shows the lens with distortion and vignetting off, for
    // comparing; meanwhile the lens cannot be changed, loaded or written, and a save gives the
    // lens as set. Returns state().
    nlohmann::json showLensEffects(bool shown);

    // Where the edge of the frame the lens would show without distortion lies in the picture, as
    // points (0 to 1 from the left and the top) around it; points the lens cannot show are left
    // out. The camera stays as it is.
    nlohmann::json undistortedOutline();

    // Puts the lens back as the module made it. Returns state().
    nlohmann::json resetLens();

    ProgressivePreview& preview() { return *preview_; }

private:
    class Camera;

    std::optional<PreparedFrame> prepareFrame();
    std::optional<double> depthAt(double x, double y);
    nlohmann::json stateLocked();
    std::filesystem::path nextOutputFile(const std::string& suffix) const;
    void requireRoomForOutput() const;
    void requireLensAsSet() const;
    // Whether the module asked for an update.
    bool setFieldLocked(const PanelField& field, double channelValue);
    void noteWritten(const std::filesystem::path& path);

    render::Scene scene_;
    ExplorerOptions options_;
    std::vector<SceneControl> sceneControls_;
    std::mutex hostLock_;
    std::unique_ptr<Camera> camera_;
    PanelLayout layout_;
    std::unique_ptr<ProgressivePreview> preview_;
    std::optional<std::string> lensAsSet_; // the camera's save while its effects are off
    mutable std::mutex outputLock_;
    std::vector<std::string> written_;
};

// The preview picture's height for a width, keeping the film's aspect; both bounded.
int previewHeight(const render::Scene& scene, int width);

inline constexpr int kMaxPictureSide = 4096;

} // namespace vantorel::explore

// The per-camera instance and the handler functions the host calls on it.
//
// The host creates one instance for every camera item that uses this camera and destroys it with
// the item. Each of the five own parameters lives twice: as a host channel (animated, edited and
// stored by the host) and as a cached double (the value last sampled, loaded or set).
#pragma once

#include <cstdint>
#include <iterator>

#include "host/host_interface.h"

namespace vantorel {

// Everything ray evaluation needs at one sample time of a frame, scaled to the focal plane.
struct TimeSample {
    double shiftX; // horizontal shift x film width
    double shiftY; // film height x vertical shift
    double distortion;
    double vignetting;
    double rightLength;   // |rightAxis|, k up to rounding
    double upLength;      // |upAxis|, k up to rounding
    double focusLength;   // |focusAxis|, the focus distance up to rounding
    double fisheyeNorm;   // 1 / (zoom x atan(1 / zoom))
    double rightAxis[3];  // camera right axis, length k = focus distance / focal length
    double upAxis[3];     // camera up axis, length k
    double focusAxis[3];  // camera forward axis, length focus distance
    double lensRight[3];  // camera right axis, length lens radius
    double lensUp[3];     // camera up axis, length lens radius
    double filmNormal[3]; // the host's forward axis as sampled, not normalised
    double position[3];
};

// What every sample of the current table has in common, found once a frame so that a ray need not
// test its sample for it. A table whose samples differ, or one that nobody sorted (zero), has each
// ray test its own sample.
enum class LensKind : uint32_t {
    perSample = 0,
    perspective,
    vignettedPerspective,
    distorted,
    vignettedDistorted,
};

constexpr int kInfoTextSize = 40;

struct CameraInstance {
    double zoomFactor;
    double horizontalShift; // fraction of the film width
    double verticalShift;   // fraction of the film height
    double distortion;      // 0 none, 1 full; negative values allowed
    double vignetting;      // 0 none, 1 full
    double filmWidth;       // metres; 0 until the first preview or frame
    double filmHeight;
    ChannelHandle zoomChannel;
    ChannelHandle hShiftChannel;
    ChannelHandle vShiftChannel;
    ChannelHandle distortionChannel;
    ChannelHandle vignettingChannel;
    ChannelGroupHandle channelGroup;
    ItemHandle cameraItem;
    double startTime;     // of the current frame's exposure
    double exposure;      // duration of the current frame's exposure
    uint32_t sampleCount; // N: the table holds N + 1 samples
    TimeSample* samples;  // owned; none before the first frame or after a failed one
    LensKind lensKind;    // of the samples
    char infoText[kInfoTextSize];
};

// Identifiers of the panel's fields and groups.
enum PanelId : uint32_t {
    kPanelZoom = 0x8001,
    kPanelFocalLengthLine = 0x8002,
    kPanelHorizontalShift = 0x8003,
    kPanelVerticalShift = 0x8004,
    kPanelDistortion = 0x8005,
    kPanelVignetting = 0x8006,
    kPanelGroupZoom = 0x8007,
    kPanelGroupShifts = 0x8008,
    kPanelGroupLensEffects = 0x8009,
};

// A panel hint that takes a field and one value: a limit, or the zoom's numeric format.
struct FieldHint {
    uintptr_t code;
    intptr_t value;
};

// Everything the module says about one parameter, in one row: where its value lives, how its host
// channel is made, and how the panel shows and limits it (limits in the panel's units, percent for
// fractions).
struct ParameterSlot {
    ChannelHandle CameraInstance::*channel;
    double CameraInstance::*cached;
    const char* channelName;
    int kind;
    uint32_t panelId;
    const char* label;
    const char* controlType;
    const char* dataType;
    FieldHint hints[2];
};

// The five parameters, in the order in which they are created, sampled, copied, destroyed, saved,
// loaded and shown.
inline constexpr ParameterSlot kParameters[] = {
    {&CameraInstance::zoomChannel,
     &CameraInstance::zoomFactor,
     "ZoomFactor",
     CHANNEL_KIND_NUMBER,
     kPanelZoom,
     "Zoom Factor",
     PANEL_TYPE_FLOAT_ENV,
     PANEL_TYPE_FLOAT_ENV,
     {{PANEL_HINT_LOWER_LIMIT, 0}, {PANEL_HINT_NUMERIC, 1}}},
    {&CameraInstance::hShiftChannel,
     &CameraInstance::horizontalShift,
     "HShift",
     CHANNEL_KIND_PERCENT,
     kPanelHorizontalShift,
     "Horizontal Shift",
     PANEL_TYPE_PERCENT_ENV,
     PANEL_TYPE_PERCENT_ENV,
     {{PANEL_HINT_LOWER_LIMIT, -1000}, {PANEL_HINT_UPPER_LIMIT, 1000}}},
    {&CameraInstance::vShiftChannel,
     &CameraInstance::verticalShift,
     "VShift",
     CHANNEL_KIND_PERCENT,
     kPanelVerticalShift,
     "Vertical Shift",
     PANEL_TYPE_PERCENT_ENV,
     PANEL_TYPE_PERCENT_ENV,
     {{PANEL_HINT_LOWER_LIMIT, -1000}, {PANEL_HINT_UPPER_LIMIT, 1000}}},
    {&CameraInstance::distortionChannel,
     &CameraInstance::distortion,
     "Distortion",
     CHANNEL_KIND_PERCENT,
     kPanelDistortion,
     "Distortion",
     PANEL_TYPE_PERCENT_ENV,
     PANEL_TYPE_PERCENT_ENV,
     {{PANEL_HINT_LOWER_LIMIT, -100}, {PANEL_HINT_UPPER_LIMIT, 100}}},
    {&CameraInstance::vignettingChannel,
     &CameraInstance::vignetting,
     "Vignetting",
     CHANNEL_KIND_PERCENT,
     kPanelVignetting,
     "Vignetting",
     PANEL_TYPE_PERCENT_ENV,
     PANEL_TYPE_PERCENT_ENV,
     {{PANEL_HINT_LOWER_LIMIT, 0}, {PANEL_HINT_UPPER_LIMIT, 100}}},
};

inline constexpr int kParameterCount = static_cast<int>(std::size(kParameters));

constexpr double kDefaultZoomFactor = 2.6217;

// Texts the module returns as failures.
inline constexpr const char* kCreateFailedText = "Couldn't allocate instance data.";
inline constexpr const char* kAllocationFailedText = "Can't allocate Memory";
inline constexpr const char* kCameraInfoMissingText = "Camera information unavailable";
inline constexpr const char* kItemInfoMissingText = "Item information unavailable";
inline constexpr const char* kNegativeMotionStepsText = "Motion steps can't be negative";
inline constexpr const char* kMissingRecordText = "Missing frame or camera record";
inline constexpr const char* kMissingStateText = "Missing scene state";
inline constexpr const char* kDescribeText = "Corvasin";

// Instance functions (host thread).
void* cameraCreate(void* privateData, void* context, const char** error) noexcept;
void cameraDestroy(void* inst) noexcept;
const char* cameraCopy(void* destination, void* source) noexcept;
const char* cameraDescribe(void* inst) noexcept;

// A channel of the given kind, named and grouped, starting at *initial; none when the host
// cannot create it.
ChannelHandle makeChannel(int kind, const char* name, ChannelGroupHandle group,
                          const double* initial) noexcept;

// Refreshes the five cached values from their channels at time t. A value whose channel is
// absent keeps its cached value.
void sampleParameters(CameraInstance& instance, double t) noexcept;

// The host's current time, or 0 without the time service.
double currentHostTime() noexcept;

} // namespace vantorel

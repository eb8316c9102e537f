// What a Vantorel camera module offers a host, by name: the servers' name, the channels its
// instances make on their camera item, the fields of its panel and its describe text. Host-side
// programs take these from here; the module states them on its own side.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vantorel::standin {

// Both servers, the camera handler and the camera interface, go by this name.
inline constexpr const char* kCameraServerName = "Vantorel0.1.5";

inline constexpr const char* kCameraDescription = "Corvasin";

// The lens parameters, in the order the camera keeps, saves and loads them.
inline constexpr int kLensParameterCount = 5;
inline constexpr const char* kLensChannelNames[kLensParameterCount] = {
    "ZoomFactor", "HShift", "VShift", "Distortion", "Vignetting"};

// The panel's fields.
inline constexpr std::uint32_t kZoomField = 0x8001;
inline constexpr std::uint32_t kFocalLengthLineField = 0x8002;
inline constexpr std::uint32_t kHorizontalShiftField = 0x8003;
inline constexpr std::uint32_t kVerticalShiftField = 0x8004;
inline constexpr std::uint32_t kDistortionField = 0x8005;
inline constexpr std::uint32_t kVignettingField = 0x8006;

// The field that shows each lens parameter, in the order of kLensChannelNames.
inline constexpr std::uint32_t kLensParameterFields[kLensParameterCount] = {
    kZoomField, kHorizontalShiftField, kVerticalShiftField, kDistortionField, kVignettingField};

// The focal-length line is a text of at most this many bytes, its terminating zero included.
inline constexpr std::size_t kFocalLengthLineSize = 40;

} // namespace vantorel::standin

// A double as a stream of scene state stores it: in single precision, and beyond the float range
// as the infinity of its sign rather than left to an undefined conversion. Host and module store
// numbers alike, so both use this one conversion.
#pragma once

#include <cfloat>
#include <cmath>
#include <limits>

namespace vantorel {

inline float toStoredFloat(double value) {
    if (std::isnan(value) || std::fabs(value) <= FLT_MAX) {
        return static_cast<float>(value);
    }
    return value > 0 ? std::numeric_limits<float>::infinity()
                     : -std::numeric_limits<float>::infinity();
}

} // namespace vantorel

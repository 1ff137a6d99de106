// The tracker's log tag and the prefix its per-frame traces carry.
#pragma once

#include "platform/log.h"

namespace lumesse::tracking {

inline constexpr const char* kTag = "KRVFaceEngine_krvGQInterfaceTracking";
inline constexpr const char* kRunPrefix = "LandmarkTracker RunTrackingWithLandmark : ";

}  // namespace lumesse::tracking

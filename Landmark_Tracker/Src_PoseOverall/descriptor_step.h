// The descriptor-space step of both landmark trackers: per point, the move (tx, ty) whose descriptor
// gradients best explain how the point's descriptor changed since the reference frame.
#pragma once

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"

namespace lumesse {

// For each of `count` points, least squares over its `length` values: rows (gx, gy) of the point's
// gradient features against current - reference. Each component is limited to [-1, 1]; one that
// is not a number becomes -1, and a singular system (flat features) gives the zero step.
// Features, reference and current hold count x length floats, point after point.
void descriptorSteps(const float* gx, const float* gy, const float* reference, const float* current,
                     int length, int count, VLPRX13PT_KEY_POINT_2D* steps);

inline constexpr int kMaxDescriptorLength = 128;

}  // namespace lumesse

// The mean contour of each view in the 64-pixel reference frame, and the pairs of contour and pose
// key points through which the 13 pose points place a contour.
#pragma once

#include <array>

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"

namespace lumesse::contour {

inline constexpr int kFrontalPoints = 35;
inline constexpr int kProfilePoints = 24;
inline constexpr int kMaxPoints = kFrontalPoints;

// Contour point of the view <- pose key point (13-point numbering).
struct Anchor {
  int contour;
  int pose;
};

// The view's mean contour (35 entries; 24 meaningful in a profile view). Views other than 0 and 1
// are the right profile.
const std::array<VLPRX13PT_KEY_POINT_2D, kMaxPoints>& meanContour(int view);
int pointCount(int view);

// The view's anchor pairs: 13 frontal, 4 in a profile.
struct AnchorSet {
  const Anchor* pairs;
  int count;
};
AnchorSet anchors(int view);

}  // namespace lumesse::contour

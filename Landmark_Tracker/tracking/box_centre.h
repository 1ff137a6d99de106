// Face box arithmetic of the tracker. The sums are taken in 64 bits: boxes that a caller hands in,
// and the points of a diverged fit, may lie anywhere in the int range.
#pragma once

#include <algorithm>
#include <cstdint>

#include "Landmark_Tracker/tracking/face_info.h"
#include "common/face_records.h"
#include "common/int_range.h"

namespace lumesse::tracking {

// The centre of a face box, each halving truncating toward zero.
inline int64_t centreX(const strGQFaceROI& b) { return (int64_t{b.left} + b.right) / 2; }
inline int64_t centreY(const strGQFaceROI& b) { return (int64_t{b.top} + b.bottom) / 2; }

// A newly detected face's box redrawn from its points whose x and y are both above 0: their extent
// widened by a twelfth of its size on each side (a quarter at the key-point level), made square
// downward from the top; bounds beyond the int range stop at its ends.
inline void boxFromPoints(strGQFaceInfo& face, enGQLMDLevel level) {
  int64_t minX = 100000, maxX = -100000, minY = 100000, maxY = -100000;
  const int n = std::clamp(face.landmark.numPoints, 0, face.pointRoom);
  for (int i = 0; i < n; ++i) {
    const strGQFaceKeyPoint p = face.landmark.points[i];
    if (p.x > 0 && p.y > 0) {
      minX = std::min<int64_t>(minX, p.x);
      maxX = std::max<int64_t>(maxX, p.x);
      minY = std::min<int64_t>(minY, p.y);
      maxY = std::max<int64_t>(maxY, p.y);
    }
  }
  const int64_t parts = level != kLandmarkLevelKeyPoints ? 12 : 4;
  const int64_t left = ((parts + 1) * minX - maxX) / parts;
  const int64_t right = ((parts + 1) * maxX - minX) / parts;
  const int64_t top = ((parts + 1) * minY - maxY) / parts;
  strGQFaceROI& b = face.sFaceROI;
  b.left = saturateToInt(left);
  b.right = saturateToInt(right);
  b.top = saturateToInt(top);
  b.bottom = saturateToInt(top + (right - left));
}

}  // namespace lumesse::tracking

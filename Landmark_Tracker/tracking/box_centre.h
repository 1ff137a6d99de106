// The centre of a face box, each halving truncating toward zero. The sums are taken in 64 bits:
// boxes that a caller hands in may lie anywhere in the int range.
#pragma once

#include <cstdint>

#include "common/face_records.h"

namespace lumesse::tracking {

inline int64_t centreX(const strGQFaceROI& b) { return (int64_t{b.left} + b.right) / 2; }
inline int64_t centreY(const strGQFaceROI& b) { return (int64_t{b.top} + b.bottom) / 2; }

}  // namespace lumesse::tracking

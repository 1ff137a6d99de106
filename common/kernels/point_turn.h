// The turn of a point by 45 degrees about a centre, in the Q10 fixed point of the 45-degree image
// turns (cos 45 as 724 / 1024, each product shifted down arithmetically). It is worked out in 64
// bits, so that no point of the int plane overflows on the way; a turned point beyond the plane
// saturates at its edge.
#pragma once

#include <cstdint>

#include "common/int_range.h"

namespace lumesse::kernels {

inline constexpr int kCos45Q10 = 724;

inline void turnPoint45(int x, int y, int cx, int cy, bool clockwise, int* outX, int* outY) {
  const int64_t dx = int64_t{x} - cx, dy = int64_t{y} - cy;
  const int64_t along = clockwise ? dx - dy : dx + dy, across = clockwise ? dx + dy : dy - dx;
  *outX = saturateToInt(cx + ((along * kCos45Q10) >> 10));
  *outY = saturateToInt(cy + ((across * kCos45Q10) >> 10));
}

}  // namespace lumesse::kernels

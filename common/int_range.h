// Conversions into int that saturate at the ends of its range instead of overflowing. Only values
// gone far astray (points of a diverged fit, caller boxes at the ends of the int plane) come near
// those ends; inside the range they are the plain conversions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace lumesse {

inline int saturateToInt(int64_t v) {
  constexpr int64_t kLow = std::numeric_limits<int>::min(), kHigh = std::numeric_limits<int>::max();
  return static_cast<int>(v < kLow ? kLow : v > kHigh ? kHigh : v);
}

// Truncation toward zero; a value that is not a number gives 0.
inline int truncateToInt(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0f) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

}  // namespace lumesse

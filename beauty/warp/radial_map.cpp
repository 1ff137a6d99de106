/*
 * Rewrites the pixels around one eye from a copy of the region, scaling each offset from the
 * centre by a factor that depends on its elliptical radius. The region must be copied before the
 * first row is written, since sources are read from the work buffer alone.
 */
#include "beauty/warp/radial_map.h"

#include <cmath>

#include "beauty/warp/resample_run.h"

namespace lumesse::warp {

// At level 8 this gives 1 - 0.48 * 0.125 = 0.94, which becomes 3850 in Q12.
float eyeStrength(int level) {
  const float step = static_cast<float>(level) * 0.06f;
  return std::fma(-step, 0.125f, 1.0f);
}

uint32_t eyeStrengthQ12(float k) { return static_cast<uint32_t>(k * 4096.0f); }

uint32_t isqrtFloor(uint32_t v) {
  uint32_t root = 0;
  for (uint32_t bit = 1u << 28; bit != 0; bit >>= 2) {
    if (v >= root + bit) {
      v -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return root;
}

void warpEye(const Nv21Pair& buffers, const EyeWarp& eye) {
  // Local copies: byte stores into the frame could otherwise alias them.
  const Nv21Pair b = buffers;
  const EyeWarp e = eye;
  if (e.warp.empty()) return;
  copyToWork(b, e.copy);
  const int32_t cxq = e.cx * kQ12One;
  const int32_t cyq = e.cy * kQ12One;
  for (int y = e.warp.top; y <= e.warp.bottom; ++y) {
    const int64_t dy = y - e.cy;
    const int64_t rowPart = e.yy * dy * dy;
    const int64_t cross = e.xy * dy;
    RowWriter row(b, y);
    for (int x = e.warp.left; x <= e.warp.right; ++x) {
      const int64_t dx = x - e.cx;
      const int64_t r2 = (e.xx * dx + cross) * dx + rowPart;
      // The bound keeps the root at 4915 or less, so the scale never exceeds 4096; a negative form
      // would wrap in the unsigned cast.
      if (r2 < 0 || r2 > kEyeOuterR2) continue;
      const uint32_t s = radialScale(eyeRoot(static_cast<uint32_t>(r2), e.roundRoot), e.kq);
      const int32_t sx = cxq + static_cast<int32_t>(s) * static_cast<int32_t>(dx);
      const int32_t sy = cyq + static_cast<int32_t>(s) * static_cast<int32_t>(dy);
      row.put(x, Tap::kBilinear, sx, sy);
    }
  }
}

}  // namespace lumesse::warp

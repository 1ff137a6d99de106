// The radial map shared by both eye warps: inside an ellipse every pixel samples the frame from a
// point pulled towards the centre, by a constant factor inside the unit ellipse and ramping back
// to none between normalised radius 1 and 1.2.
#pragma once

#include <cmath>
#include <cstdint>

#include "beauty/warp/warp_frame.h"

namespace lumesse::warp {

// Normalised squared radius (Q24) above which a pixel is left as it is: 4915^2 - 1.
inline constexpr int64_t kEyeOuterR2 = 24157224;
// Width of the ramp in Q12 radius, 0.2 (819, not 819.2).
inline constexpr uint32_t kEyeRampQ12 = 819;

// Eye strength for a level: k = 1 - (level * 0.06) * 0.125 in single precision; the picture inside
// the ellipse is magnified by 1 / k.
float eyeStrength(int level);
// Its Q12 form, truncated.
uint32_t eyeStrengthQ12(float k);

// One eye's warp. The squared radius of an offset (dx, dy) from the centre is the Q24 quadratic
// form xx * dx^2 + xy * dx * dy + yy * dy^2, evaluated without wrapping.
struct EyeWarp {
  int cx = 0;
  int cy = 0;
  int64_t xx = 0;
  int64_t xy = 0;
  int64_t yy = 0;
  uint32_t kq = kQ12One;
  bool roundRoot = false;  // nearest-integer root (stills) instead of the floor (preview)
  PixelRect warp;          // pixels that may change, inside the frame
  PixelRect copy;          // what is copied to the work buffer first; holds every source of `warp`
};

// Floor square root by the bit-by-bit method, 2^28 first trial bit (for values below 2^30).
uint32_t isqrtFloor(uint32_t v);

// The same root through the double square root, which is correctly rounded and so never crosses
// an integer for values this small; `nearest` adds 1 when the remainder exceeds the root.
inline uint32_t eyeRoot(uint32_t r2, bool nearest) {
  uint32_t rq = static_cast<uint32_t>(std::sqrt(static_cast<double>(r2)));
  if (nearest && r2 - rq * rq > rq) ++rq;
  return rq;
}

// Q12 scale of the radial map at Q12 radius rq.
inline uint32_t radialScale(uint32_t rq, uint32_t kq) {
  if (rq <= static_cast<uint32_t>(kQ12One)) return kq;
  return kq + (rq - kQ12One) * (kQ12One - kq) / kEyeRampQ12;
}

// Copies the eye's region to the work buffer and rewrites its pixels in the frame.
void warpEye(const Nv21Pair& buffers, const EyeWarp& eye);

}  // namespace lumesse::warp

/*
 * Guards and preparation for the warps: checks that keep the fixed point in range, rectangles
 * clipped to the frame, the copy that sources are read from, and a reciprocal that replaces
 * division.
 */
#include "beauty/warp/warp_frame.h"

#include <bit>

namespace lumesse::warp {

bool usableFrame(const uint8_t* frame, const uint8_t* work, int width, int height) {
  return frame != nullptr && work != nullptr && width > 0 && height > 0 && width <= kMaxCoordinate &&
         height <= kMaxCoordinate && (width & 1) == 0 && (height & 1) == 0;
}

bool usablePoints(const int* points, int count) {
  if (points == nullptr) return false;
  for (int i = 0; i < 2 * count; ++i) {
    if (points[i] < -kMaxCoordinate || points[i] > kMaxCoordinate) return false;
  }
  return true;
}

PixelRect copyRegionAround(const PixelRect& warp, int width, int height) {
  if (warp.empty()) return {};
  PixelRect r;
  // Edges land on whole chroma pairs: warp columns 6..8 give 4..9. Clipping keeps this, because an
  // even width makes width - 1 odd.
  r.left = std::max((warp.left - 1) & ~1, 0);
  r.right = (warp.right + 1) | 1;
  if (r.right >= width) r.right = width - 1;
  r.top = std::max(warp.top - 1, 0);
  r.bottom = (warp.bottom + 1) | 1;
  if (r.bottom >= height) r.bottom = height - 1;
  return r;
}

PixelRect grow(const PixelRect& r, int columns, int rows, int width, int height) {
  if (r.empty()) return r;
  return {std::max(r.left - columns, 0), std::max(r.top - rows, 0), std::min(r.right + columns, width - 1),
          std::min(r.bottom + rows, height - 1)};
}

void copyToWork(const Nv21Pair& b, const PixelRect& region) {
  if (region.empty()) return;
  const size_t w = static_cast<size_t>(b.width);
  const int columns = region.right - region.left + 1;
  const size_t n = static_cast<size_t>(columns);
  for (int y = region.top; y <= region.bottom; ++y) {
    std::memcpy(b.work + y * w + region.left, b.frame + y * w + region.left, n);
  }
  uint8_t* workChroma = b.work + w * b.height;
  const uint8_t* frameChroma = b.frameChroma();
  // One chroma row serves two Y rows and is as many bytes wide, so the same left and n apply.
  for (int row = region.top >> 1; row <= region.bottom >> 1; ++row) {
    std::memcpy(workChroma + row * w + region.left, frameChroma + row * w + region.left, n);
  }
}

Divider::Divider(uint32_t divisor) {
  // Divisor 300 gives log2Ceil 9, shift 34 and magic 57266231, the quotient rounded up. That
  // excess, below 2^log2Ceil over the divisor, is too small to reach the next integer for
  // numerators under 2^25.
  const int log2Ceil = divisor <= 1 ? 0 : 32 - std::countl_zero(divisor - 1);
  shift_ = kNumeratorBits + log2Ceil;
  magic_ = static_cast<uint32_t>(((uint64_t{1} << shift_) + divisor - 1) / divisor);
}

}  // namespace lumesse::warp

// What every face-shape warp shares: the NV21 frame with its work copy, the rectangles that are
// copied and rewritten, the Q12 sampling of one pixel, and the guards that keep fixed point in range.
//
// A warp copies the region it will read from the frame into the same place of the work buffer,
// then rewrites frame pixels from the copy only. Sources are Q12 pixel positions; each is clamped
// to the frame before it is split into an integer part and a fraction.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumesse::warp {

inline constexpr int kQ12Shift = 12;
inline constexpr int32_t kQ12One = 1 << kQ12Shift;  // 1.0 in Q12
inline constexpr int32_t kQ12Mask = kQ12One - 1;

// Coordinates and frame sizes beyond this are refused: a Q12 position times a Q12 scale of up to
// about 1.2 must stay inside 32 signed bits.
inline constexpr int kMaxCoordinate = 32767;

// An inclusive pixel rectangle; empty when right < left or bottom < top.
struct PixelRect {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;

  bool empty() const { return right < left || bottom < top; }
};

// A frame and its work buffer, both NV21 of the same size.
struct Nv21Pair {
  uint8_t* frame;
  uint8_t* work;
  int width;
  int height;

  uint8_t* frameChroma() const { return frame + static_cast<size_t>(width) * height; }
  const uint8_t* workChroma() const { return work + static_cast<size_t>(width) * height; }
};

// True when the buffers are present and the size is even, positive and within kMaxCoordinate.
bool usableFrame(const uint8_t* frame, const uint8_t* work, int width, int height);

// True for the levels that have a strength: 1..8, and 0, which leaves every pixel as it is.
inline bool usableLevel(int level) { return level >= 0 && level <= 8; }

// True when the first `count` x, y pairs of `points` lie within +-kMaxCoordinate. Points may lie
// outside the frame; the warps clip their work to it.
bool usablePoints(const int* points, int count);

// The copy rule shared by all warps: columns from (left - 1) rounded down to even to (right + 1) | 1,
// rows from top - 1 to (bottom + 1) | 1, each clipped to the frame. `warp` must lie in the frame.
PixelRect copyRegionAround(const PixelRect& warp, int width, int height);

// Copies the Y rows of `region` and the chroma rows that hold them from the frame to the work
// buffer. region.left must be even and region.right odd (whole chroma pairs), region.bottom odd.
void copyToWork(const Nv21Pair& buffers, const PixelRect& region);

// The rectangle grown by `columns` on the left and right and `rows` above and below, clipped to the
// frame.
PixelRect grow(const PixelRect& r, int columns, int rows, int width, int height);

// How one pixel is resampled from its Q12 source.
enum class Tap : uint8_t {
  kRow,       // two taps along the pixel's own row, truncated; chroma from (ix & ~1, y)
  kColumn,    // two taps along the pixel's own column, truncated; chroma from (x & ~1, iy)
  kBilinear,  // four taps, rounded; chroma from (ix & ~1, iy)
};

// Integer part and fraction of a Q12 position clamped to 0 .. (size - 1) in Q12.
struct Q12Index {
  int index;
  int32_t fraction;
};

inline Q12Index splitClamped(int32_t q, int size) {
  const int32_t c = std::min(std::max(q, 0), (size - 1) * kQ12One);
  return {c >> kQ12Shift, c & kQ12Mask};
}

inline void copyPair(uint8_t* dst, const uint8_t* src) { std::memcpy(dst, src, 2); }

// Two-tap blend, truncated: (p0 (4096 - f) + p1 f) >> 12, written with one product. The second
// tap is read only when it carries weight, so a fraction of 0 on the last column or row never
// reads past the plane.
inline uint8_t blend2(const uint8_t* p, ptrdiff_t step, int32_t f) {
  if (f == 0) return p[0];
  return static_cast<uint8_t>((p[0] * kQ12One + (p[step] - p[0]) * f) >> kQ12Shift);
}

// Four-tap blend, rounded: ((p00 gx + p01 fx) gy + 2^23 + (p10 gx + p11 fx) fy) >> 24 with g = 4096 - f,
// in unsigned 32-bit arithmetic where the sum fits. As blend2, taps of weight 0 are not read.
inline uint8_t bilinear(const uint8_t* p, ptrdiff_t stride, int32_t fx, int32_t fy) {
  const ptrdiff_t right = fx != 0 ? 1 : 0;
  const ptrdiff_t down = fy != 0 ? stride : 0;
  const int32_t top = p[0] * kQ12One + (p[right] - p[0]) * fx;
  const int32_t bottom = p[down] * kQ12One + (p[down + right] - p[down]) * fx;
  const uint32_t sum = static_cast<uint32_t>(top) * kQ12One +
                       static_cast<uint32_t>(bottom - top) * static_cast<uint32_t>(fy) + (1u << 23);
  return static_cast<uint8_t>(sum >> 24);
}

// Resamples frame pixel (x, y) from the work buffer at source (sx, sy) in Q12. For kRow only sx
// counts, for kColumn only sy.
template <Tap kTap>
inline void samplePixel(const Nv21Pair& b, int x, int y, int32_t sx, int32_t sy) {
  const size_t w = static_cast<size_t>(b.width);
  if constexpr (kTap == Tap::kRow) {
    const Q12Index c = splitClamped(sx, b.width);
    b.frame[y * w + x] = blend2(b.work + y * w + c.index, 1, c.fraction);
    copyPair(b.frameChroma() + (y >> 1) * w + (x & ~1), b.workChroma() + (y >> 1) * w + (c.index & ~1));
  } else if constexpr (kTap == Tap::kColumn) {
    const Q12Index r = splitClamped(sy, b.height);
    b.frame[y * w + x] = blend2(b.work + r.index * w + x, static_cast<ptrdiff_t>(w), r.fraction);
    copyPair(b.frameChroma() + (y >> 1) * w + (x & ~1), b.workChroma() + (r.index >> 1) * w + (x & ~1));
  } else {
    const Q12Index c = splitClamped(sx, b.width);
    const Q12Index r = splitClamped(sy, b.height);
    b.frame[y * w + x] =
        bilinear(b.work + r.index * w + c.index, static_cast<ptrdiff_t>(w), c.fraction, r.fraction);
    copyPair(b.frameChroma() + (y >> 1) * w + (x & ~1), b.workChroma() + (r.index >> 1) * w + (c.index & ~1));
  }
}

// Unsigned division by a divisor fixed for a run of pixels, as a 32 x 32-bit multiply and a shift.
// Exact for every numerator below 2^25 (the warps' ramps stay below 2^16 x 300).
class Divider {
 public:
  static constexpr int kNumeratorBits = 25;

  Divider() = default;
  explicit Divider(uint32_t divisor);

  uint32_t operator()(uint32_t n) const {
    return static_cast<uint32_t>((static_cast<uint64_t>(n) * magic_) >> shift_);
  }
  // The multiplier and the shift, for vector lanes that divide in the same way.
  uint32_t magic() const { return magic_; }
  int shift() const { return shift_; }

 private:
  uint32_t magic_ = 1;
  int shift_ = 0;
};

// Truncation towards zero of a value that may be out of range or not finite: such values give
// +-kHuge (or 0 for NaN), far outside any frame but safe to add to a coordinate.
inline constexpr int kHuge = 1 << 24;
inline int truncToInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(v, -static_cast<double>(kHuge), static_cast<double>(kHuge)));
}

// Euclidean distance of two points, the root taken in double of the integer sum of squares.
inline double pointDistance(const int* points, int i, int j) {
  const int64_t dx = points[2 * j] - points[2 * i];
  const int64_t dy = points[2 * j + 1] - points[2 * i + 1];
  return std::sqrt(static_cast<double>(dx * dx + dy * dy));
}

// The constant 0.65 as the single-precision number the radii are computed with.
inline constexpr double kLidFactor = static_cast<double>(0.65f);

}  // namespace lumesse::warp

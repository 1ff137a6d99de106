// The similarity transform of the landmark trackers: (x, y) -> (a x - b y + tx, b x + a y + ty), with
// a = s cos(theta) and b = s sin(theta). The trackers always use it as the map from a normalised patch
// to the image. Its least-squares fit, inverse, composition, and the bilinear warp of an image
// through it. Reentrant; nothing here allocates.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"

namespace lumesse {

struct Similarity {
  float a = 0.0f;
  float b = 0.0f;
  float tx = 0.0f;
  float ty = 0.0f;

  VLPRX13PT_KEY_POINT_2D apply(VLPRX13PT_KEY_POINT_2D p) const {
    // Both coordinates as sums: g++ would otherwise fuse the alternating subtract and add of a
    // vectorised loop over points into one multiply-add instruction, whatever -ffp-contract says,
    // and the bytes would differ from other compilers and from arm64. -b is exact, so the values are
    // those of a x - b y.
    const float nb = -b;
    return {a * p.x + nb * p.y + tx, b * p.x + a * p.y + ty};
  }
  // Image pixels per patch pixel.
  float scale() const;
};

// The least-squares similarity with (u_i, v_i) ~ T(x_i, y_i) over n pairs. Fails (false, `out`
// untouched) when the pairs cannot fix it: sources or targets that coincide (to float precision),
// fewer than two pairs, or a result that, or whose inverse, is not finite.
bool fitSimilarity(const float* u, const float* v, const float* x, const float* y, int n, Similarity& out);
// The same over point lists: `targets` ~ T(`sources`).
bool fitSimilarity(const VLPRX13PT_KEY_POINT_2D* targets, const VLPRX13PT_KEY_POINT_2D* sources, int n,
                   Similarity& out);

// The inverse, computed in the library's fixed order of operations (not the textbook grouping).
// A zero-scale transform has no inverse and gives values that are not finite.
Similarity inverse(const Similarity& t);

// T o T2: maps a point first by T2, then by T.
Similarity compose(const Similarity& t, const Similarity& t2);

// dst (dstWidth x dstHeight) by bilinear sampling of src at T(column, row); 0 wherever the four
// source neighbours are not all inside src. Strides equal the widths.
void warpBilinear(const Similarity& t, uint8_t* dst, int dstHeight, int dstWidth, const uint8_t* src,
                  int srcHeight, int srcWidth);

// Bilinear sample of an 8-bit image at (sx, sy), 0 <= sx < width - 1 and 0 <= sy < height - 1
// required; both blends fused as the warp fuses them.
inline float sampleBilinear(const uint8_t* src, int stride, float sx, float sy) {
  const int ix = static_cast<int>(sx);
  const int iy = static_cast<int>(sy);
  const float fx = sx - static_cast<float>(ix);
  const float fy = sy - static_cast<float>(iy);
  const uint8_t* p = src + static_cast<ptrdiff_t>(iy) * stride + ix;
  const float p00 = p[0], p01 = p[1], p10 = p[stride], p11 = p[stride + 1];
  const float top = std::fma(p00, 1.0f - fx, p01 * fx);
  const float bottom = std::fma(p10, 1.0f - fx, p11 * fx);
  return std::fma(1.0f - fy, top, bottom * fy);
}

namespace detail {
// The plain definition of one warped pixel, which the vector rows must equal.
uint8_t warpPixel(const Similarity& t, int r, int c, const uint8_t* src, int srcHeight, int srcWidth);
}  // namespace detail

// Each coordinate clamped into [0, width - 1] and [0, height - 1]; a value that is not a number
// becomes 0.
inline VLPRX13PT_KEY_POINT_2D clampToImage(VLPRX13PT_KEY_POINT_2D p, int width, int height) {
  auto clamp = [](float v, int size) {
    const float high = static_cast<float>(size - 1);
    return !(v > 0.0f) ? 0.0f : v > high ? high : v;
  };
  return {clamp(p.x, width), clamp(p.y, height)};
}

}  // namespace lumesse

// Sampling a plane through a similarity transform (rotation and uniform scale) in fixed point:
// the eye-aligned face crops and the landmark engine's rotated face patch both cut their images
// this way. Positions are Q10 source pixels, the cosine, sine and step Q12; all arithmetic is
// 64-bit with arithmetic shifts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lumesse::kernels {

// Output pixel (i, j) samples the source at
//   u = (i * step - halfW) >> 2,  v = (j * step - halfH) >> 2,
//   X = originX + ((cos * u - sin * v) >> 12),  Y = originY + ((cos * v + sin * u) >> 12).
struct SimilarityGrid {
  int64_t originX, originY;  // Q10
  int64_t cosine, sine;      // Q12
  int64_t step;              // Q12 source pixels per output pixel
  int64_t halfW, halfH;      // Q12 offsets of the grid's centre

  void at(int i, int j, int64_t& x, int64_t& y) const {
    const int64_t u = (i * step - halfW) >> 2, v = (j * step - halfH) >> 2;
    x = originX + ((cosine * u - sine * v) >> 12);
    y = originY + ((cosine * v + sine * u) >> 12);
  }
};

// The two columns (a, b) and rows (A, B) around a Q10 position and its fractions. Outside on the
// low side the first two columns are used with the outside fraction; from the last column on, the
// last column twice. A plane one pixel wide (or tall) uses that pixel for both.
struct BilinearTap {
  int a, b, rowA, rowB;
  int fx, fy;
};

inline void clampPair(int64_t p, int size, int& lo, int& hi) {
  if (p < 0) {
    lo = 0;
    hi = size > 1 ? 1 : 0;
  } else if (p < size - 1) {
    lo = static_cast<int>(p);
    hi = lo + 1;
  } else {
    lo = hi = size - 1;
  }
}

inline BilinearTap bilinearTap(int64_t x, int64_t y, int width, int height) {
  BilinearTap t;
  t.fx = static_cast<int>(x & 1023);
  t.fy = static_cast<int>(y & 1023);
  clampPair(x >> 10, width, t.a, t.b);
  clampPair(y >> 10, height, t.rowA, t.rowB);
  return t;
}

// One Q10 interpolation between two bytes, rounded.
inline int lerpQ10(int p, int q, int f) { return ((1024 - f) * p + f * q + 512) >> 10; }

// The blend of channel k of 3-byte-or-other pixels: each row first, then between the rows.
inline uint8_t blendQ10(const uint8_t* plane, size_t stride, int channels, const BilinearTap& t, int k) {
  const uint8_t* rowA = plane + t.rowA * stride + k;
  const uint8_t* rowB = plane + t.rowB * stride + k;
  const int top = lerpQ10(rowA[t.a * channels], rowA[t.b * channels], t.fx);
  const int bottom = lerpQ10(rowB[t.a * channels], rowB[t.b * channels], t.fx);
  return static_cast<uint8_t>(lerpQ10(top, bottom, t.fy));
}

// Fills an outW x outH image of `channels` bytes per pixel, row by row, from a width x height
// source (rows width * channels bytes apart).
inline void warpSimilarity(const uint8_t* src, int width, int height, int channels, const SimilarityGrid& g,
                           uint8_t* dst, int outW, int outH) {
  const size_t stride = static_cast<size_t>(width) * channels;
  for (int j = 0; j < outH; ++j) {
    for (int i = 0; i < outW; ++i) {
      int64_t x, y;
      g.at(i, j, x, y);
      const BilinearTap t = bilinearTap(x, y, width, height);
      for (int k = 0; k < channels; ++k) *dst++ = blendQ10(src, stride, channels, t, k);
    }
  }
}

}  // namespace lumesse::kernels

/*
 * Offers nearest, bilinear and bicubic resizing, and a millisecond clock, as C functions. The
 * nearest and bilinear ones forward to the shared kernels, while the bicubic one is worked out
 * here: for each destination pixel it picks four source rows and four columns, blends down the
 * columns, then across the results. No state is kept between calls.
 */
#include "api/primitives/frame_resize.h"

#include <time.h>

#include <algorithm>
#include <cmath>

#include "common/kernels/resize.h"

namespace lumesse {
namespace {

// One cubic-convolution step over four samples, p1 at the integer position and t its fraction.
float cubic(float p0, float p1, float p2, float p3, float t) {
  // Computes p1 + t/2 * ((p2 - p0) + t * (b + t * a)). For samples 0, 10, 20, 30 and t = 0.5, a
  // and b are 0, the middle term is 20 and the result is 15. Each fma rounds once, so splitting
  // one into a product and a sum can change the last bit.
  const float a = std::fma(p1 - p2, 3.0f, p3) - p0;
  const float b = std::fma(p2, 4.0f, std::fma(p0, 2.0f, -(5.0f * p1))) - p3;
  const float inner = std::fma(t, a, b);
  const float middle = std::fma(t, inner, p2 - p0);
  return std::fma(middle, 0.5f * t, p1);
}

// The four source indices around position (i + 1) / scale - 1 and the fraction, clamped.
struct CubicTaps {
  int index[4];
  float t;
};

CubicTaps cubicTaps(int i, float scale, int size) {
  // Doubling 4 samples to 8 gives position -0.5 for i = 0: the cast truncates to base 0, the
  // negative fraction is clamped to 0 and the indices -1, 0, 1, 2 become 0, 0, 1, 2. For i = 2 the
  // position is 0.5.
  const float pos = static_cast<float>(i + 1) / scale - 1.0f;
  const int base = static_cast<int>(pos);
  CubicTaps taps;
  taps.t = std::clamp(pos - static_cast<float>(base), 0.0f, 1.0f);
  for (int k = 0; k < 4; ++k) taps.index[k] = std::clamp(base - 1 + k, 0, size - 1);
  return taps;
}

uint8_t toByte(float v) {
  // Cubic blending can overshoot its samples, so both ends are cut off before the cast.
  if (v <= 0.0f) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(
      static_cast<unsigned>(v + 0.5f));  // NOLINT(bugprone-incorrect-roundings): v > 0
}

void resizeBicubic(const uint8_t* src, int srcW, int srcH, int channels, uint8_t* dst, int dstW, int dstH) {
  if (dstW < 1 || dstH < 1 || channels < 1 || srcW < 1 || srcH < 1) return;
  const float scaleX = static_cast<float>(dstW) / static_cast<float>(srcW);
  const float scaleY = static_cast<float>(dstH) / static_cast<float>(srcH);
  const size_t srcStride = static_cast<size_t>(srcW) * channels;
  for (int j = 0; j < dstH; ++j) {
    const CubicTaps ty = cubicTaps(j, scaleY, srcH);
    uint8_t* out = dst + static_cast<size_t>(j) * dstW * channels;
    for (int i = 0; i < dstW; ++i) {
      const CubicTaps tx = cubicTaps(i, scaleX, srcW);
      for (int k = 0; k < channels; ++k) {
        float column[4];
        // The column results stay in float, so rounding to a byte happens once per output value.
        for (int n = 0; n < 4; ++n) {
          const uint8_t* p = src + static_cast<size_t>(tx.index[n]) * channels + k;
          column[n] = cubic(p[ty.index[0] * srcStride], p[ty.index[1] * srcStride],
                            p[ty.index[2] * srcStride], p[ty.index[3] * srcStride], ty.t);
        }
        *out++ = toByte(cubic(column[0], column[1], column[2], column[3], tx.t));
      }
    }
  }
}

}  // namespace
}  // namespace lumesse

extern "C" {

void Resize_NN(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH) {
  lumesse::kernels::resizeNearestPacked<1>(src, srcW, srcH, dst, dstW, dstH);
}

void Resize_NN_Color(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH) {
  lumesse::kernels::resizeNearestPacked<3>(src, srcW, srcH, dst, dstW, dstH);
}

void Resize_NN_YUV420sp(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH) {
  // Below 2 the halved chroma plane would have no column or no row.
  if (dstW < 2 || dstH < 2) return;
  lumesse::kernels::resizeNearestSemiPlanar(src, srcW, srcH, dst, dstW, dstH);
}

void Resize_BI(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH) {
  lumesse::kernels::resizeBilinear(src, srcW, srcH, 1, dst, dstW, dstH);
}

void Resize_BI_Color(unsigned char* src, int srcW, int srcH, int channels, unsigned char* dst, int dstW,
                     int dstH) {
  lumesse::kernels::resizeBilinear(src, srcW, srcH, channels, dst, dstW, dstH);
}

void Resize_BC(unsigned char* src, int srcW, int srcH, int channels, unsigned char* dst, int dstW, int dstH) {
  lumesse::resizeBicubic(src, srcW, srcH, channels, dst, dstW, dstH);
}

double now_ms() {
  timespec ts{};
  // This is the system's wall clock, which can be set back, so the difference of two calls may be
  // negative.
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::fma(static_cast<double>(ts.tv_sec), 1000.0, static_cast<double>(ts.tv_nsec) / 1000000.0);
}

}  // extern "C"

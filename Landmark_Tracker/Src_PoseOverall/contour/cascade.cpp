/*
 * Turns a descriptor into point movements with 16-bit integer input. descriptorDifference makes
 * the fixed-point vector d, and cascadeStep multiplies it by two regression rows per point through
 * partialDots and the vector dot product. Sums wrap at 32 bits and become floats only once an
 * eighth of the row is complete.
 */
#include "Landmark_Tracker/Src_PoseOverall/contour/cascade.h"

#include <hwy/highway.h>

#include <cmath>

HWY_BEFORE_NAMESPACE();
namespace lumesse::contour::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

int32_t dot(const int16_t* a, const int16_t* b, int n) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  // Products may land in either accumulator, in an order that depends on the target, so only the
  // sum of both is meaningful.
  auto sum0 = hn::Zero(d32);
  auto sum1 = hn::Zero(d32);
  int i = 0;
  for (; i + lanes <= n; i += lanes)
    sum0 = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, a + i), hn::LoadU(d16, b + i), sum0, sum1);
  auto total = static_cast<uint32_t>(hn::GetLane(hn::SumOfLanes(d32, hn::Add(sum0, sum1))));
  // Takes the elements left after the last whole vector; unsigned addition keeps the wrapping
  // defined.
  for (; i < n; ++i) total += static_cast<uint32_t>(a[i] * b[i]);
  return static_cast<int32_t>(total);
}

}  // namespace lumesse::contour::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

namespace lumesse::contour {

namespace {
constexpr float kQ20 = 9.5367431640625e-07f;  // 2^-20 undoes both Q10 scalings
constexpr float kQ10 = 1024.0f;
constexpr float kInt32Limit = 2147483648.0f;
}  // namespace

int32_t detail::dotScalar(const int16_t* a, const int16_t* b, int n) {
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) sum += static_cast<int64_t>(a[i]) * b[i];
  // Keeps the low 32 bits: two products of -32768 by -32768 sum to 2^31 and come out as
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(sum)));
}

int32_t detail::dotVector(const int16_t* a, const int16_t* b, int n) { return HWY_NAMESPACE::dot(a, b, n); }

bool descriptorDifference(const float* h, const float* mean, int length, int16_t* d) {
  bool sound = true;
  for (int j = 0; j < length; ++j) {
    const float v = (h[j] - mean[j]) * kQ10;
    // The negated form also catches NaN. The test must precede the cast, since converting a float
    // outside the int range is undefined.
    if (!(v > -kInt32Limit && v < kInt32Limit)) {
      d[j] = 0;
      sound = false;
      continue;
    }
    // A difference of 0.25 gives 256; one of 40 gives 40960, which wraps to -24576.
    d[j] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(v))));
  }
  return sound;
}

void partialDots(const int16_t* row, const int16_t* d, int length, int32_t partial[8]) {
  const int part = length / 8;
  for (int k = 0; k < 8; ++k) partial[k] = HWY_NAMESPACE::dot(row + k * part, d + k * part, part);
}

void cascadeStep(const VLREGRESSION_MATRIX_FIX_POINT_STRUCT& level, const int16_t* d, int length,
                 VLPRX13PT_KEY_POINT_2D* points, int n) {
  for (int i = 0; i < n; ++i) {
    float step[2];
    for (int c = 0; c < 2; ++c) {
      int32_t partial[8];
      partialDots(level.regression_matrix[2 * i + c], d, length, partial);
      float s = 0.0f;
      // A difference of 0.5 (512) times a weight of 2 (2048) is 1048576, which the scale turns
      // into a step of 1.
      for (int k = 0; k < 8; ++k) s = std::fma(static_cast<float>(partial[k]), kQ20, s);
      step[c] = s;
    }
    points[i].x += step[0];
    points[i].y += step[1];
  }
}

}  // namespace lumesse::contour

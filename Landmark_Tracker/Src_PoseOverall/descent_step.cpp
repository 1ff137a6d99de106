#include "Landmark_Tracker/Src_PoseOverall/descent_step.h"

#include <cmath>

#include "Landmark_Tracker/Src_PoseOverall/matrix.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Sum of a[j] b[j] over [0, n) with wrapping 32-bit lanes; the order of integer additions cannot
// change a two's-complement sum, so this equals the plain loop. The `behind` values before a and b
// may be read: a short end is then one vector that ends at n, its lanes before the end masked out.
uint32_t dotQ10(const int16_t* a, const int16_t* b, int n, int behind) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Repartition<int16_t, decltype(d32)> d16;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  auto sum0 = hn::Zero(d32), sum1 = hn::Zero(d32);
  int j = 0;
  for (; j + lanes <= n; j += lanes)
    sum0 = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, a + j), hn::LoadU(d16, b + j), sum0, sum1);
  if (j < n && n + behind >= lanes) {
    const auto last = hn::Not(hn::FirstN(d16, static_cast<size_t>(lanes - (n - j))));
    sum0 = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, a + n - lanes),
                                         hn::IfThenElseZero(last, hn::LoadU(d16, b + n - lanes)), sum0, sum1);
    j = n;
  }
  const auto both = hn::BitCast(hn::RebindToUnsigned<decltype(d32)>(), hn::Add(sum0, sum1));
  uint32_t sum = hn::GetLane(hn::SumOfLanes(hn::RebindToUnsigned<decltype(d32)>(), both));
  for (; j < n; ++j) sum += static_cast<uint32_t>(static_cast<int32_t>(a[j]) * b[j]);
  return sum;
}

}  // namespace lumesse::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

namespace lumesse {

void descriptorDifferenceQ10(const float* h, const float* mean, int length, int16_t* d) {
  for (int j = 0; j < length; ++j) {
    const float v = (h[j] - mean[j]) * 1024.0f;
    int32_t whole = 0;
    if (std::fabs(v) < 2147483648.0f) {
      whole = static_cast<int32_t>(v);
    } else if (std::isfinite(v)) {
      whole = static_cast<int32_t>(std::fmod(std::trunc(static_cast<double>(v)), 65536.0));
    }
    d[j] = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(whole)));
  }
}

void regressionPartialSums(const int16_t* row, const int16_t* d, int length, int32_t partials[8]) {
  const int part = length / 8;
  for (int k = 0; k < 8; ++k)
    partials[k] = static_cast<int32_t>(HWY_NAMESPACE::dotQ10(row + k * part, d + k * part, part, k * part));
}

namespace {

float rowStep(const int16_t* row, const int16_t* d, int length, StepSum form) {
  int32_t partials[8];
  regressionPartialSums(row, d, length, partials);
  if (form == StepSum::kWhole) {
    uint32_t sum = 0;
    for (const int32_t s : partials) sum += static_cast<uint32_t>(s);
    return static_cast<float>(static_cast<int32_t>(sum)) * kQ20ToFloat;
  }
  float step = 0.0f;
  for (const int32_t s : partials) step = std::fma(static_cast<float>(s), kQ20ToFloat, step);
  return step;
}

}  // namespace

void applyRegressionLevel(const VLREGRESSION_MATRIX_FIX_POINT_STRUCT& level, const int16_t* d, int length,
                          int pointCount, StepSum form, VLPRX13PT_KEY_POINT_2D* points) {
  for (int i = 0; i < pointCount; ++i) {
    points[i].x += rowStep(level.regression_matrix[2 * i], d, length, form);
    points[i].y += rowStep(level.regression_matrix[2 * i + 1], d, length, form);
  }
}

void descriptorSteps(const float* const* gx, const float* const* gy, const float* reference,
                     const float* current, int length, int pointCount, VLPRX13PT_KEY_POINT_2D* steps) {
  constexpr int kMaxLength = 128;
  float a[2 * kMaxLength];
  float b[kMaxLength];
  auto clampStep = [](float v) { return v > -1.0f ? std::fmin(v, 1.0f) : -1.0f; };
  if (length > kMaxLength) length = 0;  // no such descriptor: every system is empty, every step zero
  for (int i = 0; i < pointCount; ++i) {
    for (int k = 0; k < length; ++k) {
      a[2 * k] = gx[i][k];
      a[2 * k + 1] = gy[i][k];
      b[k] = current[i * length + k] - reference[i * length + k];
    }
    float t[2];
    solveLeastSquares(a, b, length, 2, t);
    steps[i] = {clampStep(t[0]), clampStep(t[1])};
  }
}

float cosineSimilarity(const float* r, const float* m, int length, bool fused) {
  float rm = 0.0f, rr = 0.0f, mm = 0.0f;
  for (int j = 0; j < length; ++j) {
    if (fused) {
      rm = std::fma(m[j], r[j], rm);
      rr = std::fma(r[j], r[j], rr);
      mm = std::fma(m[j], m[j], mm);
    } else {
      rm += r[j] * m[j];
      rr += r[j] * r[j];
      mm += m[j] * m[j];
    }
  }
  return rm / (std::sqrt(rr) * std::sqrt(mm));
}

}  // namespace lumesse

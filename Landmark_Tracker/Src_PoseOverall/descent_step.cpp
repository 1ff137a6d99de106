#include "Landmark_Tracker/Src_PoseOverall/descent_step.h"

#include <cmath>

#include "Landmark_Tracker/Src_PoseOverall/matrix.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Sums of row0[j] d[j] and row1[j] d[j] over [begin, end), with wrapping 32-bit lanes; the order of
// integer additions cannot change a two's-complement sum, so these equal the plain loops. The two
// rows share each load of d. A short end is one vector that ends at `end`, its lanes before the
// range masked out: the values before `begin` exist, since end is at least one vector.
HWY_INLINE void dotTwoRows(const int16_t* row0, const int16_t* row1, const int16_t* d, int begin, int end,
                           uint32_t& sum0, uint32_t& sum1) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Repartition<int16_t, decltype(d32)> d16;
  const hn::RebindToUnsigned<decltype(d32)> du;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  if (end < lanes) {
    sum0 = sum1 = 0;
    for (int j = begin; j < end; ++j) {
      sum0 += static_cast<uint32_t>(static_cast<int32_t>(row0[j]) * d[j]);
      sum1 += static_cast<uint32_t>(static_cast<int32_t>(row1[j]) * d[j]);
    }
    return;
  }
  auto a0 = hn::Zero(d32), b0 = hn::Zero(d32), a1 = hn::Zero(d32), b1 = hn::Zero(d32);
  auto step = [&](int at, hn::Vec<decltype(d16)> v) {
    a0 = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, row0 + at), v, a0, b0);
    a1 = hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, row1 + at), v, a1, b1);
  };
  const int whole = (end - begin) / lanes;
  for (int k = 0; k < whole; ++k) step(begin + k * lanes, hn::LoadU(d16, d + begin + k * lanes));
  // The rest, none at all when the range is whole vectors.
  const int rest = end - begin - whole * lanes;
  step(end - lanes, hn::IfThenElseZero(hn::Not(hn::FirstN(d16, static_cast<size_t>(lanes - rest))),
                                       hn::LoadU(d16, d + end - lanes)));
  sum0 = hn::GetLane(hn::SumOfLanes(du, hn::BitCast(du, hn::Add(a0, b0))));
  sum1 = hn::GetLane(hn::SumOfLanes(du, hn::BitCast(du, hn::Add(a1, b1))));
}

// The eight partial sums of two rows (see regressionPartialSums).
void eighthSums(const int16_t* row0, const int16_t* row1, const int16_t* d, int part, uint32_t* sums0,
                uint32_t* sums1) {
  for (int k = 0; k < 8; ++k) dotTwoRows(row0, row1, d, k * part, (k + 1) * part, sums0[k], sums1[k]);
}

void wholeSums(const int16_t* row0, const int16_t* row1, const int16_t* d, int length, uint32_t& sum0,
               uint32_t& sum1) {
  dotTwoRows(row0, row1, d, 0, length, sum0, sum1);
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
  uint32_t sums[8], unused[8];
  HWY_NAMESPACE::eighthSums(row, row, d, length / 8, sums, unused);
  for (int k = 0; k < 8; ++k) partials[k] = static_cast<int32_t>(sums[k]);
}

void applyRegressionLevel(const VLREGRESSION_MATRIX_FIX_POINT_STRUCT& level, const int16_t* d, int length,
                          int pointCount, StepSum form, VLPRX13PT_KEY_POINT_2D* points) {
  // The x and y rows of a point together. The whole sum is that of the eighths, in any order.
  const int part = length / 8;
  for (int i = 0; i < pointCount; ++i) {
    const int16_t* rowX = level.regression_matrix[2 * i];
    const int16_t* rowY = level.regression_matrix[2 * i + 1];
    float stepX = 0.0f, stepY = 0.0f;
    if (form == StepSum::kWhole) {
      uint32_t sumX, sumY;
      HWY_NAMESPACE::wholeSums(rowX, rowY, d, 8 * part, sumX, sumY);
      stepX = static_cast<float>(static_cast<int32_t>(sumX)) * kQ20ToFloat;
      stepY = static_cast<float>(static_cast<int32_t>(sumY)) * kQ20ToFloat;
    } else {
      uint32_t sumsX[8], sumsY[8];
      HWY_NAMESPACE::eighthSums(rowX, rowY, d, part, sumsX, sumsY);
      for (int k = 0; k < 8; ++k) {
        stepX = std::fma(static_cast<float>(static_cast<int32_t>(sumsX[k])), kQ20ToFloat, stepX);
        stepY = std::fma(static_cast<float>(static_cast<int32_t>(sumsY[k])), kQ20ToFloat, stepY);
      }
    }
    points[i].x += stepX;
    points[i].y += stepY;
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

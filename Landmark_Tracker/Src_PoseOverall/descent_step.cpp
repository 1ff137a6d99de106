#include "Landmark_Tracker/Src_PoseOverall/descent_step.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "Landmark_Tracker/Src_PoseOverall/matrix.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// descriptorDifferenceQ10 over the first whole vectors of values whose scaled differences all
// convert as they are (below 2^31 in magnitude); returns the count done. A vector with another
// value ends the run, and the caller takes the rest one by one.
int differenceVector(const float* h, const float* mean, int length, int16_t* d) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> d32;
  const hn::Rebind<int16_t, decltype(d32)> d16;
  const int lanes = static_cast<int>(hn::Lanes(df));
  const auto scale = hn::Set(df, 1024.0f), limit = hn::Set(df, 2147483648.0f);
  int j = 0;
  for (; j + lanes <= length; j += lanes) {
    const auto v = hn::Mul(hn::Sub(hn::LoadU(df, h + j), hn::LoadU(df, mean + j)), scale);
    if (!hn::AllTrue(df, hn::Lt(hn::Abs(v), limit))) break;
    // The low 16 bits of the truncated value, sign-extended, then narrowed without saturating.
    const auto whole = hn::ConvertTo(d32, v);
    hn::StoreU(hn::DemoteTo(d16, hn::ShiftRight<16>(hn::ShiftLeft<16>(whole))), d16, d + j);
  }
  return j;
}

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

// The descriptor-space systems of up to kStepGroup points, a point per lane: per point the sums
// over k in order of gx^2, gx gy, gy^2, gx b and gy b (b = current - reference), each by fused
// steps from 0, as solveLeastSquares forms its normal equations; the points' chains run side by
// side instead of one after another. Rows of absent points are null.
inline constexpr int kStepGroup = 8;

void normalSums(const float* const* gx, const float* const* gy, const float* const* reference,
                const float* const* current, int length, float sums[5][kStepGroup]) {
  const hn::CappedTag<float, kStepGroup> df;
  const int lanes = static_cast<int>(hn::Lanes(df));
  HWY_ALIGN float x[kStepGroup] = {}, y[kStepGroup] = {}, b[kStepGroup] = {};
  for (int first = 0; first < kStepGroup; first += lanes) {
    auto n00 = hn::Zero(df), n01 = hn::Zero(df), n11 = hn::Zero(df), r0 = hn::Zero(df), r1 = hn::Zero(df);
    if (gx[first] != nullptr) {
      const int end = first + lanes;
      for (int k = 0; k < length; ++k) {
        for (int l = first; l < end && gx[l] != nullptr; ++l) {
          x[l] = gx[l][k];
          y[l] = gy[l][k];
          b[l] = current[l][k] - reference[l][k];
        }
        const auto vx = hn::Load(df, x + first), vy = hn::Load(df, y + first), vb = hn::Load(df, b + first);
        n00 = hn::MulAdd(vx, vx, n00);
        n01 = hn::MulAdd(vx, vy, n01);
        n11 = hn::MulAdd(vy, vy, n11);
        r0 = hn::MulAdd(vx, vb, r0);
        r1 = hn::MulAdd(vy, vb, r1);
      }
    }
    hn::StoreU(n00, df, sums[0] + first);
    hn::StoreU(n01, df, sums[1] + first);
    hn::StoreU(n11, df, sums[2] + first);
    hn::StoreU(r0, df, sums[3] + first);
    hn::StoreU(r1, df, sums[4] + first);
  }
}

}  // namespace lumesse::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

namespace lumesse {

void descriptorDifferenceQ10(const float* h, const float* mean, int length, int16_t* d) {
  for (int j = HWY_NAMESPACE::differenceVector(h, mean, length, d); j < length; ++j) {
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
  constexpr int kGroup = HWY_NAMESPACE::kStepGroup;
  auto clampStep = [](float v) { return v > -1.0f ? std::fmin(v, 1.0f) : -1.0f; };
  // No such descriptor, or fewer values than unknowns: every system is empty, every step zero.
  if (length > kMaxLength || length < 2) length = 0;
  for (int first = 0; first < pointCount; first += kGroup) {
    const float* rows[4][kGroup] = {};
    for (int l = 0; l < kGroup && first + l < pointCount; ++l) {
      const int i = first + l;
      rows[0][l] = gx[i];
      rows[1][l] = gy[i];
      rows[2][l] = reference + static_cast<ptrdiff_t>(i) * length;
      rows[3][l] = current + static_cast<ptrdiff_t>(i) * length;
    }
    float sums[5][kGroup];
    HWY_NAMESPACE::normalSums(rows[0], rows[1], rows[2], rows[3], length, sums);
    for (int l = 0; l < kGroup && first + l < pointCount; ++l) {
      float t[2] = {0.0f, 0.0f};
      if (length > 0) {
        float normal[4] = {sums[0][l], sums[1][l], sums[1][l], sums[2][l]};
        const float rhs[2] = {sums[3][l], sums[4][l]};
        solveNormalEquations(normal, rhs, 2, t);
      }
      steps[first + l] = {clampStep(t[0]), clampStep(t[1])};
    }
  }
}

int descriptorGridCentre(float v) {
  const double kept = std::clamp(static_cast<double>(v), -1e6, 1e6);
  return static_cast<int>(std::isnan(kept) ? 0.0 : kept + 0.5);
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

// The pieces of a supervised-descent step that the pose and contour trackers share: the Q10
// descriptor difference, the fixed-point regression sums, the per-point step that brings a
// descriptor back to a reference through its gradients, and the cosine of two descriptors.
#pragma once

#include <cstdint>

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"

namespace lumesse {

// d_j = the low 16 bits of the integer part (toward zero) of (h_j - m_j) x 1024, in single
// precision. A difference that is not finite gives 0, so that no file content reaches an integer
// conversion it cannot survive.
void descriptorDifferenceQ10(const float* h, const float* mean, int length, int16_t* d);

// The eight partial sums of row . d over the eighths of `length` (a multiple of 8), in 32-bit
// two's-complement arithmetic: S_k = sum of row[j] d[j] for j in [k length/8, (k + 1) length/8).
void regressionPartialSums(const int16_t* row, const int16_t* d, int length, int32_t partials[8]);

// Point steps of one cascade level: the whole row sum scaled by 2^-20 (pose form) or the eight
// partial sums accumulated in float by fused steps (contour form); added to the points.
enum class StepSum { kWhole, kEighths };
void applyRegressionLevel(const VLREGRESSION_MATRIX_FIX_POINT_STRUCT& level, const int16_t* d, int length,
                          int pointCount, StepSum form, VLPRX13PT_KEY_POINT_2D* points);
inline constexpr float kQ20ToFloat = 9.5367431640625e-07f;

// Per point i (descriptors of `length` values, length <= 128): the least-squares (tx, ty) with
// current - reference ~ tx gx[i] + ty gy[i], each clamped to [-1, 1], a value that is not a number
// becoming -1. A flat point (singular system) gives the zero step.
void descriptorSteps(const float* const* gx, const float* const* gy, const float* reference,
                     const float* current, int length, int pointCount, VLPRX13PT_KEY_POINT_2D* steps);

// The centre of a point's grid of descriptor-gradient positions: the integer part of v + 0.5 (in
// double precision), with v first kept within +-1e6 so that any value converts (one that is not a
// number counts as 0); the descriptors clamp positions into the patch anyway.
int descriptorGridCentre(float v);

// sum(r m) / (sqrt(sum r^2) sqrt(sum m^2)) in single precision, sums in index order, fused or
// not. Not a number when either vector is zero.
float cosineSimilarity(const float* r, const float* m, int length, bool fused);

}  // namespace lumesse

// One level of the contour cascade: the descriptor's difference from the view's mean in Q10 times a
// level's Q10 regression rows gives every point's step.
#pragma once

#include <cstdint>

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"

namespace lumesse::contour {

// d_j = low 16 bits of trunc((h_j - m_j) x 1024). A difference that is not finite, or beyond the
// 32-bit range, counts as 0 and the result is false (a descriptor or mean that no trained model
// gives); the other values are still written.
bool descriptorDifference(const float* h, const float* mean, int length, int16_t* d);

// The eight 32-bit partial sums (wrapping) of row . d over the eight equal parts of `length`
// (a multiple of 8).
void partialDots(const int16_t* row, const int16_t* d, int length, int32_t partial[8]);

// Moves each of the n points by its rows 2i (x) and 2i + 1 (y): the partial sums, each as a float
// times 2^-20, added from 0 in order with fused steps.
void cascadeStep(const VLREGRESSION_MATRIX_FIX_POINT_STRUCT& level, const int16_t* d, int length,
                 VLPRX13PT_KEY_POINT_2D* points, int n);

namespace detail {
// The plain definition that the vector sums equal.
int32_t dotScalar(const int16_t* a, const int16_t* b, int n);
int32_t dotVector(const int16_t* a, const int16_t* b, int n);
}  // namespace detail

}  // namespace lumesse::contour

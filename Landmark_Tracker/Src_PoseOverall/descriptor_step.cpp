/*
 * Builds a two-column least-squares system for each point in reused stack arrays, solves it, and
 * limits both solution components before storing the step.
 */
#include "Landmark_Tracker/Src_PoseOverall/descriptor_step.h"

#include <algorithm>

#include "Landmark_Tracker/Src_PoseOverall/matrix.h"

namespace lumesse {

namespace {
// A NaN fails this comparison and so takes the -1 branch; std::min(v, 1.0f) alone would return it.
float limitStep(float v) { return v > -1.0f ? std::min(v, 1.0f) : -1.0f; }
}  // namespace

void descriptorSteps(const float* gx, const float* gy, const float* reference, const float* current,
                     int length, int count, VLPRX13PT_KEY_POINT_2D* steps) {
  float system[2 * kMaxDescriptorLength];
  float rhs[kMaxDescriptorLength];
  length = std::min(length, kMaxDescriptorLength);
  for (int i = 0; i < count; ++i) {
    const int base = i * length;
    for (int e = 0; e < length; ++e) {
      // Rows are interleaved: value e fills entries 2e and 2e + 1.
      system[2 * e] = gx[base + e];
      system[2 * e + 1] = gy[base + e];
      rhs[e] = current[base + e] - reference[base + e];
    }
    float t[2];
    solveLeastSquares(system, rhs, length, 2, t);
    steps[i] = {limitStep(t[0]), limitStep(t[1])};
  }
}

}  // namespace lumesse

#include "Landmark_Tracker/Src_PoseOverall/block_match.h"

#include <algorithm>

#include "Landmark_Tracker/Src_PoseOverall/gradient_image.h"
#include "Landmark_Tracker/Src_PoseOverall/matrix.h"

namespace lumesse {

namespace {
constexpr int kOffset = (BlockMatcher::kBlock - BlockMatcher::kTemplate) / 2;  // 8
constexpr float kLastSample = BlockMatcher::kBlock - 1;
}  // namespace

void shiftedBlock(float* out, float dx, float dy, const uint8_t* block) {
  constexpr int n = BlockMatcher::kTemplate;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const float sy = ((dy + static_cast<float>(r)) + 16.0f) - 8.0f;
      const float sx = ((static_cast<float>(c) + dx) + 16.0f) - 8.0f;
      float value = 0.0f;
      if (sx >= 0.0f && sy >= 0.0f && sx < kLastSample && sy < kLastSample)
        value = static_cast<float>(
            static_cast<int>(static_cast<double>(sampleBilinear(block, BlockMatcher::kBlock, sx, sy)) + 0.5));
      out[r * n + c] = value;
    }
  }
}

void BlockMatcher::build(const uint8_t* image, int width, int height, const Similarity& toImage) {
  warpBilinear(toImage, block_, kBlock, kBlock, image, height, width);
  gradient5x5Scaled(block_, kBlock, kBlock, GradientAxis::kX, blockGradX_);
  gradient5x5Scaled(block_, kBlock, kBlock, GradientAxis::kY, blockGradY_);
  for (int r = 0; r < kTemplate; ++r) {
    for (int c = 0; c < kTemplate; ++c) {
      const int src = (kOffset + r) * kBlock + kOffset + c;
      template_[r * kTemplate + c] = static_cast<float>(block_[src]);
      gradX_[r * kTemplate + c] = blockGradX_[src];
      gradY_[r * kTemplate + c] = blockGradY_[src];
    }
  }
}

void BlockMatcher::search(const uint8_t* image, int width, int height, const Similarity& toImage, float& u,
                          float& v) {
  warpBilinear(toImage, block_, kBlock, kBlock, image, height, width);
  constexpr int n = kTemplate * kTemplate;
  for (int k = 0; k < n; ++k) {
    system_[2 * k] = gradX_[k];
    system_[2 * k + 1] = gradY_[k];
  }
  u = 0.0f;
  v = 0.0f;
  for (int pass = 0; pass < kPasses; ++pass) {
    shiftedBlock(shifted_, u, v, block_);
    for (int k = 0; k < n; ++k) rhs_[k] = template_[k] - shifted_[k];
    float step[2];
    solveLeastSquares(system_, rhs_, n, 2, step);
    u += std::clamp(step[0], -kMaxPassStep, kMaxPassStep);
    v += std::clamp(step[1], -kMaxPassStep, kMaxPassStep);
  }
}

}  // namespace lumesse

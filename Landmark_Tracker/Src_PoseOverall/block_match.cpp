/*
 * Measures how far a face moved between two frames by comparing small grey blocks cut out under a
 * fitted similarity. normaliseBlock is the common first step: buildBlockTemplate uses it to store
 * grey values and gradients, and matchBlock uses it on a later image, then improves a shift by
 * repeated least squares over what shiftedBlock samples. Nothing is kept between calls; the caller
 * holds the BlockTemplate and must pass the same blockMean to both sides.
 */
#include "Landmark_Tracker/Src_PoseOverall/block_match.h"

#include <algorithm>

#include "Landmark_Tracker/Src_PoseOverall/gradient_image.h"
#include "Landmark_Tracker/Src_PoseOverall/matrix.h"
#include "common/rounding.h"

namespace lumesse {
namespace {

// (32 - 16) / 2 = 8, the margin on each side of the template.
constexpr int kTemplateOffset = (kBlockSize - kTemplateSize) / 2;

}  // namespace

bool normaliseBlock(const uint8_t* image, int width, int height, const VLPRX13PT_KEY_POINT_2D* points,
                    const VLPRX13PT_KEY_POINT_2D* blockMean, int count, uint8_t* block, Similarity& fit) {
  if (!fitSimilarity(points, blockMean, count, fit)) return false;
  // The fit maps block positions to image positions, so the warp can visit each block pixel and
  // look up its source.
  warpBilinear(fit, block, kBlockSize, kBlockSize, image, height, width);
  return true;
}

bool buildBlockTemplate(const uint8_t* image, int width, int height, const VLPRX13PT_KEY_POINT_2D* points,
                        const VLPRX13PT_KEY_POINT_2D* blockMean, int count, BlockTemplate& out) {
  uint8_t block[kBlockSize * kBlockSize];
  Similarity fit;
  if (!normaliseBlock(image, width, height, points, blockMean, count, block, fit)) return false;
  float gx[kBlockSize * kBlockSize], gy[kBlockSize * kBlockSize];
  // Gradients are taken over the whole block and cropped afterwards, which keeps their two-pixel
  // zero border out of the template.
  gradient5x5Scaled(block, kBlockSize, kBlockSize, GradientAxis::kX, gx);
  gradient5x5Scaled(block, kBlockSize, kBlockSize, GradientAxis::kY, gy);
  for (int r = 0; r < kTemplateSize; ++r) {
    for (int c = 0; c < kTemplateSize; ++c) {
      const int at = (r + kTemplateOffset) * kBlockSize + c + kTemplateOffset;
      out.value[r * kTemplateSize + c] = block[at];
      out.gx[r * kTemplateSize + c] = gx[at];
      out.gy[r * kTemplateSize + c] = gy[at];
    }
  }
  return true;
}

void shiftedBlock(float* out, float dx, float dy, const uint8_t* block, BlockBlend blend) {
  constexpr float kLimit = kBlockSize - 1;
  for (int r = 0; r < kTemplateSize; ++r) {
    for (int c = 0; c < kTemplateSize; ++c) {
      // Comes to c + dx + 8: column 0 unshifted samples x = 8, while column 15 with dx = 10 gives
      // 33, outside the block.
      const float x = ((static_cast<float>(c) + dx) + kTemplateSize) - kTemplateOffset;
      const float y = ((static_cast<float>(r) + dy) + kTemplateSize) - kTemplateOffset;
      float& o = out[r * kTemplateSize + c];
      o = 0.0f;
      // The negated form also sends a NaN position to 0. The limit of 31 is exclusive because the
      // blend reads the neighbours at x0 + 1 and y0 + 1.
      if (!(x >= 0.0f && y >= 0.0f && x < kLimit && y < kLimit)) continue;
      float value;
      if (blend == BlockBlend::kFused) {
        value = sampleBilinear(block, kBlockSize, x, y);
      } else {
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
        const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
        const uint8_t* p = block + y0 * kBlockSize + x0;
        value = (1.0f - fy) * ((1.0f - fx) * p[0] + fx * p[1]) +
                fy * ((1.0f - fx) * p[kBlockSize] + fx * p[kBlockSize + 1]);
      }
      // Gives whole grey levels, like the template, whose values come from bytes.
      o = static_cast<float>(addHalfTruncate(value));
    }
  }
}

bool matchBlock(const uint8_t* image, int width, int height, const VLPRX13PT_KEY_POINT_2D* previous,
                const VLPRX13PT_KEY_POINT_2D* blockMean, int count, const BlockTemplate& t, BlockBlend blend,
                float& u, float& v, Similarity& fit) {
  uint8_t block[kBlockSize * kBlockSize];
  if (!normaliseBlock(image, width, height, previous, blockMean, count, block, fit)) return false;
  // One row (gx, gy) per pixel. It is built from the template, so it stays the same in every pass
  // and only the residual changes.
  float a[2 * kTemplatePixels];
  for (int k = 0; k < kTemplatePixels; ++k) {
    a[2 * k] = t.gx[k];
    a[2 * k + 1] = t.gy[k];
  }
  u = v = 0.0f;
  float shifted[kTemplatePixels], residual[kTemplatePixels];
  for (int pass = 0; pass < kBlockPasses; ++pass) {
    shiftedBlock(shifted, u, v, block, blend);
    for (int k = 0; k < kTemplatePixels; ++k) residual[k] = t.value[k] - shifted[k];
    float step[2];
    solveLeastSquares(a, residual, kTemplatePixels, 2, step);  // a flat template moves nothing
    // A step of 3.4 counts as 2, so five passes end at most 10 pixels from the start on each axis.
    u += std::clamp(step[0], -kBlockStepLimit, kBlockStepLimit);
    v += std::clamp(step[1], -kBlockStepLimit, kBlockStepLimit);
  }
  return true;
}

}  // namespace lumesse

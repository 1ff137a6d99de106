// Translation-only Lucas-Kanade matching of a 16 x 16 grey block, which tells how far a tracked face
// moved between two frames. At the end of a frame the face is normalised into a 32 x 32 block
// (the block-frame mean shape fitted onto that frame's points) and the centre 16 x 16 with its
// gradients becomes the template; in the next frame the new image is normalised with the transform
// fitted to the same points and the template is searched for within a few block pixels.
#pragma once

#include <cstdint>

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"
#include "Landmark_Tracker/Src_PoseOverall/similarity.h"

namespace lumesse {

inline constexpr int kBlockSize = 32;     // normalised block
inline constexpr int kTemplateSize = 16;  // its centre, rows and columns 8..23
inline constexpr int kTemplatePixels = kTemplateSize * kTemplateSize;
inline constexpr int kBlockPasses = 5;
inline constexpr float kBlockStepLimit = 2.0f;  // block pixels per pass

struct BlockTemplate {
  float value[kTemplatePixels];
  float gx[kTemplatePixels];
  float gy[kTemplatePixels];
};

// How a shifted sample blends its four neighbours: the two stages as plain products and sums, or
// fused as the image warp fuses them.
enum class BlockBlend { kPlain, kFused };

// The 32 x 32 block of `image` under the block-frame mean fitted onto `points`; false (nothing
// written) when the points cannot fix a transform.
bool normaliseBlock(const uint8_t* image, int width, int height, const VLPRX13PT_KEY_POINT_2D* points,
                    const VLPRX13PT_KEY_POINT_2D* blockMean, int count, uint8_t* block, Similarity& fit);

// The template from the block of `points` in `image`.
bool buildBlockTemplate(const uint8_t* image, int width, int height, const VLPRX13PT_KEY_POINT_2D* points,
                        const VLPRX13PT_KEY_POINT_2D* blockMean, int count, BlockTemplate& out);

// The block's centre 16 x 16 shifted by (dx, dy), each sample bilinear and rounded; 0 where the
// sample position leaves [0, 31).
void shiftedBlock(float* out, float dx, float dy, const uint8_t* block, BlockBlend blend);

// The block-frame shift (u, v) that matches the template in `image`, normalised by the transform
// fitted onto `previous` (returned in `fit`). False when no transform can be fitted.
bool matchBlock(const uint8_t* image, int width, int height, const VLPRX13PT_KEY_POINT_2D* previous,
                const VLPRX13PT_KEY_POINT_2D* blockMean, int count, const BlockTemplate& t, BlockBlend blend,
                float& u, float& v, Similarity& fit);

}  // namespace lumesse

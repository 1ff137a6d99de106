// Translation-only matching of a face between two frames, shared by both landmark trackers. At the
// end of a frame the face is normalised into a 32 x 32 block through a similarity (block frame ->
// image) and its centre 16 x 16 is kept as the template with its gradients; in the next frame the
// new image is normalised through the similarity fitted to the same points and the template is
// searched for within ten block pixels by five Lucas-Kanade passes.
//
// One matcher per tracker view; not for two threads at once. Nothing is allocated per call.
#pragma once

#include <cstdint>

#include "Landmark_Tracker/Src_PoseOverall/similarity.h"

namespace lumesse {

class BlockMatcher {
 public:
  static constexpr int kBlock = 32;
  static constexpr int kTemplate = 16;
  static constexpr int kPasses = 5;
  static constexpr float kMaxPassStep = 2.0f;  // block pixels per pass

  // The template from `image` (stride = width) seen through `toImage`.
  void build(const uint8_t* image, int width, int height, const Similarity& toImage);
  // The block shift (u, v) that best brings `image` seen through `toImage` onto the template. A
  // singular pass (a flat template) makes no step.
  void search(const uint8_t* image, int width, int height, const Similarity& toImage, float& u, float& v);

  const float* templateValues() const { return template_; }
  const float* templateGradientX() const { return gradX_; }
  const float* templateGradientY() const { return gradY_; }

 private:
  float template_[kTemplate * kTemplate] = {};
  float gradX_[kTemplate * kTemplate] = {};
  float gradY_[kTemplate * kTemplate] = {};
  // Work areas, kept between calls.
  uint8_t block_[kBlock * kBlock] = {};
  float blockGradX_[kBlock * kBlock] = {};
  float blockGradY_[kBlock * kBlock] = {};
  float system_[kTemplate * kTemplate * 2] = {};
  float rhs_[kTemplate * kTemplate] = {};
  float shifted_[kTemplate * kTemplate] = {};
};

// The centre 16 x 16 of a 32 x 32 block shifted by (dx, dy): bilinear, rounded to integers, 0 where
// the sample position leaves [0, 31).
void shiftedBlock(float* out, float dx, float dy, const uint8_t* block);

}  // namespace lumesse

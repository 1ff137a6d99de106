// One view of the face-contour tracker: frontal (35 points) or a profile (24 points). It places its
// points by supervised descent on a 128 x 128 face patch, put in place by a similarity transform,
// with 72-value descriptors and four fixed-point cascade levels; between frames it follows them by
// block matching of the whole face, then blends the cascade with a per-point step that brings each
// descriptor back to the one of the previous frame.
//
// Frames: the image; the 128-pixel patch frame (the 64-pixel mean contour plus 32); the 32-pixel
// block frame (mean / 4 + 8). A similarity always maps patch or block coordinates to the image.
//
// Thread rules: one thread; the descriptor object is the engine's, shared by every view and slot,
// and re-sourced by each step. The image is 8-bit grey with stride = width, borrowed for the call.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/FeatureCalculation.h"
#include "Landmark_Tracker/Src_PoseOverall/block_match.h"
#include "Landmark_Tracker/Src_PoseOverall/contour/contour_shapes.h"
#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"
#include "Landmark_Tracker/Src_PoseOverall/similarity.h"
#include "common/export.h"

class LUMESSE_EXPORT VLCPoseFaceContourSDMTrackingCls {
 public:
  static constexpr int kPatch = 128;
  static constexpr int kDescriptor = lumesse::GradientHistogram72::kLength;
  static constexpr int kLevels = 4;

  VLCPoseFaceContourSDMTrackingCls();
  ~VLCPoseFaceContourSDMTrackingCls();
  VLCPoseFaceContourSDMTrackingCls(const VLCPoseFaceContourSDMTrackingCls&) = delete;
  VLCPoseFaceContourSDMTrackingCls& operator=(const VLCPoseFaceContourSDMTrackingCls&) = delete;

  // Binds the view to the engine's model tables (index = view) and its 72-value descriptor object;
  // counts[view] receives the point count. 0, keeping nothing, when the view's model, mean or the
  // descriptor object is missing or its storage cannot be had, else 1.
  int InitModel(void* descriptor, int view, char* folder, VLREGRESSION_MATRIX_FIX_POINT_STRUCT** models,
                float** means, int* counts);
  void ReleaseModel();

  // Places the view's points from the 13 pose key points (image frame) into `out`.
  void SDMLocateKeyPointFromFaceRectView(unsigned char* image, int width, int height,
                                         VLPRX13PT_KEY_POINT_2D* seed, VLPRX13PT_KEY_POINT_2D* out, int view);
  // full (35 points) = the view's points, zeros after them. Returns 0.
  int GetFullKeyPoint(VLPRX13PT_KEY_POINT_2D* points, VLPRX13PT_KEY_POINT_2D* full);
  void SetPrevPoints(VLPRX13PT_KEY_POINT_2D* points);

  // Carries the previous points into `image`.
  void GetRegressionTrackLocateResult(unsigned char* image, int width, int height,
                                      VLPRX13PT_KEY_POINT_2D* out);
  // Stores what the next step compares with; the cosine of this frame's descriptor with the view's
  // mean descriptor (1.0 for a new face).
  float TrackingMatrixPreCompute(unsigned char* image, int width, int height, VLPRX13PT_KEY_POINT_2D* points,
                                 bool newFace);
  void KLTUpdateBlockMatchParam(unsigned char* image, int width, int height, VLPRX13PT_KEY_POINT_2D* points);
  void KLTGetBlockMoveParameter(float& dx, float& dy, unsigned char* image, int width, int height);
  void GetShiftGrayValue(float* out, float dx, float dy, unsigned char* block);
  void GetFeatureSobelXYGrad(VLCHogFeatureCls72Dim* descriptor, VLPRX13PT_KEY_POINT_2D point, float* gx,
                             float* gy);
  void GetTrackingNewKeyPoint(VLPRX13PT_KEY_POINT_2D* steps, float* reference, float* current);

  // The same steps reporting whether they stood on a sound transform: false when the view is not set
  // up, the image is missing or smaller than 2 x 2, the points cannot fix a similarity (coinciding
  // points) or a result is not finite. For the front, inside the library.
  LUMESSE_HIDDEN bool locate(const uint8_t* image, int width, int height, const VLPRX13PT_KEY_POINT_2D* seed,
                             VLPRX13PT_KEY_POINT_2D* out, int view);
  LUMESSE_HIDDEN bool track(const uint8_t* image, int width, int height, VLPRX13PT_KEY_POINT_2D* out);
  LUMESSE_HIDDEN bool closeFrame(const uint8_t* image, int width, int height,
                                 const VLPRX13PT_KEY_POINT_2D* points, bool newFace, float& similarity);
  LUMESSE_HIDDEN bool blockMove(const uint8_t* image, int width, int height, float& dx, float& dy);

  int view() const { return view_; }
  int pointCount() const { return count_; }
  float scale() const { return scale_; }
  const VLPRX13PT_KEY_POINT_2D* previousPoints() const { return prev_.data(); }
  const VLPRX13PT_KEY_POINT_2D* patchMean() const { return meanPatch_.data(); }
  const float* referenceDescriptor() const { return reference_.data(); }

 private:
  using Points = std::array<VLPRX13PT_KEY_POINT_2D, lumesse::contour::kMaxPoints>;

  // Whether the view is set up and the image is one a step can sample (at least 2 x 2).
  LUMESSE_HIDDEN bool ready(const uint8_t* image, int width, int height) const;
  LUMESSE_HIDDEN void gradientFeatures(VLPRX13PT_KEY_POINT_2D point, float* gx, float* gy);
  // Warps the image into the patch through t and makes the patch the descriptor source.
  LUMESSE_HIDDEN void sourcePatch(const uint8_t* image, int width, int height, const lumesse::Similarity& t);
  LUMESSE_HIDDEN void descriptorsAt(const VLPRX13PT_KEY_POINT_2D* points);
  LUMESSE_HIDDEN bool fitToMean(const Points& mean, const VLPRX13PT_KEY_POINT_2D* targets,
                                lumesse::Similarity& t) const;

  Points mean64_{};
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT* model_ = nullptr;
  const float* meanDescriptor_ = nullptr;
  VLCHogFeatureCls72Dim* descriptor_ = nullptr;
  int length_ = 0;
  Points meanPatch_{};
  int view_ = 0;
  int count_ = 0;
  int anchorCount_ = 0;
  std::vector<float> reference_;
  lumesse::BlockTemplate template_{};
  Points meanBlock_{};
  std::vector<float> gradX_, gradY_;  // per point 72 values
  std::vector<const float*> gradXRows_, gradYRows_;
  Points prev_{};
  Points patchPoints_{};
  float scale_ = 1.0f;

  // Work areas kept between calls: nothing a step reads comes from them before it writes them.
  std::vector<uint8_t> patch_;
  std::vector<float> current_;
  std::vector<int16_t> difference_;
  std::vector<VLPRX13PT_KEY_POINT_2D> steps_;
};

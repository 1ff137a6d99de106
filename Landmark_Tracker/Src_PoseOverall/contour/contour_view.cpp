/*
 * Finds the contour points of one view in a grey image, either from pose key points or by
 * following the points of the previous frame. Both paths fit a similarity, warp the face into a
 * small patch, run the four cascade levels there and map the points back. `closeFrame` then stores
 * the positions, block template, descriptors and gradients that the next `track` compares with.
 * After `track` it has to run at once with the same points and `newFace` false, because it reuses
 * the patch still set in the shared descriptor object; after `locate`, `newFace` must be true.
 */
#include "Landmark_Tracker/Src_PoseOverall/contour/contour_view.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Landmark_Tracker/Src_PoseOverall/descent_step.h"

using lumesse::Similarity;
namespace contour = lumesse::contour;

namespace {

constexpr float kPatchOffset = 32.0f;       // the 64-pixel shape centred in the 128-pixel patch
constexpr double kFeatureScale = 0.618033;  // of the 3 x 3 descriptor-grid Sobel, in double precision
constexpr float kStillShare = 0.25f;        // of a patch pixel: smaller moves keep the point
constexpr float kCentre = 16.0f;            // of the 32-pixel block

// Weight of the descriptor-space step against the regression, by cascade level.
float levelWeight(int level) { return static_cast<float>((level + 1) * 0.25 - 0.1); }

// Each coordinate into [0, size - 1]. Unlike lumesse::clampToImage, a value that is not a number
// stays one, so that the caller can tell an unsound result from a point on the edge.
VLPRX13PT_KEY_POINT_2D clampToImage(VLPRX13PT_KEY_POINT_2D p, int width, int height) {
  // With a width of 640 the range is 0 to 639. Comparisons with NaN are false, so NaN passes
  // through, while an infinite value lands on an edge.
  const float maxX = static_cast<float>(width - 1), maxY = static_cast<float>(height - 1);
  if (p.x < 0.0f) p.x = 0.0f;
  if (p.x > maxX) p.x = maxX;
  if (p.y < 0.0f) p.y = 0.0f;
  if (p.y > maxY) p.y = maxY;
  return p;
}

bool finite(VLPRX13PT_KEY_POINT_2D p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

VLCPoseFaceContourSDMTrackingCls::VLCPoseFaceContourSDMTrackingCls() = default;
// Nothing to free here: the front releases the model first.
VLCPoseFaceContourSDMTrackingCls::~VLCPoseFaceContourSDMTrackingCls() = default;

int VLCPoseFaceContourSDMTrackingCls::InitModel(void* descriptor, int view, char*,
                                                VLREGRESSION_MATRIX_FIX_POINT_STRUCT** models, float** means,
                                                int* counts) {
  descriptor_ = static_cast<VLCHogFeatureCls72Dim*>(descriptor);
  view_ = view;
  count_ = contour::pointCount(view);
  anchorCount_ = contour::anchors(view).count;
  // Written before the checks below, so the caller gets the point count even when the view is
  // refused.
  counts[view] = count_;
  // 35 points give 2520 values and 24 give 1728. Both divide by eight, which the regression needs
  // for its eight partial sums.
  length_ = count_ * kDescriptor;
  mean64_ = contour::meanContour(view);
  for (int i = 0; i < contour::kMaxPoints; ++i) {
    // The net shift is +32, so a mean x of 10 becomes 42. Regrouping the float operations can
    // change the last bits.
    meanPatch_[i] = {(mean64_[i].x + 64.0f) - kPatchOffset, (mean64_[i].y + 64.0f) - kPatchOffset};
    // The factors multiply to 0.25 and the offsets to +8, so a mean x of 10 becomes 10.5 in the
    // block frame.
    meanBlock_[i] = {mean64_[i].x * 16.0f * 0.015625f + 16.0f - 8.0f,
                     mean64_[i].y * 16.0f * 0.015625f + 16.0f - 8.0f};
  }
  model_ = models != nullptr ? models[view] : nullptr;
  meanDescriptor_ = means != nullptr ? means[view] : nullptr;
  if (model_ == nullptr || meanDescriptor_ == nullptr || descriptor_ == nullptr) {
    // Not set up: nothing kept, so that every step refuses instead of using the missing part.
    ReleaseModel();
    model_ = nullptr;
    return 0;
  }
  try {
    reference_.assign(length_, 0.0f);
    gradX_.assign(length_, 0.0f);
    gradY_.assign(length_, 0.0f);
    patch_.assign(kPatch * kPatch, 0);
    current_.assign(length_, 0.0f);
    difference_.assign(length_, 0);
    steps_.assign(count_, {});
    gradXRows_.resize(count_);
    gradYRows_.resize(count_);
    // The rows point into `gradX_` and `gradY_`, with point 2 starting at element 144. Resizing
    // either vector later would leave them dangling, so they are rebuilt on each setup.
    for (int i = 0; i < count_; ++i) {
      gradXRows_[i] = gradX_.data() + i * kDescriptor;
      gradYRows_[i] = gradY_.data() + i * kDescriptor;
    }
  } catch (const std::bad_alloc&) {
    // `model_` stays set on this path; the emptied `patch_` is what makes `ready` refuse.
    ReleaseModel();
    return 0;
  }
  return 1;
}

// Swapping with a temporary gives the memory back, which `clear` would not. The model and mean
// tables are borrowed, so they are not freed here.
void VLCPoseFaceContourSDMTrackingCls::ReleaseModel() {
  for (auto* v : {&reference_, &gradX_, &gradY_, &current_}) std::vector<float>().swap(*v);
  std::vector<uint8_t>().swap(patch_);
  std::vector<int16_t>().swap(difference_);
  std::vector<VLPRX13PT_KEY_POINT_2D>().swap(steps_);
  std::vector<const float*>().swap(gradXRows_);
  std::vector<const float*>().swap(gradYRows_);
}

int VLCPoseFaceContourSDMTrackingCls::GetFullKeyPoint(VLPRX13PT_KEY_POINT_2D* points,
                                                      VLPRX13PT_KEY_POINT_2D* full) {
  // The zero fill runs before the copy, so `full` must have room for 35 points and must not
  // overlap `points`.
  std::fill_n(full, contour::kMaxPoints, VLPRX13PT_KEY_POINT_2D{0.0f, 0.0f});
  std::copy_n(points, count_, full);
  return 0;
}

// Replaces the positions alone. The block template and reference descriptors remain those of the
// last `closeFrame`.
void VLCPoseFaceContourSDMTrackingCls::SetPrevPoints(VLPRX13PT_KEY_POINT_2D* points) {
  std::copy_n(points, count_, prev_.begin());
}

bool VLCPoseFaceContourSDMTrackingCls::ready(const uint8_t* image, int width, int height) const {
  // As the pose views: no image, or one without the four neighbours of any sample, is no frame.
  return model_ != nullptr && !patch_.empty() && image != nullptr && width >= 2 && height >= 2;
}

bool VLCPoseFaceContourSDMTrackingCls::fitToMean(const Points& mean, const VLPRX13PT_KEY_POINT_2D* targets,
                                                 Similarity& t) const {
  // The mean is the source and `targets` the destination, so `t` maps mean coordinates to the
  // image.
  return lumesse::fitSimilarity(targets, mean.data(), count_, t);
}

void VLCPoseFaceContourSDMTrackingCls::sourcePatch(const uint8_t* image, int width, int height,
                                                   const Similarity& t) {
  // Height goes before width in this call, unlike the other image calls here.
  lumesse::warpBilinear(t, patch_.data(), kPatch, kPatch, image, height, width);
  descriptor_->core().setSource(patch_.data(), kPatch, kPatch);
}

// Fills two buffers from patch-frame points: `current_` for the descriptor-space step and
// `difference_` for the regression. A difference of 0.05 is stored as 51, since 51.2 is truncated.
void VLCPoseFaceContourSDMTrackingCls::descriptorsAt(const VLPRX13PT_KEY_POINT_2D* points) {
  descriptor_->core().interpolated(points, count_, current_.data());
  lumesse::descriptorDifferenceQ10(current_.data(), meanDescriptor_, length_, difference_.data());
}

// --- location from the pose points -----------------------------------------------------------

bool VLCPoseFaceContourSDMTrackingCls::locate(const uint8_t* image, int width, int height,
                                              const VLPRX13PT_KEY_POINT_2D* seed, VLPRX13PT_KEY_POINT_2D* out,
                                              int view) {
  if (!ready(image, width, height)) return false;
  const contour::AnchorSet pairs = contour::anchors(view);
  // The model belongs to the bound view but the pairs to the `view` argument, so the smaller count
  // is used. It must not exceed the 13 entries of the arrays.
  const int n = std::min(anchorCount_, pairs.count);
  VLPRX13PT_KEY_POINT_2D sources[13], targets[13];
  for (int i = 0; i < n; ++i) {
    sources[i] = meanPatch_[pairs.pairs[i].contour];
    targets[i] = seed[pairs.pairs[i].pose];
  }
  Similarity t;
  if (!lumesse::fitSimilarity(targets, sources, n, t)) return false;
  // Image pixels per patch pixel. The next `track` takes its movement threshold from it.
  scale_ = t.scale();
  sourcePatch(image, width, height, t);

  Points p = meanPatch_;
  // Descriptors are sampled again at each level, because the regression has just moved the points
  // they belong to.
  for (int level = 0; level < kLevels; ++level) {
    descriptorsAt(p.data());
    lumesse::applyRegressionLevel(model_[level], difference_.data(), length_, count_,
                                  lumesse::StepSum::kEighths, p.data());
  }
  bool sound = true;
  for (int i = 0; i < count_; ++i) {
    // `out` is written even when the result is unsound, so the return value has to be checked. An
    // earlier refusal leaves `out` untouched.
    out[i] = clampToImage(t.apply(p[i]), width, height);
    sound = sound && finite(out[i]);
  }
  return sound;
}

void VLCPoseFaceContourSDMTrackingCls::SDMLocateKeyPointFromFaceRectView(unsigned char* image, int width,
                                                                         int height,
                                                                         VLPRX13PT_KEY_POINT_2D* seed,
                                                                         VLPRX13PT_KEY_POINT_2D* out,
                                                                         int view) {
  locate(image, width, height, seed, out, view);
}

// --- end of frame ----------------------------------------------------------------------------

void VLCPoseFaceContourSDMTrackingCls::gradientFeatures(VLPRX13PT_KEY_POINT_2D point, float* gx, float* gy) {
  // Rounds to the nearest grid position, 41.6 to 42, then takes the nine descriptors around it.
  // Their pointers are held together and must stay valid until the loop below ends.
  const int ix = lumesse::descriptorGridCentre(point.x);
  const int iy = lumesse::descriptorGridCentre(point.y);
  const float* d[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      d[i * 3 + j] = descriptor_->core().at(static_cast<float>(ix - 1 + j), static_cast<float>(iy - 1 + i));
  for (int e = 0; e < kDescriptor; ++e) {
    // Right column minus left, with weights 1, 2, 1. A value rising by 1 per pixel gives 8, stored
    // as about 4.94 after scaling.
    const float x = ((((-d[0][e] + d[2][e]) - 2.0f * d[3][e]) + 2.0f * d[5][e]) - d[6][e]) + d[8][e];
    const float y = ((((-d[0][e] - 2.0f * d[1][e]) - d[2][e]) + d[6][e]) + 2.0f * d[7][e]) + d[8][e];
    gx[e] = static_cast<float>(x * kFeatureScale);
    gy[e] = static_cast<float>(y * kFeatureScale);
  }
}

void VLCPoseFaceContourSDMTrackingCls::GetFeatureSobelXYGrad(VLCHogFeatureCls72Dim* descriptor,
                                                             VLPRX13PT_KEY_POINT_2D point, float* gx,
                                                             float* gy) {
  // `gradientFeatures` reads the member, so the given descriptor object is swapped in for the
  // call. It must already have its source set.
  VLCHogFeatureCls72Dim* own = descriptor_;
  descriptor_ = descriptor;
  gradientFeatures(point, gx, gy);
  descriptor_ = own;
}

void VLCPoseFaceContourSDMTrackingCls::KLTUpdateBlockMatchParam(unsigned char* image, int width, int height,
                                                                VLPRX13PT_KEY_POINT_2D* points) {
  // `prev_` is not touched. `blockMove` uses it together with this template, so both must describe
  // the same points.
  lumesse::buildBlockTemplate(image, width, height, points, meanBlock_.data(), count_, template_);
}

bool VLCPoseFaceContourSDMTrackingCls::closeFrame(const uint8_t* image, int width, int height,
                                                  const VLPRX13PT_KEY_POINT_2D* points, bool newFace,
                                                  float& similarity) {
  if (!ready(image, width, height)) return false;
  std::copy_n(points, count_, prev_.begin());
  if (!lumesse::buildBlockTemplate(image, width, height, points, meanBlock_.data(), count_, template_))
    return false;

  Points q{};
  // A new face has no patch points from `track`, so the patch is fitted again to the points just
  // found, not to the pose anchors.
  if (newFace) {
    Similarity t;
    if (!fitToMean(meanPatch_, points, t)) return false;
    sourcePatch(image, width, height, t);
    const Similarity back = lumesse::inverse(t);
    for (int i = 0; i < count_; ++i) q[i] = back.apply(points[i]);
  } else {
    q = patchPoints_;
  }
  descriptor_->core().interpolated(q.data(), count_, reference_.data());

  similarity = 1.0f;
  if (!newFace) {
    // Compares with the model's mean, not with the previous frame, so slow drift off the face
    // still lowers it. An all-zero descriptor gives 0/0, which is not a number.
    similarity = lumesse::cosineSimilarity(reference_.data(), meanDescriptor_, length_, true);
  }
  // Must come before `dropSource`, since the gradients sample the same patch as the reference.
  for (int i = 0; i < count_; ++i)
    gradientFeatures(q[i], gradX_.data() + i * kDescriptor, gradY_.data() + i * kDescriptor);
  descriptor_->core().dropSource();
  return true;
}

float VLCPoseFaceContourSDMTrackingCls::TrackingMatrixPreCompute(unsigned char* image, int width, int height,
                                                                 VLPRX13PT_KEY_POINT_2D* points,
                                                                 bool newFace) {
  float similarity = 0.0f;
  // A refusal is returned as 0, which cannot be told from a true similarity of 0; `closeFrame`
  // reports the two apart.
  return closeFrame(image, width, height, points, newFace, similarity) ? similarity : 0.0f;
}

// --- tracking --------------------------------------------------------------------------------

void VLCPoseFaceContourSDMTrackingCls::GetShiftGrayValue(float* out, float dx, float dy,
                                                         unsigned char* block) {
  lumesse::shiftedBlock(out, dx, dy, block, lumesse::BlockBlend::kFused);
}

bool VLCPoseFaceContourSDMTrackingCls::blockMove(const uint8_t* image, int width, int height, float& dx,
                                                 float& dy) {
  Similarity t;
  float u = 0.0f, v = 0.0f;
  if (!lumesse::matchBlock(image, width, height, prev_.data(), meanBlock_.data(), count_, template_,
                           lumesse::BlockBlend::kFused, u, v, t))
    return false;
  // The movement of the block centre, in image pixels.
  dx = ((t.tx + t.a * (u + kCentre)) - t.b * (v + kCentre)) - ((t.a * kCentre - t.b * kCentre) + t.tx);
  // Algebraically dx is a*u - b*v and dy is b*u + a*v. With a = 2, b = 0 and u = 1.5, dx is 3
  // image pixels.
  dy = ((t.ty + t.b * (u + kCentre)) + t.a * (v + kCentre)) - ((t.b * kCentre + t.a * kCentre) + t.ty);
  return std::isfinite(dx) && std::isfinite(dy);
}

void VLCPoseFaceContourSDMTrackingCls::KLTGetBlockMoveParameter(float& dx, float& dy, unsigned char* image,
                                                                int width, int height) {
  // A failed match is reported as no movement.
  if (!blockMove(image, width, height, dx, dy)) dx = dy = 0.0f;
}

void VLCPoseFaceContourSDMTrackingCls::GetTrackingNewKeyPoint(VLPRX13PT_KEY_POINT_2D* steps, float* reference,
                                                              float* current) {
  lumesse::descriptorSteps(gradXRows_.data(), gradYRows_.data(), reference, current, kDescriptor, count_,
                           steps);
}

bool VLCPoseFaceContourSDMTrackingCls::track(const uint8_t* image, int width, int height,
                                             VLPRX13PT_KEY_POINT_2D* out) {
  if (!ready(image, width, height)) return false;
  // Scale of the previous fit. At 2.5, a dx of 2.4 is dropped and one of 2.6 is kept whole; each
  // axis is judged alone.
  const float s0 = scale_;
  float dx, dy;
  if (!blockMove(image, width, height, dx, dy)) return false;
  // Translations below one patch pixel are ignored.
  if (dx >= -s0 && dx <= s0) dx = 0.0f;
  if (dy >= -s0 && dy <= s0) dy = 0.0f;
  Points shifted{};
  for (int i = 0; i < count_; ++i) shifted[i] = {prev_[i].x + dx, prev_[i].y + dy};

  Similarity t;
  if (!fitToMean(meanPatch_, shifted.data(), t)) return false;
  scale_ = t.scale();
  sourcePatch(image, width, height, t);
  const Similarity back = lumesse::inverse(t);

  Points p = meanPatch_, blend = meanPatch_;
  for (int level = 0; level < kLevels; ++level) {
    // The weights are 0.15, 0.40, 0.65 and 0.90, so the regression leads early and the match with
    // the previous frame leads at the end.
    const float w = levelWeight(level);
    descriptorsAt(p.data());
    lumesse::applyRegressionLevel(model_[level], difference_.data(), length_, count_,
                                  lumesse::StepSum::kEighths, p.data());
    // `current_` was sampled before the regression moved `p`, at the positions `blend` still
    // holds. The step is therefore subtracted from `blend`, not from `p`.
    lumesse::descriptorSteps(gradXRows_.data(), gradYRows_.data(), reference_.data(), current_.data(),
                             kDescriptor, count_, steps_.data());
    const float rest = 1.0f - w;
    for (int i = 0; i < count_; ++i) {
      // At level 0, an old x of 40, a step of 0.5 and a regressed x of 42 give 0.15 * 39.5 + 0.85
      // * 42 = 41.625.
      blend[i].x = w * (blend[i].x - steps_[i].x) + rest * p[i].x;
      blend[i].y = w * (blend[i].y - steps_[i].y) + rest * p[i].y;
    }
    // Keeps both arrays equal at the start of the next level, which the step above relies on.
    p = blend;
  }

  const float still = kStillShare * scale_;
  bool sound = true;
  for (int i = 0; i < count_; ++i) {
    VLPRX13PT_KEY_POINT_2D o = clampToImage(t.apply(blend[i]), width, height);
    // At scale 2 a point that moves less than 0.5 pixels on both axes keeps its old position,
    // which stops jitter. NaN fails the comparison, so it is not hidden by the old point.
    if (std::fabs(o.x - prev_[i].x) < still && std::fabs(o.y - prev_[i].y) < still) o = prev_[i];
    sound = sound && finite(o);
    out[i] = o;
    // Taken from the final point, after clamping and holding, so `closeFrame` samples its
    // reference exactly where the reported point lies.
    patchPoints_[i] = back.apply(o);
  }
  return sound;
}

void VLCPoseFaceContourSDMTrackingCls::GetRegressionTrackLocateResult(unsigned char* image, int width,
                                                                      int height,
                                                                      VLPRX13PT_KEY_POINT_2D* out) {
  // The success flag is dropped here, and `out` may be left unwritten when `track` refuses early.
  track(image, width, height, out);
}

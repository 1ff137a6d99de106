// Frame-to-frame tracking of a pose view: block matching for the whole-face shift, then four
// levels that blend the trained regression step with a descriptor-space step toward the previous
// frame's appearance, a rigid refit, and the suppression of small movements.
#include <algorithm>
#include <cmath>

#include "Landmark_Tracker/Src_PoseOverall/descent_step.h"
#include "Landmark_Tracker/Src_PoseOverall/model_file.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_model.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_regressor.h"
#include "hwy/highway.h"

// Carries key points from one frame to the next through two alternating calls.
// TrackingMatrixPreCompute stores the given points, a block template, and the reference
// descriptors with their gradients. GetRegressionTrackLocateResult compares the next frame with
// that state, so it needs a successful precompute before it. In return it leaves the found points
// in patch coordinates in m_ptPatch, where the following precompute reads them unless newFace is
// set. Descriptors are sampled in the normalised patch, while the points given to and returned by
// both calls are in image pixels.
HWY_BEFORE_NAMESPACE();
namespace lumesse::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// sum[j] = sum over k of weight[k] x d[k][j], each in the order of k, for `count` descriptors of
// kPoseDescriptorValues values; the values side by side in vector lanes.
void weightedSums(const float* const* d, const int* weight, int count, float* sum) {
  const hn::ScalableTag<float> df;
  const int lanes = static_cast<int>(hn::Lanes(df));
  // The loop has no tail for leftover values, so the descriptor length must be a multiple of the
  // lane count; otherwise the last load and store would run past the arrays.
  static_assert(kPoseDescriptorValues % hn::MaxLanes(df) == 0, "whole vectors");
  for (int j = 0; j < kPoseDescriptorValues; j += lanes) {
    auto s = hn::Zero(df);
    // Multiply and add stay separate operations: MulAdd rounds only once on targets with fused
    // instructions and could change the low bits of the sums.
    for (int k = 0; k < count; ++k)
      s = hn::Add(s, hn::Mul(hn::Set(df, static_cast<float>(weight[k])), hn::LoadU(df, d[k] + j)));
    hn::StoreU(s, df, sum + j);
  }
}

}  // namespace lumesse::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

using lumesse::Similarity;

namespace {

constexpr float kStillShare = 0.25f;   // of the scale: smaller movements are taken for jitter
constexpr float kPredictPitch = 0.5f;  // share of the previous pitch and yaw that the frontal
constexpr float kPredictYaw = 0.75f;   // view's predicted shape keeps
constexpr double kDescriptorGradientScale = 0.02174;

// 5 x 5 kernels over the descriptor grid (rows dy = -2..2, columns dx = -2..2); the results are
// negated, so that they are derivatives toward +x and +y.
constexpr int kGradX[25] = {2,  1,  0, -1, -2, 3,  2,  0, -2, -3, 4,  3, 0,
                            -3, -4, 3, 2,  0,  -2, -3, 2, 1,  0,  -1, -2};
constexpr int kGradY[25] = {2, 3, 4,  3,  2,  1,  2,  3,  2,  1,  0,  0, 0,
                            0, 0, -1, -2, -3, -2, -1, -2, -3, -4, -3, -2};

// Share of the descriptor-space step in the blend; the regression step gets the rest. Levels 0 to
// 3 give 0.25, 0.5, 0.75 and exactly 1 for view 0, and about 0.15, 0.4, 0.65 and 0.9 for the other
// views, which therefore use the regression at each of these levels.
float levelWeight(int view, int level) {
  if (view == 0) return static_cast<float>(level + 1) * 0.25f;
  return static_cast<float>(static_cast<double>(static_cast<float>((level + 1) * 0.25)) - 0.1);
}

}  // namespace

// Prepares m_block, which KLTGetBlockMoveParameter matches against the next frame.
bool VLCPoseSDMTrackingCls::KLTUpdateBlockMatchParam(unsigned char* image, int width, int height,
                                                     VLPRX13PT_KEY_POINT_2D* points) {
  return lumesse::buildBlockTemplate(image, width, height, points, m_ptMeanBlock, m_nPointCount, m_block);
}

void VLCPoseSDMTrackingCls::GetShiftGrayValue(float* out, float dx, float dy, unsigned char* patch) {
  lumesse::shiftedBlock(out, dx, dy, patch, lumesse::BlockBlend::kPlain);
}

bool VLCPoseSDMTrackingCls::KLTGetBlockMoveParameter(float& dx, float& dy, unsigned char* image, int width,
                                                     int height) {
  float u, v;
  Similarity fit;
  if (!lumesse::matchBlock(image, width, height, m_ptPrev, m_ptMeanBlock, m_nPointCount, m_block,
                           lumesse::BlockBlend::kPlain, u, v, fit))
    return false;
  // (u, v) is a displacement in the patch, so only the rotation and scale of the fit apply and its
  // translation is left out. With a = 0 and b = 2, a shift of (3, 1) becomes (-2, 6) in the image.
  dx = fit.a * u - fit.b * v;
  dy = fit.b * u + fit.a * v;
  return true;
}

void VLCPoseSDMTrackingCls::GetFeatureSobelXYGrad(VLCHogFeatureCls* descriptor, VLPRX13PT_KEY_POINT_2D point,
                                                  float* gx, float* gy) {
  // The gradient is centred on a whole grid position, so that all 25 samples lie at integer
  // coordinates; index 12 of the grid is the centre.
  const int ix = lumesse::descriptorGridCentre(point.x), iy = lumesse::descriptorGridCentre(point.y);
  VLPRX13PT_KEY_POINT_2D grid[25];
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx)
      grid[5 * (dy + 2) + dx + 2] = {static_cast<float>(ix + dx), static_cast<float>(iy + dy)};
  lumesse::GradientHistogram128& hog = descriptor->core();
  hog.prepare(grid, 25);
  const float* d[25];
  for (int k = 0; k < 25; ++k) d[k] = hog.at(grid[k].x, grid[k].y);
  float sx[kPoseDescriptorValues], sy[kPoseDescriptorValues];
  lumesse::HWY_NAMESPACE::weightedSums(d, kGradX, 25, sx);
  lumesse::HWY_NAMESPACE::weightedSums(d, kGradY, 25, sy);
  for (int j = 0; j < kPoseDescriptorValues; ++j) {
    gx[j] = static_cast<float>(static_cast<double>(-sx[j]) * kDescriptorGradientScale);
    gy[j] = static_cast<float>(static_cast<double>(-sy[j]) * kDescriptorGradientScale);
  }
}

// Finds, for each point, the step that the caller subtracts from its position to bring the current
// descriptor toward the reference. It uses the gradients stored by TrackingMatrixPreCompute, which
// belong to the reference and are not recomputed between levels.
void VLCPoseSDMTrackingCls::GetTrackingNewKeyPoint(VLPRX13PT_KEY_POINT_2D* out, float* reference,
                                                   float* current) {
  const float* gx[kPoseKeyPoints];
  const float* gy[kPoseKeyPoints];
  for (int i = 0; i < m_nPointCount; ++i) {
    gx[i] = m_fGradX[i];
    gy[i] = m_fGradY[i];
  }
  lumesse::descriptorSteps(gx, gy, reference, current, kPoseDescriptorValues, m_nPointCount, out);
}

bool VLCPoseSDMTrackingCls::GetRegressionTrackLocateResult(unsigned char* image, int width, int height,
                                                           VLPRX13PT_KEY_POINT_2D* out) {
  if (m_pModel == nullptr || image == nullptr || width < 2 || height < 2) return false;
  const int n = m_nPointCount;
  float dx = 0.0f, dy = 0.0f;
  if (!KLTGetBlockMoveParameter(dx, dy, image, width, height)) return false;
  // m_fScale is read here before this frame's fit replaces it. A shift of at most one patch pixel
  // is dropped, each axis on its own: at scale 2, dx = 1.8 becomes 0 while dy = 2.5 stays.
  if (dx >= -m_fScale && dx <= m_fScale) dx = 0.0f;
  if (dy >= -m_fScale && dy <= m_fScale) dy = 0.0f;

  VLPRX13PT_KEY_POINT_2D shifted[kPoseKeyPoints];
  for (int i = 0; i < n; ++i) shifted[i] = {m_ptPrev[i].x + dx, m_ptPrev[i].y + dy};
  Similarity fit;
  // The previous points, moved by the block shift, decide where the new patch is cut, so the
  // levels below only have to find what the shift left over.
  if (!normalisePatch(image, width, height, shifted, fit)) return false;
  m_fScale = fit.scale();
  const float still = m_fScale * kStillShare;
  const Similarity back = lumesse::inverse(fit);

  // The shape that the previous head pose predicts, in the patch frame.
  float angles[2] = {kPredictPitch * m_fPrevPitch, kPredictYaw * m_fPrevYaw};
  // Profile views start from a fixed yaw, negative for view 1 and positive for the others, and
  // ignore the previous angles.
  if (m_nView != 0) {
    angles[0] = 0.0f;
    angles[1] = m_nView == 1 ? -lumesse::kProfileYaw : lumesse::kProfileYaw;
  }
  VLPRX13PT_KEY_POINT_3D points3D[kPoseKeyPoints];
  VLPRX13PT_KEY_POINT_2D p[kPoseKeyPoints], regressed[kPoseKeyPoints], steps[kPoseKeyPoints];
  // Last frame's parameters are cleared here; its pitch and yaw live on in m_fPrevPitch and
  // m_fPrevYaw.
  std::fill(m_fPose, m_fPose + kPoseParameters, 0.0f);
  GetInitialPtBasedOnPrevPose(points3D, p, m_fPose, angles);

  for (int level = 0; level < lumesse::kCascadeLevels; ++level) {
    const float w = levelWeight(m_nView, level);
    // The descriptors are sampled again at each level, because the level before has moved p.
    m_pDescriptor->GetHogFeature_Interpolation(p, n, m_fDescriptors);
    if (w < 1.0f) {
      // regressionStep updates its points in place, so it gets a copy: both candidates must start
      // from the same p.
      std::copy(p, p + n, regressed);
      regressionStep(level, m_fDescriptors, regressed);
    }
    GetTrackingNewKeyPoint(steps, m_fReference, m_fDescriptors);
    for (int i = 0; i < n; ++i) {
      if (w < 1.0f) {
        // With w = 0.25, p.x = 30, a step of 2 and a regressed x of 34, the result is 0.25 x 28 +
        // 0.75 x 34 = 32.5.
        p[i] = {w * (p[i].x - steps[i].x) + (1.0f - w) * regressed[i].x,
                w * (p[i].y - steps[i].y) + (1.0f - w) * regressed[i].y};
      } else {
        p[i] = {p[i].x - steps[i].x, p[i].y - steps[i].y};
      }
    }
  }

  VLPRX13PT_KEY_POINT_2D projected[kPoseKeyPoints];
  // The refit supplies the pose angles; the points written below come from p, not from projected.
  // A failure returns before out, m_ptPatch and the previous angles change, but m_fScale and the
  // cleared m_fPose have already been overwritten.
  if (!GetPCARigidCoefFromInputPt(p, m_fPose, points3D, projected)) return false;
  m_fPrevPitch = m_fPose[0];
  m_fPrevYaw = m_fPose[1];

  for (int i = 0; i < n; ++i) {
    VLPRX13PT_KEY_POINT_2D o = lumesse::clampToImage(fit.apply(p[i]), width, height);
    // A point keeps its old position only when both axes moved less than the limit. At scale 2 the
    // limit is 0.5, so a move of (0.4, 0.3) is dropped and (0.4, 0.6) is kept whole.
    if (std::fabs(o.x - m_ptPrev[i].x) < still && std::fabs(o.y - m_ptPrev[i].y) < still) o = m_ptPrev[i];
    out[i] = o;
    // Mapped back from the final point, after clamping and suppression, so that the next reference
    // descriptors are sampled where the reported point is.
    const VLPRX13PT_KEY_POINT_2D q = back.apply(o);
    m_ptPatch[i] = lumesse::clampToImage(q, kPosePatchSize, kPosePatchSize);
  }
  return true;
}

// Makes `points` the reference for the next frame. Returns -1 on failure, 1 for a new face, and
// otherwise the similarity of the descriptors to the mean descriptor.
float VLCPoseSDMTrackingCls::TrackingMatrixPreCompute(unsigned char* image, int width, int height,
                                                      VLPRX13PT_KEY_POINT_2D* points, bool newFace) {
  constexpr float kNoTransform = -1.0f;
  if (m_pModel == nullptr || image == nullptr || width < 2 || height < 2) return kNoTransform;
  const int n = m_nPointCount;
  std::copy(points, points + n, m_ptPrev);
  if (!KLTUpdateBlockMatchParam(image, width, height, points)) return kNoTransform;
  VLPRX13PT_KEY_POINT_2D r[kPoseKeyPoints];
  if (newFace) {
    Similarity fit;
    if (!normalisePatch(image, width, height, points, fit)) return kNoTransform;
    const Similarity back = lumesse::inverse(fit);
    for (int i = 0; i < n; ++i) r[i] = back.apply(points[i]);
  } else {
    // A continued face reuses the patch of the last GetRegressionTrackLocateResult, so `points`
    // must be that call's result for the image and patch positions to agree.
    std::copy(m_ptPatch, m_ptPatch + n, r);
  }
  m_pDescriptor->GetHogFeature_Interpolation(r, n, m_fReference);
  const float similarity =
      newFace ? 1.0f : lumesse::cosineSimilarity(m_fReference, m_pMeanDescriptor, m_nDescriptorLength, false);
  for (int i = 0; i < n; ++i) GetFeatureSobelXYGrad(m_pDescriptor, r[i], m_fGradX[i], m_fGradY[i]);
  // The patch is released only after the gradients, which still sample it around every point.
  m_pDescriptor->ReleaseImageData();
  return similarity;
}

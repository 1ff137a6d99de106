// Set-up of a pose view and the location of its points from a face box.
#include "Landmark_Tracker/Src_PoseOverall/pose_regressor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "Landmark_Tracker/Src_PoseOverall/descent_step.h"
#include "Landmark_Tracker/Src_PoseOverall/model_file.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_model.h"

using lumesse::Similarity;

namespace {

// The margin is (80 - 64) / 2 pixels on each side, so the reference centre 32 becomes the patch
// centre 40.
constexpr float kPatchOffset = 8.0f;          // 64-pixel reference frame -> 80-pixel patch frame
constexpr float kBoxToReference = 0.015625f;  // 1 / 64: the reference frame spans the box width

}  // namespace

// Builds the mean shape on the box in image pixels, then fits the similarity that carries patch
// coordinates to it. For left 100 and right 228, w is 128 and cx is 164, so patch x 72 goes to 164
// + 32 * 128 / 64 = 228. `count` must not exceed 13, the size of `start`. An empty box gives w =
// 0, which puts every start point on the centre.
bool lumesse::poseBoxTransform(VLMultiFace_Rect box, const VLPRX13PT_KEY_POINT_2D* patchMean, int count,
                               Similarity& fit) {
  // Sums in 64 bits: any four ints make a box, and none may overflow on the way.
  const float w = static_cast<float>(static_cast<int64_t>(box.right) - box.left);
  // The centre is the box's whole-pixel midpoint, truncated.
  // NOLINTBEGIN(bugprone-integer-division)
  const float cx = static_cast<float>((static_cast<int64_t>(box.left) + box.right) / 2);
  const float cy = static_cast<float>((static_cast<int64_t>(box.top) + box.bottom) / 2);
  // NOLINTEND(bugprone-integer-division)
  VLPRX13PT_KEY_POINT_2D start[kPoseKeyPoints];
  for (int i = 0; i < count; ++i) {
    start[i] = {cx + (patchMean[i].x - 40.0f) * w * kBoxToReference,
                cy + (patchMean[i].y - 40.0f) * w * kBoxToReference};
  }
  return lumesse::fitSimilarity(start, patchMean, count, fit);
}

VLCPoseSDMTrackingCls::VLCPoseSDMTrackingCls() = default;
VLCPoseSDMTrackingCls::~VLCPoseSDMTrackingCls() { ReleaseModel(); }

bool VLCPoseSDMTrackingCls::InitModel(void* descriptor, int view, char* /*modelFolder*/,
                                      VLREGRESSION_MATRIX_FIX_POINT_STRUCT** models, float** means,
                                      int* pointCounts) {
  // `v` folds any other view onto the right profile for the constant tables, while the engine's
  // tables below are indexed with `view` itself.
  const int v = view == 0 ? 0 : view == 1 ? 1 : 2;
  m_pDescriptor = static_cast<VLCHogFeatureCls*>(descriptor);
  m_nView = view;
  m_nPointCount = lumesse::kPoseViewPointCount[v];
  // All 13 entries are copied. In a profile the last two are zero filler, which the loops never
  // reach because they stop at m_nPointCount.
  std::copy(std::begin(lumesse::kPoseViewSubset[v]), std::end(lumesse::kPoseViewSubset[v]), m_nSubset);
  m_nParameterCount = kPoseParameters;
  // 13 * 128 = 1664 values for the frontal view, 11 * 128 = 1408 for a profile.
  m_nDescriptorLength = m_nPointCount * kPoseDescriptorValues;
  if (pointCounts != nullptr) pointCounts[view] = m_nPointCount;
  // From here on index i means the view's i-th point, not key point i; the model points, mean
  // shapes and descriptors share this order.
  for (int i = 0; i < m_nPointCount; ++i) m_ptModel3D[i] = lumesse::kMeanHead3D[m_nSubset[i]];

  // Unrotated projection into the reference frame; the profiles start from their own turn.
  for (int i = 0; i < m_nPointCount; ++i) {
    const VLPRX13PT_KEY_POINT_3D& s = m_ptModel3D[i];
    const float z = s.z + m_fDepthOffset;
    // Focal and depth are both negative, so x keeps its sign and y flips to run down the image.
    // The left inner eye corner has z = -6.32, which gives x = 57.65 / -6.32 + 32 = 22.9 and y =
    // 99.3 / -6.32 + 32 = 16.3.
    m_ptMeanReference[i] = {m_fReferenceFocal * s.x / z + 32.0f, -m_fReferenceFocal * s.y / z + 32.0f};
  }
  VLPRX13PT_KEY_POINT_2D reference[kPoseKeyPoints];
  if (v == 0) {
    std::copy(std::begin(m_ptMeanReference), std::end(m_ptMeanReference), reference);
  } else if (v == 1) {
    GetMean3DProjectionPt_LeftProfile(reference);
  } else {
    GetMean3DProjectionPt_RightProfile(reference);
  }
  for (int i = 0; i < m_nPointCount; ++i) {
    m_ptMeanPatch[i] = {reference[i].x + kPatchOffset, reference[i].y + kPatchOffset};
    // Works out as reference / 4 + 8: the centre 32 goes to 16, and the range 0 to 64 fills the
    // middle 8 to 24 of the block.
    m_ptMeanBlock[i] = {16.0f + reference[i].x * 16.0f / 64.0f - 8.0f,
                        16.0f + reference[i].y * 16.0f / 64.0f - 8.0f};
  }
  m_pModel = models != nullptr ? models[view] : nullptr;
  m_pMeanDescriptor = means != nullptr ? means[view] : nullptr;
  if (m_pModel != nullptr && m_pMeanDescriptor != nullptr && m_pDescriptor != nullptr) return true;
  // Without any one of the three the view is not set up: keep none, so that every step refuses.
  ReleaseModel();
  return false;
}

// Drops the borrowed pointers without freeing anything, since the engine owns the tables. Point
// count, subset and mean shapes stay, so a null m_pModel is what marks the view as unusable.
void VLCPoseSDMTrackingCls::ReleaseModel() {
  m_pModel = nullptr;
  m_pMeanDescriptor = nullptr;
  m_pDescriptor = nullptr;
}

void VLCPoseSDMTrackingCls::profileProjection(float yaw, VLPRX13PT_KEY_POINT_2D* out) const {
  float angles[3] = {0.0f, yaw, 0.0f};
  float r[9];
  const_cast<VLCPoseSDMTrackingCls*>(this)->GetRotateMatrix_ZYX(r, angles);
  for (int i = 0; i < m_nPointCount; ++i) {
    const VLPRX13PT_KEY_POINT_3D& s = m_ptModel3D[i];
    const float x = r[0] * s.x + r[1] * s.y + r[2] * s.z;
    const float y = r[3] * s.x + r[4] * s.y + r[5] * s.z;
    // The depth offset is added after the rotation, so the head turns about its own origin and not
    // about the camera.
    const float z = r[6] * s.x + r[7] * s.y + r[8] * s.z + m_fDepthOffset;
    out[i] = {m_fReferenceFocal * x / z + 32.0f, -m_fReferenceFocal * y / z + 32.0f};
  }
}

void VLCPoseSDMTrackingCls::GetMean3DProjectionPt_LeftProfile(VLPRX13PT_KEY_POINT_2D* out) {
  profileProjection(-lumesse::kProfileYaw, out);
}

void VLCPoseSDMTrackingCls::GetMean3DProjectionPt_RightProfile(VLPRX13PT_KEY_POINT_2D* out) {
  profileProjection(lumesse::kProfileYaw, out);
}

// In the left profile out[0] is key point 2 and out[10] is key point 12. The subset indices rise
// and are never below i, so `out` may be the same array as `points13`.
void VLCPoseSDMTrackingCls::GetPoseChangeKeyPt(VLPRX13PT_KEY_POINT_2D* points13,
                                               VLPRX13PT_KEY_POINT_2D* out) {
  for (int i = 0; i < m_nPointCount; ++i) out[i] = points13[m_nSubset[i]];
}

void VLCPoseSDMTrackingCls::SetPrevPoints(VLPRX13PT_KEY_POINT_2D* points) {
  std::copy(points, points + m_nPointCount, m_ptPrev);
}

// Needs a bound model and a level from 0 to 3. The points are updated in place in the patch frame,
// and m_nDifferences is scratch that the next step overwrites.
void VLCPoseSDMTrackingCls::regressionStep(int level, const float* descriptors,
                                           VLPRX13PT_KEY_POINT_2D* points) {
  lumesse::descriptorDifferenceQ10(descriptors, m_pMeanDescriptor, m_nDescriptorLength, m_nDifferences);
  lumesse::applyRegressionLevel(m_pModel[level], m_nDifferences, m_nDescriptorLength, m_nPointCount,
                                lumesse::StepSum::kWhole, points);
}

// `fit` leads from the patch to the image, so it also carries refined patch points back to frame
// pixels. When the fit fails, the patch and the descriptor object's source are left as they were.
bool VLCPoseSDMTrackingCls::normalisePatch(const unsigned char* image, int width, int height,
                                           const VLPRX13PT_KEY_POINT_2D* points, Similarity& fit) {
  if (!lumesse::fitSimilarity(points, m_ptMeanPatch, m_nPointCount, fit)) return false;
  lumesse::warpBilinear(fit, m_patch, kPosePatchSize, kPosePatchSize, image, height, width);
  m_pDescriptor->SetSourceImage(m_patch, kPosePatchSize, kPosePatchSize);
  return true;
}

bool VLCPoseSDMTrackingCls::SDMLocateKeyPointFromFaceRect(unsigned char* image, int width, int height,
                                                          VLMultiFace_Rect box, VLPRX13PT_KEY_POINT_2D* out,
                                                          int view) {
  // Checking m_pModel is enough for the mean and the descriptor object too, because InitModel and
  // ReleaseModel keep or drop all three together.
  if (m_pModel == nullptr || image == nullptr || width < 2 || height < 2) return false;
  Similarity fit;
  // There are no points to fit yet, so the transform comes from the box; the warp and source
  // set-up are otherwise those of normalisePatch.
  if (!lumesse::poseBoxTransform(box, m_ptMeanPatch, m_nPointCount, fit)) return false;
  lumesse::warpBilinear(fit, m_patch, kPosePatchSize, kPosePatchSize, image, height, width);
  m_pDescriptor->SetSourceImage(m_patch, kPosePatchSize, kPosePatchSize);
  m_fScale = fit.scale();

  const VLPRX13PT_KEY_POINT_2D shift = lumesse::kPoseProfileStart[view == 0 ? 0 : view == 1 ? 1 : 2];
  VLPRX13PT_KEY_POINT_2D p[kPoseKeyPoints];
  for (int i = 0; i < m_nPointCount; ++i) p[i] = {m_ptMeanPatch[i].x + shift.x, m_ptMeanPatch[i].y + shift.y};
  // The patch stays fixed through the cascade, but descriptors are taken again at the moved points
  // before each level, since each correction depends on where the previous one left them.
  for (int level = 0; level < lumesse::kCascadeLevels; ++level) {
    m_pDescriptor->GetHogFeature_Interpolation(p, m_nPointCount, m_fDescriptors);
    regressionStep(level, m_fDescriptors, p);
  }
  // `out` is written only here, after every check has passed, so a refused call leaves the
  // caller's points alone.
  for (int i = 0; i < m_nPointCount; ++i) out[i] = lumesse::clampToImage(fit.apply(p[i]), width, height);
  m_pDescriptor->ReleaseImageData();
  // A newly located face has no previous frame, so the angles of an earlier face must not carry
  // over.
  m_fPrevPitch = m_fPrevYaw = 0.0f;
  return true;
}

// One view of the 13-key-point pose tracker: frontal (13 points), left profile (nose to the image
// left, 11 points: key points 0 and 1 hidden) or right profile (11 points: 2 and 3 hidden). It holds
// the view's model (owned by the landmark engine), its mean shapes, its 3D model points, and the
// state that carries a face from one frame to the next:
//   - SDMLocateKeyPointFromFaceRect places the points from a face box (four Q10 cascade levels);
//   - GetFullKeyPoint fits a rigid head pose, completes the 13 key points and proposes the view;
//   - GetRegressionTrackLocateResult moves the points into a new frame;
//   - TrackingMatrixPreCompute closes every frame and scores it against the mean descriptor.
// Frames of a view: the 64-pixel reference frame (3D points projected with focal -120 and depth
// offset -6 about (32, 32)), the 80-pixel patch frame (+8) and the 32-pixel block frame (/4 + 8).
// Images are 8-bit grey with stride = width. One thread at a time.
#pragma once

#include <cstdint>

#include "Landmark_Tracker/Src_PoseOverall/FeatureCalculation.h"
#include "Landmark_Tracker/Src_PoseOverall/block_match.h"
#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"
#include "common/export.h"

inline constexpr int kPoseKeyPoints = 13;
inline constexpr int kPoseDescriptorValues = 128;
inline constexpr int kPosePatchSize = 80;
inline constexpr int kPoseParameters = 6;  // pitch, yaw, roll, focal, centre x, centre y

namespace lumesse {
// The transform from the patch frame onto a face box (left, top, right, bottom): the patch-frame
// mean scaled by the box width about the box centre (integer halves), the height unused. False
// for a box that fixes none (an empty one).
bool poseBoxTransform(VLMultiFace_Rect box, const VLPRX13PT_KEY_POINT_2D* patchMean, int count,
                      Similarity& fit);
// The profile views start their cascade from the mean shape moved toward the visible side.
inline constexpr VLPRX13PT_KEY_POINT_2D kPoseProfileStart[3] = {{0, 0}, {-18, -5}, {18, -5}};
}  // namespace lumesse

class LUMESSE_EXPORT VLCPoseSDMTrackingCls {
 public:
  VLCPoseSDMTrackingCls();
  ~VLCPoseSDMTrackingCls();
  VLCPoseSDMTrackingCls(const VLCPoseSDMTrackingCls&) = delete;
  VLCPoseSDMTrackingCls& operator=(const VLCPoseSDMTrackingCls&) = delete;

  // Binds view 0, 1 or 2 (any other: the right profile) to the engine's tables (index = view) and
  // the shared 128-value descriptor object; writes the view's point count into pointCounts[view].
  // False, keeping none of them, when the view's model, mean or descriptor object is missing. The
  // folder is not used.
  bool InitModel(void* descriptor, int view, char* modelFolder, VLREGRESSION_MATRIX_FIX_POINT_STRUCT** models,
                 float** means, int* pointCounts);
  void ReleaseModel();

  void GetMean3DProjectionPt_LeftProfile(VLPRX13PT_KEY_POINT_2D* out);
  void GetMean3DProjectionPt_RightProfile(VLPRX13PT_KEY_POINT_2D* out);
  // out[i] = points13[subset[i]]: the view's points out of the 13 key points.
  void GetPoseChangeKeyPt(VLPRX13PT_KEY_POINT_2D* points13, VLPRX13PT_KEY_POINT_2D* out);
  // The view's points (its order and count) as the previous frame's points.
  void SetPrevPoints(VLPRX13PT_KEY_POINT_2D* points);

  // The view's points from a face box (left, top, right, bottom), clamped into the image. False,
  // with nothing written, when the box fixes no transform (an empty box) or the image is unusable.
  bool SDMLocateKeyPointFromFaceRect(unsigned char* image, int width, int height, VLMultiFace_Rect box,
                                     VLPRX13PT_KEY_POINT_2D* out, int view);

  // Head pose: rotation R = Rx(-pitch) Ry(yaw) Rz(-roll), camera u = f X / (Z + d) + cx,
  // v = -f Y / (Z + d) + cy over the parameters (pitch, yaw, roll, f, cx, cy).
  void GetRotateMatrix_ZYX(float* R, float* angles);
  void GetRotateMatrix_ZYX_Delta(float R[3][3], float dRa[3][3], float dRb[3][3], float dRc[3][3],
                                 float* angles);
  void GetNew3DPt2DProjPt(float* parameters, VLPRX13PT_KEY_POINT_3D* points3D,
                          VLPRX13PT_KEY_POINT_2D* points2D);
  // The fits below return false when the points fix no pose (a degenerate similarity, values that
  // are not finite); their outputs are then not to be used.
  bool GetInitial3DKeyPt_SetPose(VLPRX13PT_KEY_POINT_2D* points, float* pose,
                                 VLPRX13PT_KEY_POINT_3D* points3D, VLPRX13PT_KEY_POINT_2D* points2D);
  bool GetPoseFromLabelPoint(VLPRX13PT_KEY_POINT_2D* points, VLPRX13PT_KEY_POINT_3D* points3D,
                             VLPRX13PT_KEY_POINT_2D* points2D, float* pose);
  bool GetPCARigidCoefFromInputPt(VLPRX13PT_KEY_POINT_2D* points, float* parameters,
                                  VLPRX13PT_KEY_POINT_3D* points3D, VLPRX13PT_KEY_POINT_2D* points2D);
  void GetInitialPtBasedOnPrevPose(VLPRX13PT_KEY_POINT_3D* points3D, VLPRX13PT_KEY_POINT_2D* points2D,
                                   float* pose, float* angles);
  // Fits the pose to the view's points, fills all 13 key points (measured ones kept, hidden ones
  // from the model) and the angles (pitch, yaw, roll), and returns the view for the next frame;
  // -1 when no pose can be fitted.
  int GetFullKeyPoint(VLPRX13PT_KEY_POINT_2D* points, VLPRX13PT_KEY_POINT_2D* points13, float* angles,
                      int view);
  int GetNewFacePose(float yaw, int view);

  // Block matching between frames.
  bool KLTUpdateBlockMatchParam(unsigned char* image, int width, int height, VLPRX13PT_KEY_POINT_2D* points);
  void GetShiftGrayValue(float* out, float dx, float dy, unsigned char* patch);
  bool KLTGetBlockMoveParameter(float& dx, float& dy, unsigned char* image, int width, int height);

  // The view's points in a new frame; false (the track is lost) when no transform can be fitted.
  bool GetRegressionTrackLocateResult(unsigned char* image, int width, int height,
                                      VLPRX13PT_KEY_POINT_2D* out);
  // Stores the frame's result and returns its similarity to the mean descriptor (1.0 for a new
  // face); not a number for a featureless patch, -1 when the points fix no transform.
  float TrackingMatrixPreCompute(unsigned char* image, int width, int height, VLPRX13PT_KEY_POINT_2D* points,
                                 bool newFace);
  void GetFeatureSobelXYGrad(VLCHogFeatureCls* descriptor, VLPRX13PT_KEY_POINT_2D point, float* gx,
                             float* gy);
  void GetTrackingNewKeyPoint(VLPRX13PT_KEY_POINT_2D* out, float* reference, float* current);

  int view() const { return m_nView; }
  int pointCount() const { return m_nPointCount; }
  const int* subset() const { return m_nSubset; }
  float scale() const { return m_fScale; }
  const VLPRX13PT_KEY_POINT_2D* patchMean() const { return m_ptMeanPatch; }
  const VLPRX13PT_KEY_POINT_2D* previousPoints() const { return m_ptPrev; }
  float previousPitch() const { return m_fPrevPitch; }
  float previousYaw() const { return m_fPrevYaw; }
  // The descriptors of the last result (point count x 128), as TrackingMatrixPreCompute stored them.
  const float* referenceDescriptors() const { return m_fReference; }

 private:
  // One regression level on patch-frame points, with the descriptors already taken at them.
  LUMESSE_HIDDEN void regressionStep(int level, const float* descriptors, VLPRX13PT_KEY_POINT_2D* points);
  // Gauss-Newton refinement of `p` so that the view's model projects onto `points`.
  LUMESSE_HIDDEN bool refinePose(const VLPRX13PT_KEY_POINT_2D* points, float* p,
                                 VLPRX13PT_KEY_POINT_3D* points3D, VLPRX13PT_KEY_POINT_2D* points2D);
  LUMESSE_HIDDEN void profileProjection(float yaw, VLPRX13PT_KEY_POINT_2D* out) const;
  // The 80 x 80 patch of `image` under the patch-frame mean fitted onto `points`, as the source of
  // the descriptor object.
  LUMESSE_HIDDEN bool normalisePatch(const unsigned char* image, int width, int height,
                                     const VLPRX13PT_KEY_POINT_2D* points, lumesse::Similarity& fit);

  VLPRX13PT_KEY_POINT_2D m_ptMeanReference[kPoseKeyPoints] = {};
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT* m_pModel = nullptr;
  float* m_pMeanDescriptor = nullptr;
  int m_nSubset[kPoseKeyPoints] = {};
  int m_nDescriptorLength = 0;
  VLPRX13PT_KEY_POINT_2D m_ptMeanPatch[kPoseKeyPoints] = {};
  int m_nView = 0;
  int m_nPointCount = 0;
  int m_nParameterCount = 0;
  float m_fPose[kPoseParameters] = {};
  VLPRX13PT_KEY_POINT_3D m_ptModel3D[kPoseKeyPoints] = {};
  float m_fDepthOffset = -6.0f;
  float m_fReferenceFocal = -120.0f;
  float m_fPrevPitch = 0.0f;
  float m_fPrevYaw = 0.0f;
  lumesse::BlockTemplate m_block = {};
  VLPRX13PT_KEY_POINT_2D m_ptMeanBlock[kPoseKeyPoints] = {};
  VLPRX13PT_KEY_POINT_2D m_ptPrev[kPoseKeyPoints] = {};
  VLPRX13PT_KEY_POINT_2D m_ptPatch[kPoseKeyPoints] = {};
  float m_fScale = 1.0f;
  VLCHogFeatureCls* m_pDescriptor = nullptr;

  // Storage of the track's references and the per-frame work buffers, kept for the object's life.
  float m_fReference[kPoseKeyPoints * kPoseDescriptorValues] = {};
  float m_fGradX[kPoseKeyPoints][kPoseDescriptorValues] = {};
  float m_fGradY[kPoseKeyPoints][kPoseDescriptorValues] = {};
  float m_fDescriptors[kPoseKeyPoints * kPoseDescriptorValues] = {};
  int16_t m_nDifferences[kPoseKeyPoints * kPoseDescriptorValues] = {};
  unsigned char m_patch[kPosePatchSize * kPosePatchSize] = {};
};

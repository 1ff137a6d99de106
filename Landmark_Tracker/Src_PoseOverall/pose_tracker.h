// The 13-key-point track of one face with its head pose. Three view regressors (frontal, left and
// right profile; only the frontal one in single-view use) carry the face; the front publishes the
// last fit's 13 key points in frame pixels, the head angles (pitch, yaw, roll in radians), the
// current view, the tracked flag and the centre of the points. The landmark engine reads these
// fields directly. A track is lost when the descriptor similarity of a frame falls below 0.5 (a
// value that is not a number included), when the yaw leaves the frontal range in single-view use,
// or when the points can no longer fix a transform. One thread at a time.
#pragma once

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_regressor.h"
#include "common/export.h"

class LUMESSE_EXPORT VLC3DPoseASMRegressionTrackingCls {
 public:
  VLC3DPoseASMRegressionTrackingCls() = default;
  ~VLC3DPoseASMRegressionTrackingCls() = default;
  VLC3DPoseASMRegressionTrackingCls(const VLC3DPoseASMRegressionTrackingCls&) = delete;
  VLC3DPoseASMRegressionTrackingCls& operator=(const VLC3DPoseASMRegressionTrackingCls&) = delete;

  // Binds views 0 (and 1, 2 unless singleView) to the engine's tables (index = view) and its shared
  // 128-value descriptor object; pointCounts[view] receives each view's point count. False when a
  // view cannot be set up (the views before it are released).
  bool InitModel(void* descriptor, bool singleView, char* modelFolder,
                 VLREGRESSION_MATRIX_FIX_POINT_STRUCT** models, float** means, int* pointCounts);
  void ReleaseModel();

  // Starts a track in `view` from a face box (left, top, right, bottom) on a grey image (stride =
  // width). False, and not tracked, when the view is not set up, the image is smaller than 2 x 2
  // or the box fixes no transform (an empty box).
  bool CreateNewTrackingFace(VLMultiFace_Rect box, int view, unsigned char* image, int width, int height,
                             int faceId);
  // Advances the track by one frame; the new tracked flag. `similarity` receives the frame's
  // descriptor similarity (not written when the track is lost for another reason).
  bool TrackFaceKeyPoint(unsigned char* image, int width, int height, float* similarity);
  // Marks the track lost; the result points, angles and view stay.
  void SetNewTrackState();
  void GetFaceCenterPoint(VLPRX13PT_KEY_POINT_2D& centre);
  // The current view's previous-frame points, in that view's order and count (11 in a profile: take
  // them out of 13 key points with view(m_nCurrentView).GetPoseChangeKeyPt).
  void SetPrevPoint(VLPRX13PT_KEY_POINT_2D* points);
  bool MatchOneFace(VLMultiFace_Rect box);
  // Accepts every result (true).
  bool ValidateCurrentResult(unsigned char* image, int width, int height, VLPRX13PT_KEY_POINT_2D* points,
                             VLPRX13PT_KEY_POINT_2D* previous, int view);

  VLCPoseSDMTrackingCls& view(int v) { return m_clsViews[v]; }

  VLCPoseSDMTrackingCls m_clsViews[3];
  int m_nFaceId = 0;
  VLPRX13PT_KEY_POINT_2D m_ptResult[kPoseKeyPoints] = {};
  float m_fHeadAngles[3] = {};  // pitch, yaw, roll
  bool m_bTracked = false;
  int m_nCurrentView = 0;
  VLPRX13PT_KEY_POINT_2D m_ptCenter = {};
  bool m_bSingleView = false;
  int m_nViewCount = 0;

 private:
  void updateCentre() { GetFaceCenterPoint(m_ptCenter); }
};

/*
 * Runs one face's track by choosing which view regressor handles each frame and publishing what it
 * returns. A track starts from a box: the regressor locates its points, the pose fit completes
 * them to 13, and the frame is stored as the reference. Later frames move the points, refit the
 * pose, which may propose another view, and score the result to decide whether the track lives on.
 * InitModel must succeed first, since the view count it sets bounds every use of a view.
 */
#include "Landmark_Tracker/Src_PoseOverall/pose_tracker.h"

#include "platform/log.h"

namespace {

constexpr const char* kTag = "VLC3DPoseASMRegressionTrackingCls";
// Lowest similarity that keeps a track; exactly 0.5 still passes.
constexpr float kKeepSimilarity = 0.5f;

}  // namespace

bool VLC3DPoseASMRegressionTrackingCls::InitModel(void* descriptor, bool singleView, char* modelFolder,
                                                  VLREGRESSION_MATRIX_FIX_POINT_STRUCT** models,
                                                  float** means, int* pointCounts) {
  m_bTracked = false;
  m_nCurrentView = 0;
  m_bSingleView = singleView;
  m_nViewCount = singleView ? 1 : 3;
  for (int v = 0; v < m_nViewCount; ++v) {
    if (!m_clsViews[v].InitModel(descriptor, v, modelFolder, models, means, pointCounts)) {
      // The loop includes the failed view, and the zero count then makes the start and advance
      // calls refuse every view.
      for (int done = 0; done <= v; ++done) m_clsViews[done].ReleaseModel();
      m_nViewCount = 0;
      return false;
    }
  }
  return true;
}

void VLC3DPoseASMRegressionTrackingCls::ReleaseModel() {
  for (int v = 0; v < m_nViewCount; ++v) m_clsViews[v].ReleaseModel();
}

bool VLC3DPoseASMRegressionTrackingCls::CreateNewTrackingFace(VLMultiFace_Rect box, int view,
                                                              unsigned char* image, int width, int height,
                                                              int faceId) {
  m_nFaceId = faceId;
  // Cleared before any check, so each early return leaves the face untracked.
  m_bTracked = false;
  if (view < 0 || view >= m_nViewCount) return false;
  VLCPoseSDMTrackingCls& regressor = m_clsViews[view];
  VLPRX13PT_KEY_POINT_2D points[kPoseKeyPoints] = {};
  if (!regressor.SDMLocateKeyPointFromFaceRect(image, width, height, box, points, view)) return false;
  // Only a negative return matters here. A proposed change of view is not followed, and the track
  // starts in the view the caller asked for.
  if (regressor.GetFullKeyPoint(points, m_ptResult, m_fHeadAngles, view) < 0) return false;
  // The negated comparison also rejects a similarity that is not a number, which `<
  // kKeepSimilarity` would let through.
  if (!(regressor.TrackingMatrixPreCompute(image, width, height, points, true) >= kKeepSimilarity))
    return false;
  m_nCurrentView = view;
  m_bTracked = true;
  updateCentre();
  return true;
}

bool VLC3DPoseASMRegressionTrackingCls::TrackFaceKeyPoint(unsigned char* image, int width, int height,
                                                          float* similarity) {
  const int v = m_nCurrentView;
  VLPRX13PT_KEY_POINT_2D points[kPoseKeyPoints] = {};
  if (v < 0 || v >= m_nViewCount ||
      !m_clsViews[v].GetRegressionTrackLocateResult(image, width, height, points)) {
    m_bTracked = false;
    return false;
  }
  const int next = m_clsViews[v].GetFullKeyPoint(points, m_ptResult, m_fHeadAngles, v);
  // With a single view there is no regressor to hand over to, so a proposed change ends the track.
  if (next < 0 || (next != v && m_nViewCount == 1)) {
    m_bTracked = false;
    return false;
  }
  float s;
  if (next == v) {
    s = m_clsViews[v].TrackingMatrixPreCompute(image, width, height, points, false);
  } else {
    // The new view's stored references do not belong to this frame, so its points are picked from
    // the completed 13 and stored as for a new face. The similarity then says nothing about the
    // match with the previous frame.
    m_clsViews[next].GetPoseChangeKeyPt(m_ptResult, points);
    m_nCurrentView = next;
    s = m_clsViews[next].TrackingMatrixPreCompute(image, width, height, points, true);
  }
  if (similarity != nullptr) *similarity = s;
  // Written so that a similarity that is not a number (a featureless patch) loses the track.
  m_bTracked = s >= kKeepSimilarity;
  LUMESSE_LOGD(kTag, "HOG SIM %f\n", static_cast<double>(s));
  // Also runs when the score has just lost the track, so the centre matches the published points.
  updateCentre();
  return m_bTracked;
}

void VLC3DPoseASMRegressionTrackingCls::GetFaceCenterPoint(VLPRX13PT_KEY_POINT_2D& centre) {
  float x = 0.0f, y = 0.0f;
  for (const VLPRX13PT_KEY_POINT_2D& p : m_ptResult) {
    x += p.x;
    y += p.y;
  }
  // Hidden points, filled in from the model, weigh as much as measured ones.
  centre = {static_cast<float>(x / 13.0), static_cast<float>(y / 13.0)};
}

void VLC3DPoseASMRegressionTrackingCls::SetNewTrackState() { m_bTracked = false; }

void VLC3DPoseASMRegressionTrackingCls::SetPrevPoint(VLPRX13PT_KEY_POINT_2D* points) {
  if (m_nCurrentView >= 0 && m_nCurrentView < m_nViewCount) m_clsViews[m_nCurrentView].SetPrevPoints(points);
}

// Tests the stored centre with inclusive edges: for a box from 100 to 200, x = 200 still matches.
// The tracked flag is not consulted.
bool VLC3DPoseASMRegressionTrackingCls::MatchOneFace(VLMultiFace_Rect box) {
  const float x = m_ptCenter.x, y = m_ptCenter.y;
  return static_cast<float>(box.left) <= x && x <= static_cast<float>(box.right) &&
         static_cast<float>(box.top) <= y && y <= static_cast<float>(box.bottom);
}

bool VLC3DPoseASMRegressionTrackingCls::ValidateCurrentResult(unsigned char*, int, int,
                                                              VLPRX13PT_KEY_POINT_2D*,
                                                              VLPRX13PT_KEY_POINT_2D*, int) {
  return true;
}

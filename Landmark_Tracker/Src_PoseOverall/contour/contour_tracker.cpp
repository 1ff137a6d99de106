/*
 * Follows one face contour from frame to frame with a separate tracker object per view. A face
 * enters through CreateNewTrackingFace or through a view change in TrackFaceKeyPoint, and both go
 * through startView; later frames of the same view continue from that view object's state. The
 * methods share view_, tracked_, result_ and centre_: a frame fills result_ first, and the centre
 * is taken from it once the frame is accepted. InitModel sets how many views startView will admit.
 */
#include "Landmark_Tracker/Src_PoseOverall/contour/contour_tracker.h"

#include "platform/log.h"

namespace {
constexpr const char* kTag = "C3DFaceContourASMRegressionTrackingCls";
}  // namespace

VLC3DFaceCotourASMRegressionTrackingCls::VLC3DFaceCotourASMRegressionTrackingCls() = default;
// The views go in the order 2, 1, 0.
VLC3DFaceCotourASMRegressionTrackingCls::~VLC3DFaceCotourASMRegressionTrackingCls() = default;

bool VLC3DFaceCotourASMRegressionTrackingCls::InitModel(void* descriptor, bool singleView, char* folder,
                                                        VLREGRESSION_MATRIX_FIX_POINT_STRUCT** models,
                                                        float** means, int* counts) {
  tracked_ = 0;
  singleView_ = singleView ? 1 : 0;
  view_ = 0;
  // With a single view only view 0 exists, and startView refuses a later request for 1 or 2.
  viewCount_ = singleView ? 1 : 3;
  for (int v = 0; v < viewCount_; ++v)
    if (views_[v].InitModel(descriptor, v, folder, models, means, counts) == 0) {
      // Undoes the views loaded so far: a failure at v = 2 releases 0 and 1. The count of 0 then
      // makes startView reject every view.
      for (int u = 0; u < v; ++u) views_[u].ReleaseModel();
      viewCount_ = 0;
      return false;
    }
  return true;
}

void VLC3DFaceCotourASMRegressionTrackingCls::ReleaseModel() {
  for (int v = 0; v < viewCount_; ++v) views_[v].ReleaseModel();
  tracked_ = 0;
}

bool VLC3DFaceCotourASMRegressionTrackingCls::startView(int view, const uint8_t* image, int width, int height,
                                                        const VLPRX13PT_KEY_POINT_2D* seed) {
  if (view < 0 || view >= viewCount_ || image == nullptr) return false;
  VLCPoseFaceContourSDMTrackingCls& v = views_[view];
  VLPRX13PT_KEY_POINT_2D local[lumesse::contour::kMaxPoints] = {};
  float similarity = 0.0f;
  if (!v.locate(image, width, height, seed, local, view)) return false;
  // result_ is overwritten before closeFrame gives its verdict, so after a false return it may
  // hold points of the failed attempt.
  v.GetFullKeyPoint(local, result_.data());
  return v.closeFrame(image, width, height, local, true, similarity);
}

void VLC3DFaceCotourASMRegressionTrackingCls::CreateNewTrackingFace(int view, unsigned char* image, int width,
                                                                    int height,
                                                                    VLPRX13PT_KEY_POINT_2D* seed) {
  if (!startView(view, image, width, height, seed)) {
    // view_, and with it the previous centre, keeps its old value when the start fails.
    tracked_ = 0;
    return;
  }
  view_ = view;
  tracked_ = 1;
  GetFaceCenterPoint(centre_, view_);
}

int VLC3DFaceCotourASMRegressionTrackingCls::TrackFaceKeyPoint(
    unsigned char* image, int width, int height, int view, int,
    VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT* record, int) {
  if (view == view_) {
    // Once lost, a face is not looked for again in the same view; a successful
    // CreateNewTrackingFace or a change of view has to restart it.
    if (tracked_ == 0) return 0;
    VLCPoseFaceContourSDMTrackingCls& v = views_[view];
    VLPRX13PT_KEY_POINT_2D local[lumesse::contour::kMaxPoints] = {};
    float s = 0.0f;
    const bool sound = v.track(image, width, height, local);
    if (sound) {
      v.GetFullKeyPoint(local, result_.data());
      if (!v.closeFrame(image, width, height, local, false, s)) s = 0.0f;
    }
    LUMESSE_LOGD(kTag, "SIM : %f\n", static_cast<double>(s));
    // A degenerate step loses the track; a similarity that is not a number keeps it.
    if (!sound || s < kKeepSimilarity) {
      // The centre is not updated on this path, so centre_ still describes the last accepted
      // contour while result_ may already hold the rejected one.
      tracked_ = 0;
      return 0;
    }
    tracked_ = 1;
  } else {
    // The pose tracker turned to another view: locate afresh from its 13 points.
    view_ = view;
    tracked_ = 0;
    if (record == nullptr || !startView(view, image, width, height, record->posePoints)) return 0;
    LUMESSE_LOGD(kTag, "posechange SIM : %f\n", 0.0);
    tracked_ = 1;
  }
  GetFaceCenterPoint(centre_, view_);
  return tracked_;
}

// View, contour and centre stay as they are; clearing the flag is enough to make the next
// TrackFaceKeyPoint in this view return 0.
void VLC3DFaceCotourASMRegressionTrackingCls::SetNewTrackState() { tracked_ = 0; }

void VLC3DFaceCotourASMRegressionTrackingCls::SetPrevPoint(VLPRX13PT_KEY_POINT_2D* points) {
  // After a failed InitModel the view count is 0, so the points are dropped.
  if (view_ >= 0 && view_ < viewCount_) views_[view_].SetPrevPoints(points);
}

void VLC3DFaceCotourASMRegressionTrackingCls::GetFaceCenterPoint(VLPRX13PT_KEY_POINT_2D& centre, int view) {
  // Averages the first 35 or 24 points of result_, so result_ must have been filled for the view
  // passed in.
  const int n = view == 0 ? lumesse::contour::kFrontalPoints : lumesse::contour::kProfilePoints;
  float sx = 0.0f, sy = 0.0f;
  for (int i = 0; i < n; ++i) {
    sx += result_[i].x;
    sy += result_[i].y;
  }
  centre = {sx / static_cast<float>(n), sy / static_cast<float>(n)};
}

bool VLC3DFaceCotourASMRegressionTrackingCls::MatchOneFace(VLMultiFace_Rect rect) {
  // All four edges are inclusive: with right = 20, a centre at x = 20 matches and one at 20.5 does
  // not. tracked_ is not consulted, so a lost face still matches by its last centre.
  return static_cast<float>(rect.left) <= centre_.x && centre_.x <= static_cast<float>(rect.right) &&
         static_cast<float>(rect.top) <= centre_.y && centre_.y <= static_cast<float>(rect.bottom);
}

bool VLC3DFaceCotourASMRegressionTrackingCls::ValidateCurrentResult(unsigned char*, int, int,
                                                                    VLPRX13PT_KEY_POINT_2D*,
                                                                    VLPRX13PT_KEY_POINT_2D*, int, int) {
  return true;
}

void VLC3DFaceCotourASMRegressionTrackingCls::SetFaceDetectionInterval(int interval) { interval_ = interval; }

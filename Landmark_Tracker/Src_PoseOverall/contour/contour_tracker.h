// The per-face front of the face-contour tracker: 35 face points (frontal) or the 24 contour points
// of a profile, in pixels of the image it is given. It never searches on its own: every new track
// and every change of view is seeded by the 13 key points of the pose tracker of the same face,
// whose view it follows. Only a step within one view can lose the track.
//
// Thread rules: one thread (the landmark engine's caller); the image is borrowed for the call.
#pragma once

#include <array>

#include "Landmark_Tracker/Src_PoseOverall/contour/contour_view.h"
#include "Landmark_Tracker/Src_PoseOverall/contour/output_record.h"
#include "common/export.h"

class LUMESSE_EXPORT VLC3DFaceCotourASMRegressionTrackingCls {
 public:
  static constexpr float kKeepSimilarity = 0.5f;

  VLC3DFaceCotourASMRegressionTrackingCls();
  ~VLC3DFaceCotourASMRegressionTrackingCls();
  VLC3DFaceCotourASMRegressionTrackingCls(const VLC3DFaceCotourASMRegressionTrackingCls&) = delete;
  VLC3DFaceCotourASMRegressionTrackingCls& operator=(const VLC3DFaceCotourASMRegressionTrackingCls&) = delete;

  // Binds the frontal view, and both profiles unless `singleView`, to the engine's tables.
  bool InitModel(void* descriptor, bool singleView, char* folder,
                 VLREGRESSION_MATRIX_FIX_POINT_STRUCT** models, float** means, int* counts);
  void ReleaseModel();

  // Starts a track in `view` from the 13 pose key points (image pixels). A view that is not set up,
  // or seed points that cannot place a face, leave the front untracked.
  void CreateNewTrackingFace(int view, unsigned char* image, int width, int height,
                             VLPRX13PT_KEY_POINT_2D* seed);
  // One frame: the tracked flag after it. A view other than the current one re-locates from the
  // record's 13 pose points; within a view a descriptor similarity below 0.5 loses the track (a
  // similarity that is not a number keeps it).
  int TrackFaceKeyPoint(unsigned char* image, int width, int height, int view, int,
                        VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT* record, int);
  void SetNewTrackState();
  void SetPrevPoint(VLPRX13PT_KEY_POINT_2D* points);
  void GetFaceCenterPoint(VLPRX13PT_KEY_POINT_2D& centre, int view);
  bool MatchOneFace(VLMultiFace_Rect rect);
  // Accepts every result (true).
  bool ValidateCurrentResult(unsigned char* image, int width, int height, VLPRX13PT_KEY_POINT_2D* points,
                             VLPRX13PT_KEY_POINT_2D* previous, int view, int faceId);
  // Stored only; no step reads it.
  void SetFaceDetectionInterval(int interval);

  bool isTracked() const { return tracked_ != 0; }
  int currentView() const { return view_; }
  const VLPRX13PT_KEY_POINT_2D* resultPoints() const { return result_.data(); }
  const VLPRX13PT_KEY_POINT_2D& centre() const { return centre_; }

 private:
  LUMESSE_HIDDEN bool startView(int view, const uint8_t* image, int width, int height,
                                const VLPRX13PT_KEY_POINT_2D* seed);

  std::array<VLCPoseFaceContourSDMTrackingCls, 3> views_;
  std::array<VLPRX13PT_KEY_POINT_2D, lumesse::contour::kMaxPoints> result_{};
  unsigned char tracked_ = 1;
  int view_ = 0;
  unsigned char singleView_ = 0;
  int viewCount_ = 0;
  int interval_ = 3;
  VLPRX13PT_KEY_POINT_2D centre_{};
};

// The landmark and head-pose engine: per face slot one 13-key-point pose track and, with the contour
// model, one face-contour track; their regression models; the two descriptor objects they share.
// Detection starts both tracks of a slot from a face box (through an upright face patch for turned or
// rolled faces); tracking advances them by one frame. Every result lands in the slot's output record.
//
// Thread rules: one caller thread per engine; no locks. Slots are 0 .. maximum faces - 1; every
// operation refuses a slot outside that range. The regression models are read only once loaded, so
// several engines may share one loaded set (initShared) and run on threads of their own.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/contour/output_record.h"
#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"
#include "Landmark_Tracker/Src_PoseOverall/model_file.h"
#include "common/export.h"

class VLC3DPoseASMRegressionTrackingCls;
class VLC3DFaceCotourASMRegressionTrackingCls;
class VLCHogFeatureCls;
class VLCHogFeatureCls72Dim;

// 1: the frontal and both profile views; anything else: frontal only.
using VLHPE_OPTION_POSECHANGE = int;
// 0: pose model only; 1: pose and contour models.
using VLHPE_OPTION_FEATURE = int;
// Quarter turns of the face counter-clockwise: 0 upright, 1 tops left, 2 upside down, 3 tops right.
using VLHPE_OPTION_ORIENTATION = int;
// 0 frontal, 1 left profile, 2 right profile, 16 and 112 frontal rolled 45 degrees one way or the
// other (view + 16 x faceroll).
using VLHPE_OPTION_VIEW = int;

inline constexpr int kHpeProfileFlag = 0x10000;
inline constexpr int kHpePoseFlag = 0x1000;
inline constexpr int kHpeContourFlag = 0x100;

class LUMESSE_EXPORT VLCHPE_Interface {
 public:
  VLCHPE_Interface();
  ~VLCHPE_Interface();
  VLCHPE_Interface(const VLCHPE_Interface&) = delete;
  VLCHPE_Interface& operator=(const VLCHPE_Interface&) = delete;

  // Loads the models from `folder` (ending with '/'); the result flags, or 0 when a model does not load.
  int Init(VLHPE_OPTION_POSECHANGE posechange, VLHPE_OPTION_FEATURE feature, int maxFaces, char* folder);
  // As Init with the options of `loaded`, an engine set up by Init, whose models it shares instead of
  // reading them again: its own trackers, descriptor objects and records bound to those tables, which
  // stay alive while either engine holds them. The same result flags as Init would give.
  LUMESSE_HIDDEN int initShared(const VLCHPE_Interface& loaded, int maxFaces);
  void Release();

  // Starts the tracks of a slot from the box (x, y, w, h) of the Y plane. Refuses (0) an empty box,
  // a frame under 2 x 2, an orientation outside 0..3 and a view the loaded models cannot serve.
  int caHPE_RunDetection(unsigned char* y, int width, int height, int slot, int x, int yTop, int w, int h,
                         VLHPE_OPTION_ORIENTATION orientation, VLHPE_OPTION_VIEW view);
  // Starts the tracks of a slot from an upright box of `image`; 0 for a box beyond any frame.
  int extractLandmark(unsigned char* image, int width, int height, int slot, int x, int y, int w, int h,
                      int view);
  int caHPE_RunTracking(unsigned char* y, int width, int height, int slot);
  // Tries the box in all three views and keeps the one whose first tracked frame looks most like a face.
  int caHPE_RunDetection_allpose(unsigned char* image, int width, int height, int x, int y, int w, int h);

  bool caHPE_isTrackingPose(int slot);
  int caHPE_isTrackingFace(int slot);
  int caHPE_getEmptyPoseID();
  int caHPE_getPoseID(int x, int y);
  float* caHPE_getTrackPoint(int slot, int* count);
  void caHPE_setNewPose(int slot);
  int setRotatedPoint(VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT record, int slot);
  void caHPE_convertSDMtoAAM(VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT* record);

  void convertPointtoRect(VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT* records, int slot, bool reset);
  int getOrientationFromPoints(VLPRX13PT_KEY_POINT_2D* points13, int view);
  float* caHPE_computeAxisPoints(int slot);

  // Load a view of a model into the engine's own tables; false while trackers are bound to them.
  bool loadmodelpose(char* folder, int view);
  bool loadmodelcontour(char* folder, int view);
  // Release the pose side (and with it the contour side: nothing is served after) or the contour
  // side (the engine goes on with the pose model alone).
  void releaseRegressionPose();
  void releaseRegressionSeperate();

  // The slot's output record (slot in range).
  const VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& outputRecord(int slot) const { return records_[slot]; }
  int maxFaces() const { return maxFaces_; }
  // The slot's trackers, for inspection (slot in range; the contour tracker only with its model).
  const VLC3DPoseASMRegressionTrackingCls& poseTracker(int slot) const { return *poseTrackers_[slot]; }
  const VLC3DFaceCotourASMRegressionTrackingCls& contourTracker(int slot) const {
    return *contourTrackers_[slot];
  }

 private:
  static constexpr int kAxisValues = 8;
  static constexpr int kViews = 3;

  bool validSlot(int slot) const { return slot >= 0 && slot < maxFaces_; }
  LUMESSE_HIDDEN void freePoseSide();
  LUMESSE_HIDDEN void freeContourSide();
  LUMESSE_HIDDEN int rotatedDetection(unsigned char* y, int width, int height, int slot, int x, int yTop,
                                      int w, int h, int orientation, int view);
  LUMESSE_HIDDEN void copyPoseResult(int slot);
  LUMESSE_HIDDEN void fillPoseOnlyPoints(int slot);
  LUMESSE_HIDDEN void setUpSlots(int maxFaces);
  LUMESSE_HIDDEN int setUp(int maxFaces, char* folder, const VLCHPE_Interface* loaded);
  LUMESSE_HIDDEN int bindSides(char* folder, const VLCHPE_Interface* loaded);
  LUMESSE_HIDDEN bool bindPoseSide(char* folder, const VLCHPE_Interface* loaded);
  LUMESSE_HIDDEN bool bindContourSide(char* folder, const VLCHPE_Interface* loaded);

  std::vector<std::unique_ptr<VLC3DPoseASMRegressionTrackingCls>> poseTrackers_;
  std::vector<std::unique_ptr<VLC3DFaceCotourASMRegressionTrackingCls>> contourTrackers_;
  std::unique_ptr<VLCHogFeatureCls> poseDescriptor_;
  std::unique_ptr<VLCHogFeatureCls72Dim> contourDescriptor_;
  int maxFaces_ = 0;

  // Model tables by view: level records, mean descriptors, point counts and descriptor lengths;
  // null while a side is not loaded.
  std::shared_ptr<lumesse::LandmarkModelSet> poseModels_;
  std::shared_ptr<lumesse::LandmarkModelSet> contourModels_;
  int poseViewCount_ = 0;
  int contourViewCount_ = 0;

  bool profile_ = false;
  bool contourOn_ = false;
  bool poseOn_ = false;
  bool poseOnly_ = false;

  std::vector<std::array<float, kAxisValues>> axisBuffers_;
  std::vector<VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT> records_;
  float similarity_[kViews] = {};
};

// Turns (x, y) by 45 degrees about (cx, cy): clockwise on screen with `direction` true.
LUMESSE_EXPORT void get_rotatedpoint45degree(int x, int y, int* outX, int* outY, int cx, int cy,
                                             bool direction);

// Warps `source` into the S x S patch so that the edge corners[0..1] -> corners[2..3] becomes the top
// edge of the patch's face rectangle (S / 4, (S x 6554) >> 15, S - 2 (S / 4) - 1 square). Writes the
// frame positions of the patch's first and last diagonal pixels to patchCorners and the rectangle to
// faceRect. Returns 1; 0 when S is under 4, and 0 with the patch cleared when the source is under
// 2 x 2 or a corner coordinate is 2^22 or more from the origin.
LUMESSE_EXPORT int compen_geometry_test(unsigned char* source, int sourceWidth, int sourceHeight,
                                        int* corners, unsigned char* patch, int S, int* patchCorners,
                                        int* faceRect);

LUMESSE_EXPORT VLPRX13PT_KEY_POINT_3D* GetTransCoordinate(VLPRX13PT_KEY_POINT_3D* out,
                                                          VLPRX13PT_KEY_POINT_3D* in, float matrix[3][3]);

// The landmark detector as the rest of the library sees it: one landmark engine, one landmark record
// per face slot, and a ten-frame stabiliser that replaces the points of a face that moves little by
// the mean of its last ten results.
//
// Thread rules: one caller thread per object; no locks. Objects that share models (InitShared) may
// run on threads of their own. The Y plane is 8-bit grey with a row stride equal to its width and is
// only read during a call.
#pragma once

#include <memory>
#include <vector>

#include "common/export.h"
#include "common/face_records.h"

class VLCHPE_Interface;

LUMESSE_EXPORT extern const char qel_interface_Landmark_Detector_Version[];

class LUMESSE_EXPORT CGQInterfaceLandMarkDetect {
 public:
  CGQInterfaceLandMarkDetect();
  ~CGQInterfaceLandMarkDetect();
  CGQInterfaceLandMarkDetect(const CGQInterfaceLandMarkDetect&) = delete;
  CGQInterfaceLandMarkDetect& operator=(const CGQInterfaceLandMarkDetect&) = delete;

  // Loads the frontal pose model (and the contour model at level 2; the profile models too when
  // `profile` is set) from `modelDir`, which ends with '/'. False when a model does not load.
  bool Init(bool profile, char* modelDir, enGQLMDLevel level, int maxFaces, bool stabilizer);
  // As Init with the options of `loaded`, an object set up by Init, sharing the models it loaded
  // rather than reading them again (for the library, inside it).
  LUMESSE_HIDDEN bool InitShared(const CGQInterfaceLandMarkDetect& loaded, int maxFaces);
  void Release();

  // Detection from a face box into `slot` (0 .. maxFaces - 1). The box's facepose must not be -1;
  // on success it takes the detected view.
  bool extractLandMark(unsigned char* y, int width, int height, strGQFaceROI* box, int slot,
                       enGQImageOrientation orientation);
  // As extractLandMark; *slot -1 picks a free engine slot, and on success *slot names the slot used.
  bool detectLandmark(unsigned char* y, int width, int height, strGQFaceROI* box, int* slot,
                      enGQImageOrientation orientation);
  // Detection into slot 0; that slot's record, or null.
  strGQFaceLandMark* RunDetectLandMark(unsigned char* y, int width, int height, strGQFaceROI* box,
                                       enGQImageOrientation orientation);
  // Carries a slot's landmarks into a new frame and rewrites the box from them.
  bool trackLandmark(unsigned char* y, int width, int height, strGQFaceROI* box, int slot);
  // The view (0, 1, 2) of the engine's record of the slot; -1 for a slot out of range.
  int getPoseView(int slot);

  void setZeroLandMark(int slot);
  void setFaceInfoLandmarkStabilizer(int slot, int k);
  void updateFaceInfoLandmarkStabilizer(int slot);

  // The slot's landmark record, or null for a slot out of range (for the tracker, inside the library).
  LUMESSE_HIDDEN strGQFaceLandMark* landmarks(int slot);

 private:
  struct Record;
  struct Slot;

  bool validSlot(int slot) const { return slot >= 0 && slot < maxFaces_; }
  LUMESSE_HIDDEN void makeSlots(int maxFaces);
  LUMESSE_HIDDEN void copyEngineResult(int slot, int view);
  LUMESSE_HIDDEN int pointCountFor(int view) const;

  std::unique_ptr<VLCHPE_Interface> engine_;
  bool m_bInitSuccess = false;
  enGQLMDLevel level_ = 0;
  std::vector<Slot> slots_;
  int maxFaces_ = 0;
  bool profile_ = false;
  bool stabilizer_ = false;
};

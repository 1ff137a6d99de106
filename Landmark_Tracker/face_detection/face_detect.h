// The face detector as the rest of the library sees it: one detection pass on an 8-bit grey plane
// (row stride = width), published as face boxes with view and roll codes.
//
// After each RunFaceDetection, m_nFaceNum entries at the front of m_pFaceROI hold faces; the
// entries after them, up to the maximum given to the initialisation, have all six fields -1.
// One object serves one thread.
#pragma once

#include <memory>

#include "Landmark_Tracker/face_detection/fd_detector.h"
#include "common/export.h"
#include "common/face_records.h"

class LUMESSE_EXPORT CGQInterfaceFaceDetect {
 public:
  CGQInterfaceFaceDetect();
  ~CGQInterfaceFaceDetect();
  CGQInterfaceFaceDetect(const CGQInterfaceFaceDetect&) = delete;
  CGQInterfaceFaceDetect& operator=(const CGQInterfaceFaceDetect&) = delete;

  // Loads the model from `folder` (ending in '/'); false, with everything released, when the
  // detector cannot be set up. The three build the same detector and differ only in their log
  // lines and in the two options they store (Init4Cluster stores both as true); nothing reads them.
  bool Init(int maxFaces, bool b1, bool b2, char* folder);
  bool Init4Cluster(int maxFaces, bool b1, bool b2, char* folder);
  bool Init4Cleaner(int maxFaces, bool b1, bool b2, char* folder);

  int RunFaceDetection(unsigned char* plane, int width, int height, int minFace, int maxFace,
                       enGQFDPyramidLevel level);
  // The first face of a pass into `out` (its model index as facepose); 1 when there is one.
  int validateFace(unsigned char* plane, int width, int height, int minFace, int maxFace,
                   enGQFDPyramidLevel level, strGQFaceROI* out);
  void setZeroFace();
  void Release();

  strGQFaceROI* m_pFaceROI = nullptr;
  int m_nFaceNum = 0;

 private:
  LUMESSE_HIDDEN bool initWith(int maxFaces, bool b1, bool b2, char* folder, VLJUXFD_BZTARGET target);

  bool m_bInitialized = false;
  std::unique_ptr<VLCJUXFDInterface> m_pFDEngine;
  bool m_bOption1 = false;
  bool m_bOption2 = false;
  std::unique_ptr<strGQFaceROI[]> m_faceBoxes;
  int m_nMaxFaceNum = 0;
  int m_bEngineShared = 0;
};

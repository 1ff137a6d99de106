// The face manager: turns what the preview tracker and the still detector know about faces into the
// two face blocks that the effect engine works on.
#pragma once

#include <memory>
#include <vector>

#include "api/face_block.h"
#include "common/export.h"
#include "common/face_records.h"

class CGQInterfaceTracking;
class CGQInterfaceFaceDetect;
class CGQInterfaceLandMarkDetect;

class LUMESSE_EXPORT FaceManager {
 public:
  // Creates the tracker, the still detector and the still landmark front end; reads no file.
  FaceManager();
  ~FaceManager();
  FaceManager(const FaceManager&) = delete;
  FaceManager& operator=(const FaceManager&) = delete;

  // Sets up the still detector (ten faces) and landmark front end (profile models too). Refuses a
  // second call before release().
  bool initialize();
  // (Re)initialises the tracker for a preview size; needs no initialize().
  bool setTracker(int width, int height);
  // Releases what initialize() set up, and the tracker when initialised. A manager that was never
  // initialised keeps its tracker.
  void release();

  // Preview road: tracks faces in the frame's Y plane and fills the preview block.
  bool runTracker(unsigned char* frame);
  // Capture road: finds the frontal faces of a still turned by `orientation` and fills the capture
  // block. False for a missing frame, an orientation outside 0..3, a side above 65535 or a working
  // copy that cannot be allocated; the capture block then keeps its content.
  bool runDetector(unsigned char* frame, int width, int height, int orientation);

  int getTrackingFaceCount() const;
  int getTrackingFaceOrientation() const;
  int getDetectedFaceCount() const;
  // Box `index` (0..9) of the preview block as left, top, right, bottom; nothing for another index.
  void getTrackingFacePosition(int index, int& left, int& top, int& right, int& bottom) const;

  FaceInformation& previewFaces() { return previewFaces_.info(); }
  FaceInformation& captureFaces() { return captureFaces_.info(); }

 private:
  // The capture road past its refusals; memory that runs out throws.
  LUMESSE_HIDDEN bool detectStill(unsigned char* frame, int width, int height, int orientation);

  std::unique_ptr<CGQInterfaceTracking> mTracker;
  std::unique_ptr<CGQInterfaceFaceDetect> mFaceDetector;
  std::unique_ptr<CGQInterfaceLandMarkDetect> mLandmarkDetector;
  // Further still landmark front ends on mLandmarkDetector's models: the faces of a still are located
  // at once, one front end per thread.
  std::vector<std::unique_ptr<CGQInterfaceLandMarkDetect>> stillLocators_;
  bool initialized = false;
  bool trackerSet = false;
  int captureFaceCount = 0;
  int trackWidth = 0;
  int trackHeight = 0;
  lumesse::FaceBlock previewFaces_;
  lumesse::FaceBlock captureFaces_;
};

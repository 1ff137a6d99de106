// The face tracker: finds and follows up to a given number of faces over preview frames.
//
// Faces are searched for on a working copy of the frame's Y plane, scaled to a long side of 960
// pixels and turned so that faces lying in one direction stand upright; while no face is known the
// direction advances by one of the four orientations per frame. Known faces are followed through
// their landmarks on the full-resolution plane, one face per frame in turn, and every fifteenth
// frame the known faces are blanked out of a fresh working copy and the detector looks for more.
//
// Thread rules: one caller thread per object; no locks, no shared state except standard output,
// where each periodic search writes the line "DETECT".
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Landmark_Tracker/tracking/face_info.h"
#include "common/export.h"
#include "common/face_records.h"

class CGQInterfaceFaceDetect;
class CGQInterfaceLandMarkDetect;

LUMESSE_EXPORT extern const char qel_interface_Landmark_Tracker_Version[];

class LUMESSE_EXPORT CGQInterfaceTracking {
 public:
  CGQInterfaceTracking();
  ~CGQInterfaceTracking();
  CGQInterfaceTracking(const CGQInterfaceTracking&) = delete;
  CGQInterfaceTracking& operator=(const CGQInterfaceTracking&) = delete;

  // Sets up the detector, the landmark front end (`lmdmode`, up to maxFace slots) and the three
  // stores. The folders end with '/'. False, with everything released, when a model does not load
  // or a store cannot be allocated.
  bool Init(int maxFace, bool pFD, bool rFD, bool pLD, enGQLMDLevel lmdmode, char* faceModelDir,
            char* landmarkModelDir, bool stLD);
  void Release();

  // One preview frame's Y plane (width x height, stride width). Faces from minFace to maxFace
  // full-frame pixels are searched for. Returns the published faces that have landmarks, or -1 when
  // the tracker is not set up, the plane is missing or a side is below 1 or above 65535.
  int RunTrackingWithLandmark(unsigned char* y, int width, int height, int minFace, int maxFace,
                              enGQFDPyramidLevel pyramid, bool oneFacePerFrame);

  // Published faces, with and without landmarks.
  int getDetectedFaceNumber();
  int getMaxDetectedFaceNumber();
  // The k-th published face that has landmarks, or null.
  strGQFaceInfo* getGQFaceInfo(int k);
  // The frame orientation code of published record k, or -1 when it has no landmarks.
  int getFaceOrientation(int k);

  // Zeroes the known faces of `store` (boxes in frame pixels, scaled by the working copy's factor)
  // in a working-size plane. `scale` is not read.
  void blockFaceRegion(unsigned char* plane, int width, int height, void* store, float scale);
  void rotateFrame(unsigned char* src, int width, int height, unsigned char* dst, int orientation);
  // Copies a store's records into another, mapping boxes, points and key points back to the frame.
  void rotateFaceInfo(void* source, void* destination, int width, int height, int orientation);

  // Tracking with face boxes from the caller (full-frame pixels) in place of the own detector.
  // Returns the published count, or -1 as RunTrackingWithLandmark refuses a frame.
  int RunTrackingWithLandmarkExternalFD(unsigned char* y, int width, int height, strGQFaceROI* boxes,
                                        int boxCount, bool oneFacePerFrame);
  // Drops the caller's boxes centred on a known face and packs the others to the front.
  void blockFaceRegionExternalfd(strGQFaceROI* boxes, int& boxCount, void* store);
  // Reserved; does nothing and returns 0.
  int RunTrackingSelectedFace(unsigned char* y, int width, int height, int minFace, int maxFace,
                              enGQFDPyramidLevel pyramid);
  // Flips whether published face i is kept and resets its landmark slot, which the face then no
  // longer names; the new flag, or -1.
  int SetLandMarkTrackingOnOff(int face);
  int GetLandMarkTrackingOnOff(int face);

 private:
  LUMESSE_HIDDEN bool setUpWorkingFrames(int width, int height, bool withLog);
  // Whether an owned part (or, when framesNeeded, a working frame) is missing; logs which one.
  LUMESSE_HIDDEN bool partMissing(bool withLog, bool framesNeeded) const;
  // The start of every frame: the working frames on the first frame after Init, then the checks.
  // -1 when the frame is refused (no plane, a side below 1 or above 65535, a part missing), 0 for a
  // shape whose working copy has no rows (it holds no face), 1 to go on.
  LUMESSE_HIDDEN int startFrame(unsigned char* y, int width, int height, bool withLog);
  LUMESSE_HIDDEN int detectionWidth() const;
  LUMESSE_HIDDEN int detectionHeight() const;
  LUMESSE_HIDDEN int facesWithLandmarks();
  LUMESSE_HIDDEN void searchWithoutFaces(unsigned char* y, int width, int height, int minFace, int maxFace,
                                         enGQFDPyramidLevel pyramid, bool oneFacePerFrame);
  // Refreshes the landmarks of the flagged faces; `rebuildBoxes` redraws a newly detected face's box
  // from its points, `withLog` writes the step's trace lines.
  LUMESSE_HIDDEN void landmarkStep(unsigned char* y, int width, int height, bool rebuildBoxes, bool withLog);
  LUMESSE_HIDDEN void periodicSearch(unsigned char* y, int width, int height, int minFace, int maxFace,
                                     enGQFDPyramidLevel pyramid);
  // Keeps the published records 0..over-1 whose tracked flag is set, packed to the front; their
  // number.
  LUMESSE_HIDDEN int compact(int over);
  // Of two published faces whose centres each lie inside the other's box, drops the later one.
  LUMESSE_HIDDEN void dropDoubleTracks();
  LUMESSE_HIDDEN void updateFlags(int kept, bool oneFacePerFrame);
  LUMESSE_HIDDEN void dropFace(strGQFaceInfo& face);

  bool fdReady = false;
  bool lmdReady = false;
  std::unique_ptr<uint8_t[]> m_pDetectionFrame;
  std::unique_ptr<uint8_t[]> m_pResizedFrame;
  std::unique_ptr<CGQInterfaceFaceDetect> m_clsFDInterface;
  std::unique_ptr<CGQInterfaceLandMarkDetect> m_clsLMDInterface;
  std::unique_ptr<CGQInterfaceFaceInfo> m_clsFaceInfo;
  std::unique_ptr<CGQInterfaceFaceInfo> m_clsCurrFaceInfo;
  std::unique_ptr<CGQInterfaceFaceInfo> m_clsTrackingOnlyFaceInfo;
  int frameCounter = 0;
  int detectionInterval = 15;
  int workingLongSide = 960;
  int shortSide = 0;
  int workingWidth = 0;
  int workingHeight = 0;
  float upFactor = 0.0f;    // frame width / working width
  float downFactor = 0.0f;  // working width / frame width
  bool m_bInitFrame = false;
  int rotationIndex = 0;  // enGQFrameOrientation of the working copy; -1 before the first search
  int maxFaces = 0;
  std::vector<int32_t> m_pNPFlag;  // per published face: 1 refresh its landmarks in this frame
  enGQLMDLevel landmarkLevel = kLandmarkLevelContour;
};

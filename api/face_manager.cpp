#include "api/face_manager.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "Landmark_Tracker/face_detection/face_detect.h"
#include "Landmark_Tracker/landmark/landmark_detect.h"
#include "Landmark_Tracker/tracking/face_tracking.h"
#include "api/still_geometry.h"
#include "common/kernels/resize.h"
#include "common/orientation.h"
#include "common/parallel_bands.h"
#include "common/rounding.h"
#include "platform/log.h"
#include "platform/model_paths.h"

namespace lumesse {
namespace {

constexpr const char* kTag = "Lumesse";

constexpr int kPreviewFaceLimit = 3;
constexpr int kCaptureFaceLimit = 10;
constexpr int kPreviewMinFace = 140;  // full-frame pixels
constexpr int kPreviewMaxFace = 1000;
constexpr int kCaptureMinFace = 70;  // pixels of the working copy
constexpr enGQFDPyramidLevel kPreviewPyramid = 1;
constexpr enGQFDPyramidLevel kCapturePyramid = 2;
constexpr int kScaleBandRows = 64;  // the least rows of the working copy a band scales

// A model folder, or an empty text when memory for it is short.
std::string modelDir(std::string (*dir)()) {
  try {
    return dir();
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// A working plane, or none when memory is short.
std::unique_ptr<uint8_t[]> allocatePlane(size_t bytes) {
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes]);
}

// A detector entry after landmark location: the box as the front end left it and, for a face found
// frontal, a copy of its landmarks (working-copy pixels) in arrays of its own.
struct LocatedFace {
  strGQFaceROI box{};
  bool frontal = false;
  strGQFaceKeyPoint points[kContourPointCount]{};
  strGQFaceKeyPoint keys[kKeyPointCount]{};
  strGQFaceLandMark mark{};

  LocatedFace() {
    mark.points = points;
    mark.keyPoints13 = keys;
  }
  LocatedFace(const LocatedFace&) = delete;
  LocatedFace& operator=(const LocatedFace&) = delete;
};

}  // namespace
}  // namespace lumesse

using namespace lumesse;

FaceManager::FaceManager()
    : mTracker(std::make_unique<CGQInterfaceTracking>()),
      mFaceDetector(std::make_unique<CGQInterfaceFaceDetect>()),
      mLandmarkDetector(std::make_unique<CGQInterfaceLandMarkDetect>()) {}

FaceManager::~FaceManager() = default;

bool FaceManager::initialize() {
  if (!mTracker) {
    LUMESSE_LOGE(kTag, "mTracker is not created!");
    return false;
  }
  if (initialized) {
    LUMESSE_LOGE(kTag, "FaceManager is already initialized!");
    return false;
  }
  std::string fdDir = modelDir(platform::faceDetectorModelDir);
  if (fdDir.empty() || !mFaceDetector ||
      !mFaceDetector->Init4Cluster(kCaptureFaceLimit, false, false, fdDir.data())) {
    LUMESSE_LOGE(kTag, "mFaceDetector is not initialized!");
    return false;
  }
  std::string ldDir = modelDir(platform::landmarkModelDir);
  if (ldDir.empty() || !mLandmarkDetector ||
      !mLandmarkDetector->Init(true, ldDir.data(), kLandmarkLevelContour, 1, true)) {
    LUMESSE_LOGE(kTag, "mLandmarkDetector is not initialized!");
    return false;
  }
  // Without memory for them, fewer faces are located at once.
  stillLocators_.clear();
  try {
    for (int k = 1; k < laneCount(kCaptureFaceLimit); ++k) {
      auto locator = std::make_unique<CGQInterfaceLandMarkDetect>();
      if (!locator->InitShared(*mLandmarkDetector, 1)) break;
      stillLocators_.push_back(std::move(locator));
    }
  } catch (const std::bad_alloc&) {
    // The locators made so far serve.
  }
  initialized = true;
  return true;
}

bool FaceManager::setTracker(int width, int height) {
  if (width >= 1 && height >= 1 && mTracker) {
    trackWidth = width;
    trackerSet = true;
    trackHeight = height;
    std::string fdDir = modelDir(platform::faceDetectorModelDir);
    std::string ldDir = modelDir(platform::landmarkModelDir);
    const bool folders = !fdDir.empty() && !ldDir.empty();
    if (folders && mTracker->Init(kPreviewFaceLimit, false, false, false, kLandmarkLevelContour, fdDir.data(),
                                  ldDir.data(), true))
      return true;
    // Without its folders the set-up does not begin: the tracker is released as a failed set-up is.
    if (!folders) mTracker->Release();
  }
  LUMESSE_LOGE(kTag, "Tracker initialization is failed!");
  trackerSet = false;
  trackWidth = 0;
  trackHeight = 0;
  return false;
}

void FaceManager::release() {
  if (initialized) {
    mFaceDetector->Release();
    stillLocators_.clear();
    mLandmarkDetector->Release();
    if (trackerSet) {
      mTracker->Release();
      trackerSet = false;
    }
  }
  initialized = false;
}

bool FaceManager::runTracker(unsigned char* frame) {
  if (!initialized) return false;
  if (!trackerSet) {
    LUMESSE_LOGE(kTag, "Tracker is not set!");
    return false;
  }
  if (frame == nullptr) {
    LUMESSE_LOGE(kTag, "yData is NULL!");
    return false;
  }
  // -1 only when the tracker's working copy cannot be allocated: the frame is refused, as it is when
  // memory runs out inside the tracker's search or landmark steps.
  int tracked = -1;
  try {
    tracked = mTracker->RunTrackingWithLandmark(frame, trackWidth, trackHeight, kPreviewMinFace,
                                                kPreviewMaxFace, kPreviewPyramid, true);
  } catch (const std::bad_alloc&) {
    LUMESSE_LOGE(kTag, "Tracker cannot run for want of memory!");
    return false;
  }
  if (tracked < 0) {
    LUMESSE_LOGE(kTag, "Tracker working copy cannot be allocated!");
    return false;
  }
  const int n = mTracker->getDetectedFaceNumber();
  FaceInformation& block = previewFaces_.info();
  previewFaces_.reset(trackWidth, trackHeight);
  if (n < 1) {
    block.width = block.height = 0;
    return true;
  }
  const int orientation = mTracker->getFaceOrientation(0);
  int k = 0;
  for (int i = 0; i < n && k < kMaxFaceBlockFaces; ++i) {
    const strGQFaceInfo* face = mTracker->getGQFaceInfo(i);
    if (face == nullptr) break;
    strGQFaceLandMark& lm = block.landmarks[k];
    copyLandmarks(face->landmark, lm);
    const PitchYaw angles = pitchYawUpright(face->landmark.roll, face->landmark.pitch, face->landmark.yaw);
    lm.pitch = angles.pitch;
    lm.yaw = angles.yaw;
    block.rects[k] = face->sFaceROI;
    clampAndSquare(block.rects[k], block.width, block.height);
    ++k;
  }
  block.numFaces = k;
  block.orientation = orientation;
  return true;
}

bool FaceManager::runDetector(unsigned char* frame, int width, int height, int orientation) {
  if (!initialized || frame == nullptr) return false;
  if (orientation < 0 || orientation > 3) return false;
  // A side too long for the Q15 steps of the working copy's resize is refused as well.
  if (width > kernels::kMaxResizeSide || height > kernels::kMaxResizeSide) return false;
  // Memory that runs out on the way refuses the still before the capture block is touched.
  try {
    return detectStill(frame, width, height, orientation);
  } catch (const std::bad_alloc&) {
    LUMESSE_LOGE(kTag, "Still of %d x %d cannot be searched for want of memory!", width, height);
    return false;
  }
}

bool FaceManager::detectStill(unsigned char* frame, int width, int height, int orientation) {
  FaceInformation& block = captureFaces_.info();
  const StillWorkingCopy wc =
      (width >= 1 && height >= 1) ? stillWorkingCopy(width, height) : StillWorkingCopy{};
  if (wc.width < 1 || wc.height < 1) {
    // No still size, or a shape so thin that its working copy has no rows: no face.
    captureFaces_.reset(width, height);
    captureFaceCount = 0;
    return true;
  }
  const size_t planeBytes = static_cast<size_t>(wc.width) * static_cast<size_t>(wc.height);
  std::unique_ptr<uint8_t[]> scaled = allocatePlane(planeBytes);
  std::unique_ptr<uint8_t[]> turned = allocatePlane(planeBytes);
  if (!scaled || !turned) {
    LUMESSE_LOGE(kTag, "Working copy of %d x %d cannot be allocated!", wc.width, wc.height);
    return false;
  }
  // The working copy in bands of rows.
  forEachBand(0, wc.height - 1, kScaleBandRows, [&](int first, int last) {
    lumesse::kernels::resizeNearestRows<1>(frame, width, height, width, scaled.get(), wc.width, wc.height,
                                           wc.width, first, last);
  });
  rotateFrame(scaled.get(), wc.width, wc.height, turned.get(), orientation);
  const int detectWidth = swapsAxes(orientation) ? wc.height : wc.width;
  const int detectHeight = swapsAxes(orientation) ? wc.width : wc.height;

  const int maxFace = addHalfTruncate(static_cast<float>(wc.shortSide) * wc.scale);
  const int n = mFaceDetector->RunFaceDetection(turned.get(), detectWidth, detectHeight, kCaptureMinFace,
                                                maxFace, kCapturePyramid);
  // Every face is located at once, a lane per landmark front end; then the faces are taken in the
  // detector's order.
  std::vector<LocatedFace> located(static_cast<size_t>(std::max(n, 0)));
  const int lanes = std::min(laneCount(n), 1 + static_cast<int>(stillLocators_.size()));
  forEachLane(lanes, [&](int lane) {
    CGQInterfaceLandMarkDetect& locator = lane == 0 ? *mLandmarkDetector : *stillLocators_[lane - 1];
    for (int i = lane; i < n; i += lanes) {
      LocatedFace& f = located[i];
      f.box = mFaceDetector->m_pFaceROI[i];
      if (f.box.facepose == kHeadPoseNone) continue;
      const strGQFaceLandMark* lm =
          locator.RunDetectLandMark(turned.get(), detectWidth, detectHeight, &f.box, kImageUpright);
      f.frontal = lm != nullptr && lm->view == kHeadPoseFrontal;
      if (f.frontal) copyLandmarks(*lm, f.mark);
    }
  });

  captureFaces_.reset(width, height);
  int k = 0;
  for (int i = 0; i < n && k < kMaxFaceBlockFaces; ++i) {
    const LocatedFace& f = located[i];
    if (!f.frontal) continue;
    strGQFaceLandMark& out = block.landmarks[k];
    copyLandmarks(f.mark, out);
    for (int p = 0; p < out.numPoints; ++p)
      out.points[p] = stillPoint(f.points[p].x, f.points[p].y, wc.inverse, width, height, orientation);
    out.view = kHeadPoseFrontal;
    block.rects[k] = stillBox(f.box, wc.inverse, width, height, orientation);
    clampAndSquare(block.rects[k], width, height);
    ++k;
  }
  block.numFaces = k;
  captureFaceCount = k;
  return true;
}

int FaceManager::getTrackingFaceCount() const { return initialized ? previewFaces_.info().numFaces : -1; }

int FaceManager::getTrackingFaceOrientation() const {
  return initialized ? previewFaces_.info().orientation : -1;
}

int FaceManager::getDetectedFaceCount() const { return initialized ? captureFaceCount : -1; }

void FaceManager::getTrackingFacePosition(int index, int& left, int& top, int& right, int& bottom) const {
  if (index < 0 || index >= kMaxFaceBlockFaces) return;
  const strGQFaceROI& box = previewFaces_.info().rects[index];
  left = box.left;
  top = box.top;
  right = box.right;
  bottom = box.bottom;
}

/*
 * Drives the tracker frame by frame, handing work between the detector, the landmark front end and
 * three record stores. While the published store is empty, a frame goes to a detector search,
 * whose boxes are gathered in the current store and turned back into frame coordinates on the way
 * to the published one. Otherwise the flagged faces get new landmarks, a periodic search may add
 * faces, double tracks go, and the survivors are packed to the front. The refresh flags go by
 * record position and are set at the end of one frame for the next, so they must be rewritten
 * whenever records move. Init has to succeed before frames are accepted, and the first accepted
 * frame fixes the working size.
 */
#include "Landmark_Tracker/tracking/face_tracking.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "Landmark_Tracker/face_detection/face_detect.h"
#include "Landmark_Tracker/image_process/image_resize.h"
#include "Landmark_Tracker/landmark/landmark_detect.h"
#include "Landmark_Tracker/tracking/box_centre.h"
#include "Landmark_Tracker/tracking/tracking_log.h"
#include "common/int_range.h"
#include "common/kernels/resize.h"
#include "common/orientation.h"

// A const at namespace scope has internal linkage by default; the extern declaration in the header
// is what makes this symbol visible to other translation units.
const char qel_interface_Landmark_Tracker_Version[] = "LMT : 2016.09.22 : 2.002\n ";

using lumesse::tracking::boxFromPoints;
using lumesse::tracking::centreX;
using lumesse::tracking::centreY;
using lumesse::tracking::kTag;

namespace {

// A pointer as the traces print it: its low 32 bits in hex.
unsigned traceAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

// The cast is unchecked: the void* arguments of the public members must point to a
// CGQInterfaceFaceInfo, as any other type would be read as one.
CGQInterfaceFaceInfo* asStore(void* store) { return static_cast<CGQInterfaceFaceInfo*>(store); }

// Points on an edge count as outside, so a box of zero width or height contains nothing.
bool strictlyInside(int64_t x, int64_t y, const strGQFaceROI& b) {
  return b.left < x && x < b.right && b.top < y && y < b.bottom;
}

}  // namespace

// Constructor and destructor are defined here because the header only forward-declares the
// detector and landmark classes, and unique_ptr needs the complete types to delete them.
CGQInterfaceTracking::CGQInterfaceTracking() = default;

CGQInterfaceTracking::~CGQInterfaceTracking() { Release(); }

// Builds the parts in order of dependence: detector, landmark front end, published store, then the
// two stores shaped after it. Each failure path calls Release, so a false return leaves no part
// behind and every later frame is refused.
bool CGQInterfaceTracking::Init(int maxFace, bool pFD, bool rFD, bool pLD, enGQLMDLevel lmdmode,
                                char* faceModelDir, char* landmarkModelDir, bool stLD) {
  LUMESSE_LOGD(kTag, "LandmarkTracker init : Max %d pFD %d rFD %d pLD %d stLD %d lmdmode %d", maxFace, pFD,
               rFD, pLD, stLD, lmdmode);
  LUMESSE_LOGD(kTag, "%s", qel_interface_Landmark_Tracker_Version);
  // Lets Init be called again on a live object: the old parts go first, and the cleared
  // m_bInitFrame makes the next frame size its buffers afresh.
  Release();

  m_clsFDInterface.reset(new (std::nothrow) CGQInterfaceFaceDetect);
  m_clsLMDInterface.reset(new (std::nothrow) CGQInterfaceLandMarkDetect);
  // The && chain stops at the first failure, so the landmark models are not loaded when the
  // detector did not come up.
  const bool fdOk = m_clsFDInterface && m_clsFDInterface->Init(maxFace, pFD, rFD, faceModelDir);
  const bool lmdOk =
      fdOk && m_clsLMDInterface && m_clsLMDInterface->Init(pLD, landmarkModelDir, lmdmode, maxFace, stLD);
  if (!lmdOk) {
    Release();
    return false;
  }

  m_clsFaceInfo.reset(new (std::nothrow) CGQInterfaceFaceInfo);
  m_clsCurrFaceInfo.reset(new (std::nothrow) CGQInterfaceFaceInfo);
  m_clsTrackingOnlyFaceInfo.reset(new (std::nothrow) CGQInterfaceFaceInfo);
  if (!m_clsFaceInfo || !m_clsCurrFaceInfo || !m_clsTrackingOnlyFaceInfo ||
      !m_clsFaceInfo->Init(maxFace, pFD, rFD, pLD, lmdmode)) {
    Release();
    return false;
  }
  // The published store must already be initialised here, since the point room of the other two is
  // taken from its records.
  m_clsCurrFaceInfo->InitFromFaceInfo(m_clsFaceInfo.get());
  m_clsTrackingOnlyFaceInfo->InitFromFaceInfo(m_clsFaceInfo.get());
  // A copy that could not be allocated is left empty: the tracker cannot run on it.
  if (m_clsCurrFaceInfo->capacity() != m_clsFaceInfo->capacity() ||
      m_clsTrackingOnlyFaceInfo->capacity() != m_clsFaceInfo->capacity()) {
    Release();
    return false;
  }

  fdReady = fdOk;
  lmdReady = lmdOk;
  landmarkLevel = lmdmode;
  // The capacity actually obtained, not the requested maxFace, bounds every record and flag index
  // from here on.
  maxFaces = m_clsFaceInfo->capacity();
  try {
    m_pNPFlag.assign(static_cast<size_t>(maxFaces), -1);
  } catch (const std::bad_alloc&) {
    Release();
    return false;
  }
  LUMESSE_LOGD(kTag, "CGQInterfaceTracking : Init\tEnd");
  return fdReady && lmdReady;
}

// Works on a half-built object and when called twice, because each part is tested before use.
// frameCounter and rotationIndex are not reset here: setUpWorkingFrames sets the rotation on the
// first frame, and the first search sets the counter.
void CGQInterfaceTracking::Release() {
  LUMESSE_LOGD(kTag, "CGQInterfaceTracking : Release");
  if (m_clsFDInterface) m_clsFDInterface->Release();
  m_clsFDInterface.reset();
  if (m_clsLMDInterface) m_clsLMDInterface->Release();
  m_clsLMDInterface.reset();
  m_clsCurrFaceInfo.reset();
  m_clsTrackingOnlyFaceInfo.reset();
  m_clsFaceInfo.reset();
  m_pNPFlag.clear();
  maxFaces = 0;
  m_pDetectionFrame.reset();
  if (m_pResizedFrame) {
    LUMESSE_LOGD(kTag, "delete resizeFrame %x", traceAddress(m_pResizedFrame.get()));
    m_pResizedFrame.reset();
  }
  shortSide = 0;
  m_bInitFrame = false;
  workingLongSide = 960;
  fdReady = false;
  lmdReady = false;
  LUMESSE_LOGD(kTag, "CGQInterfaceTracking : Release End");
}

// Derives the working size and both scale factors from the frame. A 1280x720 frame gives 960x540
// with upFactor 1.333 and downFactor 0.75; a 720x1280 frame gives 540x960 with the same factors.
// The factors come from the widths alone but serve both axes.
bool CGQInterfaceTracking::setUpWorkingFrames(int width, int height, bool withLog) {
  using lumesse::tracking::kRunPrefix;
  // The search advances the index before using it, so -1 makes the first search run with
  // orientation 0.
  rotationIndex = -1;
  const float longSide = static_cast<float>(workingLongSide);
  if (width < height) {
    workingHeight = workingLongSide;
    workingWidth = static_cast<int>(static_cast<unsigned>(longSide * (static_cast<float>(width) / height)));
    shortSide = workingWidth;
  } else {
    workingWidth = workingLongSide;
    workingHeight = static_cast<int>(static_cast<unsigned>(longSide * (static_cast<float>(height) / width)));
    shortSide = workingHeight;
  }
  upFactor = static_cast<float>(width) / static_cast<float>(workingWidth);
  downFactor = static_cast<float>(workingWidth) / static_cast<float>(width);

  if (m_pDetectionFrame && withLog) LUMESSE_LOGD(kTag, "%sm_pDetectionFrame delete", kRunPrefix);
  m_pDetectionFrame.reset();
  if (m_pResizedFrame && withLog) LUMESSE_LOGD(kTag, "%sm_pResizedFrame delete", kRunPrefix);
  m_pResizedFrame.reset();
  // A shape so thin that the working copy has no rows or columns gets no frames: it holds no face.
  if (workingWidth < 1 || workingHeight < 1) {
    m_bInitFrame = true;
    return true;
  }

  // One size serves both buffers in every orientation, because a quarter turn swaps the sides and
  // keeps the number of bytes.
  const size_t bytes = static_cast<size_t>(workingWidth) * static_cast<size_t>(workingHeight);
  if (withLog) LUMESSE_LOGD(kTag, "%screate m_pDetectionFrame", kRunPrefix);
  m_pDetectionFrame.reset(new (std::nothrow) uint8_t[bytes]);
  if (withLog)
    LUMESSE_LOGD(kTag, "%snew : m_pDetectionFrame %x", kRunPrefix, traceAddress(m_pDetectionFrame.get()));
  if (withLog) LUMESSE_LOGD(kTag, "%screate m_pResizedFrame", kRunPrefix);
  m_pResizedFrame.reset(new (std::nothrow) uint8_t[bytes]);
  if (withLog)
    LUMESSE_LOGD(kTag, "%snew : m_pResizedFrame %x", kRunPrefix, traceAddress(m_pResizedFrame.get()));
  // Frames that cannot be allocated are tried again on the next frame.
  if (!m_pDetectionFrame || !m_pResizedFrame) return false;
  if (withLog) LUMESSE_LOGD(kTag, "%sm_bInitFrame true", kRunPrefix);
  // Set only once both buffers exist; until then startFrame repeats the whole set-up on each
  // frame.
  m_bInitFrame = true;
  return true;
}

// An empty m_pNPFlag counts as a missing part, so code behind this check can rely on maxFaces
// being at least 1.
bool CGQInterfaceTracking::partMissing(bool withLog, bool framesNeeded) const {
  const char* missing = nullptr;
  if (!m_clsFDInterface)
    missing = "m_clsFDInterface == null";
  else if (!m_clsLMDInterface)
    missing = "m_clsLMDInterface == null";
  else if (!m_clsCurrFaceInfo)
    missing = "m_clsCurrFaceInfo == null";
  else if (!m_clsTrackingOnlyFaceInfo)
    missing = "m_clsTrackingOnlyFaceInfo == null";
  else if (!m_clsFaceInfo)
    missing = "m_clsFaceInfo == null";
  else if (m_pNPFlag.empty())
    missing = "m_pNPFlag == null";
  else if (framesNeeded && !m_pDetectionFrame)
    missing = "m_pDetectionFrame == null";
  else if (framesNeeded && !m_pResizedFrame)
    missing = "m_pResizedFrame == null";
  if (missing != nullptr && withLog) LUMESSE_LOGD(kTag, "%s%s", lumesse::tracking::kRunPrefix, missing);
  return missing != nullptr;
}

int CGQInterfaceTracking::startFrame(unsigned char* y, int width, int height, bool withLog) {
  // A frame of no size, or with a side too long for the working copy's resize, is refused before it
  // can fix the working size until the next Init.
  if (width < 1 || height < 1 || width > lumesse::kernels::kMaxResizeSide ||
      height > lumesse::kernels::kMaxResizeSide)
    return -1;
  // The result is not needed here: after a failed allocation the buffers are null, and partMissing
  // below refuses the frame.
  if (!m_bInitFrame) setUpWorkingFrames(width, height, withLog);
  // The working sizes mean something only once m_bInitFrame is set. A shape without rows owns no
  // buffers, so their absence must not count as a missing part.
  const bool noRows = m_bInitFrame && (workingWidth < 1 || workingHeight < 1);
  if (y == nullptr || partMissing(withLog, !noRows)) return -1;
  return noRows ? 0 : 1;
}

// The detector must be given the sides of the turned plane: a 960x540 working copy becomes 540x960
// when the orientation swaps the axes. Call this only after rotationIndex has been chosen for the
// frame.
int CGQInterfaceTracking::detectionWidth() const {
  return lumesse::swapsAxes(rotationIndex) ? workingHeight : workingWidth;
}

int CGQInterfaceTracking::detectionHeight() const {
  return lumesse::swapsAxes(rotationIndex) ? workingWidth : workingHeight;
}

// count is a public field of the store, so it is cut to maxFaces before it bounds the loop;
// getFaceInfo would return null beyond the capacity.
int CGQInterfaceTracking::facesWithLandmarks() {
  int n = 0;
  const int count = std::min(m_clsFaceInfo->count, maxFaces);
  for (int i = 0; i < count; ++i) {
    if (m_clsFaceInfo->getFaceInfo(i)->landmark.view != kHeadPoseNone) ++n;
  }
  return n;
}

// Runs either a search or a tracking pass, never both from scratch. A face found by the search
// starts without landmarks and gets them in a later frame's landmark step, so the published count
// can be above the value returned here.
int CGQInterfaceTracking::RunTrackingWithLandmark(unsigned char* y, int width, int height, int minFace,
                                                  int maxFace, enGQFDPyramidLevel pyramid,
                                                  bool oneFacePerFrame) {
  LUMESSE_LOGD(kTag, "%sY %x, %dx%d, min %d, max %d, pyramid %d, %d", lumesse::tracking::kRunPrefix,
               traceAddress(y), width, height, minFace, maxFace, pyramid, oneFacePerFrame);
  const int start = startFrame(y, width, height, true);
  if (start <= 0) return start;

  if (m_clsFaceInfo->count <= 0) {
    searchWithoutFaces(y, width, height, minFace, maxFace, pyramid, oneFacePerFrame);
  } else {
    // Must come before the periodic search and the packing: m_pNPFlag still matches the record
    // positions of the previous frame, and both of those steps move records.
    landmarkStep(y, width, height, false, true);
    if (frameCounter % detectionInterval == 0) periodicSearch(y, width, height, minFace, maxFace, pyramid);
    LUMESSE_LOGD(kTag, "%sEstimate and adjust face region", lumesse::tracking::kRunPrefix);
    dropDoubleTracks();
    LUMESSE_LOGD(kTag, "%sinformation update", lumesse::tracking::kRunPrefix);
    // Removes the records dropped by the landmark step and by dropDoubleTracks. If none is left
    // the count becomes 0, and the next frame searches again in the next orientation.
    const int kept = compact(m_clsFaceInfo->count);
    // Advanced before updateFlags, which picks the face of the next frame from the new value.
    ++frameCounter;
    updateFlags(kept, oneFacePerFrame);
  }
  return facesWithLandmarks();
}

void CGQInterfaceTracking::searchWithoutFaces(unsigned char* y, int width, int height, int minFace,
                                              int maxFace, enGQFDPyramidLevel pyramid, bool oneFacePerFrame) {
  using lumesse::tracking::kRunPrefix;
  // Cycles through 0, 1, 2, 3 and back to 0, one step per search. Once a search finds faces the
  // index stays put, and landmark detection and the periodic searches go on using that
  // orientation.
  rotationIndex = (rotationIndex + 1) % 4;
  LUMESSE_LOGD(kTag, "%sPrevious Face 0", kRunPrefix);
  Resize_NN(y, width, height, m_pResizedFrame.get(), workingWidth, workingHeight);
  rotateFrame(m_pResizedFrame.get(), workingWidth, workingHeight, m_pDetectionFrame.get(), rotationIndex);
  // Saturating: a caller's limit near the end of the int range scaled up stays the largest size.
  const int minSize = lumesse::truncateToInt(static_cast<float>(minFace) * downFactor);
  const int maxSize = lumesse::truncateToInt(downFactor * static_cast<float>(maxFace));
  std::fill(m_pNPFlag.begin(), m_pNPFlag.end(), -1);

  LUMESSE_LOGD(kTag, "%sPrevious Face --> Face Detection", kRunPrefix);
  int k = m_clsFDInterface->RunFaceDetection(m_pDetectionFrame.get(), detectionWidth(), detectionHeight(),
                                             minSize, maxSize, pyramid);
  // A negative result from the detector counts as no faces, and a larger one than the stores can
  // hold is cut to their capacity.
  k = std::clamp(k, 0, maxFaces);
  // Starts at 1 because 0 is a multiple of the interval and would make the very next frame a
  // periodic one.
  frameCounter = 1;

  LUMESSE_LOGD(kTag, "%sPrevious Face --> ROI compensation", kRunPrefix);
  if (k >= 1) {
    for (int i = 0; i < k; ++i) m_pNPFlag[i] = oneFacePerFrame ? 0 : 1;
    // With one face per frame, record 0 has the first turn; updateFlags passes the turn on
    // afterwards.
    m_pNPFlag[0] = 1;
  }
  for (int i = 0; i < k; ++i) {
    const strGQFaceROI& found = m_clsFDInterface->m_pFaceROI[i];
    // Clears what an earlier search left in the record. The resulting view of -1 is what sends the
    // face down the detection branch of landmarkStep.
    m_clsCurrFaceInfo->setFaceInfoZero(i);
    strGQFaceInfo& rec = *m_clsCurrFaceInfo->getFaceInfo(i);
    // Scales to full-frame size, cutting the fraction: with upFactor 1.333 a left edge of 101
    // becomes 134. The box still lies in the turned plane at this point.
    rec.sFaceROI.left = static_cast<int>(static_cast<float>(found.left) * upFactor);
    rec.sFaceROI.right = static_cast<int>(static_cast<float>(found.right) * upFactor);
    rec.sFaceROI.top = static_cast<int>(static_cast<float>(found.top) * upFactor);
    rec.sFaceROI.bottom = static_cast<int>(static_cast<float>(found.bottom) * upFactor);
    rec.sFaceROI.facepose = found.facepose;
    rec.sFaceROI.faceroll = found.faceroll;
    rec.tracked = 1;
  }
  m_clsCurrFaceInfo->count = k;
  // Needs a separate source store because the boxes change coordinate system here, from the turned
  // plane to the delivered frame that landmarkStep works in.
  rotateFaceInfo(m_clsCurrFaceInfo.get(), m_clsFaceInfo.get(), width, height, rotationIndex);
  LUMESSE_LOGD(kTag, "%sPrevious Face --> END", kRunPrefix);
}

// Empties the record in place and does not move the others, so loops over the store can go on. The
// slot is given back before engineIndex is overwritten, and the points are cleared while numPoints
// still tells how many there are. The facialID stays until compact clears the record.
void CGQInterfaceTracking::dropFace(strGQFaceInfo& face) {
  // A dropped face gives its landmark slot back, so the slot can serve a newcomer.
  if (face.landmark.engineIndex >= 0) m_clsLMDInterface->setZeroLandMark(face.landmark.engineIndex);
  // numPoints may already be -1 for a face without landmarks; the max with 0 below turns that into
  // an empty fill.
  const int n = std::min(face.landmark.numPoints, face.pointRoom);
  if (face.landmark.points != nullptr)
    std::fill_n(face.landmark.points, std::max(n, 0), strGQFaceKeyPoint{-1, -1});
  if (face.landmark.keyPoints13 != nullptr)
    std::fill_n(face.landmark.keyPoints13, kKeyPointCount, strGQFaceKeyPoint{-1, -1});
  face.tracked = 0;
  face.landmark.engineIndex = -1;
  // A negative count tells copyFaceInfo that there are no points to copy.
  face.landmark.numPoints = -1;
  face.landmark.view = kHeadPoseNone;
  face.sFaceROI = strGQFaceROI{-1, -1, -1, -1, -1, -1};
}

namespace {

// The trace lines of the landmark step: per kind of step, on an ordinary and on a periodic frame.
struct StepMessages {
  const char* start;
  const char* success;
  const char* failure;
};
// Entry 0 is for an ordinary frame, entry 1 for a periodic one.
constexpr StepMessages kTrackingMessages[2] = {
    {"Landmark tracking", "Landmark detection --> Success :  update information",
     "Landmark detection --> Fail :  update information"},
    {"Landmark tracking (Detection interval)",
     "Landmark tracking (Detection interval) : Success --> Update information",
     "Landmark tracking (Detection interval) : Fail --> Update information"}};
constexpr StepMessages kDetectionMessages[2] = {
    {"Landmark detection", "Landmark detection --> Success :  update information",
     "Landmark detection --> Fail :  update information"},
    {"Landmark detection (Detection interval)",
     "Landmark detection (Detection interval) : Success --> Update information",
     "Landmark detection (Detection interval) : Fail --> Update information"}};

// Takes a landmark slot's result into a tracker record, as many points as the record has room for.
void takeLandmarks(const strGQFaceLandMark& from, strGQFaceInfo& to) {
  copyLandmarkRecord(from, to.landmark, to.pointRoom);
}

}  // namespace

// Handles the records whose flag and tracked are both 1. A face with a known view is followed
// through its slot; one without gets a fresh detection in its box and, on success, a facial ID.
// Failure of either kind drops the face at once, without a second try.
void CGQInterfaceTracking::landmarkStep(unsigned char* y, int width, int height, bool rebuildBoxes,
                                        bool withLog) {
  using lumesse::tracking::kRunPrefix;
  const bool periodic = frameCounter % detectionInterval == 0;
  if (!periodic) {
    if (withLog) LUMESSE_LOGD(kTag, "%sTracking Time", kRunPrefix);
  } else {
    std::puts("DETECT");
  }
  const enGQImageOrientation imageOrientation = lumesse::imageOrientationFor(rotationIndex);
  const int n = std::min(m_clsFaceInfo->count, maxFaces);
  for (int j = 0; j < n; ++j) {
    strGQFaceInfo& face = *m_clsFaceInfo->getFaceInfo(j);
    if (m_pNPFlag[j] != 1 || face.tracked != 1) continue;
    const bool known = face.landmark.view != kHeadPoseNone;
    const StepMessages& msg = (known ? kTrackingMessages : kDetectionMessages)[periodic ? 1 : 0];
    if (withLog) LUMESSE_LOGD(kTag, "%s%s", kRunPrefix, msg.start);
    // A local copy, so the slot number detectLandmark writes does not touch the record directly;
    // the record is filled from the slot's result below.
    int slot = face.landmark.engineIndex;
    bool ok;
    if (known) {
      ok = m_clsLMDInterface->trackLandmark(y, width, height, &face.sFaceROI, slot);
    } else {
      ok = m_clsLMDInterface->detectLandmark(y, width, height, &face.sFaceROI, &slot, imageOrientation);
      if (ok) face.facialID = m_clsFaceInfo->getEmptyFacialID();
    }
    // A reported success still has to yield a readable slot; a null result is treated like a
    // failed step.
    const strGQFaceLandMark* result = ok ? m_clsLMDInterface->landmarks(slot) : nullptr;
    if (result != nullptr) {
      if (withLog) LUMESSE_LOGD(kTag, "%s%s", kRunPrefix, msg.success);
      takeLandmarks(*result, face);
      if (rebuildBoxes && !known) boxFromPoints(face, landmarkLevel);
    } else {
      if (withLog) LUMESSE_LOGD(kTag, "%s%s", kRunPrefix, msg.failure);
      dropFace(face);
    }
  }
}

// Packs by copying out to the scratch store and back. With tracked flags 1, 0, 1, records 0 and 2
// end up as 0 and 1 and the result is 2. Everything behind the kept records is cleared, including
// records at or beyond `over`. The scratch store keeps its copy of the survivors, which
// periodicSearch builds on.
int CGQInterfaceTracking::compact(int over) {
  CGQInterfaceFaceInfo& published = *m_clsFaceInfo;
  CGQInterfaceFaceInfo& scratch = *m_clsTrackingOnlyFaceInfo;
  scratch.count = 0;
  for (int i = 0; i < maxFaces; ++i) scratch.setFaceInfoZero(i);
  int kept = 0;
  const int limit = std::min(over, maxFaces);
  for (int i = 0; i < limit; ++i) {
    strGQFaceInfo* face = published.getFaceInfo(i);
    // Records are copied with copyFaceInfo because a plain struct assignment would also copy the
    // array pointers and leave two records sharing one set of points.
    if (face->tracked == 1) copyFaceInfo(face, scratch.getFaceInfo(kept++));
  }
  for (int i = 0; i < maxFaces; ++i) published.setFaceInfoZero(i);
  for (int i = 0; i < kept; ++i) copyFaceInfo(scratch.getFaceInfo(i), published.getFaceInfo(i));
  published.count = kept;
  scratch.count = kept;
  return kept;
}

// Adds newcomers behind the faces already known. compact must run first: it leaves the survivors
// in records 0..kept-1 of the scratch store and cleared records after them, ready for the new
// boxes.
void CGQInterfaceTracking::periodicSearch(unsigned char* y, int width, int height, int minFace, int maxFace,
                                          enGQFDPyramidLevel pyramid) {
  using lumesse::tracking::kRunPrefix;
  LUMESSE_LOGD(kTag, "%sCopy only validated faces", kRunPrefix);
  const int kept = compact(maxFaces);

  LUMESSE_LOGD(kTag, "%sFill zeros on input frame where validated faces' regions", kRunPrefix);
  Resize_NN(y, width, height, m_pResizedFrame.get(), workingWidth, workingHeight);
  // Blanking comes before the turn because the known boxes are in delivered-frame coordinates,
  // which match the unturned working copy. Without it the detector would report the known faces
  // again.
  blockFaceRegion(m_pResizedFrame.get(), workingWidth, workingHeight, m_clsFaceInfo.get(), upFactor);
  rotateFrame(m_pResizedFrame.get(), workingWidth, workingHeight, m_pDetectionFrame.get(), rotationIndex);

  LUMESSE_LOGD(kTag, "%sRun face detection in order to find new faces", kRunPrefix);
  // With no free record there is nothing to search for; compact has already published the
  // survivors.
  if (kept >= maxFaces) return;
  const int found = m_clsFDInterface->RunFaceDetection(
      m_pDetectionFrame.get(), detectionWidth(), detectionHeight(),
      lumesse::truncateToInt(static_cast<float>(minFace) / upFactor),
      lumesse::truncateToInt(static_cast<float>(maxFace) / upFactor), pyramid);
  // With 5 records, 3 of them kept, at most 2 of the detector's boxes are taken.
  const int m = std::clamp(found, 0, maxFaces - kept);
  CGQInterfaceFaceInfo& scratch = *m_clsTrackingOnlyFaceInfo;
  for (int i = 0; i < m; ++i) {
    strGQFaceROI box = m_clsFDInterface->m_pFaceROI[i];
    box.left = static_cast<int>(static_cast<float>(box.left) * upFactor);
    box.right = static_cast<int>(static_cast<float>(box.right) * upFactor);
    box.top = static_cast<int>(static_cast<float>(box.top) * upFactor);
    box.bottom = static_cast<int>(static_cast<float>(box.bottom) * upFactor);
    strGQFaceInfo& rec = *scratch.getFaceInfo(kept + i);
    // The box is scaled up first, since the mapping back from the turned plane is given the full
    // frame's width and height.
    rec.sFaceROI = lumesse::deliveredBox(box, width, height, rotationIndex);
    rec.tracked = 1;
    rec.landmark.engineIndex = -1;
  }
  scratch.count = kept + m;
  if (scratch.count > 0) {
    for (int i = 0; i < scratch.count; ++i)
      copyFaceInfo(scratch.getFaceInfo(i), m_clsFaceInfo->getFaceInfo(i));
    m_clsFaceInfo->count = scratch.count;
  }
}

// Both centres have to match, so a small face inside a large box survives. Spans 0..100 and
// 10..110 have centres 50 and 60, each inside the other, and count as one face on that axis; spans
// 0..100 and 0..20 do not, because 50 lies outside the small one.
void CGQInterfaceTracking::dropDoubleTracks() {
  const int n = std::min(m_clsFaceInfo->count, maxFaces);
  for (int i = 0; i < n; ++i) {
    const strGQFaceInfo& a = *m_clsFaceInfo->getFaceInfo(i);
    if (a.tracked != 1) continue;
    for (int j = i + 1; j < n; ++j) {
      strGQFaceInfo& b = *m_clsFaceInfo->getFaceInfo(j);
      // Skips faces dropped earlier, whose boxes are all -1. The lower record wins, which favours
      // known faces over newcomers, as the latter are appended behind them.
      if (b.tracked != 1) continue;
      if (strictlyInside(centreX(a.sFaceROI), centreY(a.sFaceROI), b.sFaceROI) &&
          strictlyInside(centreX(b.sFaceROI), centreY(b.sFaceROI), a.sFaceROI))
        dropFace(b);
    }
  }
}

// Gives each kept face its turn: with 3 faces and frameCounter 7, record 7 % 3 = 1 is refreshed in
// the next frame. Without oneFacePerFrame all kept faces are flagged.
void CGQInterfaceTracking::updateFlags(int kept, bool oneFacePerFrame) {
  // Guards the modulo below against zero. The old flags may stay, as the search that follows an
  // empty store rewrites them.
  if (kept <= 0) return;
  std::fill(m_pNPFlag.begin(), m_pNPFlag.end(), -1);
  for (int i = 0; i < kept; ++i) m_pNPFlag[i] = oneFacePerFrame ? 0 : 1;
  if (oneFacePerFrame) m_pNPFlag[frameCounter % kept] = 1;
}

int CGQInterfaceTracking::getDetectedFaceNumber() { return m_clsFaceInfo ? m_clsFaceInfo->count : 0; }

int CGQInterfaceTracking::getMaxDetectedFaceNumber() { return m_clsFaceInfo ? m_clsFaceInfo->capacity() : 0; }

// Here k counts only faces with landmarks. If record 0 has none and record 1 has, k = 0 returns
// record 1.
strGQFaceInfo* CGQInterfaceTracking::getGQFaceInfo(int k) {
  if (!m_clsFaceInfo || k < 0) return nullptr;
  const int count = std::min(m_clsFaceInfo->count, maxFaces);
  for (int i = 0; i < count; ++i) {
    strGQFaceInfo* face = m_clsFaceInfo->getFaceInfo(i);
    // The order of the test matters: k goes down only for records that have landmarks.
    if (face->landmark.view != kHeadPoseNone && k-- == 0) return face;
  }
  return nullptr;
}

// Here k is a record index, unlike the k of getGQFaceInfo; the two differ as soon as a record
// without landmarks lies in front.
int CGQInterfaceTracking::getFaceOrientation(int k) {
  const strGQFaceLandMark* lm = m_clsFaceInfo ? m_clsFaceInfo->getFaceLandMarkKeyPoint(k) : nullptr;
  if (lm == nullptr) return -1;
  const int r = CGQInterfaceFaceInfo::getOrientationFromKeyPoints(lm->keyPoints13, lm->view);
  // The store counts 0 as tops right; the frame code counts it as tops left.
  return r == 0 ? 2 : (r == 2 ? 0 : r);
}

// Scales by downFactor, so the plane must be an unturned working copy. With downFactor 0.5, a box
// from 400 to 600 blanks columns 200 to 299.
void CGQInterfaceTracking::blockFaceRegion(unsigned char* plane, int width, int height, void* store,
                                           float /*scale*/) {
  CGQInterfaceFaceInfo* faces = asStore(store);
  // A plane without rows or columns has nothing to blank (and no last row or column to stop at).
  if (plane == nullptr || faces == nullptr || width < 1 || height < 1) return;
  // Saturating, so that a bound scaled beyond the int range still lies on its side of the plane.
  const auto scaled = [&](int v) { return lumesse::truncateToInt(static_cast<float>(v) * downFactor); };
  const int count = std::min(faces->count, faces->capacity());
  for (int i = 0; i < count; ++i) {
    const strGQFaceROI& b = faces->getFaceInfo(i)->sFaceROI;
    const int l = std::max(scaled(b.left), 0);
    const int t = std::max(scaled(b.top), 0);
    // The bounds are exclusive and stop at width - 1 and height - 1, so the last column and row
    // keep their pixels.
    const int r = std::min(scaled(b.right), width - 1);
    const int bottom = std::min(scaled(b.bottom), height - 1);
    // Catches boxes wholly beside the plane, for which r - l would be zero or negative. A box
    // above or below it simply gives the row loop nothing to do.
    if (r <= l) continue;
    for (int row = t; row < bottom; ++row)
      std::fill_n(plane + static_cast<size_t>(row) * static_cast<size_t>(width) + l, r - l, uint8_t{0});
  }
}

void CGQInterfaceTracking::rotateFrame(unsigned char* src, int width, int height, unsigned char* dst,
                                       int orientation) {
  lumesse::rotatePlane(src, width, height, dst, orientation);
}

// Within the class this name hides the free rotateFaceInfo, so unqualified calls from members land
// here and have the 13 key points mapped as well.
void CGQInterfaceTracking::rotateFaceInfo(void* source, void* destination, int width, int height,
                                          int orientation) {
  if (source == nullptr || destination == nullptr) return;
  lumesse::copyRotatedFaceRecords(*asStore(source), *asStore(destination), width, height, orientation, true);
}

/*
 * Keeps, for each face slot, a landmark record in whole pixels and a ring of ten earlier records
 * on top of one VLCHPE_Interface engine. Detection starts the engine's tracks from a face box,
 * copies the engine's output record into the slot and fills the ring with it. Tracking advances a
 * slot by one frame: a nearly still face adds its result to the ring, while a moved or turned one
 * refills it. With the stabilizer on, the current points then become the ring's mean. Init or
 * InitShared has to succeed first, and an engine step that fails empties the slot.
 */
#include "Landmark_Tracker/landmark/landmark_detect.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "Landmark_Tracker/landmark/hpe_interface.h"
#include "common/int_range.h"
#include "common/rounding.h"
#include "platform/log.h"

namespace {

constexpr const char* kTag = "KRVFaceEngine_krvGQInterfaceLandMarkDetect";
// updateFaceInfoLandmarkStabilizer divides its sums by a literal 10.0, so this length and that
// divisor have to change together.
constexpr int kHistoryLength = 10;
// A tracked result whose points moved less than this on average (pixels per coordinate) from the
// compared history entry joins the ring.
constexpr float kStillDifference = 3.0f;

// Engine quarter turns (counter-clockwise) for an image orientation.
int engineOrientation(enGQImageOrientation orientation) {
  switch (orientation) {
    case kImageTopsLeft:
      return 1;
    case kImageTopsRight:
      return 3;
    case kImageUpsideDown:
      return 2;
    default:
      // Upright, and any value not listed above, so the engine gets only orientations inside its
      // 0..3 range.
      return 0;
  }
}

// Engine view for a box: the view plus 16 per step of 45 degrees of roll (frontal faces only).
int engineView(const strGQFaceROI& box) {
  switch (box.facepose) {
    case kHeadPoseFrontal:
      // faceroll counts steps of 45 degrees: 1 gives 16 x 1 = 16 and 7 gives 16 x 7 = 112. Any
      // other roll is dropped and the box goes in as plain view 0.
      if (box.faceroll == 1) return 16;
      if (box.faceroll == 7) return 112;
      return 0;
    case kHeadPoseLeftProfile:
      return 1;
    case kHeadPoseRightProfile:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

const char qel_interface_Landmark_Detector_Version[] = "LMD : 2016.09.22 : 2.001\n ";

// A landmark record together with the storage its two pointers name.
struct CGQInterfaceLandMarkDetect::Record {
  // Sized once in the constructor and never resized afterwards, because mark.points and
  // mark.keyPoints13 point into these two vectors.
  std::vector<strGQFaceKeyPoint> points;
  std::vector<strGQFaceKeyPoint> keys;
  strGQFaceLandMark mark{};

  explicit Record(int pointRoom) : points(pointRoom), keys(kKeyPointCount) {
    mark.points = points.data();
    mark.keyPoints13 = keys.data();
  }
  // A copied record's mark would still point into the storage of the record it came from.
  Record(const Record&) = delete;
  Record& operator=(const Record&) = delete;

  // Copies the values (not the pointers) of another record, as record copies always do.
  void assign(const strGQFaceLandMark& from) {
    // Bounded by the source's count and by the room here. A shorter source, such as 24 profile
    // points over 35 frontal ones, leaves the old tail in place beyond numPoints.
    for (int i = 0; i < from.numPoints && i < static_cast<int>(points.size()); ++i)
      points[i] = from.points[i];
    for (int i = 0; i < kKeyPointCount; ++i) keys[i] = from.keyPoints13[i];
    // engineIndex is not among the copied values; refillHistory sets it separately.
    mark.view = from.view;
    mark.numPoints = from.numPoints;
    mark.roll = from.roll;
    mark.pitch = from.pitch;
    mark.yaw = from.yaw;
  }

  // The empty state: points and key points (-1, -1), no view, no count, angles -1.
  void clear() {
    // Has to run before numPoints is zeroed below, since the count tells how many points to reset.
    for (int i = 0; i < mark.numPoints && i < static_cast<int>(points.size()); ++i) points[i] = {-1, -1};
    for (auto& k : keys) k = {-1, -1};
    mark.view = kHeadPoseNone;
    mark.numPoints = 0;
    mark.engineIndex = -1;
    mark.roll = mark.pitch = mark.yaw = -1.0f;
  }
};

// One face's state. The records live on the heap and cannot be copied, so a pointer to the current
// mark handed to a caller stays valid until Release, even if the Slot itself is moved.
struct CGQInterfaceLandMarkDetect::Slot {
  std::unique_ptr<Record> current;
  std::vector<std::unique_ptr<Record>> history;
  // Results written to the ring since its last refill; the next one goes to entry historyCount %
  // 10.
  int historyCount = 0;

  explicit Slot(int pointRoom) : current(std::make_unique<Record>(pointRoom)) {
    for (int k = 0; k < kHistoryLength; ++k) history.push_back(std::make_unique<Record>(pointRoom));
  }

  // The current record followed by the ten history records.
  std::vector<Record*> records() {
    std::vector<Record*> all{current.get()};
    for (auto& h : history) all.push_back(h.get());
    return all;
  }

  // Makes all ten entries equal to the current record, so a mean taken right after it carries
  // nothing of earlier frames.
  void refillHistory() {
    for (auto& h : history) {
      h->assign(current->mark);
      h->mark.engineIndex = current->mark.engineIndex;
    }
    historyCount = 0;
  }
};

CGQInterfaceLandMarkDetect::CGQInterfaceLandMarkDetect() = default;

CGQInterfaceLandMarkDetect::~CGQInterfaceLandMarkDetect() { Release(); }

bool CGQInterfaceLandMarkDetect::Init(bool profile, char* modelDir, enGQLMDLevel level, int maxFaces,
                                      bool stabilizer) {
  LUMESSE_LOGD(kTag, "%s", qel_interface_Landmark_Detector_Version);
  LUMESSE_LOGD(kTag, "CGQInterfaceLandMarkDetect : Init profile[%d]", profile ? 1 : 0);
  // Comes before the argument check, so a refused Init also drops an earlier set-up.
  Release();
  if (maxFaces < 1 || modelDir == nullptr) {
    LUMESSE_LOGD(kTag, "CGQInterfaceLandMarkDetect : Init\t Fail");
    return false;
  }
  profile_ = profile;
  stabilizer_ = stabilizer;
  maxFaces_ = maxFaces;

  level_ = level;
  // Memory that runs out on the way fails the set-up as a model that does not load would.
  try {
    engine_ = std::make_unique<VLCHPE_Interface>();
    m_bInitSuccess =
        engine_->Init(profile ? 1 : 0, level == kLandmarkLevelContour ? 1 : 0, maxFaces, modelDir) != 0;
    if (m_bInitSuccess) makeSlots(maxFaces);
  } catch (const std::bad_alloc&) {
    // Some slots may already exist at this point; the Release below clears them together with the
    // engine.
    m_bInitSuccess = false;
  }
  if (!m_bInitSuccess) {
    LUMESSE_LOGD(kTag, "CGQInterfaceLandMarkDetect : Init\t Fail");
    Release();
    return false;
  }
  LUMESSE_LOGD(kTag, "CGQInterfaceLandMarkDetect : Init\tEnd");
  return true;
}

bool CGQInterfaceLandMarkDetect::InitShared(const CGQInterfaceLandMarkDetect& loaded, int maxFaces) {
  // `loaded` has to be another detector: after this call the object itself would no longer count
  // as set up.
  Release();
  if (!loaded.m_bInitSuccess || maxFaces < 1) return false;
  profile_ = loaded.profile_;
  stabilizer_ = loaded.stabilizer_;
  level_ = loaded.level_;
  maxFaces_ = maxFaces;
  try {
    engine_ = std::make_unique<VLCHPE_Interface>();
    // Only the model tables are shared, and they are reference counted, so `loaded` may be
    // released before this detector.
    m_bInitSuccess = engine_->initShared(*loaded.engine_, maxFaces) != 0;
    if (m_bInitSuccess) makeSlots(maxFaces);
  } catch (const std::bad_alloc&) {
    m_bInitSuccess = false;
  }
  if (!m_bInitSuccess) {
    Release();
    return false;
  }
  return true;
}

// A record per slot and its history, empty, with room for the level's points.
void CGQInterfaceLandMarkDetect::makeSlots(int maxFaces) {
  const int pointRoom = level_ == kLandmarkLevelContour ? kContourPointCount : kKeyPointCount;
  slots_.reserve(maxFaces);
  for (int s = 0; s < maxFaces; ++s) {
    slots_.emplace_back(pointRoom);
    Slot& slot = slots_.back();
    for (Record* r : slot.records()) {
      // Starts at the full room rather than 0, so that the first clear() reaches every point.
      r->mark.numPoints = pointRoom;
      r->mark.view = kHeadPoseNone;
      r->mark.engineIndex = -1;
    }
  }
}

void CGQInterfaceLandMarkDetect::Release() {
  LUMESSE_LOGD(kTag, "---- Call Release LMD");
  m_bInitSuccess = false;
  level_ = 0;
  slots_.clear();
  if (engine_) engine_->Release();
  engine_.reset();
  maxFaces_ = 0;
  LUMESSE_LOGD(kTag, "---- Call Release LMD   End");
}

// The counts are those the engine reports for its own track points. Any other view or level gives
// 0, and copyEngineResult then copies just the key points and angles.
int CGQInterfaceLandMarkDetect::pointCountFor(int view) const {
  const bool profileView = view == kHeadPoseLeftProfile || view == kHeadPoseRightProfile;
  if (level_ == kLandmarkLevelKeyPoints) return view == kHeadPoseFrontal ? 13 : (profileView ? 11 : 0);
  if (level_ == kLandmarkLevelContour) return view == kHeadPoseFrontal ? 35 : (profileView ? 24 : 0);
  return 0;
}

// Points (truncated towards zero), key points and angles of the engine's record into the slot.
void CGQInterfaceLandMarkDetect::copyEngineResult(int slot, int view) {
  const VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& out = engine_->outputRecord(slot);
  strGQFaceLandMark& mark = slots_[slot].current->mark;
  mark.numPoints = pointCountFor(view);
  for (int i = 0; i < mark.numPoints; ++i)
    mark.points[i] = {lumesse::truncateToInt(out.points[i].x), lumesse::truncateToInt(out.points[i].y)};
  for (int i = 0; i < kKeyPointCount; ++i)
    mark.keyPoints13[i] = {lumesse::truncateToInt(out.posePoints[i].x),
                           lumesse::truncateToInt(out.posePoints[i].y)};
  mark.pitch = out.rx;
  mark.yaw = out.ry;
  mark.roll = out.rz;
}

bool CGQInterfaceLandMarkDetect::extractLandMark(unsigned char* y, int width, int height, strGQFaceROI* box,
                                                 int slot, enGQImageOrientation orientation) {
  if (!m_bInitSuccess) {
    LUMESSE_LOGD(kTag, "LMD LMD LMD : extractLandMark : m_bInitSuccess is false\n");
    return false;
  }
  // The refusals up to the slot check leave the slot as it was, with a running track still going.
  if (box == nullptr || box->facepose == kHeadPoseNone) {
    LUMESSE_LOGD(kTag, "LMD LMD LMD : extractLandMark : sfaceinfo->sFaceROI.facepose is INVALID\n");
    return false;
  }
  if (!validSlot(slot)) {
    LUMESSE_LOGD(kTag, "Wrong Engine Index\n");
    return false;
  }
  // From here on the slot's earlier face is gone, whether or not the new detection succeeds.
  setZeroLandMark(slot);
  // A box too large for int sizes goes on as one the engine refuses.
  const int boxWidth = lumesse::saturateToInt(int64_t{box->right} - box->left);
  // A height of 2^32 - 1, from top -2^31 to bottom 2^31 - 1, becomes 2^31 - 1, which is over the
  // engine's coordinate limit of 2^20.
  const int boxHeight = lumesse::saturateToInt(int64_t{box->bottom} - box->top);
  const int r = engine_->caHPE_RunDetection(y, width, height, slot, box->left, box->top, boxWidth, boxHeight,
                                            engineOrientation(orientation), engineView(*box));
  if (r == 0) {
    setZeroLandMark(slot);
    return false;
  }
  // The view the engine settled on, not the pose given in the box, decides how many points are
  // copied, and it is written back to the box.
  const int view = engine_->outputRecord(slot).view;
  copyEngineResult(slot, view);
  LUMESSE_LOGD(kTag, "LMD LMD LMD : Success to find landmark points : view %d\n", view);

  Slot& s = slots_[slot];
  s.current->mark.view = view;
  s.current->mark.engineIndex = slot;
  box->facepose = view;
  // Needs view and engineIndex already set, as both are copied into the ring.
  s.refillHistory();
  return true;
}

bool CGQInterfaceLandMarkDetect::detectLandmark(unsigned char* y, int width, int height, strGQFaceROI* box,
                                                int* slot, enGQImageOrientation orientation) {
  if (slot == nullptr) return false;
  int s = *slot;
  // The engine returns -1 when every slot is tracking, which the next check turns into a failure.
  // A slot named by the caller is used even if it is busy, and its face is replaced.
  if (s == -1 && m_bInitSuccess) s = engine_->caHPE_getEmptyPoseID();
  if (s < 0) {
    LUMESSE_LOGD(kTag, "Wrong Engine Index or no empty engine index\n");
    return false;
  }
  // On failure *slot keeps its value, so a caller that passed -1 still holds -1.
  if (!extractLandMark(y, width, height, box, s, orientation)) return false;
  *slot = s;
  return true;
}

strGQFaceLandMark* CGQInterfaceLandMarkDetect::RunDetectLandMark(unsigned char* y, int width, int height,
                                                                 strGQFaceROI* box,
                                                                 enGQImageOrientation orientation) {
  // Uses slot 0 every time, so each call replaces the face and the record that the previous call
  // returned.
  if (!extractLandMark(y, width, height, box, 0, orientation)) return nullptr;
  return &slots_[0].current->mark;
}

bool CGQInterfaceLandMarkDetect::trackLandmark(unsigned char* y, int width, int height, strGQFaceROI* box,
                                               int slot) {
  // The engine's query also refuses a slot out of range, which guards the slots_ accesses below.
  if (!m_bInitSuccess || !engine_->caHPE_isTrackingPose(slot)) return false;
  if (engine_->caHPE_RunTracking(y, width, height, slot) == 0) {
    setZeroLandMark(slot);
    if (stabilizer_) updateFaceInfoLandmarkStabilizer(slot);
    return false;
  }
  Slot& s = slots_[slot];
  strGQFaceLandMark& mark = s.current->mark;
  const VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& out = engine_->outputRecord(slot);
  const int v = out.view;
  if (v == kHeadPoseFrontal || v == kHeadPoseLeftProfile || v == kHeadPoseRightProfile) mark.view = v;
  copyEngineResult(slot, mark.view);
  mark.engineIndex = slot;

  if (box != nullptr) {
    // The rectangle comes from the engine's result for this frame; the stabilizer does not smooth
    // it.
    box->left = out.x;
    box->right = lumesse::saturateToInt(int64_t{out.x} + out.width);
    box->top = out.y;
    box->bottom = lumesse::saturateToInt(int64_t{out.y} + out.height);
    box->facepose = v;
  }

  // The entry compared is the one about to be overwritten: the oldest of the ring.
  const int k = s.historyCount % kHistoryLength;
  // After a refill the first ten frames are compared with the refill frame, so slow drift adds up.
  // Points moving 1 pixel a frame in x and y differ by 1.0, then 2.0, then 3.0, and the third
  // frame refills the ring.
  const strGQFaceLandMark& h = s.history[k]->mark;
  if (h.view == v) {
    // In 64 bits, as the ring's sums below: points far out of the frame must not overflow them.
    int64_t sum = 0;
    for (int i = 0; i < mark.numPoints; ++i)
      sum += std::abs(int64_t{mark.points[i].x} - h.points[i].x) +
             std::abs(int64_t{mark.points[i].y} - h.points[i].y);
    // Each point adds two coordinates: 13 points with a sum of 52 give 52 / 26 = 2.0 and join the
    // ring, while a sum of 78 gives 3.0 and does not.
    const float d = static_cast<float>(sum) / static_cast<float>(2 * mark.numPoints);
    LUMESSE_LOGD(kTag, "aveDiffPoint : %.2f\n", static_cast<double>(d));
    if (d < kStillDifference) {
      // Stored before the averaging below overwrites the current points, so the ring holds
      // measured positions and means never feed back into it.
      setFaceInfoLandmarkStabilizer(slot, k);
      s.historyCount += 1;
      if (stabilizer_) updateFaceInfoLandmarkStabilizer(slot);
      return true;
    }
  }
  // The face moved or its view changed: older positions would make the mean lag behind, and
  // another view has a different number of points.
  s.refillHistory();
  if (stabilizer_) updateFaceInfoLandmarkStabilizer(slot);
  return true;
}

int CGQInterfaceLandMarkDetect::getPoseView(int slot) {
  if (!m_bInitSuccess || !validSlot(slot)) return -1;
  // Reads the engine's record, whose view caHPE_setNewPose does not reset, so a view returned here
  // does not prove that the slot is still tracking.
  return engine_->outputRecord(slot).view;
}

strGQFaceLandMark* CGQInterfaceLandMarkDetect::landmarks(int slot) {
  // A slot without a face also yields a record, marked by view kHeadPoseNone.
  return validSlot(slot) ? &slots_[slot].current->mark : nullptr;
}

void CGQInterfaceLandMarkDetect::setZeroLandMark(int slot) {
  if (!validSlot(slot)) {
    LUMESSE_LOGD(kTag, "Wrong Engine Index\n");
    return;
  }
  // Drops the engine's tracks too, so caHPE_getEmptyPoseID can offer the slot again. historyCount
  // stays as it is until the next detection's refill sets it to 0.
  engine_->caHPE_setNewPose(slot);
  Slot& s = slots_[slot];
  s.current->clear();
  for (auto& h : s.history) h->clear();
}

void CGQInterfaceLandMarkDetect::setFaceInfoLandmarkStabilizer(int slot, int k) {
  if (!validSlot(slot) || k < 0 || k >= kHistoryLength) return;
  Slot& s = slots_[slot];
  s.history[k]->assign(s.current->mark);
}

void CGQInterfaceLandMarkDetect::updateFaceInfoLandmarkStabilizer(int slot) {
  if (!validSlot(slot)) return;
  Slot& s = slots_[slot];
  // Only points and key points are averaged; view and angles stay those of the latest frame.
  strGQFaceLandMark& mark = s.current->mark;
  // Nine entries at x = 100 and one at 110 sum to 1010 and give 101.
  auto mean = [](int64_t sum) { return lumesse::addHalfTruncate(static_cast<double>(sum) / 10.0); };
  for (int i = 0; i < mark.numPoints; ++i) {
    int64_t sx = 0, sy = 0;
    for (const auto& h : s.history) {
      sx += h->points[i].x;
      sy += h->points[i].y;
    }
    mark.points[i] = {mean(sx), mean(sy)};
  }
  for (int i = 0; i < kKeyPointCount; ++i) {
    int64_t sx = 0, sy = 0;
    for (const auto& h : s.history) {
      sx += h->keys[i].x;
      sy += h->keys[i].y;
    }
    mark.keyPoints13[i] = {mean(sx), mean(sy)};
  }
}

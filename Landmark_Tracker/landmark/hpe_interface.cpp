#include "Landmark_Tracker/landmark/hpe_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "Landmark_Tracker/Src_PoseOverall/FeatureCalculation.h"
#include "Landmark_Tracker/Src_PoseOverall/contour/contour_tracker.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_tracker.h"
#include "platform/log.h"

namespace {

constexpr const char* kTag = "KRVFaceEngine_krvHPEInterface";
constexpr int kPosePatch = 80;
constexpr int kContourPatch = 128;
// Boxes beyond this many pixels from the origin are refused: every sum of coordinates then stays
// far inside int range.
constexpr int kCoordinateLimit = 1 << 20;

// A box (x, y, w, h) whose every sum of coordinates stays inside int range.
bool boxInRange(int x, int y, int w, int h) {
  for (const int v : {x, y, w, h})
    if (v <= -kCoordinateLimit || v >= kCoordinateLimit) return false;
  return true;
}

bool finitePoints(const VLPRX13PT_KEY_POINT_2D* p, int n) {
  for (int i = 0; i < n; ++i)
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
  return true;
}

}  // namespace

VLCHPE_Interface::VLCHPE_Interface() = default;

VLCHPE_Interface::~VLCHPE_Interface() { Release(); }

// --- model tables ----------------------------------------------------------------------------

namespace {

// The engine's own set of a model, made when first wanted.
lumesse::LandmarkModelSet& ownSet(std::shared_ptr<lumesse::LandmarkModelSet>& set,
                                  lumesse::LandmarkModel model) {
  if (!set) set = std::make_shared<lumesse::LandmarkModelSet>(model);
  return *set;
}

}  // namespace

// The tables that a side's trackers are bound to (and that engines sharing them read) are never
// replaced under them: while the side is bound, a view is not loaded again.
bool VLCHPE_Interface::loadmodelpose(char* folder, int view) {
  if (!poseTrackers_.empty()) return false;
  try {
    return ownSet(poseModels_, lumesse::LandmarkModel::kPose).load(folder, view);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool VLCHPE_Interface::loadmodelcontour(char* folder, int view) {
  if (!contourTrackers_.empty()) return false;
  try {
    return ownSet(contourModels_, lumesse::LandmarkModel::kContour).load(folder, view);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// The tables are freed with the last engine that holds them.
void VLCHPE_Interface::freePoseSide() {
  for (auto& t : poseTrackers_) t->ReleaseModel();
  poseTrackers_.clear();
  poseModels_.reset();
}

void VLCHPE_Interface::freeContourSide() {
  for (auto& t : contourTrackers_) t->ReleaseModel();
  contourTrackers_.clear();
  contourModels_.reset();
}

// Every contour track starts from a pose track: without the pose side the contour side goes too,
// and nothing is served.
void VLCHPE_Interface::releaseRegressionPose() {
  poseOn_ = poseOnly_ = contourOn_ = false;
  freePoseSide();
  freeContourSide();
  poseDescriptor_.reset();
  contourDescriptor_.reset();
}

// Without the contour side the engine is one of the pose model alone, whose steps fill and report
// the pose result.
void VLCHPE_Interface::releaseRegressionSeperate() {
  contourOn_ = false;
  poseOnly_ = poseOn_;
  for (auto& r : records_) r.pointCount = 13;
  freeContourSide();
  contourDescriptor_.reset();
}

// --- set-up ----------------------------------------------------------------------------------

namespace {

// One side of the engine (pose or contour): a tracker per slot, the views' tables (loaded from the
// folder, or those of `shared`), the side's descriptor object set up for its patch size, every
// tracker bound to them.
template <class Tracker, class Descriptor>
bool bindSide(std::vector<std::unique_ptr<Tracker>>& trackers, std::unique_ptr<Descriptor>& descriptor,
              std::shared_ptr<lumesse::LandmarkModelSet>& models,
              const std::shared_ptr<lumesse::LandmarkModelSet>* shared, lumesse::LandmarkModel model,
              int slots, int views, int patch, bool profile, char* folder) {
  for (int s = 0; s < slots; ++s) trackers.push_back(std::make_unique<Tracker>());
  if (shared != nullptr) {
    models = *shared;
    if (!models) return false;
  } else {
    models = std::make_shared<lumesse::LandmarkModelSet>(model);
    for (int v = 0; v < views; ++v)
      if (!models->load(folder, v)) return false;
  }
  descriptor = std::make_unique<Descriptor>();
  if (descriptor->Init(patch, patch) == 0) return false;
  for (auto& t : trackers)
    if (!t->InitModel(descriptor.get(), !profile, folder, models->levels(), models->means(),
                      models->pointCounts()))
      return false;
  return true;
}

}  // namespace

bool VLCHPE_Interface::bindPoseSide(char* folder, const VLCHPE_Interface* loaded) {
  poseViewCount_ = profile_ ? kViews : 1;
  freePoseSide();
  return bindSide(poseTrackers_, poseDescriptor_, poseModels_, loaded ? &loaded->poseModels_ : nullptr,
                  lumesse::LandmarkModel::kPose, maxFaces_, poseViewCount_, kPosePatch, profile_, folder);
}

bool VLCHPE_Interface::bindContourSide(char* folder, const VLCHPE_Interface* loaded) {
  contourViewCount_ = profile_ ? kViews : 1;
  freeContourSide();
  return bindSide(contourTrackers_, contourDescriptor_, contourModels_,
                  loaded ? &loaded->contourModels_ : nullptr, lumesse::LandmarkModel::kContour, maxFaces_,
                  contourViewCount_, kContourPatch, profile_, folder);
}

void VLCHPE_Interface::setUpSlots(int maxFaces) {
  maxFaces_ = maxFaces;
  axisBuffers_.assign(maxFaces, {});
  records_.assign(maxFaces, VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT{});
  for (auto& r : records_) r.pointCount = contourOn_ ? 35 : 13;
}

int VLCHPE_Interface::Init(VLHPE_OPTION_POSECHANGE posechange, VLHPE_OPTION_FEATURE feature, int maxFaces,
                           char* folder) {
  profile_ = posechange == 1;
  if (maxFaces < 1 || folder == nullptr) {
    Release();
    return 0;
  }
  if (feature == 1) {
    contourOn_ = true, poseOn_ = true, poseOnly_ = false;
  } else if (feature == 0) {
    contourOn_ = false, poseOn_ = true, poseOnly_ = true;
  }
  return setUp(maxFaces, folder, nullptr);
}

int VLCHPE_Interface::initShared(const VLCHPE_Interface& loaded, int maxFaces) {
  if (maxFaces < 1 || !loaded.poseOn_ || !loaded.poseModels_) {
    Release();
    return 0;
  }
  profile_ = loaded.profile_;
  contourOn_ = loaded.contourOn_, poseOn_ = loaded.poseOn_, poseOnly_ = loaded.poseOnly_;
  return setUp(maxFaces, nullptr, &loaded);
}

// The slots and both sides; memory that runs out on the way fails the set-up as a model that does
// not load would, with everything released.
int VLCHPE_Interface::setUp(int maxFaces, char* folder, const VLCHPE_Interface* loaded) {
  try {
    setUpSlots(maxFaces);
    return bindSides(folder, loaded);
  } catch (const std::bad_alloc&) {
    Release();
    profile_ = contourOn_ = poseOn_ = poseOnly_ = false;
    poseDescriptor_.reset();
    contourDescriptor_.reset();
    return 0;
  }
}

// Both sides bound (the tables read from `folder` or shared with `loaded`); the result flags of Init.
int VLCHPE_Interface::bindSides(char* folder, const VLCHPE_Interface* loaded) {
  if (poseOn_ && !bindPoseSide(folder, loaded)) {
    // The contour side (an earlier set-up's, sized for its slots) goes with the pose side, and no
    // query reaches a tracker.
    profile_ = false;
    releaseRegressionPose();
    return 0;
  }
  // No model chosen (an engine never set up, given a choice other than 0 and 1): nothing is loaded.
  if (!poseOn_) return 0;
  if (!contourOn_) {
    poseOnly_ = true;
    return (profile_ ? kHpeProfileFlag : 0) | kHpePoseFlag;
  }
  if (!bindContourSide(folder, loaded)) {
    // The set-up fails; the pose side stays loaded and the engine is one of the pose model alone.
    releaseRegressionSeperate();
    return 0;
  }
  return (profile_ ? kHpeProfileFlag : 0) | kHpePoseFlag | kHpeContourFlag;
}

void VLCHPE_Interface::Release() {
  LUMESSE_LOGD(kTag, "VLCHPE_Interface : Release");
  axisBuffers_.clear();
  freeContourSide();
  freePoseSide();
  records_.clear();
  poseViewCount_ = contourViewCount_ = 0;
  maxFaces_ = 0;
}

// --- detection -------------------------------------------------------------------------------

void VLCHPE_Interface::copyPoseResult(int slot) {
  const VLC3DPoseASMRegressionTrackingCls& pose = *poseTrackers_[slot];
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& r = records_[slot];
  std::copy_n(pose.m_ptResult, 13, r.posePoints);
  r.view = pose.m_nCurrentView;
  r.rx = pose.m_fHeadAngles[0];
  r.ry = pose.m_fHeadAngles[1];
  r.rz = pose.m_fHeadAngles[2];
}

// The point list of the pose model alone: the 13 key points, or the 11 that a profile measures.
void VLCHPE_Interface::fillPoseOnlyPoints(int slot) {
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& r = records_[slot];
  if (r.view == 0) {
    std::copy_n(r.posePoints, 13, r.points);
    return;
  }
  std::fill_n(r.points, 13, VLPRX13PT_KEY_POINT_2D{0.0f, 0.0f});
  poseTrackers_[slot]->view(r.view).GetPoseChangeKeyPt(r.posePoints, r.points);
}

int VLCHPE_Interface::extractLandmark(unsigned char* image, int width, int height, int slot, int x, int y,
                                      int w, int h, int view) {
  if (!validSlot(slot) || !poseOn_ || !boxInRange(x, y, w, h)) return 0;
  VLC3DPoseASMRegressionTrackingCls& pose = *poseTrackers_[slot];
  // A box the similarity cannot be fitted to leaves the track unstarted, and a contour track that
  // cannot follow the pose points the pose track too: the detection fails with the slot idle, an
  // earlier face's tracks dropped as well.
  if (!pose.CreateNewTrackingFace(VLMultiFace_Rect{x, y, x + w, y + h}, view, image, width, height, 0) ||
      !finitePoints(pose.m_ptResult, 13)) {
    caHPE_setNewPose(slot);
    return 0;
  }
  copyPoseResult(slot);
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& r = records_[slot];
  int flags;
  if (contourOn_) {
    VLC3DFaceCotourASMRegressionTrackingCls& contour = *contourTrackers_[slot];
    contour.CreateNewTrackingFace(pose.m_nCurrentView, image, width, height, pose.m_ptResult);
    if (!contour.isTracked()) {
      caHPE_setNewPose(slot);
      return 0;
    }
    std::copy_n(contour.resultPoints(), 35, r.points);
    flags = kHpePoseFlag | kHpeContourFlag;
  } else {
    fillPoseOnlyPoints(slot);
    flags = kHpePoseFlag;
  }
  r.tracked = 1;
  r.flags = flags;
  convertPointtoRect(records_.data(), slot, false);
  return flags;
}

int VLCHPE_Interface::caHPE_RunDetection(unsigned char* y, int width, int height, int slot, int x, int yTop,
                                         int w, int h, VLHPE_OPTION_ORIENTATION orientation,
                                         VLHPE_OPTION_VIEW view) {
  if (!validSlot(slot)) return 0;
  const bool profileView = view == 1 || view == 2;
  const bool servable = poseOn_ && (!profileView || profile_);
  const bool sane = y != nullptr && width >= 2 && height >= 2 && w > 0 && h > 0 && orientation >= 0 &&
                    orientation <= 3 && boxInRange(x, yTop, w, h) && width < kCoordinateLimit &&
                    height < kCoordinateLimit;
  if (!servable || !sane) {
    caHPE_setNewPose(slot);
    return 0;
  }
  int r;
  if ((view == 0 || profileView) && orientation == 0) {
    r = extractLandmark(y, width, height, slot, x, yTop, w, h, view);
  } else {
    r = rotatedDetection(y, width, height, slot, x, yTop, w, h, orientation, view);
    if (r != 0) setRotatedPoint(records_[slot], slot);
  }
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& rec = records_[slot];
  if (r == 0) {
    caHPE_setNewPose(slot);
    rec.tracked = 0;
    return 0;
  }
  if (rec.view != 0 && contourOn_ && rec.pointCount > 24)
    std::fill(rec.points + 24, rec.points + rec.pointCount, VLPRX13PT_KEY_POINT_2D{0.0f, 0.0f});
  return r;
}

int VLCHPE_Interface::caHPE_RunDetection_allpose(unsigned char* image, int width, int height, int x, int y,
                                                 int w, int h) {
  constexpr int slot = 0;
  if (!validSlot(slot)) return 0;
  if (!poseOn_ || !profile_) {
    records_[slot].flags = 0;
    convertPointtoRect(records_.data(), slot, true);
    return 0;
  }
  // A frame or box that no view can start from fails as one where every view lost its track.
  if (image == nullptr || width < 2 || height < 2 || w <= 0 || h <= 0 || !boxInRange(x, y, w, h)) {
    caHPE_setNewPose(slot);
    convertPointtoRect(records_.data(), slot, true);
    return 0;
  }
  VLC3DPoseASMRegressionTrackingCls& pose = *poseTrackers_[slot];
  int best = -1;
  float bestSimilarity = 0.0f;
  VLPRX13PT_KEY_POINT_2D bestPoints[13];
  float bestAngles[3] = {};
  for (int v = 0; v < kViews; ++v) {
    pose.CreateNewTrackingFace(VLMultiFace_Rect{x, y, x + w, y + h}, v, image, width, height, 0);
    similarity_[v] = 0.0f;
    const bool held = pose.m_bTracked && pose.TrackFaceKeyPoint(image, width, height, &similarity_[v]);
    const float s = held ? similarity_[v] : 0.0f;
    if (held && (best < 0 || s > bestSimilarity)) {
      best = v;
      bestSimilarity = s;
      std::copy_n(pose.m_ptResult, 13, bestPoints);
      std::copy_n(pose.m_fHeadAngles, 3, bestAngles);
    }
  }
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& r = records_[slot];
  // No view kept its track, or the contour track cannot follow the winner's points: the slot is
  // left idle, an earlier face's contour track dropped as well.
  if (best < 0) {
    pose.CreateNewTrackingFace(VLMultiFace_Rect{x, y, x + w, y + h}, 0, image, width, height, 0);
    caHPE_setNewPose(slot);
    return 0;
  }
  // The tracker holds the track of the last view tried: the winner's is started again, and the same
  // steps on the same image give the same track.
  if (best != kViews - 1) {
    pose.CreateNewTrackingFace(VLMultiFace_Rect{x, y, x + w, y + h}, best, image, width, height, 0);
    pose.TrackFaceKeyPoint(image, width, height, &similarity_[best]);
  }
  r.view = best;
  std::copy_n(bestPoints, 13, r.posePoints);
  r.rx = bestAngles[0], r.ry = bestAngles[1], r.rz = bestAngles[2];
  r.tracked = 1;
  int flags = kHpePoseFlag;
  if (contourOn_) {
    VLC3DFaceCotourASMRegressionTrackingCls& contour = *contourTrackers_[slot];
    contour.CreateNewTrackingFace(best, image, width, height, r.posePoints);
    if (!contour.isTracked()) {
      caHPE_setNewPose(slot);
      return 0;
    }
    std::copy_n(contour.resultPoints(), 35, r.points);
    flags |= kHpeContourFlag;
  } else {
    fillPoseOnlyPoints(slot);
  }
  r.flags = flags;
  convertPointtoRect(records_.data(), slot, false);
  return flags;
}

// --- tracking --------------------------------------------------------------------------------

int VLCHPE_Interface::caHPE_RunTracking(unsigned char* y, int width, int height, int slot) {
  if (!validSlot(slot)) return 0;
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT& r = records_[slot];
  if (!poseOn_) {
    r.tracked = 0;
    return 0;
  }
  VLC3DPoseASMRegressionTrackingCls& pose = *poseTrackers_[slot];
  const bool sane =
      y != nullptr && width >= 2 && height >= 2 && width < kCoordinateLimit && height < kCoordinateLimit;
  if (pose.m_bTracked) {
    // A frame that cannot be read loses the pose track, as any failed step does.
    const bool ok = sane && pose.TrackFaceKeyPoint(y, width, height, &similarity_[pose.m_nCurrentView]) &&
                    finitePoints(pose.m_ptResult, 13);
    if (ok) {
      copyPoseResult(slot);
      int flags = 0;
      bool held = true;
      if (poseOnly_) {
        fillPoseOnlyPoints(slot);
        flags = kHpePoseFlag;
      } else if (contourOn_) {
        VLC3DFaceCotourASMRegressionTrackingCls& contour = *contourTrackers_[slot];
        held = contour.isTracked() &&
               contour.TrackFaceKeyPoint(y, width, height, pose.m_nCurrentView, 0, &r, 0) != 0;
        if (held) {
          std::copy_n(contour.resultPoints(), 35, r.points);
          flags = kHpeContourFlag;
        } else {
          contour.SetNewTrackState();
        }
      }
      if (held) {
        r.flags = flags;
        r.tracked = 1;
        convertPointtoRect(records_.data(), slot, false);
        return flags;
      }
    } else {
      pose.SetNewTrackState();
      r.tracked = 0;
    }
  }
  if (poseOnly_) pose.SetNewTrackState();
  if (contourOn_) contourTrackers_[slot]->SetNewTrackState();
  r.flags = 0;
  r.tracked = 0;
  convertPointtoRect(records_.data(), slot, true);
  return 0;
}

// --- small operations ------------------------------------------------------------------------

bool VLCHPE_Interface::caHPE_isTrackingPose(int slot) {
  return validSlot(slot) && poseOn_ && poseTrackers_[slot]->m_bTracked;
}

int VLCHPE_Interface::caHPE_isTrackingFace(int slot) {
  if (!validSlot(slot)) return 0;
  const int contour = (contourOn_ && contourTrackers_[slot]->isTracked()) ? kHpeContourFlag : 0;
  if (!poseOn_) return contour;
  return (poseTrackers_[slot]->m_bTracked ? kHpePoseFlag : 0) + contour;
}

int VLCHPE_Interface::caHPE_getEmptyPoseID() {
  for (int s = 0; s < maxFaces_; ++s)
    if (caHPE_isTrackingFace(s) == 0) return s;
  return -1;
}

int VLCHPE_Interface::caHPE_getPoseID(int x, int y) {
  for (int s = 0; s < maxFaces_; ++s) {
    const auto& r = records_[s];
    if (r.x < x && x < int64_t{r.x} + r.width && r.y < y && y < int64_t{r.y} + r.height) return s;
  }
  return -1;
}

float* VLCHPE_Interface::caHPE_getTrackPoint(int slot, int* count) {
  if (count != nullptr) *count = 0;
  if (!validSlot(slot) || count == nullptr) return nullptr;
  if (poseOnly_ && poseTrackers_[slot]->m_bTracked) {
    *count = poseTrackers_[slot]->m_nCurrentView != 0 ? 11 : 13;
    return &records_[slot].posePoints[0].x;
  }
  if (contourOn_ && contourTrackers_[slot]->isTracked()) {
    *count = contourTrackers_[slot]->currentView() != 0 ? 24 : 35;
    return &records_[slot].points[0].x;
  }
  return nullptr;
}

void VLCHPE_Interface::caHPE_setNewPose(int slot) {
  if (!validSlot(slot)) return;
  if (poseOn_ && slot < static_cast<int>(poseTrackers_.size())) poseTrackers_[slot]->SetNewTrackState();
  if (contourOn_ && slot < static_cast<int>(contourTrackers_.size()))
    contourTrackers_[slot]->SetNewTrackState();
  records_[slot].flags = 0;
  records_[slot].tracked = 0;
}

// Both trackers continue from points mapped back into the frame. The pose tracker takes its view's
// own subset of the 13 key points, in that view's order.
int VLCHPE_Interface::setRotatedPoint(VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT record, int slot) {
  if (!validSlot(slot)) return 0;
  if (poseOn_) {
    VLC3DPoseASMRegressionTrackingCls& pose = *poseTrackers_[slot];
    const int view = pose.m_nCurrentView;
    VLPRX13PT_KEY_POINT_2D own[13] = {};
    pose.view(view).GetPoseChangeKeyPt(record.posePoints, own);
    pose.SetPrevPoint(own);
  }
  if (contourOn_) contourTrackers_[slot]->SetPrevPoint(record.points);
  return 0;
}

void VLCHPE_Interface::caHPE_convertSDMtoAAM(VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT*) {}

#include "Landmark_Tracker/tracking/face_info.h"

#include <algorithm>
#include <bitset>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/orientation.h"
#include "platform/log.h"

namespace {

constexpr const char* kTag = "krvGQInterfaceFaceInfo";
constexpr strGQFaceKeyPoint kNoPoint = {-1, -1};

int pointRoomForLevel(enGQLMDLevel level) {
  if (level == kLandmarkLevelKeyPoints) return kKeyPointCount;
  if (level == kLandmarkLevelContour) return kContourPointCount;
  return 0;
}

// The state of a record that holds no face yet.
void setEmpty(strGQFaceInfo& record, int numPoints) {
  record.sFaceROI = {-1, -1, -1, -1, -1, 0};
  record.landmark.view = kHeadPoseNone;
  record.landmark.numPoints = numPoints;
  record.landmark.roll = record.landmark.pitch = record.landmark.yaw = -1.0f;
  record.landmark.engineIndex = -1;
  std::fill_n(record.attributes, 3, -1);
  record.featureVector = nullptr;
  record.blinkMode = -1;
  record.facialID = -1;
  record.tracked = 0;
}

// How many of `count` points fit into `room`: none for a negative count.
int pointsThatFit(int count, int room) { return std::clamp(count, 0, std::max(room, 0)); }

// The landmarks of a record into another, with its points passed through `map`: at most as many
// as both records have room for.
template <typename Map>
void copyLandmarks(const strGQFaceInfo& source, strGQFaceInfo& destination, bool withKeyPoints, Map map) {
  copyLandmarkRecord(source.landmark, destination.landmark, std::min(source.pointRoom, destination.pointRoom),
                     withKeyPoints, map);
}

// Identity, attributes and state; the feature block only into a record that has one.
void copyIdentity(const strGQFaceInfo& source, strGQFaceInfo& destination) {
  destination.facialID = source.facialID;
  std::copy_n(source.attributes, 3, destination.attributes);
  if (source.featureVector != nullptr && destination.featureVector != nullptr &&
      source.featureVector != destination.featureVector)
    std::memcpy(destination.featureVector, source.featureVector, kFeatureVectorBytes);
  destination.blinkMode = source.blinkMode;
  destination.tracked = source.tracked;
}

// One record per entry of `room`, each with that much point room and, where `keyPoints` says so,
// 13 key points; every point (-1, -1). The arrays of all records share one pool.
void allocateRecords(const std::vector<int>& room, const std::vector<bool>& keyPoints,
                     std::vector<strGQFaceInfo>& records, std::vector<strGQFaceKeyPoint>& pool) {
  size_t total = 0;
  for (size_t i = 0; i < room.size(); ++i)
    total += static_cast<size_t>(keyPoints[i] ? kKeyPointCount : 0) + static_cast<size_t>(room[i]);
  records.assign(room.size(), strGQFaceInfo{});
  pool.assign(total, kNoPoint);
  strGQFaceKeyPoint* next = pool.data();
  for (size_t i = 0; i < room.size(); ++i) {
    strGQFaceInfo& record = records[i];
    setEmpty(record, 0);
    record.pointRoom = room[i];
    if (keyPoints[i]) {
      record.landmark.keyPoints13 = next;
      next += kKeyPointCount;
      // A record of the pose-only level has a point list with no room.
      record.landmark.points = next;
      next += room[i];
    }
  }
}

}  // namespace

CGQInterfaceFaceInfo::CGQInterfaceFaceInfo() = default;

CGQInterfaceFaceInfo::~CGQInterfaceFaceInfo() { Release(); }

bool CGQInterfaceFaceInfo::Init(int capacity, bool pFD, bool rFD, bool pLD, enGQLMDLevel level) {
  LUMESSE_LOGD(kTag, "CGQInterfaceFaceInfo : Init");
  Release();
  count = 0;
  const int n = std::max(capacity, 0);
  const int room = pointRoomForLevel(level);
  try {
    allocateRecords(std::vector<int>(n, room), std::vector<bool>(n, true), records_, pointPool_);
  } catch (const std::bad_alloc&) {
    Release();
    LUMESSE_LOGE(kTag, "CGQInterfaceFaceInfo : no memory for %d records", capacity);
    return false;
  }
  for (strGQFaceInfo& record : records_) record.landmark.numPoints = room;
  pFD_ = pFD;
  rFD_ = rFD;
  pLD_ = pLD;
  LUMESSE_LOGD(kTag, "CGQInterfaceFaceInfo : Init End");
  return true;
}

void CGQInterfaceFaceInfo::InitFromFaceInfo(CGQInterfaceFaceInfo* source) {
  LUMESSE_LOGD(kTag, "CGQInterfaceFaceInfo : InitFromFaceInfo");
  Release();
  if (source == nullptr || source == this) return;
  const int n = source->capacity();
  try {
    std::vector<int> room(n);
    std::vector<bool> keyPoints(n);
    // No more room than the source record has, whatever its count claims.
    for (int i = 0; i < n; ++i) {
      const strGQFaceInfo& from = source->records_[i];
      room[i] = pointsThatFit(from.landmark.numPoints, from.pointRoom);
      keyPoints[i] = room[i] > 0;
    }
    allocateRecords(room, keyPoints, records_, pointPool_);
    for (int i = 0; i < n; ++i) records_[i].landmark.numPoints = room[i];
  } catch (const std::bad_alloc&) {
    Release();
    LUMESSE_LOGE(kTag, "CGQInterfaceFaceInfo : no memory for %d records", n);
    return;
  }
  pFD_ = source->pFD_;
  rFD_ = source->rFD_;
  pLD_ = source->pLD_;
  LUMESSE_LOGD(kTag, "CGQInterfaceFaceInfo : InitFromFaceInfo\tEnd");
}

void CGQInterfaceFaceInfo::Release() {
  LUMESSE_LOGD(kTag, "CGQInterfaceFaceInfo : Release");
  for (strGQFaceInfo& record : records_) std::free(record.featureVector);
  std::vector<strGQFaceInfo>().swap(records_);
  std::vector<strGQFaceKeyPoint>().swap(pointPool_);
  count = 0;
  pFD_ = rFD_ = pLD_ = false;
  LUMESSE_LOGD(kTag, "CGQInterfaceFaceInfo : Release End");
}

strGQFaceInfo* CGQInterfaceFaceInfo::getFaceInfo(int i) {
  return (i >= 0 && i < capacity()) ? &records_[i] : nullptr;
}

strGQFaceROI* CGQInterfaceFaceInfo::getFaceROI(int i) {
  strGQFaceInfo* record = getFaceInfo(i);
  return (record != nullptr && record->sFaceROI.facepose != -1) ? &record->sFaceROI : nullptr;
}

strGQFaceLandMark* CGQInterfaceFaceInfo::getFaceLandMarkKeyPoint(int i) {
  strGQFaceInfo* record = getFaceInfo(i);
  return (record != nullptr && record->landmark.view != kHeadPoseNone) ? &record->landmark : nullptr;
}

bool CGQInterfaceFaceInfo::getFaceEyePoint(int i, strGQFaceKeyPoint* out) {
  const strGQFaceLandMark* landmark = out != nullptr ? getFaceLandMarkKeyPoint(i) : nullptr;
  if (landmark == nullptr) return false;
  const int n = landmark->numPoints;
  if ((n != kKeyPointCount && n != kContourPointCount) || landmark->points == nullptr ||
      records_[i].pointRoom < 4)
    return true;
  constexpr int kEyePointSlots = 16;
  for (int k = 0; k < kEyePointSlots; ++k) out[k] = (k % 4 == 0) ? landmark->points[k / 4] : kNoPoint;
  return true;
}

int32_t* CGQInterfaceFaceInfo::getFaceAttributeGAE(int i) {
  strGQFaceInfo* record = getFaceInfo(i);
  return (record != nullptr && record->landmark.view == kHeadPoseFrontal) ? record->attributes : nullptr;
}

int CGQInterfaceFaceInfo::getBlinkMode(int i) {
  const strGQFaceInfo* record = getFaceInfo(i);
  return record != nullptr ? record->blinkMode : -1;
}

uint8_t* CGQInterfaceFaceInfo::getFeatureVectorForFR(int i) {
  strGQFaceInfo* record = getFaceInfo(i);
  return record != nullptr ? record->featureVector : nullptr;
}

void CGQInterfaceFaceInfo::setFaceInfoZero(int i) {
  strGQFaceInfo* record = getFaceInfo(i);
  if (record == nullptr) return;
  strGQFaceROI& box = record->sFaceROI;
  box.left = box.right = box.top = box.bottom = 0;
  box.facepose = -1;
  strGQFaceLandMark& landmark = record->landmark;
  if (landmark.points != nullptr)
    std::fill_n(landmark.points, pointsThatFit(landmark.numPoints, record->pointRoom), kNoPoint);
  if (landmark.keyPoints13 != nullptr) std::fill_n(landmark.keyPoints13, kKeyPointCount, kNoPoint);
  record->facialID = -1;
  landmark.view = kHeadPoseNone;
  landmark.engineIndex = -1;
  std::fill_n(record->attributes, 3, -1);
  landmark.roll = landmark.pitch = landmark.yaw = -1.0f;
  if (record->featureVector != nullptr) std::memset(record->featureVector, 0xFF, kFeatureVectorBytes);
  record->tracked = 0;
  record->blinkMode = -1;
}

int CGQInterfaceFaceInfo::getEmptyFacialID() {
  // Without allocating, so that the tracker's frames cannot fail for want of memory here: the IDs
  // are marked a window at a time, from the lowest.
  constexpr int kWindow = 256;
  const int n = capacity();
  for (int base = 0; base < n; base += kWindow) {
    std::bitset<kWindow> taken;
    for (const strGQFaceInfo& record : records_)
      if (record.facialID >= base && record.facialID - base < kWindow) taken.set(record.facialID - base);
    for (int id = base; id < std::min(n, base + kWindow); ++id)
      if (!taken[id - base]) return id;
  }
  return 0;
}

int CGQInterfaceFaceInfo::getOrientationFromKeyPoints(strGQFaceKeyPoint* p, enGQHeadPose view) {
  if (p == nullptr) return 1;
  // Sums in 64 bits: the points of a diverged fit may lie anywhere in the int range.
  const auto half = [](int32_t a, int32_t b) { return (int64_t{a} + b) / 2; };
  if (view == kHeadPoseFrontal) {
    // From the left eye to the right eye.
    const int64_t dx = half(p[2].x, p[3].x) - half(p[0].x, p[1].x);
    const int64_t dy = half(p[2].y, p[3].y) - half(p[0].y, p[1].y);
    if (std::abs(dx) <= std::abs(dy)) return dy > 0 ? 0 : 2;
    return dx > 0 ? 1 : 3;
  }
  // From the mouth to the eyes: toward the top of the head.
  const int64_t ex = (half(p[2].x, p[3].x) + half(p[0].x, p[1].x)) / 2;
  const int64_t ey = (half(p[2].y, p[3].y) + half(p[0].y, p[1].y)) / 2;
  const int64_t dx = ex - (int64_t{p[10].x} + p[11].x + p[12].x) / 3;
  const int64_t dy = ey - (int64_t{p[10].y} + p[11].y + p[12].y) / 3;
  if (std::abs(dx) >= std::abs(dy)) return dx > 0 ? 0 : 2;
  return dy > 0 ? 3 : 1;
}

void copyFaceInfo(strGQFaceInfo* source, strGQFaceInfo* destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  destination->sFaceROI = source->sFaceROI;
  if (source->landmark.points != nullptr && destination->landmark.points != nullptr)
    copyLandmarks(*source, *destination, true, [](strGQFaceKeyPoint p) { return p; });
  copyIdentity(*source, *destination);
}

namespace lumesse {

void copyRotatedFaceRecords(CGQInterfaceFaceInfo& source, CGQInterfaceFaceInfo& destination, int width,
                            int height, int orientation, bool mapKeyPoints) {
  const int n = std::clamp(source.count, 0, std::min(source.capacity(), destination.capacity()));
  destination.count = n;
  const auto toDelivered = [&](strGQFaceKeyPoint p) { return deliveredPoint(p, width, height, orientation); };
  for (int i = 0; i < n; ++i) {
    const strGQFaceInfo& from = *source.getFaceInfo(i);
    strGQFaceInfo& to = *destination.getFaceInfo(i);
    to.sFaceROI.facepose = from.sFaceROI.facepose;
    to.sFaceROI.faceroll = from.sFaceROI.faceroll;
    copyIdentity(from, to);
    if (!isFrameOrientation(orientation)) continue;
    to.sFaceROI = deliveredBox(from.sFaceROI, width, height, orientation);
    if (from.landmark.points != nullptr) copyLandmarks(from, to, mapKeyPoints, toDelivered);
  }
}

}  // namespace lumesse

void rotateFaceInfo(void* source, void* destination, int width, int height, int orientation) {
  if (source == nullptr || destination == nullptr) return;
  lumesse::copyRotatedFaceRecords(*static_cast<CGQInterfaceFaceInfo*>(source),
                                  *static_cast<CGQInterfaceFaceInfo*>(destination), width, height,
                                  orientation, false);
}

// The tracker's per-face records and the fixed-capacity store that holds them.
//
// A store is set up in one of two shapes: Init gives every record the point room of a landmark
// level, InitFromFaceInfo gives record i the room that record i of another store has. Each record
// owns its point arrays for the life of the store; copies move point values between them and never
// re-point them. Copies write only what the destination has room for.
//
// A store is not safe for use from two threads at once; distinct stores are independent.
#pragma once

#include <cstdint>
#include <vector>

#include "common/export.h"
#include "common/face_records.h"

// Size of a recognition feature block. The library never allocates one; a host that hangs one on a
// record gives it from malloc, and the store frees it.
inline constexpr int kFeatureVectorBytes = 4840;

// One tracked face.
struct strGQFaceInfo {
  strGQFaceROI sFaceROI;       // box in full-frame pixels, with facepose and faceroll
  strGQFaceLandMark landmark;  // points, key points, view, angles and engine slot
  int32_t attributes[3];       // attribute triple, -1 when unset
  uint8_t* featureVector;      // kFeatureVectorBytes, or null
  int32_t blinkMode;           // -1 when unset
  int32_t facialID;            // identity of a tracked face, -1 when none
  uint8_t tracked;             // 1 while the record holds a face to keep
  int32_t pointRoom;           // entries that landmark.points has room for (0 when it has none)
};

class LUMESSE_EXPORT CGQInterfaceFaceInfo {
 public:
  CGQInterfaceFaceInfo();
  ~CGQInterfaceFaceInfo();
  CGQInterfaceFaceInfo(const CGQInterfaceFaceInfo&) = delete;
  CGQInterfaceFaceInfo& operator=(const CGQInterfaceFaceInfo&) = delete;

  // capacity records, each with 13 (level 0), 35 (level 2) or no (other levels) points of room.
  // False only when the records cannot be allocated; the store is then empty.
  bool Init(int capacity, bool pFD, bool rFD, bool pLD, enGQLMDLevel level);
  // Capacity and flags taken from `source`, and for record i room for the points that record i of
  // `source` holds (its count, at most its room); count 0.
  void InitFromFaceInfo(CGQInterfaceFaceInfo* source);
  void Release();

  // Record i, or null when i lies outside 0..capacity-1.
  strGQFaceInfo* getFaceInfo(int i);
  // The record's box, or null when out of range or its facepose is -1.
  strGQFaceROI* getFaceROI(int i);
  // The record's landmarks, or null when out of range or its view is -1.
  strGQFaceLandMark* getFaceLandMarkKeyPoint(int i);
  // Points 0..3 of a 13- or 35-point record into out[0], out[4], out[8], out[12] and (-1, -1)
  // elsewhere in out's 16 entries. False when out is missing, i is out of range or the record has no
  // landmarks; true, writing nothing, for any other point count.
  bool getFaceEyePoint(int i, strGQFaceKeyPoint* out);
  // The record's attribute triple, or null when out of range or its view is not frontal.
  int32_t* getFaceAttributeGAE(int i);
  int getBlinkMode(int i);
  uint8_t* getFeatureVectorForFR(int i);

  // Clears record i (nothing when out of range): box 0 with facepose -1, points and key points
  // (-1, -1), IDs, view, slot and attributes -1, angles -1.0, features 0xFF, tracked 0. The point
  // count and faceroll are kept.
  void setFaceInfoZero(int i);
  // The lowest facial ID in 0..capacity-1 that no record holds, or 0 when all are taken.
  int getEmptyFacialID();
  // Orientation of a face from its 13 key points: 0 tops right, 1 up, 2 tops left, 3 down (codes 0
  // and 2 exchanged with respect to the frame orientation code).
  static int getOrientationFromKeyPoints(strGQFaceKeyPoint* keyPoints, enGQHeadPose view);

  int capacity() const { return static_cast<int>(records_.size()); }
  bool pFD() const { return pFD_; }
  bool rFD() const { return rFD_; }
  bool pLD() const { return pLD_; }

  // Records in use, counted from record 0. The tracker sets it; readers clamp it to the capacity.
  int32_t count = 0;

 private:
  std::vector<strGQFaceInfo> records_;
  std::vector<strGQFaceKeyPoint> pointPool_;  // every record's key points and points
  bool pFD_ = false;
  bool rFD_ = false;
  bool pLD_ = false;
};

// Copies one record into another: box, IDs and attributes always, landmarks when both records have
// point arrays (at most the destination's room of points, none for a negative count), features when
// both have a block. Nothing when either record is missing.
LUMESSE_EXPORT void copyFaceInfo(strGQFaceInfo* source, strGQFaceInfo* destination);

// Copies the first count records of one store into another, mapping boxes and points from a plane
// turned by `orientation` back to the width x height delivered frame (see common/orientation.h).
// Both arguments are CGQInterfaceFaceInfo stores.
LUMESSE_EXPORT void rotateFaceInfo(void* source, void* destination, int width, int height, int orientation);

namespace lumesse {

// The body of both rotateFaceInfo forms; the tracker's member form also maps the 13 key points.
void copyRotatedFaceRecords(CGQInterfaceFaceInfo& source, CGQInterfaceFaceInfo& destination, int width,
                            int height, int orientation, bool mapKeyPoints);

}  // namespace lumesse

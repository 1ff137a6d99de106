// The plain records in which faces travel through the library, the small codes that go with them,
// and the numbering of the landmark points. All coordinates are integer pixels, x to the right and
// y downward; a box's four bounds are inclusive.
#pragma once

#include <algorithm>
#include <cstdint>

// One landmark point in pixels.
struct strGQFaceKeyPoint {
  int32_t x;
  int32_t y;
};

// One face box. Field order left, right, top, bottom (unlike the library's other rectangles).
// An empty detector entry has all six fields -1 and is recognised by facepose -1 alone.
struct strGQFaceROI {
  int32_t left;
  int32_t right;
  int32_t top;
  int32_t bottom;
  int32_t facepose;  // enGQHeadPose; -1 empty or invalid
  int32_t faceroll;  // 0 upright, 1 and 7: rolled 45 degrees one way or the other
};

// The landmarks of one face. The two arrays are owned by whoever owns the record and are never
// re-pointed once it is set up; copying a record copies point values into them.
struct strGQFaceLandMark {
  strGQFaceKeyPoint* points;       // room for 35 points (13 or none in level 0/1 stores)
  strGQFaceKeyPoint* keyPoints13;  // exactly 13 points
  int32_t view;                    // enGQHeadPose; -1 when the record holds no landmarks
  int32_t numPoints;               // 35, 24, 13, 11 or 0; -1 after a failed tracker landmark step
  float roll;                      // radians
  float pitch;
  float yaw;
  int32_t engineIndex;  // landmark engine slot; -1 for none
};

inline constexpr int kMaxFaceBlockFaces = 10;
inline constexpr int kContourPointCount = 35;
inline constexpr int kKeyPointCount = 13;

// Copies one face's landmarks into another record's own arrays, each point passed through `map`: at
// most `room` points (what both arrays hold; none for a negative count or a missing array), the 13
// key points when `withKeyPoints` is set and both records have them, then the view, angles and slot.
// The destination's count is the number of points written, or the negative marker of a failed
// landmark step as it stands, so that it never claims more points than its array holds.
template <typename Map>
void copyLandmarkRecord(const strGQFaceLandMark& from, strGQFaceLandMark& to, int room, bool withKeyPoints,
                        Map map) {
  const bool arrays = from.points != nullptr && to.points != nullptr;
  const int written = arrays ? std::clamp(from.numPoints, 0, std::max(room, 0)) : 0;
  for (int k = 0; k < written; ++k) to.points[k] = map(from.points[k]);
  if (withKeyPoints && from.keyPoints13 != nullptr && to.keyPoints13 != nullptr)
    for (int k = 0; k < kKeyPointCount; ++k) to.keyPoints13[k] = map(from.keyPoints13[k]);
  to.view = from.view;
  to.numPoints = from.numPoints < 0 ? from.numPoints : written;
  to.roll = from.roll;
  to.pitch = from.pitch;
  to.yaw = from.yaw;
  to.engineIndex = from.engineIndex;
}

// The same with the points as they are and the key points always.
inline void copyLandmarkRecord(const strGQFaceLandMark& from, strGQFaceLandMark& to, int room) {
  copyLandmarkRecord(from, to, room, true, [](strGQFaceKeyPoint p) { return p; });
}

// The face block of one frame, from the face manager to the effect engine.
struct FaceInformation {
  int32_t width;
  int32_t height;
  int32_t numFaces;     // 0..10
  int32_t orientation;  // enGQFrameOrientation, or -1
  strGQFaceLandMark landmarks[kMaxFaceBlockFaces];
  strGQFaceROI rects[kMaxFaceBlockFaces];
};

// enGQHeadPose: the view of a face.
using enGQHeadPose = int32_t;
inline constexpr enGQHeadPose kHeadPoseNone = -1;
inline constexpr enGQHeadPose kHeadPoseFrontal = 0;
inline constexpr enGQHeadPose kHeadPoseLeftProfile = 1;   // nose to the image left
inline constexpr enGQHeadPose kHeadPoseRightProfile = 2;  // the mirror case

// enGQImageOrientation: where the tops of the faces point in a plane given to the landmark front end.
using enGQImageOrientation = int32_t;
inline constexpr enGQImageOrientation kImageUpright = 0;
inline constexpr enGQImageOrientation kImageTopsLeft = 1;
inline constexpr enGQImageOrientation kImageTopsRight = 2;
inline constexpr enGQImageOrientation kImageUpsideDown = 3;

// enGQLMDLevel: 0 the 13 key points are the point list; 1 pose only; 2 the 35 contour points.
using enGQLMDLevel = int32_t;
inline constexpr enGQLMDLevel kLandmarkLevelKeyPoints = 0;
inline constexpr enGQLMDLevel kLandmarkLevelPoseOnly = 1;
inline constexpr enGQLMDLevel kLandmarkLevelContour = 2;

// enGQFDPyramidLevel: 1 on the preview road, 2 on the capture road.
using enGQFDPyramidLevel = int32_t;

// enGQFrameOrientation: where the tops of the faces point in a delivered frame.
using enGQFrameOrientation = int32_t;
inline constexpr enGQFrameOrientation kFrameTopsLeft = 0;
inline constexpr enGQFrameOrientation kFrameUpright = 1;
inline constexpr enGQFrameOrientation kFrameTopsRight = 2;
inline constexpr enGQFrameOrientation kFrameUpsideDown = 3;

// A level switches its effect on for 1..8 only (the test is unsigned).
inline bool levelActive(int level) { return static_cast<unsigned>(level) - 1u <= 7u; }

// Landmark numbers of the 35 contour points that the library refers to by name.
namespace landmark {
inline constexpr int kLeftEyeOuter = 6;
inline constexpr int kLeftEyeUpper = 7;
inline constexpr int kLeftEyeInner = 8;
inline constexpr int kLeftEyeLower = 9;
inline constexpr int kRightEyeInner = 10;
inline constexpr int kRightEyeUpper = 11;
inline constexpr int kRightEyeOuter = 12;
inline constexpr int kRightEyeLower = 13;
inline constexpr int kNoseBridgeTop = 14;  // the vector from 21 to 14 points to the top of the face
inline constexpr int kUpperLipTop = 21;
inline constexpr int kChin = 30;

// The 25 points handed out per preview face, in output order: jaw 26..34, eyes 6..13, nose and
// mouth 18..25.
inline constexpr int kPreviewSubsetCount = 25;
inline constexpr int kPreviewSubset[kPreviewSubsetCount] = {26, 27, 28, 29, 30, 31, 32, 33, 34, 6,  7,  8, 9,
                                                            10, 11, 12, 13, 18, 19, 20, 21, 22, 23, 24, 25};
}  // namespace landmark

/*
 * Keeps a frame's face records tied to their own point arrays, and holds the box and angle steps
 * applied to a face once it is copied in. A block is reset for its frame before faces are written
 * to it.
 */
#include "api/face_block.h"

#include <algorithm>

namespace lumesse {

FaceBlock::FaceBlock() {
  for (int i = 0; i < kMaxFaceBlockFaces; ++i) {
    info_.landmarks[i].points = points_[i];
    info_.landmarks[i].keyPoints13 = keyPoints_[i];
  }
}

// Fields are cleared one by one because assigning a blank record would also wipe the array
// pointers set by the constructor.
void FaceBlock::reset(int width, int height) {
  info_.numFaces = 0;
  info_.orientation = 0;
  for (int i = 0; i < kMaxFaceBlockFaces; ++i) {
    strGQFaceLandMark& lm = info_.landmarks[i];
    lm.view = kHeadPoseNone;
    lm.numPoints = 0;
    lm.roll = lm.pitch = lm.yaw = 0.0f;
    lm.engineIndex = 0;
    std::fill_n(points_[i], kContourPointCount, strGQFaceKeyPoint{0, 0});
    std::fill_n(keyPoints_[i], kKeyPointCount, strGQFaceKeyPoint{0, 0});
    info_.rects[i] = strGQFaceROI{0, 0, 0, 0, 0, 0};
  }
  info_.width = width;
  info_.height = height;
}

void copyLandmarks(const strGQFaceLandMark& from, strGQFaceLandMark& to) {
  copyLandmarkRecord(from, to, kContourPointCount);
}

// Needs a width and height of at least 1. In a 200 x 200 frame, the box 10, 20, 110, 80 has half
// side 30 and centre (60, 50), giving 30, 20, 90, 80.
void clampAndSquare(strGQFaceROI& box, int width, int height) {
  auto clamp = [](int v, int limit) { return v < 0 ? 0 : (v >= limit ? limit - 1 : v); };
  box.left = clamp(box.left, width);
  box.top = clamp(box.top, height);
  box.right = clamp(box.right, width);
  box.bottom = clamp(box.bottom, height);
  const int half = std::min(box.right - box.left, box.bottom - box.top) / 2;
  const int cx = (box.left + box.right) / 2;
  const int cy = (box.top + box.bottom) / 2;
  box.left = cx - half;
  box.right = cx + half;
  box.top = cy - half;
  box.bottom = cy + half;
}

PitchYaw pitchYawUpright(float roll, float pitch, float yaw) {
  // Quadrant bounds of the roll in radians, compared in double precision.
  constexpr double kQuarter = 0.785;
  constexpr double kThreeQuarters = 2.355;
  const double r = roll;
  if (r < -kThreeQuarters || r > kThreeQuarters) return {-pitch, -yaw};
  if (r >= -kThreeQuarters && r < -kQuarter) return {-yaw, pitch};
  if (r >= -kQuarter && r < kQuarter) return {pitch, yaw};
  // Reached for rolls from 0.785 to 2.355: roll 1.57 with pitch 0.1 and yaw 0.3 gives pitch 0.3
  // and yaw -0.1.
  return {yaw, -pitch};
}

}  // namespace lumesse

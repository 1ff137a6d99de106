// The face block of one frame together with the point arrays its records own, and the steps that
// both face-manager roads share: the per-frame reset, copying a face in, and squaring its box.
#pragma once

#include "common/face_records.h"

namespace lumesse {

// A FaceInformation whose ten landmark records point into arrays held here. The records' two
// pointers are set once by the constructor and never re-pointed, so the object neither copies nor
// moves.
class FaceBlock {
 public:
  FaceBlock();
  FaceBlock(const FaceBlock&) = delete;
  FaceBlock& operator=(const FaceBlock&) = delete;

  FaceInformation& info() { return info_; }
  const FaceInformation& info() const { return info_; }

  // The reset every frame starts with, then the frame's size: no face, every record empty (view -1,
  // no points, angles 0, slot 0), every point (0, 0) and every box all zeros.
  void reset(int width, int height);

 private:
  FaceInformation info_{};
  strGQFaceKeyPoint points_[kMaxFaceBlockFaces][kContourPointCount]{};
  strGQFaceKeyPoint keyPoints_[kMaxFaceBlockFaces][kKeyPointCount]{};
};

// Copies a block record's landmarks into another block record (arrays of 35 points): see
// copyLandmarkRecord.
void copyLandmarks(const strGQFaceLandMark& from, strGQFaceLandMark& to);

// Clamps the box's bounds into a width x height frame, then makes it square about its centre with
// the shorter side (the square is not clamped again).
void clampAndSquare(strGQFaceROI& box, int width, int height);

// Head pitch and yaw re-expressed relative to the face's up direction, chosen by the roll's quadrant.
struct PitchYaw {
  float pitch;
  float yaw;
};
PitchYaw pitchYawUpright(float roll, float pitch, float yaw);

}  // namespace lumesse

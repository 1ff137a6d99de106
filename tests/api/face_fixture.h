// Hand-made faces for the tests that give the effect engine a face block of their own.
#pragma once

#include "common/face_records.h"

namespace lumesse::testing {

// A frontal 35-point face whose eyes are 40 pixels wide and 16 tall, the nose bridge at (cx, cy)
// and the upper lip 80 pixels below it.
inline void placeFace(strGQFaceLandMark& lm, int cx, int cy) {
  for (int i = 0; i < kContourPointCount; ++i) lm.points[i] = {cx, cy + 40};
  lm.points[6] = {cx - 60, cy};
  lm.points[7] = {cx - 40, cy - 8};
  lm.points[8] = {cx - 20, cy};
  lm.points[9] = {cx - 40, cy + 8};
  lm.points[10] = {cx + 20, cy};
  lm.points[11] = {cx + 40, cy - 8};
  lm.points[12] = {cx + 60, cy};
  lm.points[13] = {cx + 40, cy + 8};
  lm.points[14] = {cx, cy};
  lm.points[21] = {cx, cy + 80};
  lm.numPoints = kContourPointCount;
  lm.view = kHeadPoseFrontal;
}

}  // namespace lumesse::testing

// The landmark engine's per-slot result, which the contour tracker also reads: a change of view is
// seeded from the record's 13 pose points.
#pragma once

#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"

inline constexpr int kOutputPointRoom = 61;

struct VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT {
  VLPRX13PT_KEY_POINT_2D posePoints[13];  // the 13 key points, frame pixels
  // The point list: 35 contour points (frontal) or 24 (profile) with the contour model; with the
  // pose model alone the 13 key points, or the 11 of a profile. Entries 35..60 stay unused.
  VLPRX13PT_KEY_POINT_2D points[kOutputPointRoom];
  int x, y, width, height;  // face rectangle derived from the pose points
  int pointCount;           // 35 with the contour model, 13 without
  float rx;                 // pitch, radians
  float ry;                 // yaw
  float rz;                 // roll
  unsigned char tracked;    // the slot holds a running result
  int view;                 // 0 frontal, 1 left profile, 2 right profile
  int flags;                // what the last step produced: 0x1000 pose, 0x100 contour, 0 failure
};

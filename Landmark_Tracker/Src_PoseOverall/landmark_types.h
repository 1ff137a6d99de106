// The small records in which points, boxes and regression models travel between the landmark
// trackers and the landmark engine.
#pragma once

#include <cstdint>

// One point of the landmark trackers, in the pixels of the frame that the call names (full frame
// or a tracker's patch frame).
struct VLPRX13PT_KEY_POINT_2D {
  float x;
  float y;
};

// One model point of the head-pose fit: x to the image right, y up, z toward the camera.
struct VLPRX13PT_KEY_POINT_3D {
  float x;
  float y;
  float z;
};

// A face box handed to the trackers by value; field order left, top, right, bottom.
struct VLMultiFace_Rect {
  int left;
  int top;
  int right;
  int bottom;
};

// One cascade level of a regression model: 2 x point-count rows of descriptor-length Q10 values;
// row 2i gives the x step of point i, row 2i + 1 its y step.
struct VLREGRESSION_MATRIX_FIX_POINT_STRUCT {
  int16_t** regression_matrix;
};

// The plain records of the face detector: its model stages, its parameter block and its results.
#pragma once

#include <cstdint>

// One weak classifier, read in place from the model bytes (274 bytes, 2-byte aligned at best:
// read its fields through the accessors of fd_cascade.h, never through a cast).
struct VLFDPRX16_FAST_ADABOOST_DETECT_PARAM_FIRST_CHAR {
  uint16_t position[9];  // cells of the 3 x 16 x 16 window: plane * 256 + row * 16 + column
  int8_t score[256];     // by 8-bit code
};

// One cascade stage; the classifiers lie in the model bytes, which outlive the stage records.
struct VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR {
  int count;                   // number of weak classifiers
  int threshold;               // the stage passes when threshold <= its sum
  const uint8_t* classifiers;  // the first of `count` classifiers of 274 bytes each
};

// A face found, raw or merged. Bounds are input pixels; right = left + size, bottom = top + size.
struct VLFDPRX16_FACE_DETECT_RESULT {
  int left;
  int top;
  int right;
  int bottom;
  int score;       // shared model plus the chosen angle model
  uint16_t count;  // raw windows merged into it (1 for a raw record)
  uint8_t angle;   // angle class 0..4
  uint8_t model;   // model index of the evaluator
};

// Five groups of seven ints, group a at index 7a: start scale, end scale, minimum merged count,
// minimum score, stage count, x step, y step. Counts and scores apply per angle class; the rest
// is read from group 0.
struct VLFDPRX16_FACE_DETECT_PARAM {
  int value[35];
  int& operator[](int i) { return value[i]; }
  int operator[](int i) const { return value[i]; }
};

// A rectangle passed by value: left, top, right, bottom.
struct VLFDPRX16_MyRect {
  int left;
  int top;
  int right;
  int bottom;
};

// One entry of the scale table.
struct VLFDPRX16_SAMPLE_RATE {
  int factor;  // 2^octave
  int octave;
  float step;   // 1, 1.25992 or 1.5873984 within the octave
  float scale;  // step * factor
};

// Engine target and pyramid ratio: accepted, without effect.
enum VLJUXFD_BZTARGET {
  VLJUXFD_TARGET_NORMAL = 1,
  VLJUXFD_TARGET_CLUSTERING = 4,
  VLJUXFD_TARGET_CLEANER = 5
};
enum caFDPyramidRatio { caFDPyramidRatio_0 = 0, caFDPyramidRatio_1 = 1, caFDPyramidRatio_2 = 2 };

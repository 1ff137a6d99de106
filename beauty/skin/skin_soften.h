// The per-frame driver of the skin effects.
//
// Preview frames: each frontal face in turn on the caller's thread (detection, colour shift,
// smoothing). Captures: each frontal face's work in two steps (detection and colour shift; then
// brightening amounts, eye contrast and smoothing), whose colour shift and smoothing filters
// split their rows over a share of the cores, then the smoothing blends and the brightening add in
// bands of rows. The steps of several faces run at once on a few threads; a step that reads or
// writes what an earlier face's step writes or reads runs after it and starts from its result, so a
// capture gives the same bytes on every run, those of the faces one after another. The worker
// records and handles below serve run_each_wrapper; they are process-wide.
#pragma once

#include <pthread.h>

#include "beauty/skin/color_trans.h"
#include "beauty/skin/eye_enhancement.h"
#include "beauty/skin/skin_brightening.h"
#include "beauty/skin/skin_detect.h"
#include "beauty/skin/skin_smoothing.h"
#include "common/export.h"
#include "common/face_records.h"

class SkinSoften;

// The argument record of one capture face worker.
struct LUMESSE_EXPORT pthread_global_param_capt_struct {
  SKINDETECTBLOCK* detector;
  SkinSmoothing* smoother;
  SkinBrightening* brightener;
  EyeEnhancement* eyeEnhancer;
  unsigned char* frame;
  int* box;
  int orientation;
  int faceSize;
  strGQFaceKeyPoint* points;
  unsigned char* skinMask;
  unsigned char* smoothingResult;
  int brightLevel;
  SkinSoften* driver;
  int colourLevel;
  ColorTrans* colourShifter;
};

class LUMESSE_EXPORT SkinSoften {
 public:
  SkinSoften();
  ~SkinSoften();

  // Face box {left, right, top, bottom} and face size from 13, 35 or 36 landmark points; writes
  // nothing for other counts (and for 13 points with an orientation outside 0..3).
  void cal_box(int* box, int w, int h, int orientation, int numPoints, strGQFaceKeyPoint* points,
               int& faceSize);
  // work: at least an NV21 frame's size; map: at least 4 * w * h bytes.
  void run_each_Preview(unsigned char* frame, int w, int h, int orientation, FaceInformation* faces,
                        int smoothLevel, int colourLevel, int mode, unsigned char* work, unsigned char* map);
  // work: at least w * h bytes (the brightening map).
  void run_each(unsigned char* frame, int w, int h, int orientation, FaceInformation* faces, int smoothLevel,
                int brightLevel, int colourLevel, int mode, unsigned char* work);
  void run_each_pthread_process(struct pthread_global_param_capt_struct* record);

  int width;
  int height;
  int mode;
};

LUMESSE_EXPORT void* run_each_wrapper(void* record);

inline constexpr int kSkinWorkerSlots = 10;
LUMESSE_EXPORT extern pthread_t pThread_Handle_capt[kSkinWorkerSlots];
LUMESSE_EXPORT extern struct pthread_global_param_capt_struct
    pthread_global_param_capt_struct[kSkinWorkerSlots];

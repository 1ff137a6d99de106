// Eye enlargement: both eyes of one frontal face magnified in place by the radial map.
//
// Both calls take an NV21 frame, an NV21-sized work buffer, the frame size, the face's landmark
// record and its point array (x, y pairs, 35-point numbering; the preview call also takes 13 key
// points) and a level of 1..8. Each eye's region is copied to the same place of the work buffer
// and rewritten from there, so the calls read only what they copy. The frame is left unchanged
// for a profile face, an eye radius below 2, odd or missing buffers, points beyond the
// fixed-point range, and a level beyond 0..8 (0 moves nothing either). No state, no lock, no
// allocation: calls for different faces may run at the same time only when their footprints
// (eyeCaptureFootprint) are disjoint.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/face_records.h"
#include "common/overlap_schedule.h"

// The argument record of one eye-enlargement worker of a capture.
struct strEyeThreadParam {
  int32_t faceIndex;  // index within the batch, 0..9 (not read by the worker)
  unsigned char* frame;
  unsigned char* work;  // the capture's work buffer, shared by the batch
  int32_t width;
  int32_t height;
  int32_t orientation;
  strGQFaceLandMark* face;
  int32_t level;
};

extern "C" {
// Preview frames: axis-aligned ellipses whose axes follow the lowest bit of the orientation.
LUMESSE_EXPORT void eyeEnlarge_preview(unsigned char* frame, unsigned char* work, int width, int height,
                                       int orientation, strGQFaceLandMark* face, int* points, int level);
// Stills: direction and tilt of each eye from the 35 points; the orientation is ignored.
LUMESSE_EXPORT void eyeEnlarge_capture(unsigned char* frame, unsigned char* work, int width, int height,
                                       int orientation, strGQFaceLandMark* face, int* points, int level);
// Thread entry: runs eyeEnlarge_capture for one strEyeThreadParam and ends its thread.
LUMESSE_EXPORT void* eyeEnlarge_capture_wrapper(void* arg);
}

namespace lumesse::warp {

// What eyeEnlarge_capture reads and writes for this face, in the frame and in the work buffer
// alike: the two eyes' copy regions. Empty when the call would leave the frame unchanged. The
// effect engine schedules a capture's eye workers by these footprints.
Footprint eyeCaptureFootprint(int width, int height, const strGQFaceLandMark* face, const int* points,
                              int level);

}  // namespace lumesse::warp

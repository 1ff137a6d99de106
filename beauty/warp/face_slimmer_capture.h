// Face slimming on stills: one frontal face squeezed towards its midline inside an ellipse fitted
// to the jaw, the squeeze ramping down outside the ellipse and fading in from the nose.
//
// The dispatchers take an NV21 frame, an NV21-sized work buffer, the frame size, an orientation
// (not read), the landmark record with its 35-point array and a level of 1..8; they work out the
// face's direction from points 14 and 21 and call a worker, which takes that direction (0..3) in
// place of the orientation. The one-dimensional workers move pixels across the face only; the
// two-dimensional ones also pull the chin region up the face. The face region, with every pixel it
// samples, is copied to the work buffer and rewritten from there. A face is left unchanged when it
// is a profile, its points 14 and 21 coincide, its margins are too small, the jaw ellipse is
// degenerate, its points lie beyond the fixed-point range, or the level lies beyond 0..8; points
// outside the frame only clip the work. No state and no lock: calls for different faces may run at the same
// time on shared buffers only when their footprints (slimCaptureFootprint) are disjoint.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/face_records.h"
#include "common/overlap_schedule.h"

extern "C" {
LUMESSE_EXPORT void faceSlimmer_capture_all_1D(unsigned char* frame, unsigned char* work, int width,
                                               int height, int orientation, strGQFaceLandMark* face,
                                               int* points, int level);
LUMESSE_EXPORT void faceSlimmer_capture_all_2D(unsigned char* frame, unsigned char* work, int width,
                                               int height, int orientation, strGQFaceLandMark* face,
                                               int* points, int level);
LUMESSE_EXPORT void faceSlimmer_capture_all_1D_horizontal(unsigned char* frame, unsigned char* work,
                                                          int width, int height, int direction,
                                                          strGQFaceLandMark* face, int* points, int level);
LUMESSE_EXPORT void faceSlimmer_capture_all_1D_vertical(unsigned char* frame, unsigned char* work, int width,
                                                        int height, int direction, strGQFaceLandMark* face,
                                                        int* points, int level);
LUMESSE_EXPORT void faceSlimmer_capture_all_2D_horizontal(unsigned char* frame, unsigned char* work,
                                                          int width, int height, int direction,
                                                          strGQFaceLandMark* face, int* points, int level);
LUMESSE_EXPORT void faceSlimmer_capture_all_2D_vertical(unsigned char* frame, unsigned char* work, int width,
                                                        int height, int direction, strGQFaceLandMark* face,
                                                        int* points, int level);
}

namespace lumesse::warp {

// Q12 strength of the capture slimmer: (level * 0.073 * 0.125 + 1) * 4096 in single precision.
uint32_t captureSlimStrength(int level);

// What a dispatcher (two-dimensional workers with twoD) reads and writes for this face, in the frame
// and in the work buffer alike: the face's copy region. Empty when the call would leave the frame
// unchanged. The effect engine schedules a capture's slimming by these footprints.
Footprint slimCaptureFootprint(int width, int height, const strGQFaceLandMark* face, const int* points,
                               int level, bool twoD);

}  // namespace lumesse::warp

// Face slimming on preview frames: the cheeks and jaw of one frontal face squeezed towards the
// mouth, across the face only, strongest in the jaw band and fading towards the eyes and below
// the chin.
//
// All three calls take an NV21 frame, an NV21-sized work buffer, a map buffer of width * height
// 32-bit entries, the frame size, the orientation (which way the chin points), the landmark record
// with its point array (35 points, or 13 key points with the head angles) and a level of 1..8. The
// horizontal form moves pixels along rows (faces upright or upside down), the vertical ones along
// columns; the resize form computes every fourth column's sources and interpolates between them.
// The face region is copied to the work buffer (with every pixel it samples) and rewritten from
// there, so nothing depends on what the buffers held. A level beyond 0..8 leaves the frame
// unchanged. No state; calls on shared buffers must not overlap in time.
#pragma once

#include <cstdint>

#include "common/export.h"
#include "common/face_records.h"

extern "C" {
LUMESSE_EXPORT void faceSlimmer_preview_horizontal(unsigned char* frame, unsigned char* work, uint32_t* map,
                                                   int width, int height, int orientation,
                                                   strGQFaceLandMark* face, int* points, int level);
LUMESSE_EXPORT void faceSlimmer_preview_vertical(unsigned char* frame, unsigned char* work, uint32_t* map,
                                                 int width, int height, int orientation,
                                                 strGQFaceLandMark* face, int* points, int level);
LUMESSE_EXPORT void faceSlimmer_preview_vertical_resize(unsigned char* frame, unsigned char* work,
                                                        uint32_t* map, int width, int height, int orientation,
                                                        strGQFaceLandMark* face, int* points, int level);
}

namespace lumesse::warp {

// Q12 strength of the preview slimmer: (1 + (level * 0.115) * 0.125) * 4096 in single precision.
uint32_t previewSlimStrength(int level);

}  // namespace lumesse::warp

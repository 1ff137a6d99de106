// Turns and mirrors of packed images by a frame orientation code, exported under plain C names.
// Orientation 0 turns 90 degrees clockwise, 1 leaves the image, 2 turns 90 degrees
// counter-clockwise, 3 turns 180 degrees; any other value acts as 0. Codes 0 and 2 give a
// destination height wide and width tall. A mirror of 1 mirrors the source left-right before the
// turn. Images are tightly packed, row-major; the caller owns the buffers, which must not overlap.
// Thread-safe for distinct buffers.
#pragma once

#include "common/export.h"

extern "C" {

// Turns (and mirrors) a grey plane. Writes nothing when a side is below 1.
LUMESSE_EXPORT void Rotate_Flip_Gray(unsigned char* src, unsigned char* dst, int width, int height,
                                     int orientation, int mirror);

// The same for pixels of bytesPerPixel bytes, each copied whole.
LUMESSE_EXPORT void Rotate_Flip_Img(unsigned char* src, unsigned char* dst, int width, int height,
                                    int bytesPerPixel, int orientation, int mirror);

// Where source point (x, y) lands in the destination.
LUMESSE_EXPORT void Rotate_Flip_Point(int x, int y, int* outX, int* outY, int width, int height,
                                      int orientation, int mirror);

// Mirrors every row left-right in place; needs no scratch.
LUMESSE_EXPORT void Flip_Img_In_Place(unsigned char* img, int width, int height, int bytesPerPixel);

}  // extern "C"

// The image library's image record: allocation, resizing, grey and 5-6-5 conversions, a few
// vector setters and an integer square root. Records and pixel buffers handed out here belong to
// the caller, to be released with free(). Thread-safe for distinct records.
#pragma once

#include "Landmark_Tracker/image_process/image_types.h"
#include "common/export.h"

// A new record of width x height x channels; `data` is used as passed, or allocated when null.
// Null when a size is negative, the byte count is beyond the size range, or an allocation fails.
LUMESSE_EXPORT caByteImage* smAllocByteImage(int width, int height, int channels, unsigned char* data);

// A new newWidth x newHeight record with src's channels, sampled from half a pixel in with Q15
// steps: mode 1 bilinear, modes 2 and 3 left at 0, any other mode nearest. Null when it cannot be
// allocated.
LUMESSE_EXPORT caByteImage* smResize(caByteImage* src, int newWidth, int newHeight, int mode);

// dst gets src's size, 1 channel and a new plane of (b0 + b1 + b2) / 3 per 3-byte pixel; no plane
// (a null data pointer) when src has another channel count.
LUMESSE_EXPORT void ConvertRGBtoGray_1(const caByteImage* src, caByteImage* dst);

// dst gets a new buffer of src's 3-byte pixels as they survive a 5-6-5 pack and unpack (b0 and b2
// keep 5 bits, b1 6); nothing else of dst is set. src must have 3 channels.
LUMESSE_EXPORT void caConvert888_565_888(caByteImage* src, caByteImage* dst);

// Sets the first component for index 0, the second otherwise.
LUMESSE_EXPORT void sfVec2iSetValue(caVec2i* v, int index, int value);
LUMESSE_EXPORT void sfVec4iSetValues(caVec4i* v, int* values);
LUMESSE_EXPORT caVec4i sfSetVec4i(int a, int b, int c, int d);

// Integer square root within 1 for values below 2^32 (small values rounded to the nearest).
LUMESSE_EXPORT unsigned long sfSQRTul(unsigned long value);

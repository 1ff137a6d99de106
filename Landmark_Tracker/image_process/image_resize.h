// The image library's resizers, resize factor and rectangular region copies. Planes are tightly
// packed, row-major, top row first; the caller owns every buffer, and source and destination must
// not overlap. Source sizes are 1..65535. Thread-safe for distinct buffers.
#pragma once

#include "Landmark_Tracker/image_process/image_types.h"
#include "common/export.h"

// Nearest neighbour of a grey plane with Q15 steps (src << 15) / dst, sampling row
// (r * ystep) >> 15 and column (c * xstep) >> 15 from 0. Logs each call at debug priority; a null
// pointer is logged and nothing is written; a zero size writes nothing.
LUMESSE_EXPORT void Resize_NN(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH);

// Nearest neighbour of 3-byte pixels.
LUMESSE_EXPORT void Resize_NN_Color(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW,
                                    int dstH);

// Nearest neighbour of a semi-planar 4:2:0 frame (sizes of the Y plane): the Y plane whenever both
// destination sizes are positive, the chroma pairs whenever dstW >> 1 and dstH >> 1 are.
LUMESSE_EXPORT void Resize_NN_YUV420sp(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW,
                                       int dstH);

// Nearest neighbour of one 32-bit word per pixel.
LUMESSE_EXPORT void Resize_NN_ARGB(int* src, int srcW, int srcH, int* dst, int dstW, int dstH);

// Bilinear, Q10; the last destination column and row repeat the source's edge.
LUMESSE_EXPORT void Resize_BI(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH);

// A working size whose long side is `target`, both sides even, and the Q15 step from `width` to it.
LUMESSE_EXPORT void setResizeFactor(int width, int height, int target, int* step, int* outW, int* outH);

// Copies `rect` of a grey plane into dst, rows packed ((right - left) * (bottom - top) bytes).
// Returns 1 when copied or when the rectangle has no rows; 0 (nothing copied) when it starts left
// of or above the plane, ends beyond it, or has rows but a right edge left of its left edge.
LUMESSE_EXPORT int Region(unsigned char* src, int width, int height, unsigned char* dst, SMyRect2 rect);

// The same on 3-byte pixels.
LUMESSE_EXPORT int Region_RGB(unsigned char* src, int width, int height, unsigned char* dst, SMyRect2 rect);

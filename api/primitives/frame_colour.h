// Whole-image colour conversions between packed RGB layouts, YUYV 4:2:2, semi-planar 4:2:0 and
// grey, exported under plain C names. Layouts are tightly packed, row-major, top row first; widths
// are even for YUYV and semi-planar data, heights even for semi-planar data. A semi-planar `flag`
// that is non-zero means V before U (NV21), zero U before V (NV12). The matrices are full-range
// BT.601: Q10 integer, or double precision where stated. The caller owns the buffers; no function
// checks its pointers. Thread-safe for distinct buffers.
#pragma once

#include "common/export.h"

extern "C" {

// 4-byte R, G, B, A (alpha ignored) to YUYV; chroma of a pair is the mean of its two pixels.
LUMESSE_EXPORT void CSC_ABGR32_to_YUV422(unsigned char* src, int width, int height, unsigned char* dst);

// YUYV to 3-byte B, G, R.
LUMESSE_EXPORT void CSC_YUV422_to_BGR24(unsigned char* src, int width, int height, unsigned char* dst);

// 3-byte B, G, R to semi-planar 4:2:0 (Q10); chroma is the truncating mean of each 2 x 2 block.
// Nothing is written when height < 2.
LUMESSE_EXPORT void CSC_BGR32_to_YUV420SP(unsigned char* src, int width, int height, unsigned char* dst,
                                          int flag);

// 4-byte R, G, B, A to semi-planar 4:2:0 with the double-precision matrix.
LUMESSE_EXPORT void CSC_ABGR32_to_YUV420SP(unsigned char* src, int width, int height, unsigned char* dst,
                                           int flag);

// Semi-planar 4:2:0 to 4-byte R, G, B, 255: mode 0 the Q10 matrix, otherwise double precision.
LUMESSE_EXPORT void CSC_YUV420SP_to_ABGR24(unsigned char* src, int width, int height, unsigned char* dst,
                                           int flag, int mode);

// Semi-planar 4:2:0 to 3-byte B, G, R (Q10).
LUMESSE_EXPORT void CSC_YUV420SP_to_BGR24(unsigned char* src, int width, int height, unsigned char* dst,
                                          int flag);

// direction 1: each word (255 on top, then the first byte in bits 16..23, the second in 8..15,
// the third in 0..7) to 3-byte pixels; any other direction: 3-byte pixels to such words.
LUMESSE_EXPORT void SOF_CSC_ABGR_to_BGR24(int* words, int width, int height, int direction,
                                          unsigned char* bgr);

// 3-byte B, G, R to grey: (117 B + 601 G + 306 R) >> 10.
LUMESSE_EXPORT void SOF_CSC_BGR24_to_Y(unsigned char* src, int width, int height, unsigned char* dst);

}  // extern "C"

// Resizing of raw byte planes, exported under plain C names. Planes are tightly packed, row-major,
// top row first; the caller owns both buffers, which must not overlap, and the destination holds
// the destination size (times the bytes per pixel; dstW * dstH * 3 / 2 for the semi-planar frame).
// Sizes are 1..65535; no function checks its pointers. Thread-safe for distinct buffers.
#pragma once

#include "common/export.h"

extern "C" {

// Nearest neighbour, Q15 steps: row r samples source row (r * ystep) >> 15, column c samples
// (c * xstep) >> 15, both from 0, with step = (src << 15) / dst. A zero size writes nothing.
LUMESSE_EXPORT void Resize_NN(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH);

// Nearest neighbour of 3-byte pixels.
LUMESSE_EXPORT void Resize_NN_Color(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW,
                                    int dstH);

// Nearest neighbour of a semi-planar 4:2:0 frame (NV21 or NV12; sizes are the Y plane's). Writes
// nothing unless dstW >= 2 and dstH >= 2.
LUMESSE_EXPORT void Resize_NN_YUV420sp(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW,
                                       int dstH);

// Bilinear, Q10 steps and fractions; the last destination column and row repeat the source's edge.
LUMESSE_EXPORT void Resize_BI(unsigned char* src, int srcW, int srcH, unsigned char* dst, int dstW, int dstH);

// Bilinear of an interleaved image of `channels` bytes per pixel.
LUMESSE_EXPORT void Resize_BI_Color(unsigned char* src, int srcW, int srcH, int channels, unsigned char* dst,
                                    int dstW, int dstH);

// Bicubic (cubic convolution, a = -0.5) in single precision, sampling at (i + 1) / scale - 1.
LUMESSE_EXPORT void Resize_BC(unsigned char* src, int srcW, int srcH, int channels, unsigned char* dst,
                              int dstW, int dstH);

// Wall-clock time in milliseconds, with the fraction of a millisecond.
LUMESSE_EXPORT double now_ms();

}  // extern "C"

// Local-code feature images of a grey plane: 8-bit local binary patterns (a bit per neighbour
// strictly brighter than the centre) and 9-bit census codes (a bit per pixel of the 3 x 3 window
// strictly above the window's mean), and the uniform-pattern block histogram of a 40 x 50 crop.
//
// Codes are computed over the linear run of indexes width + 1 ... (height - 1) * width - 2: rows
// 1 .. height - 2 except the first pixel of row 1 and the last of row height - 2; in that run the
// first and last columns take the neighbouring pixels that follow in memory. Rows 0 and height - 1
// are filled only where a function says so. Width and height are at least 3; src and dst must not
// overlap. Thread-safe for distinct buffers.
//
// Bit orders: LBP TL 1, T 2, TR 4, R 8, BR 16, B 32, BL 64, L 128. Census raster order TL 1, T 2,
// TR 4, L 8, C 16, R 32, BL 64, B 128, BR 256; ring order TL 1, T 2, TR 4, R 8, BR 16, B 32, BL 64,
// L 128, C 256.
#pragma once

#include "common/export.h"

// LBP codes over the run.
LUMESSE_EXPORT void image2LBP8_1(unsigned char* src, int width, int height, unsigned char* dst);

// LBP codes over the run, then 0 in the first and last columns of the computed rows.
LUMESSE_EXPORT void image2LBP8_1_gc(unsigned char* src, int width, int height, unsigned char* dst);

// Census codes in raster order over the run.
LUMESSE_EXPORT void image2MCT9_ND(unsigned char* src, int width, int height, unsigned short* dst);

// Census codes in ring order over the run.
LUMESSE_EXPORT void image2MCT9_1(unsigned char* src, int width, int height, unsigned short* dst);

// Census codes in raster order, the border replicated from the nearest computed column, then row.
LUMESSE_EXPORT void image2MCT_FD(unsigned char* src, int width, int height, unsigned short* dst);

// Census codes in ring order with a border of 0 (the two names are one function).
LUMESSE_EXPORT void image2MCT9_1_BD(unsigned char* src, int width, int height, unsigned short* dst);
LUMESSE_EXPORT void image2MCT9_1_Zero(unsigned char* src, int width, int height, unsigned short* dst);

// Raster-order census codes of the leftmost and rightmost bands of bandWidth columns (3 <=
// bandWidth < width), each into bandWidth x height values with its columns in reverse order.
// The columns that take no code (left band bandWidth - 2 and bandWidth - 1, right band
// bandWidth - 1) hold 0.
LUMESSE_EXPORT void image2MCT_FD_Sweep(unsigned char* src, int width, int height, unsigned short* left,
                                       unsigned short* right, int bandWidth);

// 20 histograms of 59 uniform-pattern labels, one per 10 x 10 block of a 40 x 50 LBP image,
// block rows first: 1180 bytes. Returns 1.
LUMESSE_EXPORT int getULBPHistogram(unsigned char* lbp, unsigned char* hist);

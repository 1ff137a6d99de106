// The image library's colour conversions: per-pixel functions and whole-image conversions between
// 3-byte BGR or RGB, YUYV 4:2:2, semi-planar 4:2:0, 5-6-5, 32-bit words and grey, with the Q10
// full-range BT.601 matrices. Layouts are tightly packed, row-major; widths (and for 4:2:0 heights)
// are even. A semi-planar `flag` that is non-zero means V before U. The caller owns the buffers.
// Thread-safe for distinct buffers.
#pragma once

#include "common/export.h"

// v clamped to 0..255.
LUMESSE_EXPORT int Limit(int v);

// 5-6-5 packing (red on top) and unpacking of one pixel.
LUMESSE_EXPORT void pxCSC_rgb24_to_rgb16(unsigned char r, unsigned char g, unsigned char b,
                                         unsigned short* out);
LUMESSE_EXPORT void pxCSC_rgb16_to_rgb24(unsigned short v, unsigned char* r, unsigned char* g,
                                         unsigned char* b);

// One pixel through the Q10 forward and inverse matrices.
LUMESSE_EXPORT void pxCSC_rgb_to_ycc(unsigned char r, unsigned char g, unsigned char b, unsigned char* y,
                                     unsigned char* cb, unsigned char* cr);
LUMESSE_EXPORT void pxCSC_ycc_to_rgb(unsigned char y, unsigned char cb, unsigned char cr, unsigned char* r,
                                     unsigned char* g, unsigned char* b);

// 3-byte B, G, R to YUYV and back.
LUMESSE_EXPORT void CSC_BGR24_to_YUV422(unsigned char* src, int width, int height, unsigned char* dst);
LUMESSE_EXPORT void CSC_YUV422_to_BGR24(unsigned char* src, int width, int height, unsigned char* dst);

// 3-byte B, G, R or R, G, B to semi-planar 4:2:0 and back; nothing is written when height < 2.
LUMESSE_EXPORT void CSC_BGR24_to_YUV420SP(unsigned char* src, int width, int height, unsigned char* dst,
                                          int flag);
LUMESSE_EXPORT void CSC_RGB24_to_YUV420SP(unsigned char* src, int width, int height, unsigned char* dst,
                                          int flag);
LUMESSE_EXPORT void CSC_YUV420SP_to_BGR24(unsigned char* src, int width, int height, unsigned char* dst,
                                          int flag);
LUMESSE_EXPORT void CSC_YUV420SP_to_RGB24(unsigned char* src, int width, int height, unsigned char* dst,
                                          int flag);

// 3-byte B, G, R to 5-6-5 words.
LUMESSE_EXPORT void CSC_BGR24_to_RGB16(unsigned char* src, int width, int height, unsigned short* dst);

// 3-byte pixels to grey: order 1 reads B, G, R, any other order R, G, B.
LUMESSE_EXPORT void CSC_BGR24_to_Y(unsigned char* src, int width, int height, unsigned char* dst, int order);

// The Y bytes of a YUYV image.
LUMESSE_EXPORT void CSC_YUV422_to_Y(unsigned char* src, int width, int height, unsigned char* dst);

// 3-byte B, G, R to grey (the destination comes before the sizes).
LUMESSE_EXPORT void ConvertRGBtoY(unsigned char* src, unsigned char* dst, int width, int height);

// direction 1: words to 3-byte pixels (bits 0..7 first, then 8..15, then 16..23); any other
// direction: 3-byte pixels to words (255 << 24) + (b2 << 16) + (b1 << 8) + b0.
LUMESSE_EXPORT void CSC_ARGB_to_BGR24(int* words, int width, int height, int direction, unsigned char* bytes);

// Exchanges the first and third byte of every 3-byte pixel.
LUMESSE_EXPORT void CSC_BGR24_to_RGB24(unsigned char* src, int width, int height, unsigned char* dst);

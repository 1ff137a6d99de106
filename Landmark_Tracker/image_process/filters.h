// Grey-level operations of the image library: histogram equalisation, a box mean over an integral
// image, a median filter, a horizontal difference image and a Sobel sharpness measure. Planes are
// tightly packed, row-major; src and dst must not overlap. When a scratch buffer cannot be had the
// destination is left unchanged. Thread-safe for distinct buffers.
#pragma once

#include "common/export.h"

// dst[i] = cum[src[i]] * 255 / n over the n bytes (cum: running count up to the value).
LUMESSE_EXPORT void __Histo_equalize(unsigned char* src, unsigned char* dst, int n);

// The same; level has no effect.
LUMESSE_EXPORT void __Histo_equalizeDark(unsigned char* src, unsigned char* dst, int n, int level);

// Spreads the values below 150 over 0..150 and copies the others unchanged.
LUMESSE_EXPORT void __Histo_equalizeBack(unsigned char* src, unsigned char* dst, int n);

// In-place equalisation with 16-bit counts; images of more than 65535 pixels are not supported.
LUMESSE_EXPORT void he_small(unsigned char* img, int width, int height);

// Mean of the k x k window around each pixel, clipped to the image. Nothing for k < 1.
LUMESSE_EXPORT void __Mean_filter(unsigned char* src, unsigned char* dst, int width, int height, int k);

// Median of the k x k window starting half = (k - 1) / 2 above and left of each pixel, written
// only where the whole window lies inside the image. Nothing for k < 1.
LUMESSE_EXPORT void __Median_filter(unsigned char* src, unsigned char* dst, int width, int height, int k);

// img[r][c] = |img[r][c] - img[r][c + 1]|, the last column 0, in place.
LUMESSE_EXPORT void image2diffimage(unsigned char* img, int width, int height);

// Sum over the pixels of |Gx| + |Gy| (Sobel, edges replicated) where that is at least 300. mode
// has no effect.
LUMESSE_EXPORT int ipf_ApplyFilter(unsigned char* img, int width, int height, int mode);

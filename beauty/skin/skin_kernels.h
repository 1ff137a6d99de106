// Row kernels of the skin effects with a vector path and its plain definition (same bytes).
#pragma once

#include <cstdint>

namespace lumesse {

// out[i] = ((16384 - w) * orig[i] + w * result[i]) >> 14 with w = mask[i] * a (a <= 64); pixels
// with a zero mask are not written. out may equal orig.
void blendRow(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a, int n);
void blendRowPlain(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a,
                   int n);

// dst[i] = min(dst[i] + add[i], 255).
void addSaturatedRow(uint8_t* dst, const uint8_t* add, int n);
void addSaturatedRowPlain(uint8_t* dst, const uint8_t* add, int n);

// dst[i] = lut[detail(src[i], blurred[i])][dst[i]] with detail = (s - b + 255) >> 1.
void overlayRow(uint8_t* dst, const uint8_t* src, const uint8_t* blurred, const uint8_t* lut, int n);
void overlayRowPlain(uint8_t* dst, const uint8_t* src, const uint8_t* blurred, const uint8_t* lut, int n);

}  // namespace lumesse

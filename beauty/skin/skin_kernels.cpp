#include "beauty/skin/skin_kernels.h"

#include <hwy/highway.h>

#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace lumesse {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Four pixels of the blend in 32-bit lanes.
HWY_INLINE void blendQuad(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask,
                          int a) {
  const hn::FixedTag<uint8_t, 4> d8;
  const hn::FixedTag<int32_t, 4> d32;
  const auto w = hn::Mul(hn::PromoteTo(d32, hn::LoadU(d8, mask)), hn::Set(d32, a));
  const auto o = hn::PromoteTo(d32, hn::LoadU(d8, orig));
  const auto r = hn::PromoteTo(d32, hn::LoadU(d8, result));
  const auto sum = hn::Add(hn::Mul(hn::Sub(hn::Set(d32, 16384), w), o), hn::Mul(w, r));
  hn::StoreU(hn::DemoteTo(d8, hn::ShiftRight<14>(sum)), d8, out);
}

int blendVector(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t group;
    std::memcpy(&group, mask + i, sizeof(group));
    if (group == 0) continue;  // eight untouched pixels
    blendQuad(out + i, orig + i, result + i, mask + i, a);
    blendQuad(out + i + 4, orig + i + 4, result + i + 4, mask + i + 4, a);
  }
  return i;
}

int addSaturatedVector(uint8_t* dst, const uint8_t* add, int n) {
  const hn::FixedTag<uint8_t, 16> d;
  int i = 0;
  for (; i + 16 <= n; i += 16)
    hn::StoreU(hn::SaturatedAdd(hn::LoadU(d, dst + i), hn::LoadU(d, add + i)), d, dst + i);
  return i;
}

}  // namespace HWY_NAMESPACE
}  // namespace lumesse
HWY_AFTER_NAMESPACE();

namespace lumesse {
namespace {

inline void blendPixel(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a,
                       int i) {
  if (mask[i] == 0) return;
  const int w = mask[i] * a;
  out[i] = static_cast<uint8_t>(((16384 - w) * orig[i] + w * result[i]) >> 14);
}

}  // namespace

void blendRowPlain(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a,
                   int n) {
  for (int i = 0; i < n; ++i) blendPixel(out, orig, result, mask, a, i);
}

void blendRow(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a, int n) {
  for (int i = HWY_NAMESPACE::blendVector(out, orig, result, mask, a, n); i < n; ++i) {
    blendPixel(out, orig, result, mask, a, i);
  }
}

void addSaturatedRowPlain(uint8_t* dst, const uint8_t* add, int n) {
  for (int i = 0; i < n; ++i) {
    const int v = dst[i] + add[i];
    dst[i] = static_cast<uint8_t>(v > 255 ? 255 : v);
  }
}

void addSaturatedRow(uint8_t* dst, const uint8_t* add, int n) {
  const int done = HWY_NAMESPACE::addSaturatedVector(dst, add, n);
  addSaturatedRowPlain(dst + done, add + done, n - done);
}

void overlayRow(uint8_t* dst, const uint8_t* src, const uint8_t* blurred, const uint8_t* lut, int n) {
  for (int i = 0; i < n; ++i) {
    const int detail = (src[i] - blurred[i] + 255) >> 1;
    dst[i] = lut[(detail << 8) | dst[i]];
  }
}

}  // namespace lumesse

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

// The overlay rule in exact integers: with b2 = twice the detail level, the rounded overlay of c is
// N / 510 (floor), N = 2 c b2 + 255 below 128 and 130305 - 2 (255 - c)(510 - b2) above. N stays
// below 2^24, so the float quotient truncates to the exact integer quotient.
int overlayVector(uint8_t* dst, const uint8_t* src, const uint8_t* blurred, int n) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const hn::Rebind<float, decltype(d32)> df;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  const auto k128 = hn::Set(d32, 128), k255 = hn::Set(d32, 255), k510 = hn::Set(d32, 510);
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto s = hn::PromoteTo(d32, hn::LoadU(d8, src + i));
    const auto b = hn::PromoteTo(d32, hn::LoadU(d8, blurred + i));
    const auto c = hn::PromoteTo(d32, hn::LoadU(d8, dst + i));
    const auto r = hn::ShiftRight<1>(hn::Add(hn::Sub(s, b), k255));
    const auto r2 = hn::Add(r, r);
    const auto darkDetail = hn::Min(hn::Add(r2, hn::Set(d32, 14)), hn::Add(r, hn::Set(d32, 127)));
    const auto b2 = hn::IfThenElse(hn::Lt(r, k128), darkDetail, r2);
    const auto low = hn::Add(hn::Mul(hn::Add(c, c), b2), k255);
    const auto high = hn::Sub(hn::Set(d32, 130305),
                              hn::Mul(hn::Add(hn::Sub(k255, c), hn::Sub(k255, c)), hn::Sub(k510, b2)));
    const auto N = hn::IfThenElse(hn::Lt(c, k128), low, high);
    const auto q = hn::ConvertTo(d32, hn::Div(hn::ConvertTo(df, N), hn::Set(df, 510.0f)));
    hn::StoreU(hn::DemoteTo(d8, q), d8, dst + i);
  }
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

void overlayRowPlain(uint8_t* dst, const uint8_t* src, const uint8_t* blurred, const uint8_t* lut, int n) {
  for (int i = 0; i < n; ++i) {
    const int detail = (src[i] - blurred[i] + 255) >> 1;
    dst[i] = lut[(detail << 8) | dst[i]];
  }
}

void overlayRow(uint8_t* dst, const uint8_t* src, const uint8_t* blurred, const uint8_t* lut, int n) {
  const int done = HWY_NAMESPACE::overlayVector(dst, src, blurred, n);
  overlayRowPlain(dst + done, src + done, blurred + done, lut, n - done);
}

}  // namespace lumesse

#include "beauty/skin/skin_kernels.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cstdlib>

HWY_BEFORE_NAMESPACE();
namespace lumesse {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The blend as orig + floor(w (result - orig) / 2^14), which is the same sum split at the exact
// multiple 2^14 orig. With w <= 16320 and 4 (result - orig) within +-1020 both fit 16 signed bits,
// and the high half of their product is that floor.
int blendVector(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a, int n) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  const auto strength = hn::Set(d16, static_cast<int16_t>(a));
  const auto zero = hn::Zero(d16);
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto m = hn::PromoteTo(d16, hn::LoadU(d8, mask + i));
    if (hn::AllTrue(d16, hn::Eq(m, zero))) continue;  // untouched pixels
    const auto o = hn::PromoteTo(d16, hn::LoadU(d8, orig + i));
    const auto r = hn::PromoteTo(d16, hn::LoadU(d8, result + i));
    const auto blended = hn::Add(o, hn::MulHigh(hn::Mul(m, strength), hn::ShiftLeft<2>(hn::Sub(r, o))));
    const auto kept = hn::PromoteTo(d16, hn::LoadU(d8, out + i));
    hn::StoreU(hn::DemoteTo(d8, hn::IfThenElse(hn::Eq(m, zero), kept, blended)), d8, out + i);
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

int recursiveStepVector(int32_t* row, const int32_t* done, const int16_t* weights, int n) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Rebind<int16_t, decltype(d32)> d16;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto r = hn::LoadU(d32, row + i);
    const auto w = hn::PromoteTo(d32, hn::LoadU(d16, weights + i));
    const auto step = hn::ShiftRight<kRecursiveWeightQ>(hn::Mul(hn::Sub(hn::LoadU(d32, done + i), r), w));
    hn::StoreU(hn::Add(r, step), d32, row + i);
  }
  return i;
}

// The overlay rule in exact 16-bit integers. With b2 = twice the detail level, the rounded overlay
// of c is floor(N / 510) with N = 2 c b2 + 255 below 128 and 130305 - 2 (255 - c)(510 - b2) above.
// N is odd, so floor(N / 510) = floor(((N - 1) / 2) / 255): floor((c b2 + 127) / 255) below and
// floor((65152 - (255 - c)(510 - b2)) / 255) above. Each product is at most 127 * 510 and each
// numerator below 2^16, where (x * 0x8081) >> 23 is floor(x / 255).
int overlayVector(uint8_t* dst, const uint8_t* src, const uint8_t* blurred, int n) {
  const hn::ScalableTag<int16_t> d16;
  const hn::RebindToUnsigned<decltype(d16)> du16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  const auto k128 = hn::Set(d16, 128), k255 = hn::Set(d16, 255), k510 = hn::Set(d16, 510);
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    const auto s = hn::PromoteTo(d16, hn::LoadU(d8, src + i));
    const auto b = hn::PromoteTo(d16, hn::LoadU(d8, blurred + i));
    const auto c = hn::PromoteTo(d16, hn::LoadU(d8, dst + i));
    const auto r = hn::ShiftRight<1>(hn::Sub(hn::Add(s, k255), b));
    const auto r2 = hn::Add(r, r);
    const auto darkDetail = hn::Min(hn::Add(r2, hn::Set(d16, 14)), hn::Add(r, hn::Set(d16, 127)));
    const auto b2 = hn::IfThenElse(hn::Lt(r, k128), darkDetail, r2);
    const auto dark = hn::Lt(c, k128);
    // Unsigned from here: the product and the numerators pass 2^15.
    const auto product = hn::BitCast(du16, hn::Mul(hn::IfThenElse(dark, c, hn::Sub(k255, c)),
                                                   hn::IfThenElse(dark, b2, hn::Sub(k510, b2))));
    const auto x = hn::IfThenElse(hn::RebindMask(du16, dark), hn::Add(product, hn::Set(du16, 127)),
                                  hn::Sub(hn::Set(du16, 65152), product));
    const auto q = hn::ShiftRight<7>(hn::MulHigh(x, hn::Set(du16, 0x8081)));
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(d16, q)), d8, dst + i);
  }
  return i;
}

// The colour shifts in 32-bit lanes, one pair per lane. In the window both numerators stay below
// 2^24, and their float products with the divisor's reciprocal truncate to the integer quotients
// for every (V, U, weight) of the window and every preferred V: the preview row test checks all of
// them, and the capture's U steps are the same products.
using Lanes32 = hn::Vec<hn::ScalableTag<int32_t>>;

HWY_INLINE Lanes32 truncatedQuotient(Lanes32 numerator, int divisor) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Rebind<float, decltype(d32)> df;
  return hn::ConvertTo(
      d32, hn::Mul(hn::ConvertTo(df, numerator), hn::Set(df, 1.0f / static_cast<float>(divisor))));
}

HWY_INLINE auto inSkinWindowLanes(Lanes32 V, Lanes32 U) {
  const hn::ScalableTag<int32_t> d32;
  const auto inV = hn::And(hn::Gt(V, hn::Set(d32, kSkinVLow - 1)), hn::Lt(V, hn::Set(d32, kSkinVHigh + 1)));
  const auto inU = hn::And(hn::Gt(U, hn::Set(d32, kSkinULow - 1)), hn::Lt(U, hn::Set(d32, kSkinUHigh + 1)));
  return hn::And(inV, inU);
}

HWY_INLINE Lanes32 uStepLanes(Lanes32 U, Lanes32 w) {
  const hn::ScalableTag<int32_t> d32;
  const auto du = hn::Sub(hn::Set(d32, kSkinUTarget), U);
  return truncatedQuotient(hn::Mul(hn::Mul(du, du), hn::Mul(du, w)), kUDivisor);
}

HWY_INLINE void previewShiftLanes(Lanes32& V, Lanes32& U, Lanes32 w, Lanes32 pref) {
  const hn::ScalableTag<int32_t> d32;
  const auto active = hn::And(inSkinWindowLanes(V, U), hn::Ne(w, hn::Zero(d32)));
  const auto vPulled = hn::Mul(hn::Mul(hn::Sub(pref, V), hn::Sub(V, hn::Set(d32, kSkinVLow))),
                               hn::Mul(hn::Sub(hn::Set(d32, kSkinVHigh), V), w));
  const auto vStep = truncatedQuotient(vPulled, kPreviewVDivisor);
  const auto uStep = uStepLanes(U, w);
  V = hn::IfThenElse(active, hn::Add(V, vStep), V);
  U = hn::IfThenElse(active, hn::Add(U, uStep), U);
}

HWY_INLINE void captureVisitLanes(Lanes32& V, Lanes32& U, Lanes32 t, Lanes32 w, Lanes32 gate) {
  const hn::ScalableTag<int32_t> d32;
  const auto active = hn::And(inSkinWindowLanes(V, U), hn::Ne(gate, hn::Zero(d32)));
  const auto uStep = uStepLanes(U, w);
  V = hn::IfThenElse(active, t, V);
  U = hn::IfThenElse(active, hn::Add(U, uStep), U);
}

// Byte pairs (a pixel pair's two values, or a chroma pair) widened to one lane each, first byte low;
// and back.
HWY_INLINE Lanes32 loadBytePairs(const uint8_t* p) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Rebind<uint32_t, decltype(d32)> du32;
  const hn::Rebind<uint16_t, decltype(d32)> d16;
  const hn::Repartition<uint8_t, decltype(d16)> d8;
  return hn::BitCast(d32, hn::PromoteTo(du32, hn::BitCast(d16, hn::LoadU(d8, p))));
}

HWY_INLINE void storeChromaPairs(Lanes32 V, Lanes32 U, uint8_t* p) {
  const hn::ScalableTag<int32_t> d32;
  const hn::Rebind<uint16_t, decltype(d32)> d16;
  const hn::Repartition<uint8_t, decltype(d16)> d8;
  hn::StoreU(hn::BitCast(d8, hn::DemoteTo(d16, hn::Or(V, hn::ShiftLeft<8>(U)))), d8, p);
}

// The two bytes of each pair, one lane per pair.
struct PairLanes {
  Lanes32 first, second;
};

HWY_INLINE PairLanes loadPairLanes(const uint8_t* p) {
  const hn::ScalableTag<int32_t> d32;
  const auto both = loadBytePairs(p);
  return {hn::And(both, hn::Set(d32, 255)), hn::ShiftRight<8>(both)};
}

// Whole groups of a row's chroma pairs, each pixel gated by its byte in `gates`: visit(V, U, p)
// steps the (V, U) lanes of the group from pair p. A group in which no pair lies in the window with
// a gate open is left as it is, for no visit could change it. Returns the pairs done.
template <class Visit>
HWY_INLINE int visitPairGroups(uint8_t* chroma, const uint8_t* gates, int pairs, const Visit& visit) {
  const hn::ScalableTag<int32_t> d32;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  int p = 0;
  for (; p + lanes <= pairs; p += lanes) {
    PairLanes vu = loadPairLanes(chroma + 2 * p);
    const auto open = hn::Ne(loadBytePairs(gates + 2 * p), hn::Zero(d32));  // either pixel's gate
    if (hn::AllFalse(d32, hn::And(open, inSkinWindowLanes(vu.first, vu.second)))) continue;
    visit(vu.first, vu.second, p);
    storeChromaPairs(vu.first, vu.second, chroma + 2 * p);
  }
  return p;
}

int previewShiftVector(uint8_t* chroma, const uint8_t* weights, int pref, int pairs) {
  const auto prefs = hn::Set(hn::ScalableTag<int32_t>(), pref);
  return visitPairGroups(chroma, weights, pairs, [&](Lanes32& V, Lanes32& U, int p) {
    const PairLanes w = loadPairLanes(weights + 2 * p);
    previewShiftLanes(V, U, w.first, prefs);
    previewShiftLanes(V, U, w.second, prefs);
  });
}

// Both rows' steps in one visit of a group. A group that no step of the upper row can change is
// unchanged for the lower row too, so one test of the window with either row's gate serves both.
int previewShiftTwoRowsVector(uint8_t* chroma, const uint8_t* upper, const uint8_t* lower, int pref,
                              int pairs) {
  const hn::ScalableTag<int32_t> d32;
  const auto prefs = hn::Set(d32, pref);
  const int lanes = static_cast<int>(hn::Lanes(d32));
  int p = 0;
  for (; p + lanes <= pairs; p += lanes) {
    PairLanes vu = loadPairLanes(chroma + 2 * p);
    const auto open =
        hn::Ne(hn::Or(loadBytePairs(upper + 2 * p), loadBytePairs(lower + 2 * p)), hn::Zero(d32));
    if (hn::AllFalse(d32, hn::And(open, inSkinWindowLanes(vu.first, vu.second)))) continue;
    const PairLanes a = loadPairLanes(upper + 2 * p), b = loadPairLanes(lower + 2 * p);
    previewShiftLanes(vu.first, vu.second, a.first, prefs);
    previewShiftLanes(vu.first, vu.second, a.second, prefs);
    previewShiftLanes(vu.first, vu.second, b.first, prefs);
    previewShiftLanes(vu.first, vu.second, b.second, prefs);
    storeChromaPairs(vu.first, vu.second, chroma + 2 * p);
  }
  return p;
}

int captureShiftSharedVector(uint8_t* chroma, const uint8_t* t0, const uint8_t* w0, const uint8_t* t1,
                             const uint8_t* w1, int pairs) {
  return visitPairGroups(chroma, w0, pairs, [&](Lanes32& V, Lanes32& U, int p) {
    const PairLanes upperMap = loadPairLanes(t0 + 2 * p), upperWeight = loadPairLanes(w0 + 2 * p);
    const PairLanes lowerMap = loadPairLanes(t1 + 2 * p), lowerWeight = loadPairLanes(w1 + 2 * p);
    captureVisitLanes(V, U, upperMap.first, upperWeight.first, upperWeight.first);
    captureVisitLanes(V, U, lowerMap.first, lowerWeight.first, upperWeight.first);
    captureVisitLanes(V, U, upperMap.second, upperWeight.second, upperWeight.second);
    captureVisitLanes(V, U, lowerMap.second, lowerWeight.second, upperWeight.second);
  });
}

int captureShiftRowVector(uint8_t* chroma, const uint8_t* t, const uint8_t* w, const uint8_t* gate,
                          int pairs) {
  return visitPairGroups(chroma, gate, pairs, [&](Lanes32& V, Lanes32& U, int p) {
    const PairLanes map = loadPairLanes(t + 2 * p), weight = loadPairLanes(w + 2 * p);
    const PairLanes g = loadPairLanes(gate + 2 * p);
    captureVisitLanes(V, U, map.first, weight.first, g.first);
    captureVisitLanes(V, U, map.second, weight.second, g.second);
  });
}

// The skin range in 16-bit lanes: Sobel sums stay within +-1020. Pairs a scaled pixel apart (step
// 2) or two pairs apart (step 4) come apart by an interleaved load; other steps are left to the
// plain loop. Returns the first X left.
int skinRangeVector(const uint8_t* up, const uint8_t* mid, const uint8_t* down, const uint8_t* e,
                    const uint8_t* pairs, int step, const SkinRange& r, int x0, int x1, uint8_t* p) {
  if (step != 2 && step != 4) return x0;
  const hn::ScalableTag<int16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  auto load = [&](const uint8_t* q) { return hn::PromoteTo(d16, hn::LoadU(d8, q)); };
  const auto minLuma = hn::Set(d16, static_cast<int16_t>(r.minLuma));
  const auto lumaCap = hn::Set(d16, static_cast<int16_t>(r.lumaCap));
  const auto loV = hn::Set(d16, static_cast<int16_t>(r.loV)), hiV = hn::Set(d16, static_cast<int16_t>(r.hiV));
  const auto loU = hn::Set(d16, static_cast<int16_t>(r.loU)), hiU = hn::Set(d16, static_cast<int16_t>(r.hiU));
  const auto threshold = hn::Set(d16, static_cast<int16_t>(kRangeEdgeThreshold - 1));
  const auto cap = hn::Set(d16, static_cast<int16_t>(kRangeEdgeCap));
  int x = x0;
  for (; x + lanes <= x1; x += lanes) {
    hn::Vec<decltype(d8)> v8, u8;
    if (step == 2) {
      hn::LoadInterleaved2(d8, pairs + 2 * x, v8, u8);
    } else {
      hn::Vec<decltype(d8)> skipV, skipU;
      hn::LoadInterleaved4(d8, pairs + 4 * x, v8, u8, skipV, skipU);
    }
    const auto V = hn::PromoteTo(d16, v8), U = hn::PromoteTo(d16, u8);
    const auto luma = load(mid + x);
    const auto taken = hn::And(hn::And(hn::Gt(luma, minLuma), hn::And(hn::Gt(V, loV), hn::Lt(V, hiV))),
                               hn::And(hn::Gt(U, loU), hn::Lt(U, hiU)));
    const auto upL = load(up + x - 1), upC = load(up + x), upR = load(up + x + 1);
    const auto downL = load(down + x - 1), downC = load(down + x), downR = load(down + x + 1);
    const auto midL = load(mid + x - 1), midR = load(mid + x + 1);
    const auto gy = hn::Sub(hn::Add(hn::Add(downL, downR), hn::Add(downC, downC)),
                            hn::Add(hn::Add(upL, upR), hn::Add(upC, upC)));
    const auto gx = hn::Sub(hn::Add(hn::Add(upR, downR), hn::Add(midR, midR)),
                            hn::Add(hn::Add(upL, downL), hn::Add(midL, midL)));
    const auto edge = hn::And(hn::Gt(hn::Add(hn::Abs(gx), hn::Abs(gy)), threshold), hn::Lt(luma, lumaCap));
    const auto weight = load(e + x);
    const auto value = hn::IfThenElse(edge, hn::Min(weight, cap), weight);
    hn::StoreU(hn::DemoteTo(d8, hn::IfThenElse(taken, value, load(p + x))), d8, p + x);
  }
  return x;
}

}  // namespace HWY_NAMESPACE
}  // namespace lumesse
HWY_AFTER_NAMESPACE();

namespace lumesse {
namespace {

inline void blendPixel(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a,
                       int i) {
  if (mask[i] != 0) out[i] = blendedByte(orig[i], result[i], int64_t{mask[i]} * a);
}

}  // namespace

void blendRowPlain(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a,
                   int n) {
  for (int i = 0; i < n; ++i) blendPixel(out, orig, result, mask, a, i);
}

void blendRow(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a, int n) {
  // The vector lanes hold the blend exactly only while the weight fits 16 bits and the sum a byte.
  const bool inLanes = a >= 0 && a <= kBlendLaneStrength;
  for (int i = inLanes ? HWY_NAMESPACE::blendVector(out, orig, result, mask, a, n) : 0; i < n; ++i) {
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

void previewShiftPairsPlain(uint8_t* chroma, const uint8_t* weights, int pref, int pairs) {
  for (int p = 0; p < pairs; ++p) {
    int V = chroma[2 * p], U = chroma[2 * p + 1];
    previewShiftStep(V, U, pref, weights[2 * p]);
    previewShiftStep(V, U, pref, weights[2 * p + 1]);
    chroma[2 * p] = static_cast<uint8_t>(V);
    chroma[2 * p + 1] = static_cast<uint8_t>(U);
  }
}

void previewShiftPairs(uint8_t* chroma, const uint8_t* weights, int pref, int pairs) {
  const int done = HWY_NAMESPACE::previewShiftVector(chroma, weights, pref, pairs);
  previewShiftPairsPlain(chroma + 2 * done, weights + 2 * done, pref, pairs - done);
}

void previewShiftTwoRowsPlain(uint8_t* chroma, const uint8_t* upper, const uint8_t* lower, int pref,
                              int pairs) {
  previewShiftPairsPlain(chroma, upper, pref, pairs);
  previewShiftPairsPlain(chroma, lower, pref, pairs);
}

void previewShiftTwoRows(uint8_t* chroma, const uint8_t* upper, const uint8_t* lower, int pref, int pairs) {
  const int done = HWY_NAMESPACE::previewShiftTwoRowsVector(chroma, upper, lower, pref, pairs);
  previewShiftTwoRowsPlain(chroma + 2 * done, upper + 2 * done, lower + 2 * done, pref, pairs - done);
}

void captureShiftSharedPairsPlain(uint8_t* chroma, const uint8_t* t0, const uint8_t* w0, const uint8_t* t1,
                                  const uint8_t* w1, int pairs) {
  for (int i = 0; i < 2 * pairs; i += 2) {
    int V = chroma[i], U = chroma[i + 1];
    for (int j = i; j < i + 2; ++j) {
      if (w0[j] == 0) continue;
      captureShiftVisit(V, U, t0[j], w0[j]);
      captureShiftVisit(V, U, t1[j], w1[j]);
    }
    chroma[i] = static_cast<uint8_t>(V);
    chroma[i + 1] = static_cast<uint8_t>(U);
  }
}

void captureShiftSharedPairs(uint8_t* chroma, const uint8_t* t0, const uint8_t* w0, const uint8_t* t1,
                             const uint8_t* w1, int pairs) {
  const int done = HWY_NAMESPACE::captureShiftSharedVector(chroma, t0, w0, t1, w1, pairs);
  captureShiftSharedPairsPlain(chroma + 2 * done, t0 + 2 * done, w0 + 2 * done, t1 + 2 * done, w1 + 2 * done,
                               pairs - done);
}

void captureShiftRowPairsPlain(uint8_t* chroma, const uint8_t* t, const uint8_t* w, const uint8_t* gate,
                               int pairs) {
  for (int i = 0; i < 2 * pairs; i += 2) {
    int V = chroma[i], U = chroma[i + 1];
    for (int j = i; j < i + 2; ++j) {
      if (gate[j] != 0) captureShiftVisit(V, U, t[j], w[j]);
    }
    chroma[i] = static_cast<uint8_t>(V);
    chroma[i + 1] = static_cast<uint8_t>(U);
  }
}

void captureShiftRowPairs(uint8_t* chroma, const uint8_t* t, const uint8_t* w, const uint8_t* gate,
                          int pairs) {
  const int done = HWY_NAMESPACE::captureShiftRowVector(chroma, t, w, gate, pairs);
  captureShiftRowPairsPlain(chroma + 2 * done, t + 2 * done, w + 2 * done, gate + 2 * done, pairs - done);
}

void recursiveStepRowPlain(int32_t* row, const int32_t* done, const int16_t* weights, int n) {
  for (int i = 0; i < n; ++i) row[i] += ((done[i] - row[i]) * weights[i]) >> kRecursiveWeightQ;
}

void recursiveStepRow(int32_t* row, const int32_t* done, const int16_t* weights, int n) {
  const int i = HWY_NAMESPACE::recursiveStepVector(row, done, weights, n);
  recursiveStepRowPlain(row + i, done + i, weights + i, n - i);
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

void skinRangeRowPlain(const uint8_t* up, const uint8_t* mid, const uint8_t* down, const uint8_t* e,
                       const uint8_t* pairs, int step, const SkinRange& r, int x0, int x1, uint8_t* p) {
  for (int X = x0; X < x1; ++X) {
    const int luma = mid[X];
    if (luma <= r.minLuma) continue;
    const int V = pairs[step * X], U = pairs[step * X + 1];
    if (!(r.loV < V && V < r.hiV && r.loU < U && U < r.hiU)) continue;
    const int gy = (down[X - 1] + 2 * down[X] + down[X + 1]) - (up[X - 1] + 2 * up[X] + up[X + 1]);
    const int gx = (up[X + 1] + 2 * mid[X + 1] + down[X + 1]) - (up[X - 1] + 2 * mid[X - 1] + down[X - 1]);
    const bool edge = std::abs(gx) + std::abs(gy) >= kRangeEdgeThreshold && luma < r.lumaCap;
    p[X] = edge ? std::min<uint8_t>(e[X], kRangeEdgeCap) : e[X];
  }
}

void skinRangeRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, const uint8_t* e,
                  const uint8_t* pairs, int step, const SkinRange& r, int x0, int x1, uint8_t* p) {
  const int done = HWY_NAMESPACE::skinRangeVector(up, mid, down, e, pairs, step, r, x0, x1, p);
  skinRangeRowPlain(up, mid, down, e, pairs, step, r, done, x1, p);
}

}  // namespace lumesse

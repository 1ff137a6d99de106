// Row kernels of the skin effects with a vector path and its plain definition (same bytes).
#pragma once

#include <hwy/cache_control.h>

#include <cstdint>

namespace lumesse {

// Asks memory for the n bytes of a row that is read next, a cache line at a time, while the current
// one is worked on: a new row is a new stream, which the processor would start to fetch late.
inline void prefetchRow(const uint8_t* p, int n) {
  for (int i = 0; i < n; i += 64) hwy::Prefetch(p + i);
}

// out[i] = ((16384 - w) * orig[i] + w * result[i]) >> 14 with w = mask[i] * a, stored as a byte;
// pixels with a zero mask are not written. out may equal orig. The levels' strengths lie in
// 0 .. kBlendLaneStrength, which the vector loop takes; any other strength goes pixel by pixel.
inline constexpr int kBlendLaneStrength = 64;
// One blended byte for the weight w = mask * a, the sum worked out in 64 bits: a caller's strength may
// give weights whose sums no int holds.
inline uint8_t blendedByte(int orig, int result, int64_t w) {
  return static_cast<uint8_t>(((16384 - w) * orig + w * result) >> 14);
}
void blendRow(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a, int n);
void blendRowPlain(uint8_t* out, const uint8_t* orig, const uint8_t* result, const uint8_t* mask, int a,
                   int n);

// dst[i] = min(dst[i] + add[i], 255).
void addSaturatedRow(uint8_t* dst, const uint8_t* add, int n);
void addSaturatedRowPlain(uint8_t* dst, const uint8_t* add, int n);

// One step of the recursive filter along a column: row[i] += ((done[i] - row[i]) * weights[i]) >> 11
// (weights in Q11), done being the row just finished. The differences stay within 2^18 and the
// weights within 2^11.
inline constexpr int kRecursiveWeightQ = 11;
void recursiveStepRow(int32_t* row, const int32_t* done, const int16_t* weights, int n);
void recursiveStepRowPlain(int32_t* row, const int32_t* done, const int16_t* weights, int n);

// dst[i] = lut[detail(src[i], blurred[i])][dst[i]] with detail = (s - b + 255) >> 1, for the
// high-pass overlay table (highpassOverlayLut()) alone: the vector form computes that table's rule
// in integers and reads `lut` only for the row's tail.
void overlayRow(uint8_t* dst, const uint8_t* src, const uint8_t* blurred, const uint8_t* lut, int n);
void overlayRowPlain(uint8_t* dst, const uint8_t* src, const uint8_t* blurred, const uint8_t* lut, int n);

// The preview skin range of one row of scaled pixels X in [x0, x1), 1 <= x0: where the luma mid[X]
// is above minLuma and the pixel's chroma pair (V at pairs[step X], U after it) lies strictly
// inside both windows, p[X] takes the ellipse weight e[X], capped at kRangeEdgeCap on an edge
// darker than lumaCap (|gx| + |gy| of the 3 x 3 Sobel over the rows up, mid and down at least
// kRangeEdgeThreshold); every other p[X] is kept. Reads columns x0 - 1 to x1 of the luma rows.
inline constexpr int kRangeEdgeThreshold = 111;
inline constexpr int kRangeEdgeCap = 100;
struct SkinRange {
  int minLuma, lumaCap;
  int loV, hiV, loU, hiU;
};
void skinRangeRow(const uint8_t* up, const uint8_t* mid, const uint8_t* down, const uint8_t* e,
                  const uint8_t* pairs, int step, const SkinRange& r, int x0, int x1, uint8_t* p);
void skinRangeRowPlain(const uint8_t* up, const uint8_t* mid, const uint8_t* down, const uint8_t* e,
                       const uint8_t* pairs, int step, const SkinRange& r, int x0, int x1, uint8_t* p);

// The skin chroma window of the colour shift (inclusive) and the pulls towards its targets, zero at
// the window's V edges.
inline constexpr int kSkinVLow = 133, kSkinVHigh = 180;
inline constexpr int kSkinULow = 77, kSkinUHigh = 135;
inline constexpr int kSkinUTarget = 110;
inline constexpr int kPreviewVDivisor = 1126590;
inline constexpr int kUDivisor = 857820;

inline bool inSkinWindow(int V, int U) {
  return V >= kSkinVLow && V <= kSkinVHigh && U >= kSkinULow && U <= kSkinUHigh;
}
// (pref - V)(V - 133)(180 - V)
inline int vPull(int pref, int V) { return (pref - V) * (V - kSkinVLow) * (kSkinVHigh - V); }
// (110 - U)^3
inline int uPull(int U) {
  const int d = kSkinUTarget - U;
  return d * d * d;
}

// One step of the preview colour shift for a pixel of weight w on its chroma pair: while the pair
// lies in the window and w is not 0, V += vPull(pref, V) w / 1126590 and U += uPull(U) w / 857820
// (both from the values before the step, quotients truncated).
inline void previewShiftStep(int& V, int& U, int pref, int w) {
  if (w == 0 || !inSkinWindow(V, U)) return;
  const int v = V;
  V += vPull(pref, v) * w / kPreviewVDivisor;
  U += uPull(U) * w / kUDivisor;
}

// `pairs` whole chroma pairs (V, U) of an NV21 row, each stepped by the weights of its two pixels in
// order: pair p by weights[2p], then weights[2p + 1].
void previewShiftPairs(uint8_t* chroma, const uint8_t* weights, int pref, int pairs);
void previewShiftPairsPlain(uint8_t* chroma, const uint8_t* weights, int pref, int pairs);
// The same for the two luma rows that share the chroma row: every pair stepped by the upper row's
// weights, then by the lower row's (one pass, the same bytes as a pass for each row).
void previewShiftTwoRows(uint8_t* chroma, const uint8_t* upper, const uint8_t* lower, int pref, int pairs);
void previewShiftTwoRowsPlain(uint8_t* chroma, const uint8_t* upper, const uint8_t* lower, int pref,
                              int pairs);

// One visit of the capture's colour shift: while the pair lies in the window, V takes the smoothed
// map's value t and U its step for weight w.
inline void captureShiftVisit(int& V, int& U, int t, int w) {
  if (!inSkinWindow(V, U)) return;
  V = t;
  U += uPull(U) * w / kUDivisor;
}

// `pairs` whole chroma pairs of a row that two luma rows share (upper map and weights t0, w0, lower
// t1, w1). Each pixel of a pair in order, when its upper weight is not 0, visits the pair with its
// upper values, then with its lower ones.
void captureShiftSharedPairs(uint8_t* chroma, const uint8_t* t0, const uint8_t* w0, const uint8_t* t1,
                             const uint8_t* w1, int pairs);
void captureShiftSharedPairsPlain(uint8_t* chroma, const uint8_t* t0, const uint8_t* w0, const uint8_t* t1,
                                  const uint8_t* w1, int pairs);

// `pairs` whole chroma pairs of a row visited by one luma row (map t, weights w): each pixel of a
// pair in order, when its gate is not 0, visits the pair.
void captureShiftRowPairs(uint8_t* chroma, const uint8_t* t, const uint8_t* w, const uint8_t* gate,
                          int pairs);
void captureShiftRowPairsPlain(uint8_t* chroma, const uint8_t* t, const uint8_t* w, const uint8_t* gate,
                               int pairs);

}  // namespace lumesse

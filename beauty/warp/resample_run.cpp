#include "beauty/warp/resample_run.h"

#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace lumesse::warp {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D32 = hn::FixedTag<int32_t, 4>;
using DU32 = hn::FixedTag<uint32_t, 4>;
using D8 = hn::FixedTag<uint8_t, 16>;
using V32 = hn::Vec<D32>;

HWY_INLINE void split(V32 q, int size, V32& index, V32& fraction) {
  const D32 d;
  const V32 c = hn::Min(hn::Max(q, hn::Zero(d)), hn::Set(d, (size - 1) * kQ12One));
  index = hn::ShiftRight<kQ12Shift>(c);
  fraction = hn::And(c, hn::Set(d, kQ12Mask));
}

// The lanes of kQuads int32 vectors, each below 2^15, as one vector of 16-bit lanes in order.
template <int kQuads>
HWY_INLINE auto narrow(const V32* v) {
  const hn::Rebind<int16_t, D32> d4;
  if constexpr (kQuads == 1) {
    return hn::DemoteTo(d4, v[0]);
  } else {
    return hn::Combine(hn::FixedTag<int16_t, 8>(), hn::DemoteTo(d4, v[1]), hn::DemoteTo(d4, v[0]));
  }
}

// Quad q of a vector of unsigned 16-bit lanes, widened to int32.
template <int kQuads, class V16>
HWY_INLINE V32 widenQuad(V16 v, int q) {
  const D32 d;
  if constexpr (kQuads == 1) {
    return hn::PromoteTo(d, v);
  } else {
    const hn::Half<hn::DFromV<V16>> half;
    return hn::PromoteTo(d, q == 0 ? hn::LowerHalf(half, v) : hn::UpperHalf(half, v));
  }
}

// Two-tap blend of 16-bit lanes, truncated: p0 + floor((p1 - p0) f / 4096), exactly, as the high
// half of (2 (p1 - p0)) (8 f).
template <class V16>
HWY_INLINE V16 blend16(V16 p0, V16 p1, V16 f) {
  return hn::Add(p0, hn::MulHigh(hn::ShiftLeft<1>(hn::Sub(p1, p0)), hn::ShiftLeft<3>(f)));
}

HWY_INLINE V32 bilinear32(V32 p00, V32 p01, V32 p10, V32 p11, V32 fx, V32 fy) {
  const DU32 du;
  const V32 upper = hn::Add(hn::ShiftLeft<kQ12Shift>(p00), hn::Mul(hn::Sub(p01, p00), fx));
  const V32 lower = hn::Add(hn::ShiftLeft<kQ12Shift>(p10), hn::Mul(hn::Sub(p11, p10), fx));
  const auto sum = hn::Add(hn::Add(hn::ShiftLeft<kQ12Shift>(hn::BitCast(du, upper)),
                                   hn::Mul(hn::BitCast(du, hn::Sub(lower, upper)), hn::BitCast(du, fy))),
                           hn::Set(du, 1u << 23));
  return hn::BitCast(D32(), hn::ShiftRight<24>(sum));
}

// The column or bilinear taps of 4 kQuads pixels from x (even) of a row run, each pixel's bytes
// gathered from wherever its source lies: a 32-bit word at its top-left tap and, when it carries
// weight, one at the tap below. A word reaches three bytes past its tap, which stay inside an NV21
// work buffer of 8 pixels or more; false, with nothing written, for a smaller one.
template <Tap kTap, int kQuads>
HWY_INLINE bool gathered(const Nv21Pair& b, int x, int y, const V32* ix, const V32* fx, const V32* iy,
                         const V32* fy) {
  constexpr int kPixels = 4 * kQuads;
  const size_t w = static_cast<size_t>(b.width);
  if (w * static_cast<size_t>(b.height) < 8) return false;
  const D32 d;
  const V32 width = hn::Set(d, b.width), lowByte = hn::Set(d, 0xFF);
  const int32_t* words = reinterpret_cast<const int32_t*>(b.work);
  V32 out[kQuads];
  alignas(16) int32_t columns[kPixels], rows[kPixels];
  for (int q = 0; q < kQuads; ++q) {
    const V32 top = hn::Add(hn::Mul(iy[q], width), ix[q]);
    const V32 bottom = hn::Add(top, hn::IfThenElseZero(hn::Ne(fy[q], hn::Zero(d)), width));
    const V32 u = hn::GatherOffset(d, words, top), l = hn::GatherOffset(d, words, bottom);
    if constexpr (kTap == Tap::kColumn) {
      const V32 above = hn::And(u, lowByte), below = hn::And(l, lowByte);
      out[q] = hn::ShiftRight<kQ12Shift>(
          hn::Add(hn::ShiftLeft<kQ12Shift>(above), hn::Mul(hn::Sub(below, above), fy[q])));
    } else {
      out[q] = bilinear32(hn::And(u, lowByte), hn::And(hn::ShiftRight<8>(u), lowByte), hn::And(l, lowByte),
                          hn::And(hn::ShiftRight<8>(l), lowByte), fx[q], fy[q]);
    }
    hn::Store(ix[q], d, columns + 4 * q);
    hn::Store(iy[q], d, rows + 4 * q);
  }
  const hn::FixedTag<uint8_t, kPixels> d8n;
  hn::StoreU(hn::DemoteTo(d8n, narrow<kQuads>(out)), d8n, b.frame + y * w + x);
  const uint8_t* workChroma = b.workChroma();
  uint8_t* frameChroma = b.frameChroma() + (y >> 1) * w + x;
  for (int k = 1; k < kPixels; k += 2)
    copyPair(frameChroma + k - 1, workChroma + (rows[k] >> 1) * w + (columns[k] & ~1));
  return true;
}

// 4 kQuads pixels from x (even) of a row run whose taps lie close together: their sources are read
// from a 16-byte window of one work row (two for the bilinear taps), each pixel's pair of bytes
// picked at once. When they do not (sources spread over more than one row or over 15 columns, or
// a window would pass the row's end), column and bilinear taps are gathered; row taps give false,
// with nothing written.
template <Tap kTap, int kQuads>
HWY_INLINE bool group(const Nv21Pair& b, int x, int y, const int32_t* sx, const int32_t* sy) {
  constexpr int kPixels = 4 * kQuads;
  const D32 d;
  const hn::FixedTag<int16_t, kPixels> d16;
  const hn::FixedTag<uint8_t, kPixels> d8n;
  const hn::FixedTag<uint8_t, 2 * kPixels> d8pairs;
  const size_t w = static_cast<size_t>(b.width);
  V32 ix[kQuads], fx[kQuads], iy[kQuads], fy[kQuads];
  for (int q = 0; q < kQuads; ++q) {
    if constexpr (kTap != Tap::kColumn) {
      split(hn::LoadU(d, sx + 4 * q), b.width, ix[q], fx[q]);
    } else {
      ix[q] = hn::Add(hn::Set(d, x + 4 * q), hn::Iota(d, 0));
      fx[q] = hn::Zero(d);
    }
    if constexpr (kTap != Tap::kRow) split(hn::LoadU(d, sy + 4 * q), b.height, iy[q], fy[q]);
  }
  // Column and bilinear taps that the windows cannot hold are gathered one by one.
  const auto spread = [&] {
    if constexpr (kTap != Tap::kRow) return gathered<kTap, kQuads>(b, x, y, ix, fx, iy, fy);
    return false;
  };
  int row = y;
  bool below = false;
  if constexpr (kTap != Tap::kRow) {
    row = hn::GetLane(iy[0]);
    V32 fyAny = fy[0];
    for (int q = 0; q < kQuads; ++q) {
      if (!hn::AllTrue(d, hn::Eq(iy[q], hn::Set(d, row)))) return spread();
      fyAny = hn::Or(fyAny, fy[q]);
    }
    below = !hn::AllTrue(d, hn::Eq(fyAny, hn::Zero(d)));
  }
  V32 low = ix[0], high = ix[0];
  for (int q = 1; q < kQuads; ++q) low = hn::Min(low, ix[q]), high = hn::Max(high, ix[q]);
  const int lo = hn::GetLane(hn::MinOfLanes(d, low));
  if (hn::GetLane(hn::MaxOfLanes(d, high)) - lo > 14 || static_cast<size_t>(lo) + 16 > w) return spread();
  const uint8_t* top = b.work + row * w + lo;
  const uint8_t* bottom = below ? top + w : top;
  hn::Vec<decltype(d16)> yv;
  if constexpr (kTap == Tap::kColumn) {
    yv = blend16(
        hn::BitCast(d16, hn::PromoteTo(hn::RebindToUnsigned<decltype(d16)>(), hn::LoadU(d8n, top))),
        hn::BitCast(d16, hn::PromoteTo(hn::RebindToUnsigned<decltype(d16)>(), hn::LoadU(d8n, bottom))),
        narrow<kQuads>(fy));
  } else {
    // Lane i of the picked pairs holds work[rel] in its low byte and work[rel + 1] in its high one.
    V32 pick[kQuads];
    for (int q = 0; q < kQuads; ++q) {
      const V32 rel = hn::Sub(ix[q], hn::Set(d, lo));
      pick[q] = hn::Or(rel, hn::ShiftLeft<8>(hn::Add(rel, hn::Set(d, 1))));
    }
    const hn::RebindToUnsigned<decltype(d16)> du16;
    const auto indices = hn::BitCast(d8pairs, narrow<kQuads>(pick));
    const auto upperPairs = hn::BitCast(du16, hn::TableLookupBytes(hn::LoadU(D8(), top), indices));
    if constexpr (kTap == Tap::kRow) {
      yv = blend16(hn::BitCast(d16, hn::And(upperPairs, hn::Set(du16, 0xFF))),
                   hn::BitCast(d16, hn::ShiftRight<8>(upperPairs)), narrow<kQuads>(fx));
    } else {
      const auto lowerPairs = hn::BitCast(du16, hn::TableLookupBytes(hn::LoadU(D8(), bottom), indices));
      const V32 lowByte = hn::Set(d, 0xFF);
      V32 out[kQuads];
      for (int q = 0; q < kQuads; ++q) {
        const V32 u = widenQuad<kQuads>(upperPairs, q), l = widenQuad<kQuads>(lowerPairs, q);
        out[q] = bilinear32(hn::And(u, lowByte), hn::ShiftRight<8>(u), hn::And(l, lowByte),
                            hn::ShiftRight<8>(l), fx[q], fy[q]);
      }
      yv = narrow<kQuads>(out);
    }
  }
  hn::StoreU(hn::DemoteTo(d8n, yv), d8n, b.frame + y * w + x);
  // Pixels x + 1, x + 3, ... are the last of their chroma pairs.
  const uint8_t* workChroma = b.workChroma() + (row >> 1) * w;
  uint8_t* frameChroma = b.frameChroma() + (y >> 1) * w + x;
  alignas(16) int32_t columns[kPixels];
  for (int q = 0; q < kQuads; ++q) hn::Store(ix[q], d, columns + 4 * q);
  for (int k = 1; k < kPixels; k += 2) copyPair(frameChroma + k - 1, workChroma + (columns[k] & ~1));
  return true;
}

}  // namespace HWY_NAMESPACE
}  // namespace lumesse::warp
HWY_AFTER_NAMESPACE();

namespace lumesse::warp {

template <Tap kTap, RunDirection kDirection>
void resampleRun(const Nv21Pair& buffers, int x0, int y0, int count, const int32_t* sx, const int32_t* sy) {
  const Nv21Pair b = buffers;
  const size_t w = static_cast<size_t>(b.width);
  const uint8_t* workChroma = b.workChroma();
  uint8_t* frameChroma = b.frameChroma();
  constexpr bool kAlongRow = kDirection == RunDirection::kAlongRow;
  const auto one = [&](int i) {
    const int x = kAlongRow ? x0 + i : x0;
    const int y = kAlongRow ? y0 : y0 + i;
    // Of the pixels of a run that share a chroma pair only the last one's pair survives.
    const bool lastOfPair = ((kAlongRow ? x : y) & 1) != 0 || i == count - 1;
    size_t from;
    if constexpr (kTap == Tap::kRow) {
      const Q12Index c = splitClamped(sx[i], b.width);
      b.frame[y * w + x] = blend2(b.work + y * w + c.index, 1, c.fraction);
      from = (y >> 1) * w + (c.index & ~1);
    } else if constexpr (kTap == Tap::kColumn) {
      const Q12Index r = splitClamped(sy[i], b.height);
      b.frame[y * w + x] = blend2(b.work + r.index * w + x, static_cast<ptrdiff_t>(w), r.fraction);
      from = (r.index >> 1) * w + (x & ~1);
    } else {
      const Q12Index c = splitClamped(sx[i], b.width);
      const Q12Index r = splitClamped(sy[i], b.height);
      b.frame[y * w + x] =
          bilinear(b.work + r.index * w + c.index, static_cast<ptrdiff_t>(w), c.fraction, r.fraction);
      from = (r.index >> 1) * w + (c.index & ~1);
    }
    if (lastOfPair) copyPair(frameChroma + (y >> 1) * w + (x & ~1), workChroma + from);
  };
  int i = 0;
  if constexpr (kAlongRow) {
    // Groups of eight, then of four, from an even column; a group whose taps spread too far goes
    // as two of four, and those pixel by pixel.
    const auto quad = [&](int k) {
      if (!HWY_NAMESPACE::group<kTap, 1>(b, x0 + k, y0, sx != nullptr ? sx + k : nullptr,
                                         sy != nullptr ? sy + k : nullptr)) {
        for (int j = k; j < k + 4; ++j) one(j);
      }
    };
    if ((x0 & 1) != 0 && count > 0) one(i++);
    for (; i + 8 <= count; i += 8) {
      if (!HWY_NAMESPACE::group<kTap, 2>(b, x0 + i, y0, sx != nullptr ? sx + i : nullptr,
                                         sy != nullptr ? sy + i : nullptr)) {
        quad(i);
        quad(i + 4);
      }
    }
    for (; i + 4 <= count; i += 4) quad(i);
  }
  for (; i < count; ++i) one(i);
}

template void resampleRun<Tap::kRow, RunDirection::kAlongRow>(const Nv21Pair&, int, int, int, const int32_t*,
                                                              const int32_t*);
template void resampleRun<Tap::kRow, RunDirection::kDownColumn>(const Nv21Pair&, int, int, int,
                                                                const int32_t*, const int32_t*);
template void resampleRun<Tap::kColumn, RunDirection::kAlongRow>(const Nv21Pair&, int, int, int,
                                                                 const int32_t*, const int32_t*);
template void resampleRun<Tap::kColumn, RunDirection::kDownColumn>(const Nv21Pair&, int, int, int,
                                                                   const int32_t*, const int32_t*);
template void resampleRun<Tap::kBilinear, RunDirection::kAlongRow>(const Nv21Pair&, int, int, int,
                                                                   const int32_t*, const int32_t*);
template void resampleRun<Tap::kBilinear, RunDirection::kDownColumn>(const Nv21Pair&, int, int, int,
                                                                     const int32_t*, const int32_t*);

void RowWriter::flush() {
  if (count_ == 0) return;
  switch (tap_) {
    case Tap::kRow:
      resampleRun<Tap::kRow, RunDirection::kAlongRow>(buffers_, first_, y_, count_, sx_, sy_);
      break;
    case Tap::kColumn:
      resampleRun<Tap::kColumn, RunDirection::kAlongRow>(buffers_, first_, y_, count_, sx_, sy_);
      break;
    case Tap::kBilinear:
      resampleRun<Tap::kBilinear, RunDirection::kAlongRow>(buffers_, first_, y_, count_, sx_, sy_);
      break;
  }
  count_ = 0;
}

}  // namespace lumesse::warp

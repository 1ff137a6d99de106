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

// Bytes window[rel] and window[rel + 1] of a 16-byte window, one per lane.
HWY_INLINE void pickPair(hn::Vec<D8> window, V32 rel, V32& p0, V32& p1) {
  const D32 d;
  const D8 d8;
  const V32 high = hn::Set(d, static_cast<int32_t>(0x80808000u));  // other bytes of the lane read 0
  p0 = hn::BitCast(d, hn::TableLookupBytesOr0(window, hn::BitCast(d8, hn::Or(rel, high))));
  p1 = hn::BitCast(
      d, hn::TableLookupBytesOr0(window, hn::BitCast(d8, hn::Or(hn::Add(rel, hn::Set(d, 1)), high))));
}

HWY_INLINE V32 blend(V32 p0, V32 p1, V32 f) {
  return hn::ShiftRight<kQ12Shift>(hn::Add(hn::ShiftLeft<kQ12Shift>(p0), hn::Mul(hn::Sub(p1, p0), f)));
}

// Four pixels (x .. x + 3, x even) of a row run whose taps lie close together: their sources are
// read as 16-byte windows of one work row. False, with nothing written, when they do not (sources
// spread over more than one row or over 15 columns, or a window would pass the row's end).
template <Tap kTap>
HWY_INLINE bool group(const Nv21Pair& b, int x, int y, const int32_t* sx, const int32_t* sy) {
  const D32 d;
  const DU32 du;
  const D8 d8;
  const hn::Rebind<uint8_t, D32> d8x4;
  const size_t w = static_cast<size_t>(b.width);
  V32 ix, fx, iy, fy;
  if constexpr (kTap != Tap::kColumn) {
    split(hn::LoadU(d, sx), b.width, ix, fx);
  } else {
    ix = hn::Add(hn::Set(d, x), hn::Iota(d, 0));
    fx = hn::Zero(d);
  }
  int row = y;
  bool below = false;
  if constexpr (kTap != Tap::kRow) {
    split(hn::LoadU(d, sy), b.height, iy, fy);
    row = hn::GetLane(iy);
    if (!hn::AllTrue(d, hn::Eq(iy, hn::Set(d, row)))) return false;
    below = !hn::AllTrue(d, hn::Eq(fy, hn::Zero(d)));
  }
  const int lo = hn::GetLane(hn::MinOfLanes(d, ix));
  if (hn::GetLane(hn::MaxOfLanes(d, ix)) - lo > 14 || static_cast<size_t>(lo) + 16 > w) return false;
  const uint8_t* top = b.work + row * w + lo;
  const uint8_t* bottom = below ? top + w : top;
  V32 yv;
  if constexpr (kTap == Tap::kColumn) {
    yv = blend(hn::PromoteTo(d, hn::LoadU(d8x4, top)), hn::PromoteTo(d, hn::LoadU(d8x4, bottom)), fy);
  } else {
    const V32 rel = hn::Sub(ix, hn::Set(d, lo));
    V32 p00, p01;
    pickPair(hn::LoadU(d8, top), rel, p00, p01);
    if constexpr (kTap == Tap::kRow) {
      yv = blend(p00, p01, fx);
    } else {
      V32 p10, p11;
      pickPair(hn::LoadU(d8, bottom), rel, p10, p11);
      const V32 upper = hn::Add(hn::ShiftLeft<kQ12Shift>(p00), hn::Mul(hn::Sub(p01, p00), fx));
      const V32 lower = hn::Add(hn::ShiftLeft<kQ12Shift>(p10), hn::Mul(hn::Sub(p11, p10), fx));
      const auto sum = hn::Add(hn::Add(hn::ShiftLeft<kQ12Shift>(hn::BitCast(du, upper)),
                                       hn::Mul(hn::BitCast(du, hn::Sub(lower, upper)), hn::BitCast(du, fy))),
                               hn::Set(du, 1u << 23));
      yv = hn::BitCast(d, hn::ShiftRight<24>(sum));
    }
  }
  hn::StoreU(hn::DemoteTo(d8x4, yv), d8x4, b.frame + y * w + x);
  // Pixels x + 1 and x + 3 are the last of their chroma pairs.
  const uint8_t* workChroma = b.workChroma() + (row >> 1) * w;
  uint8_t* frameChroma = b.frameChroma() + (y >> 1) * w + x;
  alignas(16) int32_t columns[4];
  hn::Store(ix, d, columns);
  copyPair(frameChroma, workChroma + (columns[1] & ~1));
  copyPair(frameChroma + 2, workChroma + (columns[3] & ~1));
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
    // Groups of four from an even column; a group whose taps spread too far goes pixel by pixel.
    if ((x0 & 1) != 0 && count > 0) one(i++);
    for (; i + 4 <= count; i += 4) {
      const int32_t* gx = sx != nullptr ? sx + i : nullptr;
      const int32_t* gy = sy != nullptr ? sy + i : nullptr;
      if (!HWY_NAMESPACE::group<kTap>(b, x0 + i, y0, gx, gy)) {
        for (int k = i; k < i + 4; ++k) one(k);
      }
    }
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

#include "beauty/warp/resample_run.h"

namespace lumesse::warp {

template <Tap kTap, RunDirection kDirection>
void resampleRun(const Nv21Pair& buffers, int x0, int y0, int count, const int32_t* sx, const int32_t* sy) {
  const Nv21Pair b = buffers;
  const size_t w = static_cast<size_t>(b.width);
  const uint8_t* workChroma = b.workChroma();
  uint8_t* frameChroma = b.frameChroma();
  constexpr bool kAlongRow = kDirection == RunDirection::kAlongRow;
  for (int i = 0; i < count; ++i) {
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
  }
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

// Quarter and half turns, optionally mirrored, of packed images of any pixel size, and the
// reversal of byte rows. Every case is one linear map of pixel positions: the source pixel at
// column c and row r lands at destination pixel origin + c * colStep + r * rowStep. Rows that
// land whole (colStep of +1 or -1) are copied or reversed as runs; the rest go tile by tile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/orientation.h"
#include "hwy/highway.h"

namespace lumesse::kernels {

struct TurnMap {
  ptrdiff_t origin, colStep, rowStep;  // in pixels
};

// The map for an orientation code (0 clockwise, 1 none, 2 counter-clockwise, 3 half turn, any
// other value as 0), the source mirrored left-right first when `mirror` is set.
inline TurnMap turnMap(int width, int height, int orientation, bool mirror) {
  const ptrdiff_t w = width, h = height;
  switch (orientation) {
    case 1:
      return mirror ? TurnMap{w - 1, -1, w} : TurnMap{0, 1, w};
    case 2:
      return mirror ? TurnMap{0, h, 1} : TurnMap{(w - 1) * h, -h, 1};
    case 3:
      return mirror ? TurnMap{(h - 1) * w, 1, -w} : TurnMap{h * w - 1, -1, -w};
    default:
      return mirror ? TurnMap{(w - 1) * h + h - 1, -h, -1} : TurnMap{h - 1, h, -1};
  }
}

HWY_BEFORE_NAMESPACE();
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Reverses n bytes 16 at a time by a table lookup within each 128-bit block; returns bytes done.
HWY_INLINE size_t reverseBytesVector(const uint8_t* HWY_RESTRICT src, size_t n, uint8_t* HWY_RESTRICT dst) {
  const hn::FixedTag<uint8_t, 16> d;
  alignas(16) static constexpr uint8_t kReversed[16] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const auto table = hn::Load(d, kReversed);
  size_t i = 0;
  for (; i + 16 <= n; i += 16)
    hn::StoreU(hn::TableLookupBytes(hn::LoadU(d, src + n - 16 - i), table), d, dst + i);
  return i;
}

// Reverses n bytes in place, 16 from each end at a time; returns the bytes done at each end.
HWY_INLINE size_t reverseInPlaceVector(uint8_t* HWY_RESTRICT p, size_t n) {
  const hn::FixedTag<uint8_t, 16> d;
  alignas(16) static constexpr uint8_t kReversed[16] = {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const auto table = hn::Load(d, kReversed);
  size_t i = 0;
  for (; 2 * (i + 16) <= n; i += 16) {
    const auto head = hn::LoadU(d, p + i), tail = hn::LoadU(d, p + n - 16 - i);
    hn::StoreU(hn::TableLookupBytes(tail, table), d, p + i);
    hn::StoreU(hn::TableLookupBytes(head, table), d, p + n - 16 - i);
  }
  return i;
}

}  // namespace HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

// dst[i] = src[n - 1 - i]. The two runs must not overlap unless they are the same run.
inline void reverseBytes(const uint8_t* src, size_t n, uint8_t* dst) {
  if (src == dst) {
    const size_t done = HWY_NAMESPACE::reverseInPlaceVector(dst, n);
    std::reverse(dst + done, dst + n - done);
    return;
  }
  const size_t done = HWY_NAMESPACE::reverseBytesVector(src, n, dst);
  for (size_t i = done; i < n; ++i) dst[i] = src[n - 1 - i];
}

// Pixel c of a run of n pixels of `bytes` bytes goes to position n - 1 - c.
inline void reversePixels(const uint8_t* src, size_t n, size_t bytes, uint8_t* dst) {
  if (bytes == 1) {
    reverseBytes(src, n, dst);
    return;
  }
  for (size_t c = 0; c < n; ++c) std::memcpy(dst + (n - 1 - c) * bytes, src + c * bytes, bytes);
}

// Tile by tile, so that both planes' lines stay in cache; kBytes 0 takes the pixel size at run time.
template <size_t kBytes>
void turnTiles(const uint8_t* src, int width, int height, size_t runtimeBytes, uint8_t* dst,
               const TurnMap& map) {
  const size_t bytes = kBytes != 0 ? kBytes : runtimeBytes;
  const size_t w = static_cast<size_t>(width);
  constexpr int kTile = 64;
  for (int r0 = 0; r0 < height; r0 += kTile) {
    const int r1 = std::min(r0 + kTile, height);
    for (int c0 = 0; c0 < width; c0 += kTile) {
      const int c1 = std::min(c0 + kTile, width);
      // Down the source columns: the quarter turns' destination rows are written in order.
      for (int c = c0; c < c1; ++c) {
        const uint8_t* in = src + (r0 * w + c) * bytes;
        ptrdiff_t at = map.origin + c * map.colStep + r0 * map.rowStep;
        for (int r = r0; r < r1; ++r, in += w * bytes, at += map.rowStep)
          std::memcpy(dst + at * bytes, in, bytes);
      }
    }
  }
}

// Moves every pixel of a width x height image to its place under `map`; the planes must not overlap.
inline void turnPixels(const uint8_t* src, int width, int height, size_t bytes, uint8_t* dst,
                       const TurnMap& map) {
  if (src == nullptr || dst == nullptr || width < 1 || height < 1 || bytes < 1) return;
  const size_t w = static_cast<size_t>(width);
  if (map.colStep == 1 || map.colStep == -1) {
    for (int r = 0; r < height; ++r) {
      const uint8_t* in = src + r * w * bytes;
      const ptrdiff_t first = map.origin + r * map.rowStep;  // where column 0 lands
      if (map.colStep == 1)
        std::memcpy(dst + first * bytes, in, w * bytes);
      else
        reversePixels(in, w, bytes, dst + (first - (width - 1)) * bytes);
    }
    return;
  }
  switch (bytes) {
    case 1:
      return turnTiles<1>(src, width, height, bytes, dst, map);
    case 2:
      return turnTiles<2>(src, width, height, bytes, dst, map);
    case 3:
      return turnTiles<3>(src, width, height, bytes, dst, map);
    case 4:
      return turnTiles<4>(src, width, height, bytes, dst, map);
    default:
      return turnTiles<0>(src, width, height, bytes, dst, map);
  }
}

// A grey plane turned (and mirrored). Plain quarter turns are the frame turn; a mirrored quarter
// turn is the opposite plain one with each destination row reversed; the half turn and the
// mirrored plain copy are vector reversals.
inline void turnGrey(const uint8_t* src, int width, int height, uint8_t* dst, int orientation, bool mirror) {
  if (src == nullptr || dst == nullptr || width < 1 || height < 1) return;
  const bool quarter = orientation != 1 && orientation != 3;
  if (!mirror && orientation == 3) {
    reverseBytes(src, static_cast<size_t>(width) * height, dst);
  } else if (!mirror) {
    rotatePlane(src, width, height, dst, orientation);
  } else if (quarter) {
    rotatePlane(src, width, height, dst, orientation == 2 ? 0 : 2);
    for (int r = 0; r < width; ++r) {
      uint8_t* row = dst + static_cast<size_t>(r) * height;
      reverseBytes(row, static_cast<size_t>(height), row);
    }
  } else {
    turnPixels(src, width, height, 1, dst, turnMap(width, height, orientation, true));
  }
}

}  // namespace lumesse::kernels

// Nearest-neighbour and bilinear resizing of packed planes: the arithmetic that the frame
// primitives and the face engine's image library both export. Positions are accumulated
// fixed-point steps, so a row costs one addition per sample.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "hwy/highway.h"

namespace lumesse::kernels {

inline constexpr int kNearestShift = 15;   // Q15 steps of the nearest-neighbour resizers
inline constexpr int kBilinearShift = 10;  // Q10 steps and fractions of the bilinear resizers
// The longest source sides whose Q15 (nearest-neighbour) and Q10 (bilinear) steps fit a signed
// 32-bit int; the resizers refuse longer ones.
inline constexpr int kMaxResizeSide = 65535;
inline constexpr int kMaxBilinearSide = INT32_MAX >> kBilinearShift;

// Source pixels per destination pixel in Q15, for size <= kMaxResizeSide and dst > 0.
inline uint32_t nearestStep(int srcSize, int dstSize) {
  return static_cast<uint32_t>((srcSize << kNearestShift) / dstSize);
}

// One byte plane's band of columns sampled 16 at a time: where 16 neighbouring columns sample
// source bytes that lie within 32 of the first, two 16-byte loads and a lookup of each give them.
struct NearestBlocks {
  static constexpr int kColumns = 16;
  static constexpr int kMaxBlocks = 32;
  int blocks = 0;                                  // whole blocks from the band's first column
  size_t first[kMaxBlocks];                        // the source offset of each block's first column
  alignas(16) uint8_t low[kMaxBlocks][kColumns];   // lookup into the first 16 bytes (0x80: none)
  alignas(16) uint8_t high[kMaxBlocks][kColumns];  // into the next 16
};

// The blocks of a band whose offsets are `from` (bw columns, increasing): the leading blocks whose
// samples span fewer than 32 bytes and whose two loads stay before `limit`.
inline void nearestBlocks(const size_t* from, int bw, size_t limit, NearestBlocks& b) {
  b.blocks = 0;
  for (int i0 = 0; i0 + NearestBlocks::kColumns <= bw && b.blocks < NearestBlocks::kMaxBlocks;
       i0 += NearestBlocks::kColumns) {
    const size_t base = from[i0];
    if (from[i0 + NearestBlocks::kColumns - 1] - base >= 32 || base + 32 > limit) break;
    for (int j = 0; j < NearestBlocks::kColumns; ++j) {
      const size_t at = from[i0 + j] - base;
      b.low[b.blocks][j] = at < 16 ? static_cast<uint8_t>(at) : uint8_t{0x80};
      b.high[b.blocks][j] = at >= 16 ? static_cast<uint8_t>(at - 16) : uint8_t{0x80};
    }
    b.first[b.blocks++] = base;
  }
}

HWY_BEFORE_NAMESPACE();
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// The blocks' columns of one row; returns the columns done.
HWY_INLINE int nearestBlocksRow(const uint8_t* HWY_RESTRICT srcRow, const NearestBlocks& b,
                                uint8_t* HWY_RESTRICT out) {
  const hn::FixedTag<uint8_t, 16> d;
  for (int k = 0; k < b.blocks; ++k) {
    const uint8_t* s = srcRow + b.first[k];
    const auto lo = hn::TableLookupBytesOr0(hn::LoadU(d, s), hn::Load(d, b.low[k]));
    const auto hi = hn::TableLookupBytesOr0(hn::LoadU(d, s + 16), hn::Load(d, b.high[k]));
    hn::StoreU(hn::Or(lo, hi), d, out + k * NearestBlocks::kColumns);
  }
  return b.blocks * NearestBlocks::kColumns;
}

}  // namespace HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

// Nearest-neighbour resize of pixels of kBytes bytes. Destination row r samples source row
// (r * ystep) >> 15 and column c samples column (c * xstep) >> 15, both from 0. The strides are
// in bytes. Only destination rows firstRow .. lastRow (within 0 .. dstH - 1) are written, so that
// bands of rows may be made at once; nothing when either destination size is below 1, nor from a
// source without pixels or with a side above kMaxResizeSide.
template <int kBytes>
void resizeNearestRows(const uint8_t* src, int srcW, int srcH, int srcStride, uint8_t* dst, int dstW,
                       int dstH, int dstStride, int firstRow, int lastRow) {
  if (dstW < 1 || dstH < 1 || srcW < 1 || srcH < 1 || srcW > kMaxResizeSide || srcH > kMaxResizeSide) return;
  firstRow = std::max(firstRow, 0);
  lastRow = std::min(lastRow, dstH - 1);
  const uint32_t xstep = nearestStep(srcW, dstW);
  const uint32_t ystep = nearestStep(srcH, dstH);
  // Columns in bands: a band's source offsets once, then its part of every row. A row that samples
  // the same source row as the one before it copies that row's output.
  constexpr int kBand = NearestBlocks::kColumns * NearestBlocks::kMaxBlocks;
  size_t from[kBand];
  NearestBlocks blocks;
  uint32_t xacc = 0;
  for (int c0 = 0; c0 < dstW; c0 += kBand) {
    const int bw = std::min(dstW - c0, kBand);
    for (int i = 0; i < bw; ++i, xacc += xstep) from[i] = static_cast<size_t>(xacc >> kNearestShift) * kBytes;
    if constexpr (kBytes == 1) nearestBlocks(from, bw, static_cast<size_t>(srcW), blocks);
    // The same position as firstRow steps from 0 would reach, wrapping alike.
    uint32_t yacc = static_cast<uint32_t>(firstRow) * ystep;
    const uint8_t* previous = nullptr;
    for (int r = firstRow; r <= lastRow; ++r, yacc += ystep) {
      const uint8_t* srcRow = src + static_cast<size_t>(yacc >> kNearestShift) * srcStride;
      uint8_t* out = dst + static_cast<size_t>(r) * dstStride + static_cast<size_t>(c0) * kBytes;
      if (r > firstRow && srcRow == previous) {
        std::memcpy(out, out - dstStride, static_cast<size_t>(bw) * kBytes);
        continue;
      }
      previous = srcRow;
      int i = 0;
      if constexpr (kBytes == 1) i = HWY_NAMESPACE::nearestBlocksRow(srcRow, blocks, out);
      for (; i < bw; ++i) std::memcpy(out + i * kBytes, srcRow + from[i], kBytes);
    }
  }
}

// Every destination row.
template <int kBytes>
void resizeNearest(const uint8_t* src, int srcW, int srcH, int srcStride, uint8_t* dst, int dstW, int dstH,
                   int dstStride) {
  resizeNearestRows<kBytes>(src, srcW, srcH, srcStride, dst, dstW, dstH, dstStride, 0, dstH - 1);
}

// A tightly packed plane of kBytes-byte pixels.
template <int kBytes>
void resizeNearestPacked(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH) {
  resizeNearest<kBytes>(src, srcW, srcH, srcW * kBytes, dst, dstW, dstH, dstW * kBytes);
}

// Nearest-neighbour resize of a semi-planar 4:2:0 frame: the Y plane, then the chroma plane as a
// grid of two-byte pairs (either chroma order). The pair grid is skipped when either grid has no
// pairs.
inline void resizeNearestSemiPlanar(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW,
                                    int dstH) {
  resizeNearestPacked<1>(src, srcW, srcH, dst, dstW, dstH);
  if (dstW < 1 || dstH < 1) return;
  const int srcPairs = srcW >> 1, dstPairs = dstW >> 1;
  resizeNearest<2>(src + static_cast<size_t>(srcW) * srcH, srcPairs, srcH >> 1, 2 * srcPairs,
                   dst + static_cast<size_t>(dstW) * dstH, dstPairs, dstH >> 1, 2 * dstPairs);
}

// Bilinear resize in Q10 of an interleaved image of `channels` bytes per pixel. The neighbour to
// the right (below) is the pixel itself on the last destination column (row) and on the last
// source column (row), so no sample leaves the source; a source without pixels, or with a side above
// kMaxBilinearSide, gives nothing.
// kChannels 0 takes the count at run time.
template <int kChannels>
void resizeBilinearRows(const uint8_t* src, int srcW, int srcH, int runtimeChannels, uint8_t* dst, int dstW,
                        int dstH) {
  const int channels = kChannels != 0 ? kChannels : runtimeChannels;
  const int xstep = (srcW << kBilinearShift) / dstW;
  const int ystep = (srcH << kBilinearShift) / dstH;
  const size_t srcStride = static_cast<size_t>(srcW) * channels;
  int ya = 0;
  for (int j = 0; j < dstH; ++j, ya += ystep) {
    const int sy = ya >> kBilinearShift;
    const int fy = ya - (sy << kBilinearShift);
    const size_t down = (j == dstH - 1 || sy == srcH - 1) ? 0 : srcStride;
    const uint8_t* srcRow = src + sy * srcStride;
    uint8_t* out = dst + static_cast<size_t>(j) * dstW * channels;
    int xa = 0;
    for (int i = 0; i < dstW; ++i, xa += xstep) {
      const int sx = xa >> kBilinearShift;
      const int fx = xa - (sx << kBilinearShift);
      const int right = (i == dstW - 1 || sx == srcW - 1) ? 0 : channels;
      const uint8_t* p = srcRow + static_cast<size_t>(sx) * channels;
      for (int k = 0; k < channels; ++k, ++p) {
        const int p00 = p[0], p01 = p[right], p10 = p[down], p11 = p[down + right];
        const int sum = (p00 << 20) + (p01 - p00) * fx * 1024 + (p10 - p00) * fy * 1024 +
                        (p00 + p11 - p01 - p10) * fx * fy;
        *out++ = static_cast<uint8_t>(static_cast<uint32_t>(sum) >> 20);
      }
    }
  }
}

inline void resizeBilinear(const uint8_t* src, int srcW, int srcH, int channels, uint8_t* dst, int dstW,
                           int dstH) {
  if (dstW < 1 || dstH < 1 || channels < 1 || srcW < 1 || srcH < 1 || srcW > kMaxBilinearSide ||
      srcH > kMaxBilinearSide)
    return;
  switch (channels) {
    case 1:
      return resizeBilinearRows<1>(src, srcW, srcH, channels, dst, dstW, dstH);
    case 3:
      return resizeBilinearRows<3>(src, srcW, srcH, channels, dst, dstW, dstH);
    case 4:
      return resizeBilinearRows<4>(src, srcW, srcH, channels, dst, dstW, dstH);
    default:
      return resizeBilinearRows<0>(src, srcW, srcH, channels, dst, dstW, dstH);
  }
}

}  // namespace lumesse::kernels

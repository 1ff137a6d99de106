#include "common/orientation.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "common/int_range.h"
#include "common/kernels/turn.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse {
namespace HWY_NAMESPACE {
namespace {
namespace hn = hwy::HWY_NAMESPACE;

// One round of the transpose: vectors 2i and 2i + 1 interleaved at the lane width of d, the low
// halves into vector i and the high halves into vector i + 8.
template <class D, class V>
HWY_INLINE void interleaveRound(D d, const V* in, V* out) {
  const hn::DFromV<V> bytes;
  for (int i = 0; i < 8; ++i) {
    const auto a = hn::BitCast(d, in[2 * i]);
    const auto b = hn::BitCast(d, in[2 * i + 1]);
    out[i] = hn::BitCast(bytes, hn::InterleaveLower(d, a, b));
    out[i + 8] = hn::BitCast(bytes, hn::InterleaveUpper(d, a, b));
  }
}

// Transposes 16 rows of 16 bytes into 16 columns stored dstStride apart, by rounds at byte, pair,
// quad and octet width; after them vector k holds the column whose index is k with its four bits
// reversed.
void turnBlock(const uint8_t* const rows[16], uint8_t* dst, ptrdiff_t dstStride) {
  const hn::FixedTag<uint8_t, 16> d8;
  hn::Vec<decltype(d8)> v[16], t[16];
  for (int i = 0; i < 16; ++i) v[i] = hn::LoadU(d8, rows[i]);
  interleaveRound(d8, v, t);
  interleaveRound(hn::Repartition<uint16_t, decltype(d8)>(), t, v);
  interleaveRound(hn::Repartition<uint32_t, decltype(d8)>(), v, t);
  interleaveRound(hn::Repartition<uint64_t, decltype(d8)>(), t, v);
  constexpr int kBitReversed[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int c = 0; c < 16; ++c) hn::StoreU(v[kBitReversed[c]], d8, dst + c * dstStride);
}

}  // namespace
}  // namespace HWY_NAMESPACE
}  // namespace lumesse
HWY_AFTER_NAMESPACE();

namespace lumesse {
namespace {

constexpr int kBlock = 16;
// Blocks are walked in square tiles, which keep both planes' lines in cache.
constexpr int kTile = 128;

// The turn of source columns c0..c1-1 and rows r0..r1-1, pixel by pixel. Clockwise, the source
// pixel (c, r) goes to row c, column (height - 1 - r); counter-clockwise to row (width - 1 - c),
// column r.
void turnRegion(const uint8_t* src, size_t w, size_t h, uint8_t* dst, bool clockwise, size_t c0, size_t c1,
                size_t r0, size_t r1) {
  for (size_t c = c0; c < c1; ++c) {
    uint8_t* out = dst + (clockwise ? c : w - 1 - c) * h;
    for (size_t r = r0; r < r1; ++r) out[clockwise ? h - 1 - r : r] = src[r * w + c];
  }
}

// A quarter turn: whole 16 x 16 blocks by vector, the strips along the right and bottom edges
// that they leave by turnRegion.
void quarterTurn(const uint8_t* src, int width, int height, uint8_t* dst, bool clockwise) {
  const size_t w = static_cast<size_t>(width);
  const size_t h = static_cast<size_t>(height);
  const size_t wb = w - w % kBlock;
  const size_t hb = h - h % kBlock;
  for (size_t r0 = 0; r0 < hb; r0 += kTile) {
    for (size_t c0 = 0; c0 < wb; c0 += kTile) {
      for (size_t r = r0; r < std::min(r0 + kTile, hb); r += kBlock) {
        for (size_t c = c0; c < std::min(c0 + kTile, wb); c += kBlock) {
          const uint8_t* rows[kBlock];
          // Clockwise the block's bottom row becomes the first column of its destination.
          for (int i = 0; i < kBlock; ++i) rows[i] = src + (clockwise ? r + kBlock - 1 - i : r + i) * w + c;
          // Clockwise, column c + k lands in destination row c + k; counter-clockwise in row
          // (width - 1 - c - k), so the rows are written upward from the block's last one.
          const ptrdiff_t stride = static_cast<ptrdiff_t>(h);
          if (clockwise) {
            HWY_NAMESPACE::turnBlock(rows, dst + c * h + (h - kBlock - r), stride);
          } else {
            HWY_NAMESPACE::turnBlock(rows, dst + (w - 1 - c) * h + r, -stride);
          }
        }
      }
    }
  }
  turnRegion(src, w, h, dst, clockwise, wb, w, 0, h);
  turnRegion(src, w, h, dst, clockwise, 0, wb, hb, h);
}

}  // namespace

void rotatePlane(const uint8_t* src, int width, int height, uint8_t* dst, int orientation) {
  if (src == nullptr || dst == nullptr || width < 1 || height < 1) return;
  const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
  switch (orientation) {
    case 1:
      std::memcpy(dst, src, size);
      return;
    case 2:
      quarterTurn(src, width, height, dst, false);
      return;
    case 3:
      kernels::reverseBytes(src, size, dst);
      return;
    default:
      quarterTurn(src, width, height, dst, true);
      return;
  }
}

namespace {

// far - 1 - v, saturating: a point or bound that a caller placed near the ends of the int range maps
// to the end of the range on its side instead of wrapping to the other.
int32_t mirrored(int far, int32_t v) { return saturateToInt(int64_t{far} - 1 - v); }

}  // namespace

strGQFaceKeyPoint rotatedPoint(strGQFaceKeyPoint p, int width, int height, int orientation) {
  switch (orientation) {
    case 1:
      return p;
    case 2:
      return {p.y, mirrored(width, p.x)};
    case 3:
      return {mirrored(width, p.x), mirrored(height, p.y)};
    default:
      return {mirrored(height, p.y), p.x};
  }
}

strGQFaceKeyPoint deliveredPoint(strGQFaceKeyPoint p, int width, int height, int orientation) {
  switch (orientation) {
    case 1:
      return p;
    case 2:
      return {mirrored(width, p.y), p.x};
    case 3:
      return {mirrored(width, p.x), mirrored(height, p.y)};
    default:
      return {p.y, mirrored(height, p.x)};
  }
}

strGQFaceROI deliveredBox(const strGQFaceROI& box, int width, int height, int orientation) {
  strGQFaceROI out = box;
  switch (orientation) {
    case 1:
      break;
    case 2:
      out.left = mirrored(width, box.bottom);
      out.right = mirrored(width, box.top);
      out.top = box.left;
      out.bottom = box.right;
      break;
    case 3:
      out.left = mirrored(width, box.right);
      out.right = mirrored(width, box.left);
      out.top = mirrored(height, box.bottom);
      out.bottom = mirrored(height, box.top);
      break;
    default:
      out.left = box.top;
      out.right = box.bottom;
      out.top = mirrored(height, box.right);
      out.bottom = mirrored(height, box.left);
      break;
  }
  return out;
}

}  // namespace lumesse

extern "C" void rotateFrame(unsigned char* src, int width, int height, unsigned char* dst, int orientation) {
  lumesse::rotatePlane(src, width, height, dst, orientation);
}

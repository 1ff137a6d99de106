#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/kernels/resize.h"
#include "tests/support/guarded_plane.h"

namespace lumesse::kernels {
namespace {

// Rows made a band at a time, the bands' cuts anywhere, give the whole resize and touch no row of
// another band: shrinking (the working copy of a still, scaled down), growing (rows repeated from
// the one before, also at a band's first row) and one-byte and two-byte pixels.
TEST(ResizeNearestRows, BandsGiveTheWholeResize) {
  struct Case {
    int srcW, srcH, dstW, dstH, bytes;
  };
  for (const Case& k :
       {Case{400, 300, 96, 72, 1}, Case{37, 3, 61, 11, 1}, Case{50, 7, 23, 7, 2}, Case{5, 2, 9, 9, 2}}) {
    std::vector<uint8_t> src(static_cast<size_t>(k.srcW) * k.srcH * k.bytes);
    uint32_t state = 99;
    for (uint8_t& v : src) v = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    const size_t dstBytes = static_cast<size_t>(k.dstW) * k.dstH * k.bytes;
    const auto rows = [&](std::vector<uint8_t>& dst, int first, int last) {
      if (k.bytes == 1) {
        resizeNearestRows<1>(src.data(), k.srcW, k.srcH, k.srcW, dst.data(), k.dstW, k.dstH, k.dstW, first,
                             last);
      } else {
        resizeNearestRows<2>(src.data(), k.srcW, k.srcH, 2 * k.srcW, dst.data(), k.dstW, k.dstH, 2 * k.dstW,
                             first, last);
      }
    };
    std::vector<uint8_t> whole(dstBytes, 0);
    rows(whole, 0, k.dstH - 1);
    for (int cut = 1; cut < k.dstH; cut += 2) {
      std::vector<uint8_t> banded(dstBytes, 0xA5);
      rows(banded, 0, cut - 1);
      const std::vector<uint8_t> firstBand = banded;
      rows(banded, cut, k.dstH - 1);
      const size_t split = static_cast<size_t>(cut) * k.dstW * k.bytes;
      EXPECT_TRUE(std::equal(firstBand.begin() + split, firstBand.end(),
                             std::vector<uint8_t>(dstBytes - split, 0xA5).begin()))
          << k.dstW << "x" << k.dstH << " cut at " << cut;
      EXPECT_EQ(banded, whole) << k.dstW << "x" << k.dstH << " cut at " << cut;
    }
  }
}

// A source with no pixel, or a frame too narrow for one chroma pair, has nothing to sample: each
// plane lies flush against an inaccessible page, so that one byte read from it faults, and the
// destination keeps what it held.
TEST(ResizeKernels, AnEmptySourceReadsAndWritesNothing) {
  testing::GuardedPlane none(0);
  std::vector<uint8_t> dst(4 * 4 * 3, 0x5A);
  resizeNearestPacked<1>(none.data(), 0, 3, dst.data(), 4, 4);
  resizeNearestPacked<3>(none.data(), 5, 0, dst.data(), 4, 4);
  resizeBilinear(none.data(), 0, 0, 1, dst.data(), 4, 4);
  resizeBilinear(none.data(), 3, 0, 3, dst.data(), 4, 4);
  EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0x5A));

  // One column of Y and one byte of chroma: the Y plane is resized, the chroma plane left alone.
  testing::GuardedPlane frame(3, 7);
  std::vector<uint8_t> out(2 * 2 * 3 / 2, 0x5A);
  resizeNearestSemiPlanar(frame.data(), 1, 2, out.data(), 2, 2);
  EXPECT_EQ(out, (std::vector<uint8_t>{7, 7, 7, 7, 0x5A, 0x5A}));
}

// A source side whose fixed-point step does not fit the step's int (above kMaxResizeSide for the
// nearest-neighbour resizers, above kMaxBilinearSide for the bilinear one) is refused: its step
// overflowed and sampled bytes outside the source. The destination keeps what it held.
TEST(ResizeKernels, ASourceSideTooLongForItsStepIsRefused) {
  struct Case {
    int srcW, srcH;
    bool bilinear;
  };
  for (const Case& k : {Case{kMaxResizeSide + 1, 1, false}, Case{1, kMaxResizeSide + 1, false},
                        Case{kMaxBilinearSide + 1, 1, true}, Case{1, kMaxBilinearSide + 1, true}}) {
    testing::GuardedPlane src(static_cast<size_t>(k.srcW) * k.srcH, 9);
    std::vector<uint8_t> dst(3 * 3, 0x5A);
    if (k.bilinear) {
      resizeBilinear(src.data(), k.srcW, k.srcH, 1, dst.data(), 3, 3);
    } else {
      resizeNearestPacked<1>(src.data(), k.srcW, k.srcH, dst.data(), 3, 3);
    }
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), 0x5A)) << k.srcW << "x" << k.srcH;
  }
  // The longest side that still fits is resized.
  testing::GuardedPlane row(kMaxResizeSide, 4);
  std::vector<uint8_t> out(3, 0x5A);
  resizeNearestPacked<1>(row.data(), kMaxResizeSide, 1, out.data(), 3, 1);
  EXPECT_EQ(out, (std::vector<uint8_t>{4, 4, 4}));
}

}  // namespace
}  // namespace lumesse::kernels

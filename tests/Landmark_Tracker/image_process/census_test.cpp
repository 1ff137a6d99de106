/*
 * Checks LBP and nine-bit census codes on small planes, against values worked out by hand or
 * against another variant's output. Several output planes start at 0xEE or 0xEEEE, so a pixel that
 * was skipped can be told from one that received a zero code. The bit orders and the range of
 * written pixels are pinned first; the border and sweep tests then take the plain codes as their
 * reference. The histogram test stands apart and feeds in label codes directly.
 */
#include "Landmark_Tracker/image_process/census.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;

TEST(Census, ConstantPlaneGivesZeroCodesOverTheRunOnly) {
  const int w = 6, h = 5;
  std::vector<uint8_t> src(w * h, 90), lbp(w * h, 0xEE);
  std::vector<uint16_t> raster(w * h, 0xEEEE), ring(w * h, 0xEEEE);
  image2LBP8_1(src.data(), w, h, lbp.data());
  image2MCT9_ND(src.data(), w, h, raster.data());
  image2MCT9_1(src.data(), w, h, ring.data());
  for (int k = 0; k < w * h; ++k) {
    // The codes fill one unbroken run of indices from pixel (1, 1) to pixel (w - 2, h - 2), side
    // columns in between included. Here that is 7 to 22: index 11, the last column of row 1, gets
    // a code, while index 23 keeps its marker.
    const bool inRun = k >= w + 1 && k <= (h - 1) * w - 2;
    EXPECT_EQ(lbp[k], inRun ? 0 : 0xEE) << k;
    EXPECT_EQ(raster[k], inRun ? 0 : 0xEEEE) << k;
    EXPECT_EQ(ring[k], inRun ? 0 : 0xEEEE) << k;
  }
}

TEST(Census, ABrightPixelSetsItsOwnAndItsNeighboursBits) {
  const int w = 5, h = 5, at = 2 * w + 2;
  std::vector<uint8_t> src(w * h, 10), lbp(w * h);
  src[at] = 200;
  std::vector<uint16_t> raster(w * h), ring(w * h);
  image2LBP8_1(src.data(), w, h, lbp.data());
  image2MCT9_ND(src.data(), w, h, raster.data());
  image2MCT9_1(src.data(), w, h, ring.data());
  // The window's mean is (200 + 8 * 10) / 9, about 31, so the centre alone exceeds it: bit 4 in
  // raster order, bit 8 in ring order, where the centre comes last. LBP has no centre bit, and no
  // neighbour exceeds 200.
  EXPECT_EQ(raster[at], 16);
  EXPECT_EQ(ring[at], 256);
  EXPECT_EQ(lbp[at], 0);
  // Each neighbour sees the bright pixel in the direction opposite to its own offset, in its LBP
  // code and in both census orders (its own grey is below its window's mean).
  struct Case {
    int dx, dy, lbpBit, rasterBit, ringBit;
  };
  for (const Case c :
       {Case{-1, -1, 16, 256, 16}, Case{0, -1, 32, 128, 32}, Case{1, -1, 64, 64, 64}, Case{-1, 0, 8, 32, 8},
        Case{1, 0, 128, 8, 128}, Case{-1, 1, 4, 4, 4}, Case{0, 1, 2, 2, 2}, Case{1, 1, 1, 1, 1}}) {
    const int k = at + c.dy * w + c.dx;
    EXPECT_EQ(lbp[k], c.lbpBit) << c.dx << "," << c.dy;
    EXPECT_EQ(raster[k], c.rasterBit) << c.dx << "," << c.dy;
    EXPECT_EQ(ring[k], c.ringBit) << c.dx << "," << c.dy;
  }
}

TEST(Census, TheRunWrapsAtTheSideColumns) {
  // The first pixel of row 2 takes the last pixel of row 1 as its left neighbour.
  const int w = 4, h = 4;
  std::vector<uint8_t> src(w * h, 10), lbp(w * h);
  // Index 7 directly precedes index 8, the start of row 2, and 8 lies within the written run of 5
  // to 10.
  src[w + w - 1] = 50;
  image2LBP8_1(src.data(), w, h, lbp.data());
  EXPECT_EQ(lbp[2 * w] & 128, 128);
}

TEST(Census, BorderVariants) {
  const int w = 7, h = 6;
  std::vector<uint8_t> src(w * h);
  fillPattern(src.data(), src.size(), 3);
  std::vector<uint16_t> plain(w * h), ring(w * h), fd(w * h), zero(w * h, 0xEEEE), zero2(w * h);
  std::vector<uint8_t> lbp(w * h), gc(w * h, 0xEE);
  image2MCT9_ND(src.data(), w, h, plain.data());
  image2MCT9_1(src.data(), w, h, ring.data());
  image2MCT_FD(src.data(), w, h, fd.data());
  image2MCT9_1_BD(src.data(), w, h, zero.data());
  image2MCT9_1_Zero(src.data(), w, h, zero2.data());
  image2LBP8_1(src.data(), w, h, lbp.data());
  image2LBP8_1_gc(src.data(), w, h, gc.data());
  EXPECT_EQ(zero, zero2);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int k = r * w + c;
      // Border pixels repeat the code of the nearest inner pixel: (0, 0) takes that of (1, 1).
      const int rr = r == 0 ? 1 : r == h - 1 ? h - 2 : r, cc = c == 0 ? 1 : c == w - 1 ? w - 2 : c;
      EXPECT_EQ(fd[k], plain[rr * w + cc]) << c << "," << r;
      const bool edge = r == 0 || r == h - 1 || c == 0 || c == w - 1;
      // The zero border keeps the ring-order codes inside it.
      EXPECT_EQ(zero[k], edge ? 0 : ring[k]) << c << "," << r;
      // The side columns must be written as 0, since gc starts at 0xEE; its first and last rows
      // are not compared.
      if (r > 0 && r < h - 1) {
        EXPECT_EQ(gc[k], (c == 0 || c == w - 1) ? 0 : lbp[k]) << c << "," << r;
      }
    }

  // A 3 x 3 plane has a single inner pixel, so its code must fill all nine places.
  std::vector<uint8_t> tiny = {1, 9, 3, 8, 2, 7, 4, 6, 5};
  std::vector<uint16_t> nine(9);
  image2MCT_FD(tiny.data(), 3, 3, nine.data());
  for (uint16_t v : nine) EXPECT_EQ(v, nine[4]);
}

TEST(Census, SweepBandsReadTheEdgesBackwards) {
  const int w = 12, h = 5, band = 4;
  std::vector<uint8_t> src(w * h);
  fillPattern(src.data(), src.size(), 7);
  std::vector<uint16_t> codes(w * h), left(band * h, 0xEEEE), right(band * h, 0xEEEE);
  image2MCT9_ND(src.data(), w, h, codes.data());
  image2MCT_FD_Sweep(src.data(), w, h, left.data(), right.data(), band);
  for (int r = 1; r < h - 1; ++r) {
    // Column j counts inwards from the right edge: j = 1 is source column 10 and j = 2 is column
    // 9. Entry 0 would be side column 11, so it repeats entry 1 instead.
    for (int j = 1; j <= band - 2; ++j) EXPECT_EQ(right[r * band + j], codes[r * w + w - 1 - j]);
    EXPECT_EQ(right[r * band], right[r * band + 1]);
    for (int j = 0; j <= band - 3; ++j) EXPECT_EQ(left[r * band + j], codes[r * w + band - 1 - j]);
  }
  for (int j = 0; j < band; ++j) {
    EXPECT_EQ(left[j], left[band + j]);
    EXPECT_EQ(right[(h - 1) * band + j], right[(h - 2) * band + j]);
  }
}

TEST(Census, UniformPatternHistogramOfACrop) {
  std::vector<uint8_t> lbp(40 * 50, 0), hist(1180, 0xEE);
  lbp[0] = 255;  // uniform, the last label
  lbp[1] = 5;    // 00000101: four changes, label 0
  lbp[2] = 1;    // the second uniform code, label 2
  // The 1180 bins are 20 blocks of 59, each block counting 100 of the 2000 pixels. The three
  // altered codes all fall in block 0, leaving 97 zeros there under label 1.
  EXPECT_EQ(getULBPHistogram(lbp.data(), hist.data()), 1);
  EXPECT_EQ(hist[1], 97);
  EXPECT_EQ(hist[58], 1);
  EXPECT_EQ(hist[0], 1);
  EXPECT_EQ(hist[2], 1);
  for (int b = 1; b < 20; ++b) {
    for (int bin = 0; bin < 59; ++bin) EXPECT_EQ(hist[59 * b + bin], bin == 1 ? 100 : 0) << b << " " << bin;
  }
}

}  // namespace

/*
 * Checks conversions between 24-bit, 16-bit, 32-bit, YUYV and semi-planar pixels against integer
 * formulas written out in the tests. Single pixels with known results come first; the image-wide
 * calls are then compared with those formulas, with the per-pixel functions or with each other.
 * The output of one conversion often feeds the next, so a wrong forward step can also fail the
 * checks of the way back.
 */
#include "Landmark_Tracker/image_process/image_colour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;
using lumesse::testing::GuardedPlane;

TEST(ImageColourPixel, WorkedExamples) {
  unsigned char y, cb, cr, r, g, b;
  pxCSC_rgb_to_ycc(255, 255, 255, &y, &cb, &cr);
  EXPECT_EQ(y, 255);
  EXPECT_EQ(cb, 128);
  EXPECT_EQ(cr, 128);
  pxCSC_ycc_to_rgb(128, 128, 128, &r, &g, &b);
  EXPECT_EQ(r, 128);
  EXPECT_EQ(g, 127);
  EXPECT_EQ(b, 127);
  unsigned short w = 0;
  pxCSC_rgb24_to_rgb16(255, 255, 255, &w);
  EXPECT_EQ(w, 0xFFFF);
  // The 5-6-5 fields come back with zeros in their low bits, so full white returns as 248, 252,
  // 248 and not as 255.
  pxCSC_rgb16_to_rgb24(0xFFFF, &r, &g, &b);
  EXPECT_EQ(r, 248);
  EXPECT_EQ(g, 252);
  EXPECT_EQ(b, 248);
  EXPECT_EQ(Limit(-5), 0);
  EXPECT_EQ(Limit(300), 255);
  EXPECT_EQ(Limit(77), 77);
}

TEST(ImageColour, ThreeByteYuyvAndSemiPlanarConversions) {
  const int w = 4, h = 2;
  std::vector<uint8_t> bgr(w * h * 3), rgb(w * h * 3);
  fillPattern(bgr.data(), bgr.size(), 3);
  for (int i = 0; i < w * h; ++i)
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = bgr[3 * i + 2 - k];
  // Q10 weights: those of y add up to 1024, those of u and v to 0, and 131072 is 128 << 10. Grey
  // therefore gives u = v = 128, and the extremes stay within 0 to 255, so no clamp is needed
  // here.
  auto fwd = [](const uint8_t* p, int& y, int& u, int& v) {  // p is B, G, R
    y = (306 * p[2] + 601 * p[1] + 117 * p[0]) >> 10;
    u = (-173 * p[2] - 339 * p[1] + 512 * p[0] + 131072) >> 10;
    v = (512 * p[2] - 429 * p[1] - 83 * p[0] + 131072) >> 10;
  };
  std::vector<uint8_t> yuyv(w * h * 2);
  CSC_BGR24_to_YUV422(bgr.data(), w, h, yuyv.data());
  // One step covers two pixels: six BGR bytes in, four YUYV bytes out. Chroma is shifted down per
  // pixel before averaging, so both roundings count: u values 100 and 103 give 101.
  for (int k = 0; k < w * h / 2; ++k) {
    int y0, u0, v0, y1, u1, v1;
    fwd(&bgr[6 * k], y0, u0, v0);
    fwd(&bgr[6 * k + 3], y1, u1, v1);
    EXPECT_EQ(yuyv[4 * k], y0);
    EXPECT_EQ(yuyv[4 * k + 1], (u0 + u1) >> 1);
    EXPECT_EQ(yuyv[4 * k + 2], y1);
    EXPECT_EQ(yuyv[4 * k + 3], (v0 + v1) >> 1);
  }
  std::vector<uint8_t> fromBgr(w * h * 3 / 2), fromRgb(w * h * 3 / 2);
  CSC_BGR24_to_YUV420SP(bgr.data(), w, h, fromBgr.data(), 1);
  CSC_RGB24_to_YUV420SP(rgb.data(), w, h, fromRgb.data(), 1);
  EXPECT_EQ(fromBgr, fromRgb);
  for (int bx = 0; bx < 2; ++bx) {
    int us = 0, vs = 0;
    for (int k = 0; k < 4; ++k) {
      int y, u, v;
      // k walks a 2x2 block, k >> 1 being the row and k & 1 the column; bx = 1, k = 3 reads pixel
      // 7. In the output V comes before U.
      fwd(&bgr[((k >> 1) * w + 2 * bx + (k & 1)) * 3], y, u, v);
      us += u;
      vs += v;
    }
    EXPECT_EQ(fromBgr[w * h + 2 * bx], vs >> 2);
    EXPECT_EQ(fromBgr[w * h + 2 * bx + 1], us >> 2);
  }
  std::vector<uint8_t> backBgr(w * h * 3), backRgb(w * h * 3);
  CSC_YUV420SP_to_BGR24(fromBgr.data(), w, h, backBgr.data(), 1);
  CSC_YUV420SP_to_RGB24(fromBgr.data(), w, h, backRgb.data(), 1);
  for (int i = 0; i < w * h; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(backBgr[3 * i + k], backRgb[3 * i + 2 - k]);
  std::vector<uint8_t> fromYuyv(w * h * 3);
  CSC_YUV422_to_BGR24(yuyv.data(), w, h, fromYuyv.data());
  unsigned char r, g, b;
  // The second pixel of the first pair has its own luma at byte 2 but shares the chroma at bytes 1
  // and 3 with the first.
  pxCSC_ycc_to_rgb(yuyv[2], yuyv[1], yuyv[3], &r, &g, &b);
  EXPECT_EQ(fromYuyv[3], b);
  EXPECT_EQ(fromYuyv[4], g);
  EXPECT_EQ(fromYuyv[5], r);
}

TEST(ImageColour, VectorPathsEqualThePerPixelDefinitions) {
  // Widths at and next to 16, 32 and 64 run block-wise loops with and without a remainder, and the
  // small ones with less than a block.
  for (int w : {1, 2, 5, 8, 15, 16, 17, 31, 32, 33, 48, 63, 64, 65, 130}) {
    for (int h : {1, 2, 3}) {
      const size_t n = static_cast<size_t>(w) * h;
      GuardedPlane src(3 * n), rgb16(2 * n), yBgr(n), yRgb(n), yConv(n), words(4 * n), back(3 * n),
          swapped(3 * n);
      fillPattern(src.data(), src.size(), w * 5 + h);
      CSC_BGR24_to_RGB16(src.data(), w, h, rgb16.as<unsigned short>());
      CSC_BGR24_to_Y(src.data(), w, h, yBgr.data(), 1);
      // Flag 0 on the same bytes swaps the outer weights: 306 now applies to the first byte.
      CSC_BGR24_to_Y(src.data(), w, h, yRgb.data(), 0);
      ConvertRGBtoY(src.data(), yConv.data(), w, h);
      CSC_ARGB_to_BGR24(words.as<int>(), w, h, 0, src.data());
      // Mode 1 reads the words that the mode 0 call above has just written, so the two calls must
      // keep this order.
      CSC_ARGB_to_BGR24(words.as<int>(), w, h, 1, back.data());
      CSC_BGR24_to_RGB24(src.data(), w, h, swapped.data());
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &src[3 * i];
        ASSERT_EQ(rgb16.as<unsigned short>()[i], ((p[2] & 248) << 8) | ((p[1] & 252) << 3) | (p[0] >> 3))
            << w << "x" << h << " at " << i;
        ASSERT_EQ(yBgr[i], (117 * p[0] + 601 * p[1] + 306 * p[2]) >> 10);
        ASSERT_EQ(yRgb[i], (306 * p[0] + 601 * p[1] + 117 * p[2]) >> 10);
        ASSERT_EQ(yConv[i], yBgr[i]);
        // The alpha byte of 255 makes the int negative, hence the unsigned comparison. B, G, R =
        // 1, 2, 3 gives 0xFF030201.
        ASSERT_EQ(static_cast<uint32_t>(words.as<int>()[i]),
                  (255u << 24) + (uint32_t{p[2]} << 16) + (uint32_t{p[1]} << 8) + p[0]);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(back[3 * i + k], p[k]);
        for (int k = 0; k < 3; ++k) ASSERT_EQ(swapped[3 * i + k], p[2 - k]);
      }
      // YUYV stores pixels in pairs, so odd widths stop here.
      if (w % 2) continue;
      GuardedPlane yuyv(2 * n), luma(n);
      fillPattern(yuyv.data(), yuyv.size(), w + h);
      CSC_YUV422_to_Y(yuyv.data(), w, h, luma.data());
      for (size_t i = 0; i < n; ++i) ASSERT_EQ(luma[i], yuyv[2 * i]) << w << " " << i;
    }
  }
}

TEST(ImageColour, SwapInPlaceFallsBackToThePerPixelLoop) {
  std::vector<uint8_t> img(3 * 37);
  fillPattern(img.data(), img.size(), 4);
  const std::vector<uint8_t> copy = img;
  // Source and destination are the same buffer, so the expected bytes must come from the copy
  // taken before.
  CSC_BGR24_to_RGB24(img.data(), 37, 1, img.data());
  for (int i = 0; i < 37; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(img[3 * i + k], copy[3 * i + 2 - k]);
}

}  // namespace

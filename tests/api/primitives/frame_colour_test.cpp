/*
 * Checks the conversions between packed pixels, semi-planar frames, YUYV and grey against integer
 * and floating-point formulas worked out again here. Small hand-made frames come first and pin
 * down byte order, rounding and the choice of matrix. Pattern-filled planes of many widths then go
 * through the same per-pixel formulas, so a vector path that differs in one byte is caught. The
 * expected values come from the small helpers at the top, and a change to the library's matrices
 * has to be repeated there.
 */
#include "api/primitives/frame_colour.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;
using lumesse::testing::GuardedPlane;

int clamp255(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// The matrices as the documentation states them, written out independently of the library.
int yOf(int r, int g, int b) { return (306 * r + 601 * g + 117 * b) >> 10; }
// The weights sum to zero, so a grey pixel gives 131072 >> 10 = 128. The bias also keeps the sum
// positive: yellow (255, 255, 0) gives 512 >> 10 = 0 and blue 261632 >> 10 = 255, so no clamp is
// needed.
int uOf(int r, int g, int b) { return (-173 * r - 339 * g + 512 * b + 131072) >> 10; }
int vOf(int r, int g, int b) { return (512 * r - 429 * g - 83 * b + 131072) >> 10; }
// Writes R, G, B. The constants 179, 135 and 227 fold in the chroma offset of 128, for example
// 1436 * 128 / 1024 = 179.5, and the shift rounds negative sums down.
void inverse(int y, int u, int v, int out[3]) {
  out[0] = clamp255(y - 179 + ((1436 * v) >> 10));
  out[1] = clamp255(y + 135 + ((-731 * v - 352 * u) >> 10));
  out[2] = clamp255(y - 227 + ((1815 * u) >> 10));
}

TEST(FrameColour, WhiteBlackAndMidGreyThroughTheMatrices) {
  // A 2 x 2 white block and a 2 x 2 black block, B, G, R, side by side: 4 x 2.
  std::vector<uint8_t> bgr(4 * 2 * 3, 0);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 2; ++c)
      for (int k = 0; k < 3; ++k) bgr[(r * 4 + c) * 3 + k] = 255;
  // Eight Y bytes, then one chroma pair for each 2 x 2 block: white at 8 and 9, black at 10 and
  // 11.
  std::vector<uint8_t> nv21(4 * 2 * 3 / 2);
  CSC_BGR32_to_YUV420SP(bgr.data(), 4, 2, nv21.data(), 1);
  EXPECT_EQ(nv21[0], 255);
  EXPECT_EQ(nv21[2], 0);
  EXPECT_EQ(nv21[8], 128);  // V then U of the white block
  EXPECT_EQ(nv21[9], 128);
  EXPECT_EQ(nv21[10], 128);
  EXPECT_EQ(nv21[11], 128);

  const uint8_t grey[4] = {128, 128, 128, 128};  // Y0 U Y1 V
  uint8_t out[6];
  CSC_YUV422_to_BGR24(const_cast<uint8_t*>(grey), 2, 1, out);
  // Grey does not come back exactly: G is 128 + 135 - 136 = 127 and B is 128 - 227 + 226 = 127,
  // while R is 128 - 179 + 179 = 128.
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(out[3 * p + 0], 127);  // B
    EXPECT_EQ(out[3 * p + 1], 127);  // G
    EXPECT_EQ(out[3 * p + 2], 128);  // R
  }
}

TEST(FrameColour, SemiPlanarChromaIsTheTruncatedMeanInEitherOrder) {
  const uint8_t rgb[4][3] = {{250, 10, 10}, {10, 250, 10}, {10, 10, 250}, {200, 180, 20}};
  std::vector<uint8_t> bgr(2 * 2 * 3), rgba(2 * 2 * 4);
  int usum = 0, vsum = 0;
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) bgr[3 * i + k] = rgb[i][2 - k];
    for (int k = 0; k < 3; ++k) rgba[4 * i + k] = rgb[i][k];
    // An alpha other than 255 shows that it has no effect on the result.
    rgba[4 * i + 3] = 77;
    usum += uOf(rgb[i][0], rgb[i][1], rgb[i][2]);
    vsum += vOf(rgb[i][0], rgb[i][1], rgb[i][2]);
  }
  uint8_t nv21[6], nv12[6];
  // The order argument counts as V first for a non-zero value, here 5, and as U first for 0.
  CSC_BGR32_to_YUV420SP(bgr.data(), 2, 2, nv21, 5);
  CSC_BGR32_to_YUV420SP(bgr.data(), 2, 2, nv12, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(nv21[i], yOf(rgb[i][0], rgb[i][1], rgb[i][2]));
  EXPECT_EQ(nv21[4], vsum >> 2);
  // Each U is truncated before the sum: 87 + 48 + 248 + 44 = 427, and 427 >> 2 = 106, not the
  // rounded 107.
  EXPECT_EQ(nv21[5], usum >> 2);
  EXPECT_EQ(nv12[4], usum >> 2);
  EXPECT_EQ(nv12[5], vsum >> 2);

  // The double-precision matrix, truncated per pixel before the mean.
  int du = 0, dv = 0;
  for (auto& p : rgb) {
    du += clamp255(static_cast<int>(-0.168736 * p[0] - 0.331264 * p[1] + 0.5 * p[2] + 128));
    dv += clamp255(static_cast<int>(0.5 * p[0] - 0.418688 * p[1] - 0.081312 * p[2] + 128));
  }
  uint8_t dbl[6];
  CSC_ABGR32_to_YUV420SP(rgba.data(), 2, 2, dbl, 1);
  EXPECT_EQ(dbl[0], static_cast<int>(0.299 * 250 + 0.587 * 10 + 0.114 * 10));
  EXPECT_EQ(dbl[4], dv >> 2);
  EXPECT_EQ(dbl[5], du >> 2);
}

// One row cannot form a 2 x 2 block, so even the Y row or the pixels that could be produced are
// left alone, in both directions.
TEST(FrameColour, SemiPlanarOfHeightOneIsLeftUntouched) {
  std::vector<uint8_t> src(64, 100), dst(64, 0xAB);
  CSC_BGR32_to_YUV420SP(src.data(), 4, 1, dst.data(), 1);
  CSC_ABGR32_to_YUV420SP(src.data(), 4, 1, dst.data(), 1);
  CSC_YUV420SP_to_BGR24(src.data(), 4, 1, dst.data(), 1);
  CSC_YUV420SP_to_ABGR24(src.data(), 4, 1, dst.data(), 1, 0);
  for (uint8_t v : dst) EXPECT_EQ(v, 0xAB);
}

TEST(FrameColour, SemiPlanarToPixelsAppliesOnePairToItsBlock) {
  // 4 x 2 NV21: Y ramp, two chroma pairs (V, U).
  uint8_t frame[12] = {16, 60, 100, 140, 180, 220, 235, 30, 200, 90, 40, 170};
  std::vector<uint8_t> bgr(4 * 2 * 3), rgba(4 * 2 * 4), rgbaD(4 * 2 * 4);
  CSC_YUV420SP_to_BGR24(frame, 4, 2, bgr.data(), 1);
  CSC_YUV420SP_to_ABGR24(frame, 4, 2, rgba.data(), 1, 0);
  CSC_YUV420SP_to_ABGR24(frame, 4, 2, rgbaD.data(), 1, 1);
  for (int i = 0; i < 8; ++i) {
    const int x = i % 4;
    // Clearing the low bit gives the start of the pair: columns 2 and 3 both read V = 40 and U =
    // 170.
    const int v = frame[8 + (x & ~1)], u = frame[9 + (x & ~1)];
    int p[3];
    inverse(frame[i], u, v, p);
    EXPECT_EQ(bgr[3 * i], p[2]) << i;
    EXPECT_EQ(bgr[3 * i + 2], p[0]) << i;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(rgba[4 * i + k], p[k]) << i;
    EXPECT_EQ(rgba[4 * i + 3], 255);
    const int y = frame[i];
    // The two matrices can differ by one: for Y = 16 and V = 200 this gives 116, the integer form
    // 117.
    EXPECT_EQ(rgbaD[4 * i + 0], clamp255(static_cast<int>(y + 1.402 * (v - 128))));
    EXPECT_EQ(rgbaD[4 * i + 1], clamp255(static_cast<int>(y - 0.34414 * (u - 128) - 0.71414 * (v - 128))));
    EXPECT_EQ(rgbaD[4 * i + 2], clamp255(static_cast<int>(y + 1.772 * (u - 128))));
    EXPECT_EQ(rgbaD[4 * i + 3], 255);
  }
}

// The vector paths against the per-pixel definitions, for widths around the vector lengths and
// short rows, with every plane ending at an inaccessible page.
TEST(FrameColour, VectorPathsEqualThePerPixelDefinitions) {
  const int widths[] = {1, 2, 3, 7, 8, 15, 16, 17, 30, 31, 32, 33, 63, 64, 66, 97};
  for (int w : widths) {
    for (int h : {1, 2, 3}) {
      const size_t n = static_cast<size_t>(w) * h;
      GuardedPlane bgr(3 * n), grey(n), words(4 * n), back(3 * n);
      fillPattern(bgr.data(), bgr.size(), w * 7 + h);
      SOF_CSC_BGR24_to_Y(bgr.data(), w, h, grey.data());
      // Mode 0 packs the bytes into words and mode 1 unpacks them, so this call must come first.
      SOF_CSC_ABGR_to_BGR24(words.as<int>(), w, h, 0, bgr.data());
      SOF_CSC_ABGR_to_BGR24(words.as<int>(), w, h, 1, back.data());
      for (size_t i = 0; i < n; ++i) {
        const uint8_t* p = &bgr[3 * i];
        ASSERT_EQ(grey[i], (117 * p[0] + 601 * p[1] + 306 * p[2]) >> 10) << w << "x" << h << " at " << i;
        const uint32_t word = static_cast<uint32_t>(words.as<int>()[i]);
        // Bytes 1, 2, 3 become 0xFF010203; the comparison is unsigned because the top byte makes
        // the int negative.
        ASSERT_EQ(word, (255u << 24) + (uint32_t{p[0]} << 16) + (uint32_t{p[1]} << 8) + p[2])
            << w << " " << i;
        for (int k = 0; k < 3; ++k) ASSERT_EQ(back[3 * i + k], p[k]);
      }
      // YUYV shares one U and one V between two neighbouring pixels, so only even widths are
      // tried.
      if (w % 2) continue;
      GuardedPlane rgba(4 * n), yuyv(2 * n);
      fillPattern(rgba.data(), rgba.size(), w + 31 * h);
      CSC_ABGR32_to_YUV422(rgba.data(), w, h, yuyv.data());
      for (size_t k = 0; k < n / 2; ++k) {
        const uint8_t *a = &rgba[8 * k], *b = a + 4;
        ASSERT_EQ(yuyv[4 * k], yOf(a[0], a[1], a[2])) << w << " pair " << k;
        ASSERT_EQ(yuyv[4 * k + 1], (uOf(a[0], a[1], a[2]) + uOf(b[0], b[1], b[2])) >> 1);
        ASSERT_EQ(yuyv[4 * k + 2], yOf(b[0], b[1], b[2]));
        ASSERT_EQ(yuyv[4 * k + 3], (vOf(a[0], a[1], a[2]) + vOf(b[0], b[1], b[2])) >> 1);
      }
    }
  }
}

TEST(FrameColour, OverlappingBuffersFallBackToThePerPixelLoop) {
  // A grey conversion written over its own source: the per-pixel loop keeps it right.
  std::vector<uint8_t> img(3 * 40);
  fillPattern(img.data(), img.size(), 9);
  const std::vector<uint8_t> copy = img;
  // Going forward, pixel i is read from bytes 3i to 3i + 2 before byte i is written, and later
  // pixels lie beyond it. A block that wrote before reading its whole input could break this.
  SOF_CSC_BGR24_to_Y(img.data(), 40, 1, img.data());
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(img[i], (117 * copy[3 * i] + 601 * copy[3 * i + 1] + 306 * copy[3 * i + 2]) >> 10) << i;
}

}  // namespace

/*
 * Checks the nearest-neighbour, bilinear and bicubic resizers, and the millisecond clock, by
 * computing the expected pixels independently. Nearest-neighbour results are compared with source
 * pixels picked at fixed-point positions, bilinear ones with a double-precision blend, and bicubic
 * ones with a single-precision reference that repeats the same order of operations. Each test
 * builds a source, lets the resizer fill a buffer sized by the test, and compares bytes exactly.
 * Rounding is therefore part of what is tested: a change to step, truncation or nesting must be
 * made in the reference as well.
 */
#include "api/primitives/frame_resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

// The i / 13 term keeps the bytes from repeating every 256 places: with mul 7, index 0 holds 0 but
// index 256 holds 19. A pixel taken from the wrong row is then more likely to show.
std::vector<uint8_t> ramp(size_t n, int mul = 7) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * mul + i / 13);
  return v;
}

TEST(FrameResizeNN, SameSizeCopiesAndHalvingTakesEveryOtherPixel) {
  const int w = 9, h = 7;
  auto src = ramp(w * h);
  std::vector<uint8_t> same(w * h);
  Resize_NN(src.data(), w, h, same.data(), w, h);
  EXPECT_EQ(same, src);

  // The same bytes are now read as an 8 x 6 image, so the row stride in the expected index is 8
  // and not w.
  std::vector<uint8_t> half(4 * 3);
  Resize_NN(src.data(), 8, 6, half.data(), 4, 3);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(half[r * 4 + c], src[2 * r * 8 + 2 * c]) << r << "," << c;
}

TEST(FrameResizeNN, CameraPlaneToWorkingSizeSamplesEvenColumnsAndRows) {
  const int w = 1920, h = 1080;
  std::vector<uint8_t> src(w * h);
  // The value encodes the parity of its position: 1 for even row and column, 101 for an odd
  // column, 51 for an odd row, 151 for both.
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) src[r * w + c] = static_cast<uint8_t>((c & 1) * 100 + (r & 1) * 50 + 1);
  std::vector<uint8_t> dst(960 * 540, 0);
  Resize_NN(src.data(), w, h, dst.data(), 960, 540);
  for (uint8_t v : dst) ASSERT_EQ(v, 1);  // only even rows and columns sampled
}

// Every destination pixel is the source pixel at its Q15 row and column, for shrinks near the
// factor of two at which 16 columns span 32 source bytes, growths, odd widths whose last columns
// sample the source row's end, and widths of more than one band of 512 columns.
TEST(FrameResizeNN, EveryPixelIsItsSampledSourcePixel) {
  struct Case {
    int srcW, srcH, dstW, dstH;
  };
  const Case cases[] = {{1280, 9, 960, 7},  {1280, 6, 640, 3},  {1279, 5, 641, 4}, {1000, 4, 517, 4},
                        {97, 5, 31, 3},     {33, 3, 17, 2},     {17, 3, 33, 7},    {640, 3, 1280, 5},
                        {1921, 3, 1100, 2}, {2000, 2, 1999, 2}, {50, 4, 16, 4},    {16, 1, 16, 1}};
  for (const Case& k : cases) {
    std::vector<uint8_t> src(static_cast<size_t>(k.srcW) * k.srcH);
    uint32_t state = 12345;
    // A fixed-seed generator makes the same source on each run; the top byte is taken because the
    // low bits of such a generator repeat quickly.
    for (uint8_t& v : src) v = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> dst(static_cast<size_t>(k.dstW) * k.dstH);
    Resize_NN(src.data(), k.srcW, k.srcH, dst.data(), k.dstW, k.dstH);
    // The step is truncated once and then multiplied, which is not the same as scaling each column
    // exactly. From 1280 to 960 the step is 43690, so column 3 reads 131070 >> 15 = 3, although 3
    // * 1280 / 960 is 4.
    const long long xstep = (static_cast<long long>(k.srcW) << 15) / k.dstW;
    const long long ystep = (static_cast<long long>(k.srcH) << 15) / k.dstH;
    for (int r = 0; r < k.dstH; ++r)
      for (int c = 0; c < k.dstW; ++c)
        ASSERT_EQ(dst[static_cast<size_t>(r) * k.dstW + c],
                  src[static_cast<size_t>((r * ystep) >> 15) * k.srcW + ((c * xstep) >> 15)])
            << k.srcW << "x" << k.srcH << " to " << k.dstW << "x" << k.dstH << " at " << c << "," << r;
  }
}

TEST(FrameResizeNN, ZeroSizeWritesNothing) {
  auto src = ramp(16);
  // The source bytes stay at or below 106, so a copied pixel cannot pass for the marker 0xAB.
  std::vector<uint8_t> dst(16, 0xAB);
  Resize_NN(src.data(), 4, 4, dst.data(), 0, 4);
  Resize_NN(src.data(), 4, 4, dst.data(), 4, 0);
  Resize_BI(src.data(), 4, 4, dst.data(), 0, 4);
  Resize_BC(src.data(), 4, 4, 1, dst.data(), 4, 0);
  // A source of no size gives nothing to sample either.
  Resize_BI(src.data(), 0, 4, dst.data(), 4, 4);
  Resize_BC(src.data(), 0, 4, 1, dst.data(), 4, 4);
  Resize_BC(src.data(), 4, 0, 1, dst.data(), 4, 4);
  for (uint8_t v : dst) EXPECT_EQ(v, 0xAB);
}

TEST(FrameResizeNN, ColourAndSemiPlanarCopyWholePixelsAndPairs) {
  // 3-byte pixels: each destination pixel is one whole source pixel.
  const int w = 6, h = 4;
  auto rgb = ramp(w * h * 3);
  std::vector<uint8_t> rgbOut(3 * 2 * 3);
  Resize_NN_Color(rgb.data(), w, h, rgbOut.data(), 3, 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(rgbOut[(r * 3 + c) * 3 + k], rgb[(2 * r * w + 2 * c) * 3 + k]);

  // Semi-planar 8x4 to 4x2: Y as the grey resizer, chroma pairs kept whole.
  auto frame = ramp(8 * 4 * 3 / 2, 3);
  std::vector<uint8_t> out(4 * 2 * 3 / 2);
  Resize_NN_YUV420sp(frame.data(), 8, 4, out.data(), 4, 2);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(out[r * 4 + c], frame[2 * r * 8 + 2 * c]);
  // Chroma starts at byte 32 in the source and 8 in the result. Taking every other pair means a
  // source step of four bytes: pair 1 is read from bytes 36 and 37.
  for (int c = 0; c < 2; ++c) {
    EXPECT_EQ(out[8 + 2 * c], frame[32 + 4 * c]);
    EXPECT_EQ(out[8 + 2 * c + 1], frame[32 + 4 * c + 1]);
  }
}

// With a width or height of 1 the halved chroma plane would have no size, and the Y plane is then
// skipped too.
TEST(FrameResizeNN, SemiPlanarBelowTwoWritesNothingAtAll) {
  auto frame = ramp(8 * 4 * 3 / 2);
  std::vector<uint8_t> out(16, 0xCD);
  Resize_NN_YUV420sp(frame.data(), 8, 4, out.data(), 1, 4);
  Resize_NN_YUV420sp(frame.data(), 8, 4, out.data(), 4, 1);
  for (uint8_t v : out) EXPECT_EQ(v, 0xCD);
}

// The bilinear blend computed independently in double precision from the Q10 positions.
uint8_t bilinearReference(const std::vector<uint8_t>& s, int sw, int sh, int ch, int dw, int dh, int i, int j,
                          int k) {
  // Positions are in 1/1024 of a pixel with a truncated step. From 5 to 10 columns the step is
  // 512, so column 3 lies at 1536: source column 1 with a fraction of 0.5.
  const long xstep = (sw << 10) / dw, ystep = (sh << 10) / dh;
  const long xa = i * xstep, ya = j * ystep;
  const int sx = xa / 1024, sy = ya / 1024;
  const double fx = (xa % 1024) / 1024.0, fy = (ya % 1024) / 1024.0;
  // The last destination column uses no right-hand neighbour even where one exists. From 13 to 5
  // the step is 2662, so column 4 lies at 10648, source column 10, and is not blended with column
  // 11. Rows follow the same rule.
  const int sx1 = (i == dw - 1 || sx == sw - 1) ? sx : sx + 1;
  const int sy1 = (j == dh - 1 || sy == sh - 1) ? sy : sy + 1;
  auto p = [&](int x, int y) { return static_cast<double>(s[(y * sw + x) * ch + k]); };
  const double v = p(sx, sy) * (1 - fx) * (1 - fy) + p(sx1, sy) * fx * (1 - fy) + p(sx, sy1) * (1 - fx) * fy +
                   p(sx1, sy1) * fx * fy;
  // The blend is a multiple of 1/1048576, so adding 1e-9 cannot carry it over the next whole
  // number.
  return static_cast<uint8_t>(v + 1e-9);
}

TEST(FrameResizeBI, MatchesTheTruncatedBlendForShrinkAndGrowth) {
  struct Case {
    int sw, sh, ch, dw, dh;
  };
  for (const Case& c :
       {Case{7, 5, 1, 14, 10}, Case{13, 9, 1, 5, 4}, Case{6, 5, 3, 11, 7}, Case{9, 8, 4, 4, 3}}) {
    auto src = ramp(c.sw * c.sh * c.ch, 37);
    std::vector<uint8_t> dst(c.dw * c.dh * c.ch);
    // The grey entry point takes no channel count, so the cases with three and four channels go
    // through the colour one.
    if (c.ch == 1)
      Resize_BI(src.data(), c.sw, c.sh, dst.data(), c.dw, c.dh);
    else
      Resize_BI_Color(src.data(), c.sw, c.sh, c.ch, dst.data(), c.dw, c.dh);
    for (int j = 0; j < c.dh; ++j)
      for (int i = 0; i < c.dw; ++i)
        for (int k = 0; k < c.ch; ++k)
          ASSERT_EQ(dst[(j * c.dw + i) * c.ch + k],
                    bilinearReference(src, c.sw, c.sh, c.ch, c.dw, c.dh, i, j, k))
              << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << i << "," << j;
  }
}

TEST(FrameResizeBI, ConstantStaysConstantAndDoublingRepeatsTheEdge) {
  std::vector<uint8_t> flat(5 * 3, 77), out(10 * 6);
  Resize_BI(flat.data(), 5, 3, out.data(), 10, 6);
  for (uint8_t v : out) EXPECT_EQ(v, 77);

  auto src = ramp(5 * 3, 40);
  Resize_BI(src.data(), 5, 3, out.data(), 10, 6);
  // Column 9 lies at 4.5, but its neighbour is clamped to column 4, so the source byte comes
  // through unblended.
  EXPECT_EQ(out[9], src[4]);            // last column of the first row
  EXPECT_EQ(out[5 * 10 + 9], src[14]);  // bottom-right corner
}

// At scale 1 each position is a whole number, so the fraction is 0 and the cubic returns its
// second tap.
TEST(FrameResizeBC, SameSizeReturnsTheSource) {
  for (int ch : {1, 3}) {
    auto src = ramp(7 * 5 * ch, 29);
    std::vector<uint8_t> dst(src.size());
    Resize_BC(src.data(), 7, 5, ch, dst.data(), 7, 5);
    EXPECT_EQ(dst, src) << ch;
  }
}

// The bicubic resize as its documentation states it, in single precision: Catmull-Rom in the stated
// nesting of fused multiply-adds, rows first, positions (k + 1) / scale - 1 with their four taps
// clamped into the source.
float catmullRom(float p0, float p1, float p2, float p3, float t) {
  // The result is p1 at t = 0 and p2 at t = 1. Each fused multiply-add rounds once, so regrouping
  // the terms may change the last bits and, after rounding, a byte. For 0, 20, 40, 60 both a and b
  // are 0 and the result is 20 + 20t.
  const float a = std::fma(p1 - p2, 3.0f, p3) - p0;
  const float b = std::fma(p2, 4.0f, std::fma(p0, 2.0f, -(5.0f * p1))) - p3;
  const float inner = std::fma(t, a, b);
  const float middle = std::fma(t, inner, p2 - p0);
  return std::fma(middle, 0.5f * t, p1);
}

std::vector<uint8_t> bicubicReference(const std::vector<uint8_t>& s, int sw, int sh, int ch, int dw, int dh) {
  const float scaleX = static_cast<float>(dw) / static_cast<float>(sw);
  const float scaleY = static_cast<float>(dh) / static_cast<float>(sh);
  const auto taps = [](float position, int size, int index[4]) {
    // When growing, the first positions are negative: at scale 2 position 0 is -0.5, which
    // truncates to 0 and leaves -0.5. Clamping that fraction to 0 makes the result the first
    // source pixel.
    const int whole = static_cast<int>(position);
    for (int k = 0; k < 4; ++k) index[k] = std::clamp(whole - 1 + k, 0, size - 1);
    return std::clamp(position - static_cast<float>(whole), 0.0f, 1.0f);
  };
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * ch);
  for (int j = 0; j < dh; ++j) {
    int rows[4];
    const float fy = taps(static_cast<float>(j + 1) / scaleY - 1.0f, sh, rows);
    for (int i = 0; i < dw; ++i) {
      int cols[4];
      const float fx = taps(static_cast<float>(i + 1) / scaleX - 1.0f, sw, cols);
      for (int c = 0; c < ch; ++c) {
        float across[4];
        for (int k = 0; k < 4; ++k) {
          const auto p = [&](int r) { return static_cast<float>(s[(rows[r] * sw + cols[k]) * ch + c]); };
          // Each of the four columns is blended vertically first, then the four results
          // horizontally; swapping the passes could round differently.
          across[k] = catmullRom(p(0), p(1), p(2), p(3), fy);
        }
        const float v = catmullRom(across[0], across[1], across[2], across[3], fx);
        // The cubic can overshoot: 0, 255, 255, 0 at t = 0.5 gives 286.875, which would not fit in
        // a byte. Values in range are rounded to nearest.
        out[(j * dw + i) * ch + c] = v <= 0 ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v + 0.5);
      }
    }
  }
  return out;
}

// Shrinking and growing, one and several channels, and a single-pixel source whose taps all clamp.
TEST(FrameResizeBC, EveryPixelIsTheCubicConvolutionOfItsDefinition) {
  struct Case {
    int sw, sh, ch, dw, dh;
  };
  // The cases 40 x 3 to 9 x 8 and 13 x 11 to 12 x 12 shrink across while growing down, so a mix-up
  // of the two scales shows.
  for (const Case& c : {Case{61, 37, 3, 23, 17}, Case{7, 5, 1, 19, 13}, Case{40, 3, 4, 9, 8},
                        Case{13, 11, 1, 12, 12}, Case{1, 1, 3, 5, 4}}) {
    std::vector<uint8_t> src(static_cast<size_t>(c.sw) * c.sh * c.ch);
    lumesse::testing::fillPattern(src.data(), src.size(), static_cast<unsigned>(c.sw + c.dw));
    std::vector<uint8_t> dst(static_cast<size_t>(c.dw) * c.dh * c.ch);
    Resize_BC(src.data(), c.sw, c.sh, c.ch, dst.data(), c.dw, c.dh);
    EXPECT_EQ(dst, bicubicReference(src, c.sw, c.sh, c.ch, c.dw, c.dh))
        << c.sw << "x" << c.sh << " to " << c.dw << "x" << c.dh << ", " << c.ch << " channels";
  }
}

TEST(FrameResizeBC, UpscaleReproducesALinearRamp) {
  std::vector<uint8_t> src(8);
  for (int i = 0; i < 8; ++i) src[i] = static_cast<uint8_t>(20 * i);
  std::vector<uint8_t> dst(16);
  Resize_BC(src.data(), 8, 1, 1, dst.data(), 16, 1);
  // Catmull-Rom reproduces a linear ramp where all four taps lie inside: x = (i + 1) / 2 - 1.
  for (int i = 3; i <= 12; ++i) {
    // At i = 3, x is 1 with taps 0 to 3; at i = 12, x is 5.5 with taps 4 to 7 and the value is
    // 110. At i = 2 a tap is already clamped, which bends the ramp.
    const double x = (i + 1) / 2.0 - 1.0;
    EXPECT_EQ(dst[i], static_cast<int>(20.0 * x + 0.5)) << i;
  }
}

TEST(FrameClock, NonDecreasingMilliseconds) {
  const double a = now_ms();
  const double b = now_ms();
  // Two readings may fall on the same value, so equality is allowed.
  EXPECT_GE(b, a);
  EXPECT_GT(a, 1.6e12);  // after 2020 in milliseconds since the epoch
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "Landmark_Tracker/face_detection/fd_pyramid.h"

namespace lumesse::fd {
namespace {

// The 8.8 bilinear resize by its definition, each weight truncated on its own, in 64 bits.
std::vector<uint8_t> bilinearDefinition(const std::vector<uint8_t>& in, int sw, int sh, int dw, int dh) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh);
  const int64_t ystep = int64_t{sh} * 256 / dh, xstep = int64_t{sw} * 256 / dw;
  for (int j = 0; j < dh; ++j) {
    for (int i = 0; i < dw; ++i) {
      const int64_t fy = j * ystep, fx = i * xstep;
      const int wy = static_cast<int>(fy & 255), wx = static_cast<int>(fx & 255);
      const int64_t r = std::min<int64_t>(fy >> 8, sh - 2), c = std::min<int64_t>(fx >> 8, sw - 2);
      auto p = [&](int64_t rr, int64_t cc) {
        return static_cast<int>(in[static_cast<size_t>(rr * sw + cc)]);
      };
      out[static_cast<size_t>(j) * dw + i] = static_cast<uint8_t>(
          (p(r, c + 1) * ((wx * (256 - wy)) >> 8) + p(r, c) * (((256 - wx) * (256 - wy)) >> 8) +
           p(r + 1, c) * ((wy * (256 - wx)) >> 8) + p(r + 1, c + 1) * ((wy * wx) >> 8)) >>
          8);
    }
  }
  return out;
}

TEST(ScaleTable, ThreeStepsPerOctave) {
  VLFDPRX16_SAMPLE_RATE t[kScaleCount];
  buildScaleTable(t);
  EXPECT_EQ(t[0].scale, 1.0f);
  EXPECT_EQ(t[1].scale, 1.25992f);
  EXPECT_EQ(t[2].scale, 1.5873984f);
  EXPECT_EQ(t[3].scale, 2.0f);
  EXPECT_EQ(t[4].scale, 2.0f * 1.25992f);
  EXPECT_EQ(t[23].factor, 128);
  EXPECT_EQ(t[23].octave, 7);
  EXPECT_EQ(t[23].scale, 128.0f * 1.5873984f);
}

// A pass over a 32 x 32 plane makes scales 0..3 (32, 25, 20, 16 wide) and stops at 4 (12 wide).
// A plane of n random bytes.
std::vector<uint8_t> noise(int n, unsigned seed) {
  std::vector<uint8_t> in(n);
  std::mt19937 g(seed);
  for (uint8_t& v : in) v = static_cast<uint8_t>(g());
  return in;
}

TEST(Pyramid, StopsBelowAWindow) {
  VLFDPRX16_SAMPLE_RATE t[kScaleCount];
  buildScaleTable(t);
  std::vector<uint8_t> in(32 * 32, 50);
  Pyramid p;
  ASSERT_TRUE(p.allocate(32, 32));
  const int expected[] = {32, 25, 20, 16};
  for (int k = 0; k < 4; ++k) {
    int ws = 0, hs = 0;
    ASSERT_TRUE(p.makeScale(t, k, 0, in.data(), &ws, &hs)) << k;
    EXPECT_EQ(ws, expected[k]);
    EXPECT_EQ(hs, expected[k]);
  }
  int ws = 0, hs = 0;
  EXPECT_FALSE(p.makeScale(t, 4, 0, in.data(), &ws, &hs));
  EXPECT_EQ(ws, 12);
}

// Scales asked for out of order, or again, in one pass from scale 0: a scale whose octave image is
// not held (the next octave's halving of it, or itself) is made as if a pass started there.
TEST(Pyramid, ScalesOutOfOrderAreMadeFromTheInput) {
  VLFDPRX16_SAMPLE_RATE t[kScaleCount];
  buildScaleTable(t);
  const int W = 200, H = 160;
  const std::vector<uint8_t> in = noise(W * H, 5);
  const std::vector<std::vector<int>> orders = {{4}, {3, 3}, {4, 7}, {4, 9, 4}, {1, 5}};
  for (const std::vector<int>& order : orders) {
    Pyramid p;
    ASSERT_TRUE(p.allocate(W, H));
    int ws = 0, hs = 0;
    for (const int k : order) ASSERT_TRUE(p.makeScale(t, k, 0, in.data(), &ws, &hs)) << k;
    Pyramid fresh;
    ASSERT_TRUE(fresh.allocate(W, H));
    const int k = order.back();
    ASSERT_TRUE(fresh.makeScale(t, k, k, in.data(), &ws, &hs));
    EXPECT_TRUE(std::equal(fresh.image(), fresh.image() + ws * hs, p.image())) << order.size() << " " << k;
    EXPECT_TRUE(std::equal(fresh.sums(), fresh.sums() + 3 * ws * hs, p.sums())) << order.size() << " " << k;
  }
}

// Scale 0 is the input itself; a pass starting at scale 4 takes 2 x 2 means of the input and then
// resizes them, exactly as both steps are defined.
TEST(Pyramid, ScalesFollowTheirDefinitions) {
  VLFDPRX16_SAMPLE_RATE t[kScaleCount];
  buildScaleTable(t);
  const int W = 61, H = 47;
  const std::vector<uint8_t> in = noise(W * H, 3);
  Pyramid p;
  ASSERT_TRUE(p.allocate(W, H));
  int ws, hs;
  ASSERT_TRUE(p.makeScale(t, 0, 0, in.data(), &ws, &hs));
  for (int i = 0; i < W * H; ++i) ASSERT_EQ(p.sums()[i], in[i]);

  ASSERT_TRUE(p.makeScale(t, 4, 4, in.data(), &ws, &hs));
  const int ow = W / 2, oh = H / 2;
  EXPECT_EQ(ws, static_cast<int>(W / (2.0f * 1.25992f)));
  std::vector<uint8_t> half(ow * oh);
  for (int y = 0; y < oh; ++y) {
    for (int x = 0; x < ow; ++x) {
      const int s = in[2 * y * W + 2 * x] + in[2 * y * W + 2 * x + 1] + in[(2 * y + 1) * W + 2 * x] +
                    in[(2 * y + 1) * W + 2 * x + 1];
      half[y * ow + x] = static_cast<uint8_t>(s >> 2);
    }
  }
  const std::vector<uint8_t> want = bilinearDefinition(half, ow, oh, ws, hs);
  for (int k = 0; k < ws * hs; ++k) ASSERT_EQ(p.image()[k], want[k]) << k % ws << "," << k / ws;
}

TEST(FeaturePlanes, DifferencesAndCodes) {
  const int ws = 8, hs = 6;
  std::vector<uint8_t> img(ws * hs, 40);
  std::vector<uint16_t> sums(3 * ws * hs, 7);
  std::vector<uint8_t> codes(3 * ws * hs, 9);
  // A uniform image: zero differences, zero codes everywhere (the borders included).
  blockSumPlanes(sums.data(), img.data(), ws, hs);
  codePlanes(sums.data(), codes.data(), ws, hs);
  for (int i = ws * hs; i < 3 * ws * hs; ++i) ASSERT_EQ(sums[i], 0);
  for (uint8_t c : codes) ASSERT_EQ(c, 0);

  // One bright pixel at (4, 3): code 0 where it is the centre, the right-neighbour bit one to its left.
  img[3 * ws + 4] = 90;
  blockSumPlanes(sums.data(), img.data(), ws, hs);
  codePlanes(sums.data(), codes.data(), ws, hs);
  EXPECT_EQ(codes[2 * ws + 3], 0);
  EXPECT_EQ(codes[2 * ws + 2], 8);
  EXPECT_EQ(codes[1 * ws + 3], 32);  // bottom neighbour of the block above
  EXPECT_EQ(codes[3 * ws + 3], 2);   // top neighbour of the block below

  // A vertical step of 255 gives 1020 in the horizontal difference plane, and 0 in the vertical one.
  for (int y = 0; y < hs; ++y) {
    for (int x = 0; x < ws; ++x) img[y * ws + x] = x < 4 ? 0 : 255;
  }
  blockSumPlanes(sums.data(), img.data(), ws, hs);
  EXPECT_EQ(sums[ws * hs + 2 * ws + 4], 1020);
  EXPECT_EQ(sums[ws * hs + 2 * ws + 5], 0);
  EXPECT_EQ(sums[2 * ws * hs + 2 * ws + 4], 0);
}

// The vector rows and their scalar tails give the planes' definitions, for widths on both sides of
// the vector length and for short planes.
TEST(FeaturePlanes, EveryWidthMatchesTheDefinition) {
  std::mt19937 g(11);
  for (int ws : {3, 4, 15, 16, 17, 18, 31, 33, 34, 47, 64, 65, 97}) {
    for (int hs : {1, 2, 3, 5, 16}) {
      const int n = ws * hs;
      std::vector<uint8_t> img(n);
      for (uint8_t& v : img) v = static_cast<uint8_t>(g() % 3 == 0 ? 128 : g());  // ties included
      std::vector<uint16_t> sums(3 * n);
      std::vector<uint8_t> codes(3 * n);
      blockSumPlanes(sums.data(), img.data(), ws, hs);
      codePlanes(sums.data(), codes.data(), ws, hs);
      auto p = [&](int x, int y) { return static_cast<int>(img[y * ws + x]); };
      for (int y = 1; y < hs; ++y) {
        for (int x = 1; x < ws; ++x) {
          ASSERT_EQ(sums[n + y * ws + x], std::abs(p(x, y) + p(x, y - 1) - p(x - 1, y) - p(x - 1, y - 1)) * 2)
              << ws << "x" << hs << " at " << x << "," << y;
          ASSERT_EQ(sums[2 * n + y * ws + x],
                    std::abs(p(x, y) + p(x - 1, y) - p(x, y - 1) - p(x - 1, y - 1)) * 2);
        }
      }
      for (int plane = 0; plane < 3; ++plane) {
        const uint16_t* P = sums.data() + plane * n;
        for (int y = 0; y + 2 < hs; ++y) {
          for (int x = 0; x + 2 < ws; ++x) {
            const int m = P[(y + 1) * ws + x + 1];
            const int ring[8][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}};
            int code = 0;
            for (int b = 0; b < 8; ++b) code |= (P[(y + ring[b][1]) * ws + x + ring[b][0]] > m) << b;
            ASSERT_EQ(codes[plane * n + y * ws + x], code)
                << ws << "x" << hs << " plane " << plane << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// The vector block means, half means and bilinear rows with their scalar tails give their plain
// definitions, for widths on both sides of the vector lengths and of the column bands.
TEST(PyramidSteps, EveryWidthMatchesTheDefinition) {
  std::mt19937 g(5);
  for (int dw : {1, 2, 7, 8, 15, 16, 17, 31, 33, 63, 65, 255, 256, 257, 300}) {
    for (int o = 0; o <= 5; ++o) {
      const int n = 1 << o, dh = o < 4 ? 3 : 1, sw = dw * n + 3;
      std::vector<uint8_t> src(static_cast<size_t>(sw) * dh * n);
      for (uint8_t& v : src) v = static_cast<uint8_t>(g() % 4 == 0 ? 255 : g());
      std::vector<uint8_t> dst(static_cast<size_t>(dw) * dh);
      blockMeans(dst.data(), dw, dh, o, src.data(), sw);
      for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
          int sum = 0;
          for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c) sum += src[static_cast<size_t>(y * n + r) * sw + x * n + c];
          }
          ASSERT_EQ(dst[y * dw + x], sum >> (2 * o))
              << dw << " wide, octave " << o << " at " << x << "," << y;
        }
      }
    }

    const int stride = 2 * dw + 1, rows = 6;
    std::vector<uint8_t> img(static_cast<size_t>(stride) * rows);
    for (uint8_t& v : img) v = static_cast<uint8_t>(g());
    const std::vector<uint8_t> before = img;
    halfMeans(img.data(), dw, rows / 2, stride);
    for (int y = 0; y < rows / 2; ++y) {
      for (int x = 0; x < dw; ++x) {
        auto at = [&](int r, int c) { return before[static_cast<size_t>(r) * stride + c]; };
        const int sum =
            at(2 * y, 2 * x) + at(2 * y, 2 * x + 1) + at(2 * y + 1, 2 * x) + at(2 * y + 1, 2 * x + 1);
        ASSERT_EQ(img[y * dw + x], sum >> 2) << dw << " wide at " << x << "," << y;
      }
    }

    // Shrinking by each step of an octave, and enlarging.
    for (int sw : {std::max(2, dw * 5 / 4 + 1), std::max(2, dw * 8 / 5 + 1), std::max(2, dw / 2)}) {
      const int sh = 9, dh = 7;
      std::vector<uint8_t> in(static_cast<size_t>(sw) * sh);
      for (uint8_t& v : in) v = static_cast<uint8_t>(g());
      std::vector<uint8_t> out(static_cast<size_t>(dw) * dh);
      bilinearResize(in.data(), out.data(), sw, sh, dw, dh);
      const std::vector<uint8_t> want = bilinearDefinition(in, sw, sh, dw, dh);
      for (int k = 0; k < dw * dh; ++k)
        ASSERT_EQ(out[k], want[k]) << sw << " to " << dw << " at " << k % dw << "," << k / dw;
    }
  }
}

// Blocks wider than a band of column sums (octave 13: 8192 x 8192 pixels) are summed whole, and a
// resize with no output, or from a source narrower or shorter than a pair, writes nothing.
TEST(PyramidSteps, WideBlocksAndResizesWithNothingToDo) {
  const int o = 13, n = 1 << o;
  std::vector<uint8_t> src(static_cast<size_t>(n) * n, 77);
  src[12345] = 255;  // adds 178, far below one grey level of the block
  uint8_t mean = 0;
  blockMeans(&mean, 1, 1, o, src.data(), n);
  EXPECT_EQ(mean, 77);

  const std::vector<uint8_t> in(9 * 9, 50);
  std::vector<uint8_t> out(16, 0xEE);
  bilinearResize(in.data(), out.data(), 9, 9, 0, 4);
  bilinearResize(in.data(), out.data(), 9, 9, 4, 0);
  bilinearResize(in.data(), out.data(), 1, 9, 4, 4);
  bilinearResize(in.data(), out.data(), 9, 1, 4, 4);
  EXPECT_EQ(out, std::vector<uint8_t>(16, 0xEE));
}

// A side of 2^23 pixels or more, which a detector plane may have (a narrow plane of many rows), takes
// the steps and positions of its definition: 256 times the side is beyond 32 bits.
TEST(PyramidSteps, BilinearStepsOfVeryLongSides) {
  const int longSide = (1 << 23) + 9, shortSide = 3, out = 5;
  std::vector<uint8_t> in(static_cast<size_t>(longSide) * shortSide);
  for (size_t k = 0; k < in.size(); ++k) in[k] = static_cast<uint8_t>(k * 7 + k / 251);
  for (const bool tall : {true, false}) {
    const int sw = tall ? shortSide : longSide, sh = tall ? longSide : shortSide;
    const int dw = tall ? 2 : out, dh = tall ? out : 2;
    std::vector<uint8_t> got(static_cast<size_t>(dw) * dh);
    bilinearResize(in.data(), got.data(), sw, sh, dw, dh);
    EXPECT_EQ(got, bilinearDefinition(in, sw, sh, dw, dh)) << (tall ? "tall" : "wide");
  }
}

TEST(FeaturePlanes, BlockMeansTruncate) {
  const uint8_t src[4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  uint8_t one = 0;
  blockMeans(&one, 1, 1, 2, src, 4);
  EXPECT_EQ(one, 136 >> 4);
  uint8_t four[4];
  blockMeans(four, 2, 2, 1, src, 4);
  EXPECT_EQ(four[0], (1 + 2 + 5 + 6) >> 2);
  EXPECT_EQ(four[3], (11 + 12 + 15 + 16) >> 2);
}

}  // namespace
}  // namespace lumesse::fd

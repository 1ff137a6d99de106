#include "beauty/skin/skin_smoothing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/core/utility.hpp>
#include <random>
#include <utility>
#include <vector>

#include "beauty/skin/skin_kernels.h"
#include "skin_test_support.h"
#include "tests/support/guarded_plane.h"

namespace {

using skin_test::Nv21;

TEST(SkinSmoothing, OverlayTableSamples) {
  const uint8_t* t = lumesse::highpassOverlayLut();
  const int samples[][3] = {{0, 127, 7},    {0, 128, 8},     {0, 200, 148}, {64, 100, 56},   {64, 200, 176},
                            {114, 100, 95}, {120, 200, 198}, {200, 60, 94}, {200, 200, 231}, {255, 100, 200},
                            {0, 255, 255},  {127, 99, 99},   {128, 33, 33}};
  for (const auto& s : samples) EXPECT_EQ(t[s[0] * 256 + s[1]], s[2]) << s[0] << "," << s[1];
  for (int c = 128; c < 256; ++c) EXPECT_EQ(t[255 * 256 + c], 255);
  // The overlay's vector form equals the table for every source, blurred and smoothed value, in rows
  // of odd length.
  std::vector<uint8_t> src(263), blurred(263), vec(263), plain(263);
  for (int sv = 0; sv < 256; ++sv) {
    for (int bv = 0; bv < 256; ++bv) {
      std::fill(src.begin(), src.end(), sv);
      std::fill(blurred.begin(), blurred.end(), bv);
      for (int c = 0; c < 263; ++c) vec[c] = plain[c] = static_cast<uint8_t>(c * 37);
      lumesse::overlayRow(vec.data(), src.data(), blurred.data(), t, 263);
      lumesse::overlayRowPlain(plain.data(), src.data(), blurred.data(), t, 263);
      ASSERT_EQ(vec, plain) << sv << " " << bv;
    }
  }
}

// The blend's vector form equals its plain definition on odd lengths, mixed zero groups and every
// input.
TEST(SkinSmoothing, BlendAndSaturatedAddVectorPathsEqualPlain) {
  using lumesse::testing::GuardedPlane;
  unsigned seed = 3;
  for (int n : {1, 7, 8, 9, 15, 16, 17, 31, 33, 64, 100}) {
    // Each input ends just before an inaccessible page.
    GuardedPlane orig(n), result(n), mask(n), add(n);
    for (GuardedPlane* g : {&orig, &result, &mask, &add}) lumesse::testing::fillPattern(g->data(), n, seed++);
    for (int i = 0; i < n; ++i) {
      if ((i / 8) % 2) mask[i] = 0;  // whole zero groups as well
    }
    for (int a : {6, 16, 54, 64}) {
      GuardedPlane v(n), p(n);
      std::copy(orig.data(), orig.data() + n, v.data());
      std::copy(orig.data(), orig.data() + n, p.data());
      lumesse::blendRow(v.data(), v.data(), result.data(), mask.data(), a, n);
      lumesse::blendRowPlain(p.data(), p.data(), result.data(), mask.data(), a, n);
      EXPECT_TRUE(std::equal(v.data(), v.data() + n, p.data())) << n << " " << a;
    }
    GuardedPlane v(n), p(n);
    std::copy(orig.data(), orig.data() + n, v.data());
    std::copy(orig.data(), orig.data() + n, p.data());
    lumesse::addSaturatedRow(v.data(), add.data(), n);
    lumesse::addSaturatedRowPlain(p.data(), add.data(), n);
    EXPECT_TRUE(std::equal(v.data(), v.data() + n, p.data())) << n;
  }
  // Every (mask, orig, result) at the smallest, a middle and the largest strengths of the levels, with
  // the output apart from the original: a mask of 0 leaves the output as it was. Strengths outside
  // 0 .. 64, which a caller of the blend may pass, give sums beyond a byte and weights beyond 16 bits:
  // the vector form must store what the plain one does for them too.
  std::vector<uint8_t> orig(65536), result(65536), mask(65536), v(65536), p(65536);
  for (int i = 0; i < 65536; ++i) orig[i] = static_cast<uint8_t>(i >> 8), result[i] = static_cast<uint8_t>(i);
  for (int a : {6, 54, 64, 65, 128, 129, -1}) {
    for (int m = 0; m < 256; ++m) {
      std::fill(mask.begin(), mask.end(), static_cast<uint8_t>(m));
      for (int i = 0; i < 65536; ++i) v[i] = p[i] = static_cast<uint8_t>(i * 7);
      lumesse::blendRow(v.data(), orig.data(), result.data(), mask.data(), a, 65536);
      lumesse::blendRowPlain(p.data(), orig.data(), result.data(), mask.data(), a, 65536);
      ASSERT_EQ(v, p) << a << " " << m;
    }
  }
  // A full mask at capture level 8 (a = 54): (2614 * orig + 13770 * result) >> 14.
  uint8_t out = 10;
  const uint8_t res = 200, m = 255;
  lumesse::blendRow(&out, &out, &res, &m, 54, 1);
  EXPECT_EQ(out, (2614 * 10 + 13770 * 200) >> 14);
}

// The recursive filter's vertical step in vector lanes equals its plain form at the extremes of its
// range (differences of either sign up to 255 in Q10, weights up to 2048) and on every lane remainder.
TEST(SkinSmoothing, RecursiveStepVectorEqualsPlain) {
  std::mt19937 random(5);
  for (int n : {1, 3, 7, 8, 9, 15, 16, 17, 33, 1000}) {
    std::vector<int32_t> row(n), done(n);
    std::vector<int16_t> weights(n);
    for (int i = 0; i < n; ++i) {
      row[i] = static_cast<int32_t>(random() % 256) << 10;
      done[i] = i % 5 == 0 ? 255 * 1024 - row[i] : static_cast<int32_t>(random() % (256 << 10));
      weights[i] = static_cast<int16_t>(i % 7 == 0 ? 2048 : random() % 2049);
    }
    std::vector<int32_t> vector = row, plain = row;
    lumesse::recursiveStepRow(vector.data(), done.data(), weights.data(), n);
    lumesse::recursiveStepRowPlain(plain.data(), done.data(), weights.data(), n);
    EXPECT_EQ(vector, plain) << n;
  }
}

class Filter : public ::testing::Test {
 protected:
  void SetUp() override { cv::setNumThreads(0); }
  // A capture smoother over a w x h luma plane with the face box covering it all but a border.
  void prepare(int w, int h, int level = 8) {
    frame = Nv21(w, h, 0);
    mask.assign(static_cast<size_t>(w) * h, 255);
    s.init(frame.data(), frame.data(), mask.data(), w, h, level, 1, nullptr);
    int box[4] = {8, w - 9, 8, h - 9};
    std::copy(box, box + 4, s.faceBox);
    s.boxWidth = w - 16;
    s.boxHeight = h - 16;
  }
  std::vector<uint8_t> filter(int faceSize, double sigmaR, double scale = -1.0) {
    std::vector<uint8_t> out(static_cast<size_t>(s.boxWidth) * s.boxHeight);
    int spots[1] = {0};
    s.DTFilter(frame.data(), s.boxWidth, s.boxHeight, out.data(), spots, faceSize, 1,
               ((faceSize + 30) / 60) * 2 + 1, sigmaR, 1, scale, -1, -1);
    return out;
  }
  Nv21 frame{1, 1};
  std::vector<uint8_t> mask;
  SkinSmoothing s;
};

// The texture overlay blurs with a window of 2r + 1: a negative radius gives no window, and the
// overlay leaves its destination as it was instead of dividing by an empty window's size or asking
// for a row of negative length.
TEST_F(Filter, TextureOverlayOfANegativeRadiusWritesNothing) {
  prepare(64, 48);
  for (size_t i = 0; i < 64 * 48; ++i) frame.bytes[i] = static_cast<uint8_t>(i * 37);
  const std::vector<uint8_t> before(static_cast<size_t>(s.boxWidth) * s.boxHeight, 0x5A);
  std::vector<uint8_t> dst = before;
  for (int r : {-1, -2, -40}) {
    s.over_high_box_Y_roi_ocv(dst.data(), dst.data(), r);
    EXPECT_EQ(dst, before) << r;
  }
  s.over_high_box_Y_roi_ocv(dst.data(), dst.data(), 3);  // the same call with a window overlays
  EXPECT_NE(dst, before);
}

// The exported blend takes any strength a caller passes: a = strength * 64 truncated (the nearest
// int beyond an int's range), w = mask * a, and ((16384 - w) orig + w result) >> 14 worked out in full
// and stored as a byte, on a plain luma plane and on an interleaved one. The sums of strengths from
// about 515 up overflowed an int, and strengths from 2^25 had no int in 64ths.
TEST_F(Filter, BlendOfAnyStrengthIsItsDefinition) {
  for (double strength : {0.85, 600.0, 1e6, -3e4, 1e12, -1e12}) {
    for (int step : {1, 3}) {
      std::vector<uint8_t> orig(static_cast<size_t>(64) * 48 * step),
          res(static_cast<size_t>(s.boxWidth) * s.boxHeight), m(res.size());
      for (size_t i = 0; i < orig.size(); ++i) orig[i] = static_cast<uint8_t>(i * 13 + 5);
      for (size_t i = 0; i < res.size(); ++i)
        res[i] = static_cast<uint8_t>(i * 29), m[i] = static_cast<uint8_t>(i * 7 + 1);
      std::vector<uint8_t> out = orig, expected = orig;
      s.width = 64;
      s.blendingMaskY_roi(out.data(), orig.data(), res.data(), m.data(), strength, step);
      const int64_t a = static_cast<int64_t>(std::clamp(strength * 64, -2147483648.0, 2147483647.0));
      for (int y = 0; y < s.boxHeight; ++y) {
        for (int x = 0; x < s.boxWidth; ++x) {
          const size_t i = static_cast<size_t>(step) * ((s.faceBox[2] + y) * 64 + s.faceBox[0] + x);
          const size_t b = static_cast<size_t>(y) * s.boxWidth + x;
          const int64_t w = m[b] * a;
          expected[i] = static_cast<uint8_t>(((16384 - w) * orig[i] + w * res[b]) >> 14);
        }
      }
      EXPECT_EQ(out, expected) << strength << " " << step;
    }
  }
}

TEST_F(Filter, FlatRegionIsUnchangedAndStepEdgeStaysApart) {
  prepare(64, 48);
  std::fill(frame.bytes.begin(), frame.bytes.begin() + 64 * 48, 90);
  for (uint8_t v : filter(200, 0.02)) ASSERT_EQ(v, 90);
  // Left half 0, right half 255: the weight across the edge is (int)(a^(1 + ratio * 255) * 2048) = 0.
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) frame.luma(x, y) = x < 32 ? 0 : 255;
  }
  const std::vector<uint8_t> out = filter(200, 0.02);
  const int bw = s.boxWidth;
  for (int y = 0; y < s.boxHeight; ++y) {
    EXPECT_EQ(out[y * bw + 23], 0);  // frame column 31
    EXPECT_EQ(out[y * bw + 24], 255);
  }
}

TEST_F(Filter, NoiseIsSmoothedAtFullAndReducedSize) {
  prepare(128, 128);
  std::mt19937 rng(1);
  for (int i = 0; i < 128 * 128; ++i) frame.bytes[i] = static_cast<uint8_t>(120 + rng() % 16);
  auto spread = [](const std::vector<uint8_t>& v) {
    double m = 0, q = 0;
    for (uint8_t x : v) m += x, q += double(x) * x;
    m /= v.size();
    return std::sqrt(q / v.size() - m * m);
  };
  std::vector<uint8_t> before(frame.bytes.begin(), frame.bytes.begin() + 128 * 128);
  EXPECT_LT(spread(filter(200, 0.05)), 0.5 * spread(before));
  EXPECT_LT(spread(filter(1000, 0.05, 0.5)), 0.5 * spread(before));
}

// A dark blemish is lifted toward its surroundings (brighten only) and the list ends at x <= 0.
TEST_F(Filter, SpotConcealerLiftsDarkSpots) {
  prepare(96, 96, 8);
  std::fill(frame.bytes.begin(), frame.bytes.begin() + 96 * 96, 180);
  for (int y = 38; y <= 42; ++y) {
    for (int x = 38; x <= 42; ++x) frame.luma(x, y) = 60;
  }
  frame.luma(70, 70) = 250;  // brighter than its surroundings: never darkened
  int spots[] = {32, 32, 62, 62, 0, 0, 10, 10};
  s.SpotConcealer(frame.data(), spots, 109 * 5 / 109, -1.0);  // radius 5 -> 7, K = 7
  EXPECT_GT(frame.luma(40, 40), 170);
  EXPECT_EQ(frame.luma(70, 70), 250);
  EXPECT_EQ(frame.luma(18, 18), 180);  // the pair after the terminating 0 is not read
  // Offsets far beyond the frame, whose centres and windows no int holds, conceal nothing.
  const std::vector<uint8_t> before = frame.bytes;
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  int far[] = {kMax, 30, 30, kMax, 30, kMin, kMax - 20, kMin + 3, 0};
  s.SpotConcealer(frame.data(), far, 99, -1.0);
  EXPECT_EQ(frame.bytes, before);
}

// With luma samples two bytes apart the filter works on a copy of the box, and the spots are
// concealed there, at their offsets from the box corner: the result is that of a plain luma plane
// of the same picture.
TEST_F(Filter, SpotsOfAnInterleavedPlaneAreConcealedInTheBoxCopy) {
  const int w = 96, h = 96;
  prepare(w, h, 8);
  std::fill(frame.bytes.begin(), frame.bytes.begin() + w * h, 180);
  for (int y = 46; y <= 50; ++y) {
    for (int x = 46; x <= 50; ++x) frame.luma(x, y) = 60;
  }
  std::vector<uint8_t> interleaved(2 * static_cast<size_t>(w) * h, 0);
  for (int i = 0; i < w * h; ++i) interleaved[2 * i] = frame.bytes[i];
  SkinSmoothing packed;
  packed.init(interleaved.data(), interleaved.data(), mask.data(), w, h, 8, 2, nullptr);
  std::copy(s.faceBox, s.faceBox + 4, packed.faceBox);
  packed.boxWidth = s.boxWidth;
  packed.boxHeight = s.boxHeight;
  const int sigmaS = ((109 + 30) / 60) * 2 + 1;
  auto run = [&](SkinSmoothing& smoother, uint8_t* src) {
    std::vector<uint8_t> out(static_cast<size_t>(smoother.boxWidth) * smoother.boxHeight);
    int spots[] = {40, 40, 0};  // frame pixel (48, 48)
    smoother.DTFilter(src, smoother.boxWidth, smoother.boxHeight, out.data(), spots, 109, 1, sigmaS, 0.05, 1,
                      -1.0, -1, -1);
    return out;
  };
  const std::vector<uint8_t> fromPacked = run(packed, interleaved.data());
  const std::vector<uint8_t> fromPlain = run(s, frame.data());
  EXPECT_GT(fromPlain[40 * s.boxWidth + 40], 150);  // lifted
  EXPECT_EQ(fromPacked, fromPlain);
  for (int i = 0; i < w * h; ++i) ASSERT_EQ(interleaved[2 * i + 1], 0) << i;  // other bytes untouched
}

// The filter reads only a region inside the frame, and conceals spots in the plane it filters,
// whatever the face box: a region past the frame's last row is refused (the frame's last byte sits
// before an inaccessible page), and a reduced region narrower than the box keeps its spots inside.
TEST_F(Filter, RegionsBeyondTheFrameAndReducedRegionsOfTheirOwnSize) {
  prepare(64, 48);
  lumesse::testing::GuardedPlane luma(64 * 48, 150);
  for (int y = 12; y < 16; ++y) std::fill(luma.data() + y * 64 + 12, luma.data() + y * 64 + 16, 40);
  std::vector<uint8_t> out(40 * 20, 7);
  int spots[] = {6, 6, 0};
  const int sigmaS = ((1000 + 30) / 60) * 2 + 1;
  for (const double scale : {-1.0, 0.5}) {
    s.DTFilter(luma.data(), 40, 20, out.data(), spots, 1000, 1, sigmaS, 0.05, 1, scale, 20, 30);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 7; })) << scale;
  }
  // A 20 x 20 region at (8, 8) filtered at half size: its spot (14, 14) is lifted in the 10 x 10
  // plane, by a kernel of 5 x 5 (face size 200).
  std::vector<uint8_t> small(20 * 20), plain(20 * 20);
  s.DTFilter(luma.data(), 20, 20, small.data(), spots, 200, 1, sigmaS, 0.05, 1, 0.5, 8, 8);
  int none[] = {0};
  s.DTFilter(luma.data(), 20, 20, plain.data(), none, 200, 1, sigmaS, 0.05, 1, 0.5, 8, 8);
  EXPECT_GT(small[6 * 20 + 6], plain[6 * 20 + 6]);
}

// Filter arguments whose weight table would be empty, or hold weights of 1 or more or no number at
// all, are refused as a region beyond the frame is: neither the frame (where spots would be
// concealed) nor the output is written.
TEST_F(Filter, ArgumentsWithoutProperWeightsAreRefused) {
  prepare(64, 48);
  std::mt19937 rng(3);
  for (int i = 0; i < 64 * 48; ++i) frame.bytes[i] = static_cast<uint8_t>(100 + rng() % 40);
  for (int y = 20; y < 24; ++y) {
    for (int x = 20; x < 24; ++x) frame.luma(x, y) = 30;
  }
  const std::vector<uint8_t> before = frame.bytes;
  struct Case {
    const char* name;
    int channels, sigmaS;
    double sigmaR;
    int iterations;
    double scale;
  };
  const Case cases[] = {
      {"no channel", 0, 7, 0.05, 1, -1.0},
      {"negative channels", -1, 7, 0.05, 1, -1.0},
      {"range sigma 0", 1, 7, 0.0, 1, -1.0},
      {"negative range sigma", 1, 7, -0.05, 1, -1.0},
      {"range sigma not a number", 1, 7, std::numeric_limits<double>::quiet_NaN(), 1, -1.0},
      {"negative spatial sigma", 1, -7, 0.05, 1, -1.0},
      {"negative spatial sigma, reduced", 1, -7, 0.05, 1, 0.5},
      {"iterations past the doubles", 1, 7, 0.05, 2000, -1.0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(static_cast<size_t>(s.boxWidth) * s.boxHeight, 7);
    int spots[] = {14, 14, 0};
    s.DTFilter(frame.data(), s.boxWidth, s.boxHeight, out.data(), spots, 200, c.channels, c.sigmaS, c.sigmaR,
               c.iterations, c.scale, -1, -1);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 7; })) << c.name;
    EXPECT_EQ(frame.bytes, before) << c.name;
  }
  // Spatial sigma 0 and two channels are proper: the output is written.
  for (const auto& [channels, sigmaS] : {std::pair{1, 0}, std::pair{2, 7}}) {
    std::vector<uint8_t> out(static_cast<size_t>(s.boxWidth) * s.boxHeight, 7);
    int spots[] = {0};
    s.DTFilter(frame.data(), s.boxWidth, s.boxHeight, out.data(), spots, 200, channels, sigmaS, 0.05, 1, -1.0,
               -1, -1);
    EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](uint8_t v) { return v == 7; })) << channels;
  }
}

TEST(SkinSmoothingRoads, LevelsOutsideOneToEightDoNothing) {
  cv::setNumThreads(0);
  for (int level : {0, 9, -1}) {
    Nv21 f(64, 64, 0);
    std::mt19937 rng(level + 5);
    for (int i = 0; i < 64 * 64; ++i) f.bytes[i] = rng() & 255;
    const std::vector<uint8_t> before = f.bytes;
    std::vector<uint8_t> mask(32 * 32, 255), work(64 * 64 * 2);
    int box[4] = {16, 47, 16, 47};
    int spots[1] = {0};
    SkinSmoothing preview, capture;
    preview.init_Preview(f.data(), f.data(), mask.data(), 64, 64, level, work.data());
    preview.get_smoothing_result_roi_Preview(box, 100);
    capture.init(f.data(), f.data(), mask.data(), 64, 64, level, 1, nullptr);
    capture.make_smoothing_imgs(box, 100, spots, 4);
    capture.blend_results();
    EXPECT_EQ(f.bytes, before) << level;
  }
}

// A face box that does not lie inside the frame is neither smoothed nor blended on either road.
TEST(SkinSmoothingRoads, BoxesBeyondTheFrameDoNothing) {
  cv::setNumThreads(0);
  int boxes[3][4] = {{40, 71, 16, 47}, {16, 47, 40, 71}, {-8, 23, 16, 47}};
  for (int* box : boxes) {
    Nv21 f(64, 64, 0);
    std::mt19937 rng(box[0] + 100);
    for (int i = 0; i < 64 * 64; ++i) f.bytes[i] = rng() & 255;
    const std::vector<uint8_t> before = f.bytes;
    std::vector<uint8_t> mask(32 * 32, 255), work(64 * 64 * 2);
    int spots[3] = {10, 10, 0};
    SkinSmoothing preview, capture;
    preview.init_Preview(f.data(), f.data(), mask.data(), 64, 64, 8, work.data());
    EXPECT_NO_THROW(preview.get_smoothing_result_roi_Preview(box, 100));
    capture.init(f.data(), f.data(), mask.data(), 64, 64, 8, 1, nullptr);
    EXPECT_NO_THROW(capture.make_smoothing_imgs(box, 100, spots, 4));
    capture.blend_results();
    EXPECT_EQ(f.bytes, before) << box[0] << "," << box[2];
  }
}

// Only a face whose result plane was filtered is blended: not a face size whose filter has no proper
// weights (which writes nothing into the plane), nor a later face that is refused after an earlier
// one was made. The result planes here are the caller's and hold something else before.
TEST(SkinSmoothingRoads, OnlyAFilteredResultIsBlended) {
  cv::setNumThreads(0);
  Nv21 f(64, 64, 0);
  std::mt19937 rng(3);
  for (int i = 0; i < 64 * 64; ++i) f.bytes[i] = rng() & 255;
  std::vector<uint8_t> mask(32 * 32, 255), result(32 * 32, 0xEE);
  int box[4] = {16, 47, 16, 47};
  int spots[1] = {0};
  for (int faceSize : {-90, -200, -100000}) {
    const std::vector<uint8_t> before = f.bytes;
    // The preview's blur has no window for such a face size either: it smooths nothing.
    SkinSmoothing preview;
    preview.init_Preview(f.data(), f.data(), mask.data(), 64, 64, 8, result.data());
    EXPECT_NO_THROW(preview.get_smoothing_result_roi_Preview(box, faceSize)) << faceSize;
    EXPECT_EQ(f.bytes, before) << faceSize;
    SkinSmoothing capture;
    capture.init(f.data(), f.data(), mask.data(), 64, 64, 8, 1, result.data());
    capture.make_smoothing_imgs(box, faceSize, spots, 4);
    capture.blend_results();
    EXPECT_EQ(f.bytes, before) << faceSize;
  }
  SkinSmoothing capture;
  capture.init(f.data(), f.data(), mask.data(), 64, 64, 8, 1, result.data());
  capture.make_smoothing_imgs(box, 100, spots, 4);
  capture.blend_results();
  const std::vector<uint8_t> once = f.bytes;
  int thin[4] = {16, 16, 16, 47};
  capture.make_smoothing_imgs(thin, 100, spots, 4);
  capture.blend_results();
  EXPECT_EQ(f.bytes, once);
}

}  // namespace

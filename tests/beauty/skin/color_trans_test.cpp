#include "beauty/skin/color_trans.h"

#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <random>
#include <vector>

#include "beauty/skin/skin_kernels.h"
#include "skin_test_support.h"
#include "tests/support/guarded_plane.h"

namespace {

using skin_test::Nv21;

// One chroma pair (the 2 x 2 luma block at the box's top left) with the given weights.
std::pair<int, int> previewPair(int V, int U, int level, uint8_t weight) {
  Nv21 f(16, 16, 100, static_cast<uint8_t>(V), static_cast<uint8_t>(U));
  std::vector<uint8_t> w(2 * 2, weight);
  int box[4] = {4, 5, 4, 5};
  ColorTrans().run_color_preview(f.data(), 16, 16, level, w.data(), box, 0);
  return {f.pair(4, 4)[0], f.pair(4, 4)[1]};
}

TEST(ColorTrans, PreviewStepsAndWindow) {
  EXPECT_EQ(previewPair(150, 120, 8, 255), std::make_pair(154, 120));  // four single steps of 1
  EXPECT_EQ(previewPair(140, 90, 8, 255), std::make_pair(144, 95));
  // V stays at the window edge while U moves 80 -> 88 -> 91 -> 93 -> 94 ((110 - U)^3 * 255 / 857820).
  EXPECT_EQ(previewPair(133, 80, 8, 255), std::make_pair(133, 94));
  EXPECT_EQ(previewPair(180, 110, 8, 255), std::make_pair(180, 110));
  EXPECT_EQ(previewPair(132, 100, 8, 255), std::make_pair(132, 100));  // outside: untouched
  EXPECT_EQ(previewPair(181, 100, 8, 255), std::make_pair(181, 100));
  EXPECT_EQ(previewPair(150, 90, 8, 0), std::make_pair(150, 90));  // zero weight
}

// The vector row against its plain definition: every weight at every value in and just around the
// window, for each preferred V of the levels (one step a pair), then pairs of two steps over row
// lengths that leave every remainder of the lane count.
TEST(ColorTrans, PreviewPairsRowMatchesItsDefinition) {
  std::vector<uint8_t> pairs, weights;
  for (int V = lumesse::kSkinVLow - 2; V <= lumesse::kSkinVHigh + 2; ++V)
    for (int U = lumesse::kSkinULow - 2; U <= lumesse::kSkinUHigh + 2; ++U)
      for (int w = 0; w < 256; ++w) {
        pairs.insert(pairs.end(), {static_cast<uint8_t>(V), static_cast<uint8_t>(U)});
        weights.insert(weights.end(), {static_cast<uint8_t>(w), 0});
      }
  const int count = static_cast<int>(pairs.size() / 2);
  for (const int pref : {153, 155, 157, 159, 161, 163, 165, 166}) {
    std::vector<uint8_t> vector = pairs, plain = pairs;
    lumesse::previewShiftPairs(vector.data(), weights.data(), pref, count);
    lumesse::previewShiftPairsPlain(plain.data(), weights.data(), pref, count);
    ASSERT_EQ(vector, plain) << pref;
  }
  std::mt19937 random(7);
  for (int n = 0; n <= 37; ++n) {
    std::vector<uint8_t> row(2 * n + 2), w(2 * n + 2);
    for (int i = 0; i < 2 * n + 2; ++i) {
      row[i] = static_cast<uint8_t>(i & 1 ? 70 + random() % 75 : 125 + random() % 65);
      w[i] = static_cast<uint8_t>(random() % 3 == 0 ? 0 : random());
    }
    std::vector<uint8_t> vector = row, plain = row;
    lumesse::previewShiftPairs(vector.data(), w.data(), 166, n);
    lumesse::previewShiftPairsPlain(plain.data(), w.data(), 166, n);
    ASSERT_EQ(vector, plain) << n;
    EXPECT_EQ(vector[2 * n], row[2 * n]);  // nothing past the last pair
    // Two rows on one chroma row: the lower row's weights are often zero where the upper's are not,
    // and a pair that the upper row moves into the window is still stepped by the lower row.
    std::vector<uint8_t> lower(2 * n + 2);
    for (int i = 0; i < 2 * n + 2; ++i) lower[i] = static_cast<uint8_t>(random() % 2 == 0 ? 0 : random());
    std::vector<uint8_t> both = row, twice = row;
    lumesse::previewShiftTwoRows(both.data(), w.data(), lower.data(), 161, n);
    lumesse::previewShiftPairsPlain(twice.data(), w.data(), 161, n);
    lumesse::previewShiftPairsPlain(twice.data(), lower.data(), 161, n);
    ASSERT_EQ(both, twice) << n;
  }
}

// The capture's visits of a shared chroma row and of a row of its own against their definitions:
// every value in and around the window, 64 times each with random maps and weights, then row
// lengths of every lane remainder.
TEST(ColorTrans, CapturePairKernelsMatchTheirDefinitions) {
  std::mt19937 random(11);
  const auto check = [&](std::vector<uint8_t> chroma, int pairs) {
    std::vector<uint8_t> rows[4];  // t0, w0, t1, w1
    for (auto& r : rows) {
      r.resize(2 * pairs + 2);
      for (auto& b : r) b = static_cast<uint8_t>(random());
    }
    for (int i = 0; i < 2 * pairs; ++i) {
      if (random() % 4 == 0) rows[1][i] = 0;  // upper weights of 0 skip a pixel
      if (random() % 4 == 0) rows[3][i] = 0;
      // Runs of closed gates as long as a vector's pairs, where the other weights stay open.
      if (i / 16 % 5 == 1) rows[1][i] = 0;
      if (i / 16 % 5 == 3) rows[3][i] = 0;
    }
    std::vector<uint8_t> vector = chroma, plain = chroma;
    lumesse::captureShiftSharedPairs(vector.data(), rows[0].data(), rows[1].data(), rows[2].data(),
                                     rows[3].data(), pairs);
    lumesse::captureShiftSharedPairsPlain(plain.data(), rows[0].data(), rows[1].data(), rows[2].data(),
                                          rows[3].data(), pairs);
    // A row of its own: the lower map and weights gated by the upper weights, as the capture's
    // lower luma row is, so that a weight of 0 under a gate that is not 0 is met too.
    std::vector<uint8_t> rowVector = chroma, rowPlain = chroma;
    lumesse::captureShiftRowPairs(rowVector.data(), rows[2].data(), rows[3].data(), rows[1].data(), pairs);
    lumesse::captureShiftRowPairsPlain(rowPlain.data(), rows[2].data(), rows[3].data(), rows[1].data(),
                                       pairs);
    return vector == plain && vector[2 * pairs] == chroma[2 * pairs] && rowVector == rowPlain &&
           rowVector[2 * pairs] == chroma[2 * pairs];
  };
  std::vector<uint8_t> all;
  for (int V = lumesse::kSkinVLow - 2; V <= lumesse::kSkinVHigh + 2; ++V)
    for (int U = lumesse::kSkinULow - 2; U <= lumesse::kSkinUHigh + 2; ++U)
      for (int k = 0; k < 64; ++k) all.insert(all.end(), {static_cast<uint8_t>(V), static_cast<uint8_t>(U)});
  const int count = static_cast<int>(all.size() / 2);
  all.insert(all.end(), {0, 0});
  EXPECT_TRUE(check(all, count));
  for (int n = 0; n <= 37; ++n) {
    std::vector<uint8_t> row(2 * n + 2);
    for (int i = 0; i < 2 * n + 2; ++i)
      row[i] = static_cast<uint8_t>(i & 1 ? 70 + random() % 75 : 125 + random() % 65);
    EXPECT_TRUE(check(row, n)) << n;
  }
}

// The level indexes the preferred V of 1..8: any other leaves the frame as it is, on both roads.
TEST(ColorTrans, LevelsOutsideOneToEightDoNothing) {
  cv::setNumThreads(0);
  for (const int level : {0, 9, -3}) {
    Nv21 f(32, 32, 100, 150, 120);
    const std::vector<uint8_t> before = f.bytes;
    std::vector<uint8_t> weights(16 * 16, 255);
    int box[4] = {8, 23, 8, 23};
    ColorTrans().run_color_preview(f.data(), 32, 32, level, weights.data(), box, 0);
    ColorTrans().run_color_capture(f.data(), 32, 32, level, weights.data(), box);
    EXPECT_EQ(f.bytes, before) << level;
  }
}

TEST(ColorTrans, MaskWeightCurveSamples) {
  const int samples[][2] = {{0, 0},     {1, 1},     {50, 87},   {100, 150}, {128, 174},
                            {186, 199}, {199, 199}, {200, 200}, {255, 255}};
  for (const auto& s : samples) EXPECT_EQ(lumesse::colorMaskWeight(s[0]), s[1]) << s[0];
}

TEST(ColorTrans, CaptureShiftsFromTheBlurredMap) {
  cv::setNumThreads(0);
  Nv21 f(64, 64, 100, 150, 120);
  std::vector<uint8_t> mask(32 * 32, 255);
  int box[4] = {16, 47, 16, 47};
  ColorTrans().run_color_capture(f.data(), 64, 64, 8, mask.data(), box);
  EXPECT_EQ(f.pair(30, 30)[0], 154);  // the map holds 154 everywhere
  EXPECT_EQ(f.pair(30, 30)[1], 120);
  EXPECT_EQ(f.pair(14, 14)[0], 150);  // outside the box
}

// A strongly coloured pixel under the mask (red lipstick, V = 250, outside the skin window) shifts
// to far above 255; the map must hold 255 there, not the low byte, or the blur pulls the skin next
// to it towards the opposite colour.
TEST(ColorTrans, CaptureMapSaturatesStrongColours) {
  cv::setNumThreads(0);
  Nv21 f(64, 64, 100, 150, 120);
  for (int y = 16; y < 48; ++y) {
    for (int x = 32; x < 48; ++x) f.pair(x, y)[0] = 250;
  }
  std::vector<uint8_t> mask(32 * 32, 255);
  int box[4] = {16, 47, 16, 47};
  ColorTrans().run_color_capture(f.data(), 64, 64, 8, mask.data(), box);
  // Skin pair right beside the lipstick (columns 30, 31): its first visit takes the blurred map at
  // column 30, whose 11 x 11 window holds 4 lipstick columns (255) and 7 skin columns (154), mean
  // 190.7; that leaves the skin window, so the later visits keep it. With the low byte (34) kept
  // instead, the pair would turn to about 110, away from red.
  EXPECT_EQ(f.pair(30, 30)[0], 191);
  for (int x = 16; x < 32; x += 2) EXPECT_GE(f.pair(x, 30)[0], 154) << x;
  EXPECT_EQ(f.pair(40, 30)[0], 250);  // the lipstick itself lies outside the window: untouched
}

// An odd height leaves the last luma row without a chroma row in a frame of w * h * 3 / 2 bytes: both
// shifts stop above it. A box that does not lie inside the frame is not shifted at all.
TEST(ColorTrans, OddHeightAndBoxesBeyondTheFrame) {
  cv::setNumThreads(0);
  const int w = 32, h = 31;
  const size_t lumaBytes = static_cast<size_t>(w) * h, bytes = lumaBytes * 3 / 2;
  for (const bool capture : {false, true}) {
    lumesse::testing::GuardedPlane frame(bytes, 100);
    for (size_t i = lumaBytes; i + 1 < bytes; i += 2) frame[i] = 150, frame[i + 1] = 120;
    std::vector<uint8_t> weights(32 * 15, 255);
    const auto shift = [&](int* box) {
      if (capture) {
        ColorTrans().run_color_capture(frame.data(), w, h, 8, weights.data(), box);
      } else {
        ColorTrans().run_color_preview(frame.data(), w, h, 8, weights.data(), box, 0);
      }
    };
    const std::vector<uint8_t> before(frame.data(), frame.data() + bytes);
    int outside[3][4] = {{-2, 29, 16, 30}, {2, 33, 16, 30}, {0, 31, 16, 31}};
    for (int* box : outside) {
      shift(box);
      ASSERT_TRUE(std::equal(before.begin(), before.end(), frame.data())) << capture << " " << box[0];
    }
    int box[4] = {0, 31, 16, 30};
    shift(box);
    EXPECT_EQ(frame[lumaBytes + 14 * w + 16], 154) << capture;  // luma rows 28 and 29
    EXPECT_EQ(frame[lumaBytes + 7 * w + 16], 150) << capture;   // above the box
  }
}

}  // namespace

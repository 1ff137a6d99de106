/*
 * Checks the gradient-histogram descriptors, 128 values on a 16 pixel window and 72 on an 18 pixel
 * one, from the inside out. The first tests fix the Gaussian weights, the bin and magnitude of a
 * gradient pair and the weighted cell sums against plain arithmetic. The later ones go through the
 * public calls in the order they need, Init for a size, SetSourceImage for a patch of that size,
 * then GetHogFeature, and compare with a reference computed in double precision. Patches come from
 * a seeded generator, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/FeatureCalculation.h"

namespace {

// The seed shifts the sine as well as feeding the noise, so two seeds differ in their blobs too.
// Values stay between 128 - 60 - 10 = 58 and 128 + 60 + 10 = 198, so gradients stay moderate; the
// extreme ones need the harsh patches of the cell sum test.
std::vector<uint8_t> randomPatch(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> p(w * h);
  // Smooth blobs plus noise, like a face patch.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      p[y * w + x] = static_cast<uint8_t>(std::clamp(
          128 + 60 * std::sin(x * 0.3 + seed) * std::cos(y * 0.21) + static_cast<int>(rng() % 21) - 10, 0.0,
          255.0));
  return p;
}

TEST(DescriptorWeights, MatchTheGaussianTables) {
  VLCHogFeatureCls d128;
  ASSERT_EQ(d128.Init(80, 80), 1);
  // The table is row-major, 16 entries to a row. A weight is the Gaussian density of spread 8
  // about the centre 7.5, scaled by 2^20 and rounded: at row 7, column 7 the squared distance is
  // 0.5, so 1048576 / (2 pi 64) = 2607.6 times exp(-0.5 / 128) gives 2597.
  const uint16_t* w = d128.core().weights();
  const uint16_t row0[16] = {1083, 1208, 1327, 1434, 1527, 1600, 1651, 1677,
                             1677, 1651, 1600, 1527, 1434, 1327, 1208, 1083};
  const uint16_t row7[16] = {1677, 1871, 2055, 2222, 2365, 2478, 2557, 2597,
                             2597, 2557, 2478, 2365, 2222, 2055, 1871, 1677};
  for (int j = 0; j < 16; ++j) {
    EXPECT_EQ(w[j], row0[j]);
    EXPECT_EQ(w[7 * 16 + j], row7[j]);
    // Row 15 is as far from 7.5 as row 0, so the two must be identical.
    EXPECT_EQ(w[15 * 16 + j], row0[j]);
  }
  VLCHogFeatureCls72Dim d72;
  ASSERT_EQ(d72.Init(128, 128), 1);
  const uint16_t row0of18[18] = {844,  932,  1016, 1094, 1164, 1223, 1269, 1301, 1317,
                                 1317, 1301, 1269, 1223, 1164, 1094, 1016, 932,  844};
  for (int j = 0; j < 18; ++j) EXPECT_EQ(d72.core().weights()[j], row0of18[j]);
  EXPECT_EQ(d72.core().weights()[8 * 18 + 8], 2054);

  // Patches of more pixels than an int counts have no storage, and no exception leaves.
  for (const auto& [bigW, bigH] :
       {std::pair{INT_MAX, INT_MAX}, std::pair{16, INT_MAX}, std::pair{INT_MAX, 18}}) {
    // For the 16 pixel window the short sides 16 and 18 are long enough, so a check of the sides
    // alone would accept them. The product has to be bounded before it overflows an int.
    VLCHogFeatureCls big;
    VLCHogFeatureCls72Dim big72;
    EXPECT_EQ(big.Init(bigW, bigH), 0) << bigW << "x" << bigH;
    EXPECT_EQ(big72.Init(bigW, bigH), 0) << bigW << "x" << bigH;
  }

  // A spread of zero (or not a number) has no density: every entry 0.
  for (const float sigma : {0.0f, -0.0f, std::nanf("")}) {
    uint16_t table[4 * 4];
    // The fill of 7 makes an entry that is left alone show up, so returning early without writing
    // does not pass.
    std::fill(std::begin(table), std::end(table), uint16_t{7});
    d128.BuildInterpolatedGaussianTable(table, 4, sigma);
    d72.BuildInterpolatedGaussianTable72Dim(table, 3, sigma);
    for (const uint16_t v : table) EXPECT_EQ(v, 0) << sigma;
  }
}

// Every gradient a 5 x 5 kernel can give, one row of gx per gy: the comparisons and the vector rows
// give the bin of the angle formula and the magnitude of its definition.
TEST(DescriptorBins, ComparisonsEqualTheAngleFormulaForEveryGradientPair) {
  // The kernel weights on one side of the centre add up to 14 + 9 = 23, so a gradient lies in
  // -5865..5865. That is 11731 values per axis and about 138 million pairs, which is why
  // mismatches are counted and tested once at the end.
  constexpr int kMax = 23 * 255;
  constexpr int kRow = 2 * kMax + 1;
  std::vector<int16_t> gx(kRow), gy(kRow);
  std::vector<uint16_t> magnitude(kRow);
  std::vector<uint8_t> bin(kRow);
  for (int i = 0; i < kRow; ++i) gx[i] = static_cast<int16_t>(i - kMax);
  int binMismatches = 0, rowMismatches = 0;
  for (int y = -kMax; y <= kMax; ++y) {
    // gy is constant while gx runs through its whole range. The row length is odd, so vectors of
    // an even number of lanes leave a remainder that is checked as well.
    std::fill(gy.begin(), gy.end(), static_cast<int16_t>(y));
    lumesse::gradientMagnitudesAndBins(gx.data(), gy.data(), kRow, magnitude.data(), bin.data());
    for (int i = 0; i < kRow; ++i) {
      const int x = i - kMax;
      const int byAngle = lumesse::binByAngle(x, y);
      binMismatches += lumesse::gradientBin(x, y) != byAngle;
      // The squared sum reaches 2 * 5865 * 5865 = 68796450, beyond 2^24, up to which a float holds
      // every integer. It is rounded to float before the root here too, so that this rounding is
      // part of the expected value.
      const double root = std::floor(std::sqrt(static_cast<double>(static_cast<float>(x * x + y * y))) + 0.5);
      rowMismatches += bin[i] != byAngle || magnitude[i] != root;
    }
  }
  EXPECT_EQ(binMismatches, 0);
  EXPECT_EQ(rowMismatches, 0);
}

// The window sums against their definition, exactly, at every position of patches of odd and even
// sizes (windows on odd and even columns, at the far edges); `harsh`: pixels of 0 and 255 only, for
// the largest magnitudes.
template <class Descriptor>
void expectExactCellSums(Descriptor& d, int w, int h, unsigned seed, bool harsh) {
  auto& core = d.core();
  using Core = std::remove_reference_t<decltype(core)>;
  // A window at (cx, cy) starts low pixels left of and above it: with n = 16 and low = 7 it covers
  // cx - 7 to cx + 8. Valid centres therefore run from low to w - n + low, which is 7 to 71 for a
  // width of 80.
  constexpr int n = Core::kWindowSize, cells = Core::kCells, cell = n / cells, low = Core::kLow;
  ASSERT_TRUE(core.init(w, h));
  auto patch = randomPatch(w, h, seed);
  std::mt19937 rng(seed);
  if (harsh)
    for (auto& p : patch) p = static_cast<uint8_t>(rng() % 2 * 255);
  ASSERT_TRUE(core.setSource(patch.data(), w, h));
  int mismatches = 0;
  for (int cy = low; cy <= h - n + low; ++cy) {
    for (int cx = low; cx <= w - n + low; ++cx) {
      // Integer sums in 64 bits are exact, so the conversion to float in the comparison is the one
      // rounding allowed, and no tolerance is needed.
      uint64_t expected[Core::kLength] = {};
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          const int pixel = (cy - low + i) * w + (cx - low + j);
          // Cells are stored column by column, eight bins each. For n = 16, the pixel at row i =
          // 9, column j = 5 with bin 3 goes to (5 / 4) * 32 + (9 / 4) * 8 + 3 = 51. Swapping i and
          // j would transpose the descriptor.
          expected[(j / cell) * cells * 8 + (i / cell) * 8 + core.bins()[pixel]] +=
              uint64_t{core.weights()[i * n + j]} * core.magnitude()[pixel];
        }
      float got[Core::kLength];
      core.sums(cx, cy, got);
      for (int k = 0; k < Core::kLength; ++k) mismatches += got[k] != static_cast<float>(expected[k]);
    }
  }
  EXPECT_EQ(mismatches, 0) << w << " x " << h;
}

TEST(DescriptorSums, EqualTheirDefinitionAtEveryPosition) {
  // 16 x 16 has a single valid position, 80 x 80 has 65 * 65. The odd widths 17 and 33 get the
  // harsh patches.
  for (const auto& [w, h] : {std::pair{16, 16}, {17, 21}, {80, 80}, {33, 19}}) {
    VLCHogFeatureCls d;
    expectExactCellSums(d, w, h, static_cast<unsigned>(w + h), w % 2 == 1);
  }
  for (const auto& [w, h] : {std::pair{18, 18}, {19, 25}, {128, 128}, {41, 23}}) {
    VLCHogFeatureCls72Dim d;
    expectExactCellSums(d, w, h, static_cast<unsigned>(w * h), w % 2 == 1);
  }
}

// The descriptor of one position computed straight from the definition: gradients, atan2 bins,
// weighted cell sums, two normalisations; in double precision where the library uses float.
template <int kWindow>
std::vector<double> referenceDescriptor(const std::vector<uint8_t>& p, int w, int h, int cx, int cy) {
  const int cells = kWindow == 16 ? 4 : 3, cell = kWindow / cells, low = kWindow / 2 - 1;
  // kWindow / 2 is an integer division, exact for 16 and 18: the spread is 8 or 9 and the centre
  // 7.5 or 8.5, between the two middle pixels.
  const double sigma = kWindow / 2, c = kWindow / 2 - 0.5;
  std::vector<double> d(cells * cells * 8, 0.0);
  for (int i = 0; i < kWindow; ++i) {
    for (int j = 0; j < kWindow; ++j) {
      const int x = cx - low + j, y = cy - low + i;
      int gx = 0, gy = 0;
      // The kernel reaches two pixels each way, so the outer two rows and columns of the patch
      // keep a zero gradient. The same test keeps the reads below inside p.
      if (x >= 2 && y >= 2 && x < w - 2 && y < h - 2) {
        const int outer[5] = {2, 3, 4, 3, 2}, inner[5] = {1, 2, 3, 2, 1};
        for (int k = -2; k <= 2; ++k) {
          gx += outer[k + 2] * (p[(y + k) * w + x + 2] - p[(y + k) * w + x - 2]) +
                inner[k + 2] * (p[(y + k) * w + x + 1] - p[(y + k) * w + x - 1]);
          gy += outer[k + 2] * (p[(y + 2) * w + x + k] - p[(y - 2) * w + x + k]) +
                inner[k + 2] * (p[(y + 1) * w + x + k] - p[(y - 1) * w + x + k]);
        }
      }
      // A zero gradient has no direction and would add a magnitude of 0 anyway.
      if (gx == 0 && gy == 0) continue;
      const double magnitude = std::floor(std::sqrt(double(gx) * gx + double(gy) * gy) + 0.5);
      // The angle is rounded to float on its way, which decides the gradients on the diagonals.
      float angle = static_cast<float>(std::atan2(double(gy), double(gx)));
      // atan2 gives -pi to pi, and the shift brings it to 0 to 2 pi so that eight bins of 45
      // degrees count from 0. For gx = 1, gy = -2 the angle is -1.107, shifted 5.176, and 5.176 *
      // 4 / pi = 6.59 falls in bin 6.
      if (angle < 0) angle = static_cast<float>(angle + 2 * std::numbers::pi);
      const int bin = static_cast<int>(double(angle * 4.0f) / std::numbers::pi);
      const double r2 = (j - c) * (j - c) + (i - c) * (i - c);
      const double weight = std::floor(
          std::exp(-r2 / (2 * sigma * sigma)) / (2 * std::numbers::pi * sigma * sigma) * 1048576 + 0.5);
      d[(j / cell) * cells * 8 + (i / cell) * 8 + bin] += weight * magnitude;
    }
  }
  double s = 0;
  for (double v : d) s += v * v;
  // Values above a fifth of the vector's length are clipped to it, and the result is then scaled
  // to unit length. The floor of 1e-5 under the squared length prevents a division by zero when
  // there are no gradients, so such a vector stays 0.
  const double t = std::sqrt(std::max(s, 1e-5)) * 0.2;
  s = 0;
  for (double& v : d) {
    v = std::min(v, t);
    s += v * v;
  }
  for (double& v : d) v /= std::sqrt(std::max(s, 1e-5));
  return d;
}

TEST(Descriptor, EqualsTheDefinitionAndIsUnitLengthWithEqualClippedValues) {
  const int w = 80, h = 80;
  const auto patch = randomPatch(w, h, 11);
  VLCHogFeatureCls d;
  ASSERT_EQ(d.Init(w, h), 1);
  d.SetSourceImage(const_cast<uint8_t*>(patch.data()), w, h);
  // 7 and 71 are the first and last valid centres of an 80 pixel side, so the windows there touch
  // the patch edge and include its zero-gradient border.
  for (const auto& [x, y] : {std::pair{7, 7}, {40, 33}, {71, 71}, {12, 60}}) {
    float point[2] = {static_cast<float>(x), static_cast<float>(y)};
    float out[128];
    d.GetHogFeature(point, 1, out);
    const auto ref = referenceDescriptor<16>(patch, w, h, x, y);
    double length = 0;
    float largest = 0;
    for (int k = 0; k < 128; ++k) {
      EXPECT_NEAR(out[k], ref[k], 2e-6) << x << "," << y << " value " << k;
      length += double(out[k]) * out[k];
      largest = std::max(largest, out[k]);
    }
    EXPECT_NEAR(length, 1.0, 1e-5);
    // The values the definition clips (those at its largest value) are one and the same float.
    const double refLargest = *std::max_element(ref.begin(), ref.end());
    // The first normalisation and the clip must give clipped entries one common float, and the
    // last division must keep them equal. Counting entries equal to the largest finds any that
    // drifted by a rounding step.
    int clipped = 0, refClipped = 0;
    for (int k = 0; k < 128; ++k) {
      clipped += out[k] == largest;
      refClipped += ref[k] > refLargest - 1e-12;
    }
    // At least two clipped values are required, since with a single largest value the comparison
    // of counts would show nothing about equality.
    EXPECT_GE(refClipped, 2) << x << "," << y;
    EXPECT_EQ(clipped, refClipped) << x << "," << y;
  }

  const auto patch72 = randomPatch(128, 128, 5);
  VLCHogFeatureCls72Dim d72;
  ASSERT_EQ(d72.Init(128, 128), 1);
  d72.SetSourceImage72Dim(const_cast<uint8_t*>(patch72.data()), 128, 128);
  // The fractions are dropped, not rounded: 64.7 is compared with the reference at 64, where
  // rounding would have given 65.
  float point[2] = {64.7f, 50.2f};
  float out[72];
  d72.GetHogFeature72Dim(point, 1, out);
  const auto ref = referenceDescriptor<18>(patch72, 128, 128, 64, 50);
  for (int k = 0; k < 72; ++k) EXPECT_NEAR(out[k], ref[k], 2e-6) << k;
}

TEST(Descriptor, PositionsAreClampedIntoThePatch) {
  const auto patch = randomPatch(80, 80, 2);
  VLCHogFeatureCls d;
  ASSERT_EQ(d.Init(80, 80), 1);
  d.SetSourceImage(const_cast<uint8_t*>(patch.data()), 80, 80);
  float at7[128], at71[128], out[128];
  float p7[2] = {7, 7}, p71[2] = {71, 71};
  d.GetHogFeature(p7, 1, at7);
  d.GetHogFeature(p71, 1, at71);
  const float nan = std::nanf("");
  // These all fall below 7 or are not numbers, and they must land on the lowest centre. -1e30 does
  // not fit an int, and converting such a float or a NaN is undefined in C++, so the clamp has to
  // come before the conversion.
  const float low[][2] = {{-3.5f, -100}, {6.99f, 0}, {nan, nan}, {-1e30f, 5}};
  for (const auto& q : low) {
    float p[2] = {q[0], q[1]};
    d.GetHogFeature(p, 1, out);
    EXPECT_EQ(std::vector<float>(out, out + 128), std::vector<float>(at7, at7 + 128)) << q[0];
  }
  // 72 is the first whole position past the last centre 71, and 1e30 is the upper counterpart of
  // the conversion problem above.
  for (const auto& q : {std::pair{72.0f, 72.0f}, {79.5f, 500.0f}, {1e30f, 1e30f}}) {
    float p[2] = {q.first, q.second};
    d.GetHogFeature(p, 1, out);
    EXPECT_EQ(std::vector<float>(out, out + 128), std::vector<float>(at71, at71 + 128)) << q.first;
  }
}

TEST(Descriptor, CacheHoldsUntilTheNextSource) {
  auto patch = randomPatch(80, 80, 4);
  VLCHogFeatureCls d;
  ASSERT_EQ(d.Init(80, 80), 1);
  d.SetSourceImage(patch.data(), 80, 80);
  float p[2] = {30, 30}, first[128], second[128];
  d.GetHogFeature(p, 1, first);
  d.GetHogFeature(p, 1, second);
  EXPECT_EQ(std::vector<float>(first, first + 128), std::vector<float>(second, second + 128));
  for (uint8_t& v : patch) v = static_cast<uint8_t>(255 - v);  // gradients turn by 180 degrees
  // The buffer is the same one, changed in place, so its address and size cannot tell a new image
  // from the old. Setting the source has to drop the cached descriptors by itself.
  d.SetSourceImage(patch.data(), 80, 80);
  d.GetHogFeature(p, 1, second);
  EXPECT_NE(std::vector<float>(first, first + 128), std::vector<float>(second, second + 128));
  // Bins move by four: the same values, in bins rotated by half a turn.
  for (int cell = 0; cell < 16; ++cell)
    for (int b = 0; b < 8; ++b) EXPECT_NEAR(second[cell * 8 + (b + 4) % 8], first[cell * 8 + b], 1e-6);
}

TEST(Descriptor, FlatWrongSizedOrDroppedSourcesGiveZeros) {
  std::vector<uint8_t> flat(80 * 80, 90);
  VLCHogFeatureCls d;
  ASSERT_EQ(d.Init(80, 80), 1);
  // Two points of two coordinates each, so out holds 2 * 128 values, one descriptor after the
  // other.
  float p[4] = {40, 40, 12.5f, 60.25f}, out[256];
  d.SetSourceImage(flat.data(), 80, 80);
  d.GetHogFeature_Interpolation(p, 2, out);
  for (float v : out) ASSERT_EQ(v, 0.0f);

  const auto patch = randomPatch(80, 80, 9);
  d.SetSourceImage(const_cast<uint8_t*>(patch.data()), 80, 80);
  d.ReleaseImageData();
  d.GetHogFeature(p, 2, out);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  // The size differs from the one given to Init, and the result must be zeros, not descriptors of
  // the patch set earlier.
  d.SetSourceImage(const_cast<uint8_t*>(patch.data()), 64, 64);  // not the Init size
  d.GetHogFeature(p, 2, out);
  for (float v : out) ASSERT_EQ(v, 0.0f);
  EXPECT_EQ(d.Init(15, 80), 0);  // smaller than the window
}

TEST(Descriptor, InterpolationBlendsTheIntegerNeighbours) {
  const auto patch = randomPatch(80, 80, 6);
  VLCHogFeatureCls d;
  ASSERT_EQ(d.Init(80, 80), 1);
  d.SetSourceImage(const_cast<uint8_t*>(patch.data()), 80, 80);
  float exact[2] = {33, 41}, corners[4] = {10, 20, 11, 20};
  float integerOut[128], interpolated[128], neighbours[256];
  d.GetHogFeature(exact, 1, integerOut);
  // Whole coordinates leave nothing to blend, so the result must equal the plain call exactly.
  d.GetHogFeature_Interpolation(exact, 1, interpolated);
  EXPECT_EQ(std::vector<float>(integerOut, integerOut + 128),
            std::vector<float>(interpolated, interpolated + 128));

  // x = 10.25 lies a quarter of the way from 10 to 11, hence the weights 0.75 and 0.25; y is whole
  // and needs no second row.
  float between[2] = {10.25f, 20.0f};
  d.GetHogFeature_Interpolation(between, 1, interpolated);
  d.GetHogFeature(corners, 2, neighbours);
  for (int k = 0; k < 128; ++k)
    EXPECT_NEAR(interpolated[k], 0.75f * neighbours[k] + 0.25f * neighbours[128 + k], 1e-6);

  // The fractions are 0.5 in x and 0.75 in y, so the row y = 31 gets 0.375 per corner and y = 30
  // gets 0.125, together 1. The corners in four have the order of the terms below. The blend is
  // not scaled back to unit length.
  float both[2] = {20.5f, 30.75f}, four[8] = {20, 30, 21, 30, 20, 31, 21, 31}, d4[512];
  d.GetHogFeature_Interpolation(both, 1, interpolated);
  d.GetHogFeature(four, 4, d4);
  for (int k = 0; k < 128; ++k) {
    const double expected =
        0.5 * 0.25 * d4[k] + 0.5 * 0.25 * d4[128 + k] + 0.5 * 0.75 * d4[256 + k] + 0.5 * 0.75 * d4[384 + k];
    EXPECT_NEAR(interpolated[k], expected, 1e-6);
  }
}

}  // namespace

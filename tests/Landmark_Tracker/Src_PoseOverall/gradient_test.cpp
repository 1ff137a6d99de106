#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/FeatureCalculation.h"
#include "Landmark_Tracker/Src_PoseOverall/gradient_image.h"

namespace {

TEST(Gradient, RampsGiveTheKernelSumsOnlyAwayFromTheEdges) {
  // s = x + 3 y: the x kernel sums 14 x 4 + 9 x 2 = 74 per unit of slope.
  const int w = 9, h = 7;
  std::vector<uint8_t> src(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) src[y * w + x] = static_cast<uint8_t>(x + 3 * y);
  std::vector<short> gx(w * h, 99), gy(w * h, 99);
  std::vector<float> fx(w * h, 99.0f);
  PRX13PT_CalSobelImage_X(src.data(), gx.data(), w, h);
  PRX13PT_CalSobelImage_Y(src.data(), gy.data(), w, h);
  PRX13PT_CalSobelImage_X_float(src.data(), fx.data(), w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool inside = x >= 2 && x < w - 2 && y >= 2 && y < h - 2;
      EXPECT_EQ(gx[y * w + x], inside ? 74 : 0);
      EXPECT_EQ(gy[y * w + x], inside ? 3 * 74 : 0);
      EXPECT_EQ(fx[y * w + x], inside ? static_cast<float>(74 * 0.02174) : 0.0f);
    }
  }
}

TEST(Gradient, SmallImages) {
  uint8_t src[25];
  for (int i = 0; i < 25; ++i) src[i] = static_cast<uint8_t>(i * 37 % 251);
  short g[25];
  PRX13PT_CalSobelImage_X(src, g, 5, 5);
  for (int i = 0; i < 25; ++i) EXPECT_EQ(g[i] != 0, i == 12) << i;
  short tiny[16];
  PRX13PT_CalSobelImage_Y(src, tiny, 4, 4);
  for (short v : tiny) EXPECT_EQ(v, 0);
}

TEST(Gradient, VectorRowsEqualThePlainDefinition) {
  std::mt19937 rng(3);
  // Widths about one and two vectors of 8 and 16 lanes, where the last vector overlaps the one
  // before it or fits exactly.
  for (const int w : {5, 6, 7, 11, 12, 13, 17, 18, 19, 20, 21, 31, 32, 33, 36, 37, 80, 128}) {
    for (const int h : {5, 6, 9}) {
      // Extremes included, so that the widest sums are covered.
      std::vector<uint8_t> src(w * h);
      for (uint8_t& v : src) v = (rng() & 3) == 0 ? 255 * (rng() & 1) : static_cast<uint8_t>(rng());
      for (const auto axis : {lumesse::GradientAxis::kX, lumesse::GradientAxis::kY}) {
        std::vector<int16_t> out(w * h);
        lumesse::gradient5x5(src.data(), w, h, axis, out.data());
        for (int y = 2; y < h - 2; ++y)
          for (int x = 2; x < w - 2; ++x)
            ASSERT_EQ(out[y * w + x], lumesse::detail::gradientAt(src.data(), w, x, y, axis))
                << w << "x" << h;
      }
    }
  }
}

}  // namespace

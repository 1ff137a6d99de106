#include "Landmark_Tracker/image_process/rotation_lut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;

struct FreeDeleter {
  void operator()(unsigned char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, FreeDeleter>;

class RotationLut : public ::testing::Test {
 protected:
  static constexpr int kW = 640, kH = 480;
  void SetUp() override {
    img_.resize(kW * kH);
    fillPattern(img_.data(), img_.size(), 21);
  }
  std::vector<uint8_t> img_;
};

TEST_F(RotationLut, ZeroDegreesMapsEveryPixelToItself) {
  VLCImageRotationLUT lut;
  lut.Make_LUT(kW, kH, 0);
  for (auto [x, y] : {std::pair{0, 0}, {639, 479}, {320, 240}, {17, 400}}) {
    int sx = -5, sy = -5;
    lut.RotatePoint(x, y, &sx, &sy, kW, kH, 0, 0);
    EXPECT_EQ(sx, x);
    EXPECT_EQ(sy, y);
  }
  Buffer copy(lut.RotateAllRegion(img_.data(), kW, kH, 0));
  ASSERT_TRUE(copy);
  EXPECT_EQ(0, std::memcmp(copy.get(), img_.data(), img_.size()));

  caFaceROI back{};
  lut.RotateFaceBox(caFaceROI{100, 50, 40, 30}, &back, kW, kH, 0, 0);
  EXPECT_EQ(back.x, 100);
  EXPECT_EQ(back.y, 50);
  EXPECT_EQ(back.width, 40);
  Buffer part(lut.RotatePartialRegion(img_.data(), caFaceROI{10, 20, 30, 40}, kW, kH, 0));
  ASSERT_TRUE(part);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 30; ++x) ASSERT_EQ(part.get()[y * 30 + x], img_[(20 + y) * kW + 10 + x]);
}

// A source 620000 pixels wide: 4096 times its half width is beyond 32 bits, and its turned frame and
// tables are still those of their definition (here a copy).
TEST_F(RotationLut, WideSourcesKeepTheirFrame) {
  const int w = 620000, h = 2;
  std::vector<uint8_t> wide(static_cast<size_t>(w) * h);
  fillPattern(wide.data(), wide.size(), 5);
  VLCImageRotationLUT lut;
  lut.Make_LUT(w, h, 0);
  Buffer copy(lut.RotateAllRegion(wide.data(), w, h, 0));
  ASSERT_TRUE(copy);
  EXPECT_EQ(0, std::memcmp(copy.get(), wide.data(), wide.size()));
  int x = -5, y = -5;
  lut.RotatePoint(w - 1, 1, &x, &y, w, h, 0, 0);
  EXPECT_EQ(x, w - 1);
  EXPECT_EQ(y, 1);
}

// A frame of 2147352580 x 1073807362 pixels has 2^64 + 64 bytes of tables: the byte count must
// not wrap to a small allocation that the fill then runs past. No tables are made.
TEST_F(RotationLut, TablesTooLargeToAddressAreNotMade) {
  VLCImageRotationLUT lut;
  lut.Make_LUT(2147352580, 1073807362, 0);
  int x = 7, y = 8;
  lut.RotatePoint(1, 1, &x, &y, 2147352580, 1073807362, 0, 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
  EXPECT_EQ(lut.RotatePartialRegion(img_.data(), caFaceROI{0, 0, 8, 8}, kW, kH, 0), nullptr);
}

// Direct turns of points and boxes far from the centre: 4096 times an offset of 2^20 is beyond 32
// bits, and a turned point beyond the int range stops at its end.
TEST_F(RotationLut, DirectTurnsFarFromTheCentre) {
  VLCImageRotationLUT lut;
  lut.Make_LUT(64, 48, 0);
  const int far = 1 << 20;
  int x = 0, y = 0;
  lut.RotatePoint(32 + far, 24 - far, &x, &y, 64, 48, 0, 1);
  EXPECT_EQ(x, far);
  EXPECT_EQ(y, -far);
  caFaceROI out{};
  lut.RotateFaceBox(caFaceROI{32 + far - 5, 19, 10, 10}, &out, 64, 48, 0, 1);
  EXPECT_EQ(out.x, 27 + far);
  EXPECT_EQ(out.y, 19);
  // 45 degrees: c = s = 2896, so the row offset of (2^31 - 33, 2^31 - 25) is about 1.41 * 2^31.
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  lut.RotatePoint(kMax, kMax, &x, &y, 64, 48, 45, 1);
  EXPECT_EQ(x, (2896 * -8) >> 12);
  EXPECT_EQ(y, kMax);
  lut.RotateFaceBox(caFaceROI{kMin, kMin, 10, 10}, &out, 64, 48, 45, 1);
  EXPECT_EQ(out.y, kMin);
  // A box centred beyond the int range in the turned frame is read as coming from outside.
  lut.RotateFaceBox(caFaceROI{kMax, kMax, 10, 10}, &out, 64, 48, 0, 0);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  Buffer part(lut.RotatePartialRegion(img_.data(), caFaceROI{kMax - 1, kMax - 1, 4, 4}, 64, 48, 0));
  ASSERT_TRUE(part);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(part.get()[i], 0);
}

TEST_F(RotationLut, TheSignOfTheAngleOnlyPicksTheTable) {
  VLCImageRotationLUT plus, minus;
  plus.Make_LUT(kW, kH, 30);
  minus.Make_LUT(kW, kH, -30);
  for (int angle : {30, -30}) {
    Buffer a(plus.RotateAllRegion(img_.data(), kW, kH, angle));
    Buffer b(minus.RotateAllRegion(img_.data(), kW, kH, angle));
    // 30 degrees: trunc(30 * 3.141592) = 94, so c = 3550 and s = 2043; frame 794 x 735.
    EXPECT_EQ(0, std::memcmp(a.get(), b.get(), 794 * 735)) << angle;
  }
  int x, y;
  plus.RotatePoint(420, 240, &x, &y, kW, kH, 30, 1);  // a direct turn of (100, 0) from the centre
  EXPECT_EQ(x, (3547 * 100) >> 12);
  EXPECT_EQ(y, (2048 * 100) >> 12);
}

TEST_F(RotationLut, WithoutTablesAFixedThirtyDegreeTurn) {
  VLCImageRotationLUT lut;
  Buffer zero(lut.RotateAllRegion(img_.data(), kW, kH, 0));
  Buffer minus(lut.RotateAllRegion(img_.data(), kW, kH, -30));
  Buffer plus(lut.RotateAllRegion(img_.data(), kW, kH, 30));
  const int tw = 794,
            th = 735;  // (2 * (3547 * 320 + 2048 * 240)) >> 12 by (2 * (2048 * 320 + 3547 * 240)) >> 12
  EXPECT_EQ(0, std::memcmp(zero.get(), minus.get(), tw * th));
  EXPECT_NE(0, std::memcmp(zero.get(), plus.get(), tw * th));
  EXPECT_EQ(zero.get()[(th >> 1) * tw + (tw >> 1)], img_[240 * kW + 320]);  // the centres meet
  EXPECT_EQ(zero.get()[0], 0);                                              // a corner from outside
  int x = 7, y = 8;
  lut.RotatePoint(3, 4, &x, &y, kW, kH, 10, 0);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(y, 8);
}

TEST_F(RotationLut, PointsOutsideTheTurnedFrameAndEmptyTurnsAreSafe) {
  VLCImageRotationLUT lut;
  lut.Make_LUT(64, 48, 0);
  int x = 7, y = 7;
  lut.RotatePoint(5000, -3, &x, &y, 64, 48, 0, 0);  // read as a pixel from outside the source
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  caFaceROI out{};
  lut.RotateFaceBox(caFaceROI{1000, 1000, 10, 10}, &out, 64, 48, 0, 0);
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);

  // 180 degrees turns the cosine negative: no frame, so no tables.
  lut.Make_LUT(64, 48, 180);
  x = y = 9;
  lut.RotatePoint(1, 1, &x, &y, 64, 48, 180, 0);
  EXPECT_EQ(x, 9);
  EXPECT_EQ(y, 9);
  EXPECT_EQ(lut.RotatePartialRegion(img_.data(), caFaceROI{0, 0, 8, 8}, 64, 48, 180), nullptr);
}

// A non-positive angle is turned directly with the degrees times pi truncated before the division,
// also where that product lies beyond the range of an int.
TEST_F(RotationLut, DirectTurnsOfAnyNonPositiveAngle) {
  VLCImageRotationLUT lut;
  lut.Make_LUT(kW, kH, 0);
  for (int angle : {-30, -2000000000, std::numeric_limits<int>::min()}) {
    const double radians = std::fabs(std::trunc(angle * 3.141592)) / 180.0;
    const int c = static_cast<int>(std::cos(radians) * 4096 + 0.5);
    const int s = static_cast<int>(-std::sin(radians) * 4096 + 0.5);
    int x = 0, y = 0;
    lut.RotatePoint(420, 240, &x, &y, kW, kH, angle, 1);  // (100, 0) from the centre
    EXPECT_EQ(x, (c * 100) >> 12) << angle;
    EXPECT_EQ(y, (s * 100) >> 12) << angle;
  }
}

}  // namespace

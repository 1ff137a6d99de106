#include "api/still_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lumesse {
namespace {

TEST(StillGeometry, WorkingCopyAndTheWayBackToTheStill) {
  struct Case {
    int width, height, workW, workH, maxFace;
  };
  const Case cases[] = {{4000, 3000, 960, 720, 720},
                        {3000, 4000, 720, 960, 720},
                        {1920, 1080, 960, 540, 540},
                        {4000, 4, 960, 0, 1}};
  for (const Case& c : cases) {
    const StillWorkingCopy w = stillWorkingCopy(c.width, c.height);
    EXPECT_EQ(w.width, c.workW) << c.width;
    EXPECT_EQ(w.height, c.workH) << c.width;
    EXPECT_EQ(static_cast<int>(static_cast<double>(static_cast<float>(w.shortSide) * w.scale) + 0.5),
              c.maxFace);
  }
  EXPECT_FLOAT_EQ(stillWorkingCopy(4000, 3000).scale, 0.24f);
  EXPECT_FLOAT_EQ(stillWorkingCopy(1920, 1080).inverse, 2.0f);

  // The working point (480, 360) of a 4000 x 3000 still: 480 x inv and 360 x inv come out just above
  // 2000 and 1500, so 2999 - 2000.0001 truncates to 998, while 3999 - 1500.0001 rounds to 2499.0 in
  // single precision.
  const float inv = stillWorkingCopy(4000, 3000).inverse;
  struct PointCase {
    int orientation, x, y;
  };
  const PointCase points[] = {{1, 2000, 1500}, {3, 1998, 1498}, {0, 1500, 998}, {2, 2499, 2000}};
  for (const PointCase& c : points) {
    const strGQFaceKeyPoint p = stillPoint(480, 360, inv, 4000, 3000, c.orientation);
    EXPECT_EQ(p.x, c.x) << c.orientation;
    EXPECT_EQ(p.y, c.y) << c.orientation;
  }
  // A box keeps left <= right and top <= bottom through a quarter turn.
  const strGQFaceROI b = stillBox({10, 20, 30, 50, 0, 7}, 1.0f, 200, 100, 0);
  EXPECT_EQ(b.left, 30);
  EXPECT_EQ(b.right, 50);
  EXPECT_EQ(b.top, 79);
  EXPECT_EQ(b.bottom, 89);
  EXPECT_EQ(b.faceroll, 7);
}

// Landmark points of a fit gone far astray reach the ends of the int range; scaled back to a still
// larger than the working copy they stay at the end on their side instead of becoming some other
// value.
TEST(StillGeometry, PointsScaledBeyondTheIntRangeSaturate) {
  const float inv = stillWorkingCopy(4000, 3000).inverse;
  struct Case {
    int x, y, orientation, outX, outY;
  };
  const Case cases[] = {{INT32_MAX, INT32_MIN, 1, INT32_MAX, INT32_MIN},
                        {INT32_MIN, INT32_MAX, 1, INT32_MIN, INT32_MAX},
                        {INT32_MAX, 100, 3, INT32_MIN, 2582},
                        {INT32_MAX, INT32_MAX, 0, INT32_MAX, INT32_MIN},
                        {INT32_MIN, INT32_MIN, 2, INT32_MAX, INT32_MIN}};
  for (const Case& c : cases) {
    const strGQFaceKeyPoint p = stillPoint(c.x, c.y, inv, 4000, 3000, c.orientation);
    EXPECT_EQ(p.x, c.outX) << c.x << ", " << c.y << " code " << c.orientation;
    EXPECT_EQ(p.y, c.outY) << c.x << ", " << c.y << " code " << c.orientation;
  }
}

}  // namespace
}  // namespace lumesse

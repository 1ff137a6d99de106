#include "common/orientation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::deliveredBox;
using lumesse::deliveredPoint;
using lumesse::rotatedPoint;

std::vector<uint8_t> turned(const std::vector<uint8_t>& src, int width, int height, int orientation) {
  std::vector<uint8_t> dst(src.size(), 0xEE);
  rotateFrame(const_cast<uint8_t*>(src.data()), width, height, dst.data(), orientation);
  return dst;
}

TEST(RotateFrame, TurnsA4x2Plane) {
  std::vector<uint8_t> src(8);
  std::iota(src.begin(), src.end(), 0);
  const std::vector<uint8_t> clockwise = {4, 0, 5, 1, 6, 2, 7, 3};
  EXPECT_EQ(turned(src, 4, 2, 0), clockwise);
  EXPECT_EQ(turned(src, 4, 2, 1), src);
  EXPECT_EQ(turned(src, 4, 2, 2), (std::vector<uint8_t>{3, 7, 2, 6, 1, 5, 0, 4}));
  EXPECT_EQ(turned(src, 4, 2, 3), (std::vector<uint8_t>{7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(turned(src, 4, 2, 5), clockwise);
  EXPECT_EQ(turned(src, 4, 2, -1), clockwise);
}

// Each destination index as the turn defines it, over sizes that cross the turn's 16-pixel blocks and
// 64-pixel tiles at odd places, and single rows and columns that have no whole block. Both planes end
// at an inaccessible page, so a read or write past either one faults.
TEST(RotateFrame, EveryPixelLandsWhereTheDefinitionPutsIt) {
  const int sizes[][2] = {{1, 1},   {1, 7},   {7, 1},   {17, 3},   {16, 16},
                          {33, 17}, {63, 65}, {64, 64}, {129, 70}, {31, 200}};
  for (const auto& size : sizes) {
    const int w = size[0], h = size[1];
    const size_t n = static_cast<size_t>(w) * h;
    lumesse::testing::GuardedPlane src(n);
    lumesse::testing::fillPattern(src.data(), n, static_cast<unsigned>(w * 1000 + h));
    for (int code = -1; code <= 4; ++code) {
      lumesse::testing::GuardedPlane dst(n, 0xEE);
      rotateFrame(src.data(), w, h, dst.data(), code);
      for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
          size_t index;
          switch (code) {
            case 1:
              index = size_t(r) * w + c;
              break;
            case 2:
              index = size_t(w - 1 - c) * h + r;
              break;
            case 3:
              index = n - 1 - (size_t(r) * w + c);
              break;
            default:
              index = size_t(c) * h + (h - 1 - r);
              break;
          }
          ASSERT_EQ(dst[index], src[size_t(r) * w + c])
              << w << "x" << h << " code " << code << " at " << c << "," << r;
        }
      }
    }
  }
}

TEST(RotateFrame, WritesNothingForAnEmptySide) {
  std::vector<uint8_t> src(8, 1);
  for (const auto& size : {std::pair{0, 2}, std::pair{4, 0}, std::pair{-3, 2}, std::pair{4, -1}}) {
    EXPECT_EQ(turned(src, size.first, size.second, 1), std::vector<uint8_t>(8, 0xEE));
    EXPECT_EQ(turned(src, size.first, size.second, 0), std::vector<uint8_t>(8, 0xEE));
  }
}

// A pixel marked in the delivered frame is found at rotatedPoint in the turned plane, and
// deliveredPoint takes that position back to the mark.
TEST(PointMaps, FollowTheTurnOfThePlane) {
  const int w = 7, h = 5;
  for (int code = 0; code <= 5; ++code) {
    for (const strGQFaceKeyPoint p : {strGQFaceKeyPoint{0, 0}, {6, 0}, {2, 3}, {6, 4}, {0, 4}}) {
      std::vector<uint8_t> src(w * h, 0);
      src[p.y * w + p.x] = 255;
      const std::vector<uint8_t> dst = turned(src, w, h, code);
      const int turnedWidth = lumesse::swapsAxes(code) ? h : w;
      const strGQFaceKeyPoint q = rotatedPoint(p, w, h, code);
      EXPECT_EQ(dst[q.y * turnedWidth + q.x], 255) << "code " << code;
      const strGQFaceKeyPoint back = deliveredPoint(q, w, h, code);
      EXPECT_EQ(back.x, p.x) << "code " << code;
      EXPECT_EQ(back.y, p.y) << "code " << code;
    }
  }
}

TEST(BoxMap, MapsBoundsAndKeepsThemOrdered) {
  struct Case {
    int code, width, height;
    strGQFaceROI expected;
  };
  const strGQFaceROI box = {10, 20, 30, 50, 2, 7};
  const Case cases[] = {{0, 200, 100, {30, 50, 79, 89, 2, 7}},
                        {1, 200, 100, {10, 20, 30, 50, 2, 7}},
                        {2, 200, 100, {149, 169, 10, 20, 2, 7}},
                        {3, 200, 100, {179, 189, 49, 69, 2, 7}}};
  for (const Case& c : cases) {
    const strGQFaceROI out = deliveredBox(box, c.width, c.height, c.code);
    EXPECT_EQ(out.left, c.expected.left) << c.code;
    EXPECT_EQ(out.right, c.expected.right) << c.code;
    EXPECT_EQ(out.top, c.expected.top) << c.code;
    EXPECT_EQ(out.bottom, c.expected.bottom) << c.code;
    EXPECT_EQ(out.facepose, 2);
    EXPECT_EQ(out.faceroll, 7);
    // The corners of the box map to the corners of the mapped box.
    const strGQFaceKeyPoint a = deliveredPoint({box.left, box.top}, c.width, c.height, c.code);
    const strGQFaceKeyPoint b = deliveredPoint({box.right, box.bottom}, c.width, c.height, c.code);
    EXPECT_EQ(std::min(a.x, b.x), out.left);
    EXPECT_EQ(std::max(a.x, b.x), out.right);
    EXPECT_EQ(std::min(a.y, b.y), out.top);
    EXPECT_EQ(std::max(a.y, b.y), out.bottom);
  }
}

// Points and bounds that a caller placed at the ends of the int range map to the end on their side
// instead of wrapping to the other, so a mapped box keeps its bounds in order.
TEST(PointMaps, SaturateAtTheEndsOfTheIntRange) {
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
  struct Case {
    int code;
    strGQFaceKeyPoint p, delivered, rotated;
  };
  const Case cases[] = {{0, {kMin, kMin}, {kMin, kMax}, {kMax, kMin}},
                        {2, {kMin, kMin}, {kMax, kMin}, {kMin, kMax}},
                        {3, {kMin, kMin}, {kMax, kMax}, {kMax, kMax}}};
  for (const Case& c : cases) {
    const strGQFaceKeyPoint d = deliveredPoint(c.p, 200, 100, c.code);
    const strGQFaceKeyPoint r = rotatedPoint(c.p, 200, 100, c.code);
    EXPECT_EQ(d.x, c.delivered.x) << c.code;
    EXPECT_EQ(d.y, c.delivered.y) << c.code;
    EXPECT_EQ(r.x, c.rotated.x) << c.code;
    EXPECT_EQ(r.y, c.rotated.y) << c.code;
  }
  // The frame's sides themselves at the low end.
  const strGQFaceKeyPoint d = deliveredPoint({5, 5}, kMin, kMin, 3);
  EXPECT_EQ(d.x, kMin);
  EXPECT_EQ(d.y, kMin);

  const strGQFaceROI box = {kMin, 20, 30, kMax, 0, 0};
  for (int code = 0; code <= 3; ++code) {
    const strGQFaceROI out = deliveredBox(box, 200, 100, code);
    EXPECT_LE(out.left, out.right) << code;
    EXPECT_LE(out.top, out.bottom) << code;
  }
  const strGQFaceROI mirrored = deliveredBox(box, 200, 100, 3);
  EXPECT_EQ(mirrored.left, 179);
  EXPECT_EQ(mirrored.right, kMax);
  EXPECT_EQ(mirrored.top, 99 - kMax);
  EXPECT_EQ(mirrored.bottom, 69);
}

TEST(OrientationCodes, ConvertToTheLandmarkFrontEndsCode) {
  const int expected[] = {0, 1, 0, 2, 3, 0};  // for -1, 0, 1, 2, 3, 4
  for (int code = -1; code <= 4; ++code)
    EXPECT_EQ(lumesse::imageOrientationFor(code), expected[code + 1]) << code;
}

}  // namespace

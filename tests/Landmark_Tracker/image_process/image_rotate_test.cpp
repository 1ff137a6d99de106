#include "Landmark_Tracker/image_process/image_rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/core.hpp>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;
using lumesse::testing::GuardedPlane;

// Bytes 1..255, so that a written 0 always means "outside".
std::vector<uint8_t> noZeros(size_t n, unsigned seed) {
  std::vector<uint8_t> v(n);
  fillPattern(v.data(), n, seed);
  for (auto& b : v) b = static_cast<uint8_t>(b | 1);
  return v;
}

TEST(ImageRotate, ZeroCopiesAndQuarterTurnsReadInsideThePlane) {
  const int n = 6;
  GuardedPlane src(n * n), dst(n * n);
  fillPattern(src.data(), src.size(), 1);
  Rotate(src.data(), n, n, 0, dst.data());
  for (int i = 0; i < n * n; ++i) ASSERT_EQ(dst[i], src[i]);
  Rotate(src.data(), n, n, 90, dst.data());
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) ASSERT_EQ(dst[r * n + c], src[(n - 1 - c) * n + r]);  // a clockwise turn
  EXPECT_EQ(dst[0], src[(n - 1) * n]);  // first column reads the last source row
  Rotate(src.data(), n, n, -90, dst.data());
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) ASSERT_EQ(dst[r * n + c], src[c * n + (n - 1 - r)]);
}

// The stretched quarter turns of planes with a side of 2^21 pixels or more: 1024 times that side is
// beyond 32 bits, and the steps and positions are those of their definition.
TEST(ImageRotate, QuarterTurnsOfVeryLongSides) {
  const int longSide = (1 << 21) + 5, shortSide = 2;
  GuardedPlane src(static_cast<size_t>(longSide) * shortSide);
  fillPattern(src.data(), src.size(), 9);
  GuardedPlane dst(src.size());
  for (const bool wide : {true, false}) {
    const int w = wide ? longSide : shortSide, h = wide ? shortSide : longSide;
    const int64_t sx = (int64_t{w} << 10) / h, sy = (int64_t{h} << 10) / w;
    for (const int angle : {90, -90}) {
      Rotate(src.data(), w, h, angle, dst.data());
      for (int64_t r = 0; r < h; ++r)
        for (int64_t c = 0; c < w; ++c) {
          const int64_t down = (c * sy) >> 10, across = (r * sx) >> 10;
          const int64_t row = angle == 90 ? h - 1 - down : down, col = angle == 90 ? across : w - 1 - across;
          ASSERT_EQ(dst[static_cast<size_t>(r * w + c)], src[static_cast<size_t>(row * w + col)])
              << (wide ? "wide " : "tall ") << angle << " at " << c << "," << r;
        }
    }
  }
}

TEST(ImageRotate, ThirtyDegreesOnAFourByFour) {
  auto src = noZeros(16, 2);
  std::vector<uint8_t> dst(16, 0xEE);
  Rotate(src.data(), 4, 4, 30, dst.data());
  EXPECT_EQ(dst[2 * 4 + 2], src[2 * 4 + 2]);  // the centre stays
  EXPECT_EQ(dst[0 * 4 + 3], src[0 * 4 + 2]);  // destination (3, 0) samples source (2, 0)
  EXPECT_EQ(dst[0], 0);                       // source (-1, 1) lies outside
  EXPECT_EQ(dst[3 * 4 + 0], 0);               // destination (0, 3): source (1, 4) lies outside
}

// Any other angle turns by its Q20 cosine and sine about the centre, the most negative int included
// (its negation does not fit an int).
TEST(ImageRotate, OtherAnglesFollowTheirQ20Turn) {
  const int w = 9, h = 7, cx = w >> 1, cy = h >> 1;
  auto src = noZeros(w * h, 4);
  for (int angle : {30, -100, std::numeric_limits<int>::min()}) {
    const double a = -static_cast<double>(angle) * 0.0174532889;
    const int64_t c = int64_t{static_cast<int>(std::cos(a) * 1024)} << 10;
    const int64_t s = int64_t{static_cast<int>(std::sin(a) * 1024)} << 10;
    std::vector<uint8_t> dst(w * h, 0xEE);
    Rotate(src.data(), w, h, angle, dst.data());
    for (int r = 0; r < h; ++r)
      for (int col = 0; col < w; ++col) {
        const int64_t x = ((int64_t{w} << 19) + 524288 + c * (col - cx) - s * (r - cy)) >> 20;
        const int64_t y = ((int64_t{h} << 19) + 524288 + s * (col - cx) + c * (r - cy)) >> 20;
        const int expected = x >= 0 && x < w && y >= 0 && y < h ? src[y * w + x] : 0;
        ASSERT_EQ(dst[r * w + col], expected) << angle << " at " << col << "," << r;
      }
  }
}

// The 45-degree turns: a destination pixel whose source lies outside is 0; one whose source lies
// inside holds it, except where the skip ahead overshoots by a column (at most one per row). The
// positions of the widest and the tallest plane (724 times a side and more) are beyond 32 bits.
TEST(ImageRotate, FortyFiveDegreeTurnsSkipOnlyOutside) {
  struct Size {
    int w, h;
  };
  for (const Size s :
       {Size{40, 30}, Size{31, 47}, Size{64, 64}, Size{9, 30}, Size{2500001, 8}, Size{8, 2500001}}) {
    for (int angle : {45, -45}) {
      const auto src = noZeros(s.w * s.h, s.w + angle);
      GuardedPlane dst(s.w * s.h, 0xEE);
      Rotate(const_cast<uint8_t*>(src.data()), s.w, s.h, angle, dst.data());
      const int64_t cx = s.w >> 1, cy = s.h >> 1;
      for (int j = s.h - 1; j >= 0; --j) {
        int overshoots = 0;
        for (int i = s.w - 1; i >= 0; --i) {
          const int64_t k = 724;
          int64_t x, y;
          if (angle == 45) {
            x = (k * (cx + cy) + 1024 * cx - k * (i + j)) >> 10;
            y = (k * (cy - cx) + 1024 * cy + k * (i - j)) >> 10;
          } else {
            x = (k * (cx - cy) + 1024 * cx + k * (j - i)) >> 10;
            y = (k * (cx + cy) + 1024 * cy - k * (i + j)) >> 10;
          }
          const uint8_t got = dst[static_cast<size_t>(s.h - 1 - j) * s.w + (s.w - 1 - i)];
          if (x < 0 || x >= s.w || y < 0 || y >= s.h) {
            ASSERT_EQ(got, 0) << s.w << "x" << s.h << " " << angle << " at " << i << "," << j;
          } else if (got == 0) {
            ++overshoots;
          } else {
            ASSERT_EQ(got, src[static_cast<size_t>(y * s.w + x)]);
          }
        }
        EXPECT_LE(overshoots, 2) << s.w << "x" << s.h << " " << angle << " row " << j;
      }
    }
  }
}

TEST(ImageRotate, TwentyFiveDegreesTurnsBothWaysAroundTheCentre) {
  auto src = noZeros(20 * 14, 3);
  std::vector<uint8_t> a(20 * 14), b(20 * 14);
  Rotate_25(src.data(), 20, 14, 1, a.data());
  Rotate_25(src.data(), 20, 14, -1, b.data());
  EXPECT_EQ(a[7 * 20 + 10], src[7 * 20 + 10]);  // even sizes: the centre stays
  EXPECT_EQ(b[7 * 20 + 10], src[7 * 20 + 10]);
  EXPECT_NE(a, b);
  EXPECT_EQ(a[0], 0);  // corners sample outside
}

TEST(ImageRotate, QuarterTurnsAgreeWithOpenCvForPlanesAndFrames) {
  const int w = 10, h = 6;
  cv::Mat frame(h * 3 / 2, w, CV_8UC1);
  fillPattern(frame.data, frame.total(), 4);
  const cv::Mat y = frame.rowRange(0, h);
  const cv::Mat uv(h / 2, w / 2, CV_8UC2, frame.data + w * h);
  struct Case {
    int angle, code;
  };
  for (const Case c : {Case{90, cv::ROTATE_90_COUNTERCLOCKWISE}, Case{180, cv::ROTATE_180},
                       Case{270, cv::ROTATE_90_CLOCKWISE}}) {
    cv::Mat yExpected, uvExpected;
    cv::rotate(y, yExpected, c.code);
    cv::rotate(uv, uvExpected, c.code);
    std::vector<uint8_t> plane(w * h), turned(w * h * 3 / 2);
    ipf_RotateImg(frame.data, w, h, c.angle, plane.data());
    ipf_RotateImgYUV420sp(frame.data, w, h, c.angle, turned.data());
    EXPECT_EQ(0, std::memcmp(plane.data(), yExpected.data, w * h)) << c.angle;
    EXPECT_EQ(0, std::memcmp(turned.data(), yExpected.data, w * h)) << c.angle;
    EXPECT_EQ(0, std::memcmp(turned.data() + w * h, uvExpected.data, w * h / 2)) << c.angle;
  }
  std::vector<uint8_t> untouched(w * h, 0xEE), copied(w * h * 3 / 2);
  ipf_RotateImg(frame.data, w, h, 45, untouched.data());
  EXPECT_EQ(untouched, std::vector<uint8_t>(w * h, 0xEE));
  ipf_RotateImgYUV420sp(frame.data, w, h, 45, copied.data());
  EXPECT_EQ(0, std::memcmp(copied.data(), frame.data, copied.size()));
}

TEST(ImageRotate, MirrorsAgreeWithOpenCvAlsoInPlace) {
  cv::Mat src(7, 35, CV_8UC1), flipped, turned;
  fillPattern(src.data, src.total(), 8);
  cv::flip(src, flipped, 1);
  cv::Mat inPlace = src.clone(), out(src.size(), CV_8UC1);
  FlipX(inPlace.data, src.cols, src.rows, inPlace.data);
  FlipX(src.data, src.cols, src.rows, out.data);
  EXPECT_EQ(cv::norm(inPlace, flipped, cv::NORM_INF), 0.0);
  EXPECT_EQ(cv::norm(out, flipped, cv::NORM_INF), 0.0);
  cv::rotate(src, turned, cv::ROTATE_90_CLOCKWISE);
  cv::Mat viaCode(turned.size(), CV_8UC1);
  rotate_flip_Y(src.data, viaCode.data, src.cols, src.rows, 0, 0);
  EXPECT_EQ(cv::norm(viaCode, turned, cv::NORM_INF), 0.0);
}

TEST(ImageRotate, CropOfAnUnturnedImageWritesOnlyInside) {
  const int w = 8, h = 6;
  auto src = noZeros(w * h, 5);
  std::vector<uint8_t> dst(5 * 3, 0xEE);
  crop_rotatedrect(src.data(), w, h, SMyRect2{5, 4, 10, 7}, dst.data(), 3, 0, 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = 4 + y < h && 5 + x < w;
      EXPECT_EQ(dst[y * 5 + x], inside ? src[(4 + y) * w + 5 + x] : 0xEE) << x << "," << y;
    }
}

TEST(ImageRotate, RectangleAndPointMaps) {
  SMyRect2 out{};
  InvRotate(SMyRect2{10, 20, 30, 60}, 50, 50, 0, &out);
  EXPECT_EQ(out.left, 10);
  EXPECT_EQ(out.top, 30);  // a square of side 20 around the centre (20, 40)
  EXPECT_EQ(out.right, 30);
  EXPECT_EQ(out.bottom, 50);
  RotateRect(SMyRect2{10, 20, 30, 60}, 50, 50, 0, &out);
  EXPECT_EQ(out.left, 10);
  EXPECT_EQ(out.top, 30);
  // A quarter turn about (50, 50) carries the centre (20, 40), offset (-30, +10) with y up, to
  // (-10, -30) one way and (+10, +30) the other (truncation of values near the integers aside).
  InvRotate(SMyRect2{10, 20, 30, 60}, 50, 50, 90, &out);
  EXPECT_NEAR(out.left + 10, 40, 1);
  EXPECT_NEAR(out.top + 10, 80, 1);
  RotateRect(SMyRect2{10, 20, 30, 60}, 50, 50, 90, &out);
  EXPECT_NEAR(out.left + 10, 60, 1);
  EXPECT_NEAR(out.top + 10, 20, 1);

  SMyRect2 r{100, 40, 140, 100};
  Position_25L2Org(&r, 60, 50);
  EXPECT_EQ(r.right - r.left, 40);
  EXPECT_EQ(r.bottom - r.top, 60);
  Position_25R2Org(&r, 60, 50);  // the opposite turn brings it back, within the truncation
  EXPECT_NEAR(r.left, 100, 2);
  EXPECT_NEAR(r.top, 40, 2);

  int x, y;
  get_rotatedpoint45degree_IP(300, 200, &x, &y, 200, 200, false);
  EXPECT_EQ(x, 270);
  EXPECT_EQ(y, 129);
  // Points far from the centre: the same Q10 turn without overflow, a result beyond the int range
  // held at its end.
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  get_rotatedpoint45degree_IP(kMax, 0, &x, &y, 0, 0, false);
  EXPECT_EQ(x, static_cast<int>((int64_t{kMax} * 724) >> 10));
  EXPECT_EQ(y, static_cast<int>((-int64_t{kMax} * 724) >> 10));
  get_rotatedpoint45degree_IP(kMax, kMax, &x, &y, -1, 0, true);
  EXPECT_EQ(x, -1 + static_cast<int>((int64_t{1} * 724) >> 10));
  EXPECT_EQ(y, kMax);
  get_rotatedpoint45degree_IP(kMin, kMin, &x, &y, 0, 0, false);
  EXPECT_EQ(x, kMin);

  struct Case {
    int angle;
    caFaceROI expected;
  };
  const caFaceROI roi{10, 20, 30, 40};
  for (const Case& c :
       {Case{180, {200 - 1 - 40, 100 - 1 - 60, 30, 40}}, Case{270, {20, 100 - 1 - 40, 40, 30}},
        Case{90, {200 - 1 - 60, 10, 40, 30}}, Case{45, {7, 7, 7, 7}}}) {
    caFaceROI got{7, 7, 7, 7};
    ipf_InvRotateROI(roi, &got, c.angle, 200, 100);
    EXPECT_EQ(got.x, c.expected.x) << c.angle;
    EXPECT_EQ(got.y, c.expected.y) << c.angle;
    EXPECT_EQ(got.width, c.expected.width) << c.angle;
    EXPECT_EQ(got.height, c.expected.height) << c.angle;
  }
}

// Rectangles and boxes at the ends of the int range: their centres, sides and turned corners are
// worked out without overflow, and a corner beyond the range stops at its end.
TEST(ImageRotate, RectangleMapsAtTheEndsOfTheIntRange) {
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  auto expectRect = [](const SMyRect2& got, const SMyRect2& want, const char* what) {
    EXPECT_EQ(got.left, want.left) << what;
    EXPECT_EQ(got.top, want.top) << what;
    EXPECT_EQ(got.right, want.right) << what;
    EXPECT_EQ(got.bottom, want.bottom) << what;
  };
  SMyRect2 out{};
  InvRotate(SMyRect2{kMax - 10, 0, kMax, 10}, 0, 0, 0, &out);  // centre (kMax - 5, 5), side 10
  expectRect(out, SMyRect2{kMax - 10, 0, kMax, 10}, "InvRotate at the right end");
  RotateRect(SMyRect2{-2000000000, 0, 2000000000, 10}, 0, 0, 0, &out);  // side 4e9
  expectRect(out, SMyRect2{-2000000000, -1999999995, 2000000000, 2000000005}, "RotateRect, a wide side");
  // A side of 2^32 - 1 around the centre (-1, 5) turned half round to (1, -5): its right side
  // lies beyond the range.
  InvRotate(SMyRect2{kMin, 0, kMax, 10}, 0, 0, 180, &out);
  EXPECT_EQ(out.left, 1 - kMax);
  EXPECT_EQ(out.right, kMax);

  SMyRect2 r{2000000000, 2000000000, 2100000000, 2100000000};  // left + right is beyond the range
  Position_25L2Org(&r, 2000000000, 2000000000);
  EXPECT_EQ(r.right - r.left, 100000000);
  EXPECT_EQ(r.bottom - r.top, 100000000);
  Position_25R2Org(&r, 2000000000, 2000000000);  // and back, within the truncation
  EXPECT_NEAR(r.left, 2000000000, 2);
  EXPECT_NEAR(r.top, 2000000000, 2);

  caFaceROI got{};
  ipf_InvRotateROI(caFaceROI{kMax - 5, 0, 10, 10}, &got, 180, 64, 64);
  EXPECT_EQ(got.x, 63 - (kMax - 5) - 10);
  EXPECT_EQ(got.y, 53);
  ipf_InvRotateROI(caFaceROI{kMin, 0, 10, 10}, &got, 270, 64, 64);
  EXPECT_EQ(got.y, kMax);  // 63 - (kMin + 10) lies beyond the range
  ipf_InvRotateROI(caFaceROI{0, kMin, 10, 10}, &got, 90, 64, 64);
  EXPECT_EQ(got.x, kMax);
}

}  // namespace

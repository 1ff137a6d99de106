/*
 * Checks the quarter and half turns, mirrored or not, of grey and multi-byte pixels, together with
 * the map that moves single points. One index formula gives the expected place of each source
 * pixel, and both the turned pixels and the mapped points are held against it, so the two cannot
 * drift apart. OpenCV's turns and flips serve as a second reference. Further tests cover inverse
 * turns, coordinates at the ends of the int range and the flip done in place.
 */
#include "api/primitives/frame_rotation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;
using lumesse::testing::GuardedPlane;

// Destination pixel index of source (c, r), as the documentation tabulates it.
size_t destinationIndex(int c, int r, int w, int h, int orientation, bool mirror) {
  // Codes 1 and 3 keep the row length w; the others swap the sides, so a destination row holds h
  // pixels. For a 4 x 2 source, pixel (0, 0) under code 0 goes to 0 * 2 + 1 = 1, the end of the
  // first row.
  switch (orientation) {
    case 1:
      return mirror ? r * w + (w - 1 - c) : r * w + c;
    case 2:
      return mirror ? c * h + r : (w - 1 - c) * h + r;
    case 3:
      return mirror ? (h - 1 - r) * w + c : (h - 1 - r) * w + (w - 1 - c);
    default:
      return mirror ? (w - 1 - c) * h + (h - 1 - r) : c * h + (h - 1 - r);
  }
}

TEST(FrameRotation, QuarterTurnOfASmallPlane) {
  uint8_t src[8] = {0, 1, 2, 3, 4, 5, 6, 7}, dst[8];
  Rotate_Flip_Gray(src, dst, 4, 2, 0, 0);
  // The first source column, read from the bottom up, becomes the first row: 4, 0.
  EXPECT_EQ(std::vector<uint8_t>(dst, dst + 8), (std::vector<uint8_t>{4, 0, 5, 1, 6, 2, 7, 3}));
  int x = -1, y = -1;
  Rotate_Flip_Point(0, 0, &x, &y, 4, 2, 0, 0);
  EXPECT_EQ(x, 1);  // the top-right corner of the turned 2 x 4 image
  EXPECT_EQ(y, 0);
}

// Every code (7 acting as 0), mirrored or not, for grey and wider pixels, on sizes around the
// vector length, with planes that end at an inaccessible page; the point map follows the pixels.
TEST(FrameRotation, EveryTurnMatchesTheTableAndThePointMap) {
  struct Size {
    int w, h;
  };
  for (const Size s : {Size{1, 1}, Size{5, 3}, Size{17, 2}, Size{16, 1}, Size{33, 5}, Size{70, 3},
                       Size{9, 40}, Size{3, 67}}) {
    for (int bpp : {1, 3, 4}) {
      const size_t n = static_cast<size_t>(s.w) * s.h;
      GuardedPlane src(n * bpp), dst(n * bpp);
      fillPattern(src.data(), src.size(), s.w + bpp);
      for (int o : {0, 1, 2, 3, 7}) {
        for (int m : {0, 1}) {
          if (bpp == 1)
            Rotate_Flip_Gray(src.data(), dst.data(), s.w, s.h, o, m);
          else
            Rotate_Flip_Img(src.data(), dst.data(), s.w, s.h, bpp, o, m);
          // Code 7 has to count as turned here, since it acts as 0.
          const bool turned = o != 1 && o != 3;
          const int dw = turned ? s.h : s.w;
          for (int r = 0; r < s.h; ++r)
            for (int c = 0; c < s.w; ++c) {
              const size_t at = destinationIndex(c, r, s.w, s.h, o, m == 1);
              for (int k = 0; k < bpp; ++k)
                ASSERT_EQ(dst[at * bpp + k], src[(r * s.w + c) * bpp + k])
                    << s.w << "x" << s.h << " bpp " << bpp << " code " << o << " mirror " << m;
              int x, y;
              Rotate_Flip_Point(c, r, &x, &y, s.w, s.h, o, m);
              // The point's row stride is the destination width, which is the source height after
              // a quarter turn.
              ASSERT_EQ(static_cast<size_t>(y) * dw + x, at)
                  << c << "," << r << " code " << o << " mirror " << m;
            }
        }
      }
    }
  }
}

// A point that a caller placed at the ends of the int range is mirrored to the end on the other
// side, as the turns map such points, instead of wrapping round.
TEST(FrameRotation, MirroredPointsAtTheEndsOfTheIntRangeSaturate) {
  struct Case {
    int x, orientation, outX, outY;
  };
  // Mirroring computes 639 - x, which overflows for INT32_MIN and so saturates. For INT32_MAX the
  // result still fits and is exact, and -2 gives 641: points outside the image are not pulled back
  // into it. Under code 0 the mirrored x becomes the output y, while 479 - 5 = 474 is the output
  // x.
  for (const Case c : {Case{INT32_MIN, 1, INT32_MAX, 5}, Case{INT32_MIN, 0, 474, INT32_MAX},
                       Case{INT32_MAX, 1, 639 - INT32_MAX, 5}, Case{-2, 1, 641, 5}}) {
    int x = 0, y = 0;
    Rotate_Flip_Point(c.x, 5, &x, &y, 640, 480, c.orientation, 1);
    EXPECT_EQ(x, c.outX) << c.x << " code " << c.orientation;
    EXPECT_EQ(y, c.outY) << c.x << " code " << c.orientation;
  }
}

TEST(FrameRotation, TurnsUndoEachOther) {
  std::vector<uint8_t> src(9 * 4), a(36), b(36);
  fillPattern(src.data(), src.size(), 1);
  Rotate_Flip_Gray(src.data(), a.data(), 9, 4, 2, 0);
  // The first turn leaves a 4 x 9 image, so the sizes are swapped for the turn back.
  Rotate_Flip_Gray(a.data(), b.data(), 4, 9, 0, 0);
  EXPECT_EQ(b, src);
  Rotate_Flip_Gray(src.data(), a.data(), 9, 4, 3, 0);
  Rotate_Flip_Gray(a.data(), b.data(), 9, 4, 3, 0);
  EXPECT_EQ(b, src);
}

TEST(FrameRotation, AgreesWithOpenCvTurnsAndFlips) {
  cv::Mat src(23, 37, CV_8UC1);
  fillPattern(src.data, src.total(), 5);
  struct Case {
    int orientation, mirror;
    cv::Mat expected;
  };
  cv::Mat cw, ccw, half, flipX, flipY;
  cv::rotate(src, cw, cv::ROTATE_90_CLOCKWISE);
  cv::rotate(src, ccw, cv::ROTATE_90_COUNTERCLOCKWISE);
  cv::rotate(src, half, cv::ROTATE_180);
  cv::flip(src, flipX, 1);
  cv::flip(src, flipY, 0);
  // Code 3 with the mirror is an upside-down flip, because the mirror cancels the left-right half
  // of the half turn.
  for (const Case& c :
       {Case{0, 0, cw}, Case{2, 0, ccw}, Case{3, 0, half}, Case{1, 1, flipX}, Case{3, 1, flipY}}) {
    // Taking the size from the expected image gives quarter turns their swapped sides.
    cv::Mat dst(c.expected.size(), CV_8UC1);
    Rotate_Flip_Gray(src.data, dst.data, src.cols, src.rows, c.orientation, c.mirror);
    EXPECT_EQ(cv::countNonZero(dst != c.expected), 0) << c.orientation << " " << c.mirror;
  }
  cv::Mat colour(11, 19, CV_8UC3), colourCw;
  fillPattern(colour.data, colour.total() * 3, 6);
  cv::rotate(colour, colourCw, cv::ROTATE_90_CLOCKWISE);
  cv::Mat out(colourCw.size(), CV_8UC3);
  Rotate_Flip_Img(colour.data, out.data, colour.cols, colour.rows, 3, 0, 0);
  // The largest difference over the three channels must be zero; countNonZero accepts a single
  // channel only.
  EXPECT_EQ(cv::norm(out, colourCw, cv::NORM_INF), 0.0);
}

TEST(FrameRotation, InPlaceFlipMirrorsRowsAndKeepsAWidthOfOne) {
  std::vector<uint8_t> img(5 * 2 * 3);
  fillPattern(img.data(), img.size(), 2);
  const std::vector<uint8_t> copy = img;
  // With an odd width of 5 the middle pixel stays put, and the three bytes within a pixel keep
  // their order.
  Flip_Img_In_Place(img.data(), 5, 2, 3);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 5; ++c)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(img[(r * 5 + c) * 3 + k], copy[(r * 5 + 4 - c) * 3 + k]);
  std::vector<uint8_t> column(4 * 2);
  fillPattern(column.data(), column.size(), 3);
  const std::vector<uint8_t> before = column;
  // Four rows of one two-byte pixel: there is nothing to swap, and the bytes of a pixel must not
  // be exchanged.
  Flip_Img_In_Place(column.data(), 1, 4, 2);
  EXPECT_EQ(column, before);
}

}  // namespace

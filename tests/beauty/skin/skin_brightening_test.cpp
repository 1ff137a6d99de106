#include "beauty/skin/skin_brightening.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <opencv2/core/utility.hpp>

#include "beauty/skin/eye_enhancement.h"
#include "skin_test_support.h"
#include "tests/support/guarded_plane.h"

namespace {

using skin_test::LogCapture;
using skin_test::Nv21;

TEST(SkinBrightening, TableFadeAndSaturation) {
  SkinBrightening b;
  Nv21 f(32, 32, 250);
  b.Init(f.data(), 32, 32, 8, 2, nullptr);
  EXPECT_EQ(b.table[0], 0);
  EXPECT_EQ(b.table[255], 0);
  EXPECT_EQ(b.table[140], 8 * 640);
  // The fade weights of an 80-wide, 64-high region: 0, 28, 56, ... on the columns; 0, 36, ... on rows.
  cv::Mat plane(64, 80, CV_8UC1, cv::Scalar(255));
  cv::Rect_<int> all(0, 0, 80, 64);
  b.FadeOut(plane, &all, 8, 8);
  const int cols[] = {0, 28, 56, 84, 112, 140, 168, 196, 224, 252};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(plane.at<uint8_t>(32, i), (255 * cols[i]) >> 8) << i;
  EXPECT_EQ(plane.at<uint8_t>(32, 10), 255);
  EXPECT_EQ(plane.at<uint8_t>(1, 40), (255 * 36) >> 8);
  // 250 plus the map's 19 saturates.
  b.map.setTo(19);
  b.AddValuesOfAllFace();
  EXPECT_EQ(f.luma(5, 5), 255);
}

TEST(SkinBrightening, OverlappingFacesTakeTheLargerAmountAndLevel9DoesNothing) {
  cv::setNumThreads(0);
  Nv21 f(128, 128, 140);
  SkinBrightening b;
  b.Init(f.data(), 128, 128, 8, 2, nullptr);
  cv::Mat prob(64, 64, CV_8UC1, cv::Scalar(255));
  int box1[4] = {0, 95, 0, 95}, box2[4] = {32, 127, 32, 127};
  cv::Mat p1 = prob.clone(), p2 = prob.clone();
  b.SetValuesOfFace(p1, 2, box1, nullptr);
  const cv::Mat single = b.map.clone();
  b.SetValuesOfFace(p2, 2, box2, nullptr);
  EXPECT_EQ(single.at<uint8_t>(48, 48), 19);  // 255 * 5120 >> 16 at the curve's peak, level 8
  EXPECT_EQ(b.map.at<uint8_t>(48, 48), 19);   // not 38
  b.AddValuesOfAllFace();
  EXPECT_EQ(f.luma(48, 48), 159);

  LogCapture log;
  SkinBrightening off;
  Nv21 g(64, 64, 140);
  off.Init(g.data(), 64, 64, 9, 2, nullptr);
  cv::Mat p3 = prob.clone();
  off.SetValuesOfFace(p3, 2, box1, nullptr);
  off.AddValuesOfAllFace();
  EXPECT_EQ(log.lines,
            (std::vector<std::string>{"SkinBrightening::SetValuesOfFace Object is not initialized\n",
                                      "SkinBrightening object is not initialized\n"}));
  EXPECT_EQ(g.luma(10, 10), 140);
}

// A face whose probability is let go after detection keeps only the region the amounts read: from a
// copy of that region they give the map of the whole plane, for a box inside the plane and one cut
// by its edges, on a probability and luma that vary.
TEST(SkinBrightening, AmountsFromTheRegionAloneGiveTheWholePlanesMap) {
  cv::setNumThreads(0);
  Nv21 f(200, 160, 0);
  for (int y = 0; y < 160; ++y) {
    for (int x = 0; x < 200; ++x) f.luma(x, y) = static_cast<uint8_t>((x * 7 + y * 13) % 256);
  }
  cv::Mat prob(80, 100, CV_8UC1);
  for (int y = 0; y < 80; ++y) {
    for (int x = 0; x < 100; ++x) prob.at<uint8_t>(y, x) = static_cast<uint8_t>((x * 31 + y * 17) % 256);
  }
  for (const auto& box : {std::array<int, 4>{21, 150, 9, 120}, std::array<int, 4>{0, 199, 40, 159}}) {
    int b1[4] = {box[0], box[1], box[2], box[3]}, b2[4] = {box[0], box[1], box[2], box[3]};
    SkinBrightening whole, parts;
    whole.Init(f.data(), 200, 160, 6, 2, nullptr);
    parts.Init(f.data(), 200, 160, 6, 2, nullptr);
    cv::Mat p1 = prob.clone(), p2 = prob.clone();
    whole.SetValuesOfFace(p1, 2, b1, nullptr);
    cv::Rect_<int> region, frameRegion;
    ASSERT_TRUE(parts.faceRegion(p2, 2, b2, region, frameRegion));
    cv::Mat values = p2(region).clone(), amounts;
    parts.regionAmounts(values, region, 2, frameRegion, nullptr, amounts);
    parts.combineAmounts(amounts, frameRegion);
    EXPECT_EQ(cv::countNonZero(whole.map != parts.map), 0) << box[0] << "," << box[2];
    EXPECT_GT(cv::countNonZero(parts.map), 1000);
  }
}

TEST(EyeEnhancement, ContrastExamplesAndSkinMaskRaise) {
  Nv21 f(16, 16, 200);
  f.luma(3, 3) = 30;
  EyeEnhancement e;
  e.Init(f.data(), 16, 16, 8, 2);
  const cv::Mat mask(8, 8, CV_8UC1, cv::Scalar(255));
  std::vector<uint8_t> skin(16 * 16, 0);
  int box[4] = {0, 15, 0, 15};
  e.ContrastEnhancement({0, 0, 8, 8}, mask, 8 * 0.12 * 0.125 + 0.09, 60, skin.data(), box);
  EXPECT_EQ(f.luma(1, 1), 242);  // (int)(200 * 1.21)
  EXPECT_EQ(f.luma(3, 3), 23);   // (int)(30 * 0.79)
  EXPECT_EQ(skin[1 * 16 + 1], 127);
  EXPECT_EQ(skin[3 * 16 + 3], 0);  // darkening leaves the skin mask alone
  EXPECT_EQ(f.luma(9, 9), 200);
  Nv21 g(16, 16, 30);
  e.Init(g.data(), 16, 16, 1, 2);
  e.ContrastEnhancement({0, 0, 8, 8}, mask, 1 * 0.12 * 0.125 + 0.09, 60, skin.data(), box);
  EXPECT_EQ(g.luma(1, 1), 26);  // (int)(30 * 0.895)
}

// The contrast's target luma stays a luma for any scale a caller passes: with a negative one, a
// bright pixel's target Y (1 + s) falls below 0 and a dark one's Y (1 - s) passes 255; they take 0
// and 255, so that the pixel moves towards them and does not wrap round.
TEST(EyeEnhancement, ContrastTargetsOfANegativeScaleStayLumas) {
  const cv::Mat mask(1, 2, CV_8UC1, cv::Scalar(255));
  std::vector<uint8_t> skin(16 * 16, 0);
  int box[4] = {0, 15, 0, 15};
  struct Case {
    double s;
    int bright, dark;  // the pixels 100 (above the threshold 60) and 40 (below) afterwards
  };
  for (const Case c : {Case{-0.5, 50, 60}, Case{-3.0, 0, 160}, Case{-5.0, 0, 240}, Case{-1e12, 0, 255}}) {
    Nv21 f(16, 16, 0);
    f.luma(0, 0) = 100, f.luma(1, 0) = 40;
    EyeEnhancement e;
    e.Init(f.data(), 16, 16, 8, 2);
    e.ContrastEnhancement({0, 0, 2, 1}, mask, c.s, 60, skin.data(), box);
    EXPECT_EQ(f.luma(0, 0), c.bright) << c.s;
    EXPECT_EQ(f.luma(1, 0), c.dark) << c.s;
  }
}

// Level eyes, an eye at the frame's bottom edge, and coinciding corners (skipped, no NaN).
TEST(EyeEnhancement, GeometryAndDegenerateEyes) {
  Nv21 f(200, 100, 120);
  EyeEnhancement e;
  e.Init(f.data(), 200, 100, 8, 2);
  strGQFaceKeyPoint pts[35] = {};
  pts[6] = {40, 50}, pts[7] = {50, 45}, pts[8] = {60, 50}, pts[9] = {50, 55};
  int left[4] = {6, 7, 8, 9};
  const _EllipseInfo level = e.GetInitialElleipse(pts, left, 0.5f);
  EXPECT_EQ(level.a, 10);
  EXPECT_EQ(level.b, 5);
  EXPECT_EQ(level.angle, 0.0f);
  pts[6] = {40, 96}, pts[7] = {50, 92}, pts[8] = {60, 96}, pts[9] = {50, 99};
  cv::Rect_<int> rect;
  cv::RotatedRect ellipse;
  e.GetEllipseRect(e.GetInitialElleipse(pts, left, 0.5f), 0.2f, 0.9925f, 4, rect, ellipse);
  EXPECT_EQ(rect.y + rect.height, 100);
  EXPECT_GT(rect.width, 24);
  // Coinciding corners and lids: the eye is skipped and the frame untouched.
  for (int i = 6; i < 14; ++i) pts[i] = {100, 50};
  const std::vector<uint8_t> before = f.bytes;
  std::vector<uint8_t> skin(100 * 100, 0);
  int box[4] = {50, 149, 0, 99};
  e.EyeContrastEnhancement(box, skin.data(), pts, 100);
  EXPECT_EQ(f.bytes, before);
}

// The steps of the brightening and the eye contrast, called with a region that does not lie in
// their plane or frame, change nothing and read nothing beyond them.
TEST(SkinBrightening, RegionsBeyondTheirPlanesAreLeftAlone) {
  const int w = 64, h = 48;
  lumesse::testing::GuardedPlane frame(static_cast<size_t>(w) * h, 140);
  const auto unchanged = [&] {
    return std::all_of(frame.data(), frame.data() + frame.size(), [](uint8_t v) { return v == 140; });
  };
  SkinBrightening b;
  b.Init(frame.data(), w, h, 8, 2, nullptr);
  cv::Mat plane(24, 32, CV_8UC1, cv::Scalar(255));
  for (cv::Rect_<int> region : {cv::Rect_<int>(20, 4, 16, 8), cv::Rect_<int>(-1, 0, 8, 8)}) {
    EXPECT_NO_THROW(b.FadeOut(plane, &region, 8, 8));
    EXPECT_NO_THROW(b.CalculateBrightValues(plane, &region, 2));
  }
  cv::Rect_<int> beyondSamples(24, 16, 8, 8);  // in the plane, its samples at scale 3 past the frame
  b.CalculateBrightValues(plane, &beyondSamples, 3);
  EXPECT_EQ(cv::countNonZero(plane != 255), 0);
  b.map.setTo(10);
  for (cv::Rect_<int> region : {cv::Rect_<int>(60, 40, 8, 8), cv::Rect_<int>(0, 0, 8, 8)}) {
    b.AddValuesROI(b.map, &region, region.x == 0 ? -60 : 0, 0);  // the second reads past the map
  }
  EXPECT_TRUE(unchanged());

  EyeEnhancement e;
  e.Init(frame.data(), w, h, 8, 2);
  const cv::Mat mask(8, 8, CV_8UC1, cv::Scalar(255));
  std::vector<uint8_t> skin(static_cast<size_t>(w) * h, 0);
  int box[4] = {0, w - 1, 0, h - 1};
  for (const cv::Rect_<int> rect : {cv::Rect_<int>(60, 44, 8, 8), cv::Rect_<int>(-2, 0, 8, 8)}) {
    EXPECT_EQ(e.CalcuateAverageY(rect, mask), 10);
    e.ContrastEnhancement(rect, mask, 0.21, 10, skin.data(), box);
  }
  EXPECT_TRUE(unchanged());
}

// The face box and scale reach the region arithmetic as a caller gives them: a quotient or an extent
// that no int holds (the lowest int over -1, a right edge far left of the left one, a whole int's
// range) is the nearest int, so that a region the box does not give is empty and such a face
// changes nothing.
TEST(SkinBrightening, BoxesWhoseExtentsNoIntHoldsGiveNoRegion) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  struct Case {
    int box[4], maxX, maxY, s, x, y, width, height;
  };
  const Case cases[] = {
      {{kMin, 10, kMin, 10}, 63, 47, -1, kMax, kMax, kMin, kMin},
      {{5, kMin, 4, kMin}, 63, 47, 1, 5, 4, kMin, kMin},
      {{0, kMax, 0, kMax}, kMax, kMax, 1, 0, 0, kMax, kMax},
      {{2, 9, 4, 17}, 63, 47, 2, 1, 2, 4, 7},
  };
  SkinBrightening b;
  for (const Case& c : cases) {
    int box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
    const cv::Rect_<int> r = b.Set_ROI(box, c.maxX, c.maxY, c.s);
    EXPECT_EQ(r, cv::Rect_<int>(c.x, c.y, c.width, c.height)) << c.box[0] << " " << c.box[1] << " " << c.s;
  }
  Nv21 f(64, 48, 140);
  b.Init(f.data(), 64, 48, 8, 2, nullptr);
  cv::Mat prob(24, 32, CV_8UC1, cv::Scalar(255));
  for (const Case& c : {cases[0], cases[1]}) {
    int box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
    EXPECT_NO_THROW(b.SetValuesOfFace(prob, c.s, box, nullptr));
  }
  EXPECT_EQ(cv::countNonZero(b.map), 0);
}

// The eye mask's blur takes a window of k x k: with no window (k below 1) the drawn ellipse is the
// mask, unblurred, and a size with no pixels gives an empty mask; neither throws out of the library.
TEST(EyeEnhancement, MasksWithoutABlurWindowOrPixels) {
  EyeEnhancement e;
  const cv::RotatedRect ellipse(cv::Point2f(8, 6), cv::Size2f(10, 6), 20);
  const cv::Mat drawn = e.DrawElleipseMask(ellipse, cv::Size(16, 12), 1);
  EXPECT_GT(cv::countNonZero(drawn), 0);
  for (int k : {0, -1, -7}) {
    cv::Mat mask;
    ASSERT_NO_THROW(mask = e.DrawElleipseMask(ellipse, cv::Size(16, 12), k)) << k;
    EXPECT_EQ(cv::countNonZero(mask != drawn), 0) << k;
  }
  for (const cv::Size size : {cv::Size(0, 12), cv::Size(16, 0), cv::Size(-4, 12), cv::Size(16, -1)}) {
    cv::Mat mask;
    ASSERT_NO_THROW(mask = e.DrawElleipseMask(ellipse, size, 3)) << size;
    EXPECT_TRUE(mask.empty()) << size;
  }
  // An ellipse with no proper size (negative or no number) draws nothing: the mask is all zero.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const cv::Size2f axes :
       {cv::Size2f(-2, 6), cv::Size2f(10, -1), cv::Size2f(nan, 6), cv::Size2f(10, nan)}) {
    cv::Mat mask;
    ASSERT_NO_THROW(mask =
                        e.DrawElleipseMask(cv::RotatedRect(cv::Point2f(8, 6), axes, 20), cv::Size(16, 12), 3))
        << axes;
    ASSERT_EQ(mask.size(), cv::Size(16, 12)) << axes;
    EXPECT_EQ(cv::countNonZero(mask), 0) << axes;
  }
}

}  // namespace

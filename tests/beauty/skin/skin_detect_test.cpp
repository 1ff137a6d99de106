#include "beauty/skin/skin_detect.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <opencv2/core/utility.hpp>
#include <random>
#include <vector>

#include "beauty/skin/skin_kernels.h"
#include "skin_test_support.h"
#include "tests/support/guarded_plane.h"

namespace {

using skin_test::LogCapture;
using skin_test::Nv21;

struct SetupCase {
  int faceSize, width, height;
  int box[4];
  int scale;            // expected scale, or 0 when the set-up fails
  const char* message;  // the logged line on failure
};

class Setup : public ::testing::Test {
 protected:
  void SetUp() override { points = skin_test::syntheticFace(100, 100, 120); }
  std::array<strGQFaceKeyPoint, 35> points;
  std::unique_ptr<SKINDETECTBLOCK> d = std::make_unique<SKINDETECTBLOCK>();
};

TEST_F(Setup, PreviewAndCaptureScalesAndRefusals) {
  const SetupCase preview[] = {
      {10, 200, 200, {0, 199, 0, 199}, 0, "ERROR : Face size is smaller than 10\n"},
      {11, 200, 200, {0, 199, 0, 199}, 2, nullptr},
      {218, 200, 200, {0, 199, 0, 199}, 2, nullptr},
      {219, 200, 200, {0, 199, 0, 199}, 4, nullptr},
      {436, 200, 200, {0, 199, 0, 199}, 4, nullptr},
      {437, 200, 200, {0, 199, 0, 199}, 8, nullptr},
      {100, 9, 200, {0, 5, 0, 5}, 0, "ERROR : Image size is smaller than 10\n"},
      {100, 200, 200, {0, 200, 0, 199}, 0, "ERROR : ROI region\n"},
      {100, 200, 200, {-1, 199, 0, 199}, 0, "ERROR : ROI region\n"},
      {100, 200, 200, {0, 9, 0, 199}, 0, "ERROR : ROI region is smaller than 5\n"},
      {100, 200, 200, {0, 10, 0, 199}, 2, nullptr},
  };
  for (const SetupCase& c : preview) {
    LogCapture log;
    int box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
    int o = -7;
    const bool ok = d->Init_Preview(c.width, c.height, c.faceSize, o, points.data(), box);
    EXPECT_EQ(ok, c.scale != 0) << c.faceSize;
    if (ok) {
      EXPECT_EQ(d->scale, c.scale) << c.faceSize;
    } else {
      ASSERT_EQ(log.lines.size(), 1u);
      EXPECT_EQ(log.lines[0], c.message);
      EXPECT_EQ(o, -7);  // written only on success
    }
  }
  const int capture[][2] = {{217, 2}, {218, 2}, {326, 2}, {327, 3}, {436, 4}, {545, 5}};
  for (const auto& c : capture) {
    int box[4] = {0, 199, 0, 199}, o = 0;
    ASSERT_TRUE(d->Init_Capture(200, 200, c[0], o, points.data(), box));
    EXPECT_EQ(d->scale, c[1]) << c[0];
  }
  LogCapture log;
  int box[4] = {0, 199, 0, 199}, o = 0;
  EXPECT_FALSE(d->Init_Capture(200, 200, 10, o, points.data(), box));
  EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR : Face size is smaller than 10\n"});
}

TEST_F(Setup, PreviewKernelSizesLandmarkBoundsAndOrientation) {
  const int kernels[][4] = {
      {11, 5, 1, 3}, {66, 33, 2, 3}, {110, 55, 3, 5}, {218, 109, 5, 7}, {960, 120, 6, 9}};
  for (const auto& k : kernels) {
    int box[4] = {0, 199, 0, 199}, o = 0;
    ASSERT_TRUE(d->Init_Preview(200, 200, k[0], o, points.data(), box));
    EXPECT_EQ(d->scaledFaceSize, k[1]);
    EXPECT_EQ(d->erodeSize, k[2]) << k[1];
    EXPECT_EQ(d->blurSize, k[3]) << k[1];
  }
  int box[4] = {0, 199, 0, 199}, o = 0;
  points[3].x = 200;  // on the frame's far edge: accepted
  EXPECT_TRUE(d->Init_Preview(200, 200, 100, o, points.data(), box));
  points[3].x = 201;
  LogCapture log;
  EXPECT_FALSE(d->Init_Preview(200, 200, 100, o, points.data(), box));
  EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR : keypoints\n"});

  const struct {
    strGQFaceKeyPoint p14, p21;
    int orientation;
  } dirs[] = {{{100, 50}, {100, 80}, 1}, {{70, 60}, {100, 60}, 0}, {{100, 80}, {100, 50}, 3},
              {{130, 60}, {100, 60}, 2}, {{70, 30}, {100, 60}, 0}, {{130, 90}, {100, 60}, 2},
              {{100, 60}, {100, 60}, 2}};
  points = skin_test::syntheticFace(100, 100, 120);
  for (const auto& c : dirs) {
    points[14] = c.p14;
    points[21] = c.p21;
    ASSERT_TRUE(d->Init_Capture(200, 200, 100, o, points.data(), box));
    EXPECT_EQ(o, c.orientation) << c.p14.x << "," << c.p14.y;
  }
}

TEST(SkinHistogram, SummedTablesMatchDirectSums) {
  std::mt19937 rng(3);
  const int w = 5, h = 4;
  std::vector<int> src(w * h);
  for (int& v : src) v = rng() % 50;
  for (int pad : {2, 3}) {  // an even pad is made odd
    std::vector<int> dst((h + 3) * (w + 3), -1);
    VEKT_IntegralImage(src.data(), w, h, dst.data(), pad, 0);
    for (int r = 0; r < h + 3; ++r) {
      for (int c = 0; c < w + 3; ++c) {
        const int rr = std::min(r - 2, h - 1), cc = std::min(c - 2, w - 1);  // two lead, one trail
        int sum = 0;
        for (int i = 0; i <= rr; ++i) {
          for (int j = 0; j <= cc; ++j) sum += src[i * w + j];
        }
        EXPECT_EQ(dst[r * (w + 3) + c], sum) << r << "," << c;
      }
    }
  }
}

// A cube with pad 1 (one leading plane, row and column, none trailing) builds its planes' tables with
// pad 3 as ever; in a buffer of its own size each plane keeps the part of that table that fits.
TEST(SkinHistogram, CubeWithASmallPadStaysInItsBuffer) {
  const int w = 3, h = 2, depth = 2;
  std::vector<int> src(w * h * depth);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<int>(i) + 1;
  const size_t plane = static_cast<size_t>(h + 1) * (w + 1);
  lumesse::testing::GuardedPlane dst(sizeof(int) * plane * (depth + 1));
  VEKT_compute_3D_integral_cube(src.data(), dst.as<int>(), w, h, depth, 1, 0);
  std::vector<int> table((h + 3) * (w + 3));
  for (int k = 0; k < depth; ++k) {
    std::vector<int> sum(w * h, 0);  // the source planes 0 .. k added up
    for (int j = 0; j <= k; ++j) {
      for (int i = 0; i < w * h; ++i) sum[i] += src[j * w * h + i];
    }
    VEKT_IntegralImage(sum.data(), w, h, table.data(), 3, 0);
    for (size_t i = 0; i < plane; ++i)
      EXPECT_EQ(dst.as<int>()[(k + 1) * plane + i], table[i]) << k << "," << i;
  }
  for (size_t i = 0; i < plane; ++i) EXPECT_EQ(dst.as<int>()[i], 0);
}

TEST(SkinHistogram, ProbabilityTableValues) {
  auto d = std::make_unique<SKINDETECTBLOCK>();
  // Two skin samples far apart, one setting the maximum (255), and a non-skin maximum elsewhere.
  d->skinHist[4][10][10] = 255;
  d->skinHist[4][30][30] = 51;  // ps 51, pn 0
  d->skinHist[4][40][40] = 50;  // ps 50, pn 0
  d->skinHist[4][50][50] = 50;  // ps 50, pn 60
  d->nonSkinHist[4][50][50] = 60;
  d->nonSkinHist[2][10][50] = 255;
  cv::Mat none;
  d->Cal_Array3Non(nullptr, none);
  EXPECT_EQ(d->skinHist[4][10][10], 255);
  EXPECT_EQ(d->skinHist[4][30][30], 255);
  EXPECT_EQ(d->skinHist[4][40][40], 150);
  EXPECT_EQ(d->skinHist[4][50][50], 25);
  EXPECT_EQ(d->skinHist[4][31][31], 255);  // the 3 x 3 x 3 mean reaches the neighbours
  EXPECT_EQ(d->skinHist[4][32][32], 0);
  // A corner bin averages over its 8 existing neighbours: 8 samples give the mean 1 there.
  auto e = std::make_unique<SKINDETECTBLOCK>();
  e->skinHist[0][0][0] = 8;
  e->skinHist[4][30][30] = 27;
  e->Cal_Array3Non(nullptr, none);
  EXPECT_EQ(e->skinHist[0][0][0], 255);
  EXPECT_EQ(e->skinHist[1][1][1], 255 * 8 / 27 > 50 ? 255 : 150);
  // A still's worth of samples (2000 x 1500 at scale 2) in a corner bin: the scores are products of
  // up to 27 / 8 times that count and 255, beyond 32 bits.
  auto big = std::make_unique<SKINDETECTBLOCK>();
  big->skinHist[7][63][63] = 3000000;
  big->nonSkinHist[0][0][0] = 3000000;
  big->Cal_Array3Non(nullptr, none);
  EXPECT_EQ(big->skinHist[7][63][63], 255);
  EXPECT_EQ(big->skinHist[0][0][0], 0);
  // No skin sample at all: every value 0, and the lookup reports band 0 and writes nothing.
  auto z = std::make_unique<SKINDETECTBLOCK>();
  z->nonSkinHist[3][3][3] = 9;
  z->Cal_Array3Non(nullptr, none);
  int nonZero = 0;
  for (int v : std::vector<int>(&z->skinHist[0][0][0], &z->skinHist[0][0][0] + 8 * 64 * 64))
    nonZero += v != 0;
  EXPECT_EQ(nonZero, 0);
  z->roiLeft = 1, z->roiRight = 5, z->roiTop = 2, z->roiBottom = 4;
  std::vector<uint8_t> quantised(3 * 4 * 2, 3);  // every sample in the bin of the non-skin one
  cv::Mat probability(6, 8, CV_8UC1, cv::Scalar(77));
  int band = -1;
  z->ProbSkin3(quantised.data(), probability, band);
  EXPECT_EQ(band, 0);
  EXPECT_EQ(cv::countNonZero(probability != 77), 0);
}

// A scaled 100 x 100 face box (s = 2) over a bright flat luma plane, all confident skin.
class Spots : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pts = skin_test::syntheticFace(100, 100, 120);
    int box[4] = {0, 199, 0, 199}, o = 0;
    ASSERT_TRUE(d->Init_Capture(200, 200, 120, o, pts.data(), box));
    luma.assign(kBox * kBox, 200);
  }
  // The scaled box, whose samples the capture planes hold row by row: columns and rows 0 .. 98.
  static constexpr int kBox = 99;
  std::vector<int> run(int n) {
    cv::Mat prob(100, 100, CV_8UC1, cv::Scalar(255)), mask(100, 100, CV_8UC1, cv::Scalar(255));
    std::vector<int> list(200, -1);
    d->Detect_Spot(prob, n, mask, luma.data(), list.data());
    list.resize(std::find(list.begin(), list.end(), 0) - list.begin());
    return list;
  }
  void dark(int x, int y, uint8_t v) { luma[y * kBox + x] = v; }
  std::unique_ptr<SKINDETECTBLOCK> d = std::make_unique<SKINDETECTBLOCK>();
  std::vector<uint8_t> luma;
};

TEST_F(Spots, DarkPixelsBecomeSpotsOnlyWhenShortAndDarkEnough) {
  EXPECT_TRUE(run(20).empty());
  dark(30, 40, 100);  // a single dark pixel: an outline of one pixel
  EXPECT_EQ(run(2), (std::vector<int>{61, 81}));
  EXPECT_TRUE(run(1).empty());
  // A 3 x 3 blemish has an outline of 8 pixels (its centre is eroded away); the darkest outline
  // pixel is the spot, the first one walked on ties.
  for (int y = 59; y <= 61; ++y) {
    for (int x = 59; x <= 61; ++x) dark(x, y, 120);
  }
  EXPECT_EQ(run(9), (std::vector<int>{61, 81, 119, 119}));
  dark(61, 60, 100);
  dark(60, 60, 90);
  EXPECT_EQ(run(9), (std::vector<int>{61, 81, 123, 121}));
  EXPECT_EQ(run(8), (std::vector<int>{61, 81}));
  // Darker than the neighbourhood mean by 12 is no candidate, by 13 it is.
  luma.assign(kBox * kBox, 200);
  dark(50, 50, 184);  // mean (24 * 200 + 184) / 25 = 199.36: d = 15
  EXPECT_EQ(run(5), (std::vector<int>{101, 101}));
  luma.assign(kBox * kBox, 200);
  dark(50, 50, 187);  // mean 199.48: d = 12
  EXPECT_TRUE(run(5).empty());
}

// Painted faces: detection keeps the cheeks as skin and drops the eyes, on both roads.
TEST(SkinDetect, PaintedFaceOnBothRoads) {
  cv::setNumThreads(0);
  Nv21 frame(320, 320, 60, 128, 128);
  auto pts = skin_test::syntheticFace(160, 170, 200);
  skin_test::paintFace(frame, pts, 170, 150, 110, 1);
  int box[4] = {60, 259, 60, 299};  // 200 x 240
  const int boxW = 200, boxH = 240;
  auto at = [&](const std::vector<uint8_t>& m, const strGQFaceKeyPoint& p) {
    return m[(p.y - box[2]) * boxW + (p.x - box[0])];
  };
  const strGQFaceKeyPoint cheek{(pts[27].x + pts[16].x) / 2, (pts[27].y + pts[16].y) / 2};
  const strGQFaceKeyPoint eye{(pts[6].x + pts[8].x) / 2, (pts[7].y + pts[9].y) / 2};
  {
    auto d = std::make_unique<SKINDETECTBLOCK>();
    std::vector<uint8_t> mask(boxW * boxH, 7), weights(boxW * boxH, 7);
    int meanV = -1;
    ASSERT_TRUE(d->Run_SkinDetect_Preview(frame.data(), 320, 320, 200, 1, pts.data(), mask.data(), box,
                                          weights.data(), meanV, true, nullptr));
    EXPECT_NEAR(meanV, 150, 5);  // the sampling box also catches some lip
    EXPECT_GT(at(mask, cheek), 200);
    EXPECT_LT(at(mask, eye), 120);
    EXPECT_GT(at(weights, cheek), 200);
  }
  {
    auto d = std::make_unique<SKINDETECTBLOCK>();
    std::vector<uint8_t> mask(boxW * boxH, 7);
    cv::Mat prob;
    int spots[200];
    int band = -1;
    ASSERT_TRUE(d->Run_SkinDetect(frame.data(), 320, 320, 200, 1, pts.data(), mask.data(), prob, box, spots,
                                  band, 2));
    EXPECT_TRUE(band == 4 || band == 5) << band;  // luma 170 +- 12 lies in bands 4 and 5
    EXPECT_GT(at(mask, cheek), 200);
    EXPECT_LT(at(mask, eye), 60);
    EXPECT_EQ(prob.rows, 160);
  }
}

// The preview skin range's vector row against its plain definition: lumas, chroma pairs and
// edges on either side of every limit, pairs 2, 4 and 8 bytes apart, and row spans that start at
// several columns and leave every remainder of the lane count.
TEST(SkinDetect, PreviewRangeRowMatchesItsDefinition) {
  std::mt19937 random(11);
  auto bytes = [&](size_t n, int lo, int hi) {
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v) b = static_cast<uint8_t>(lo + static_cast<int>(random() % (hi - lo + 1)));
    return v;
  };
  const lumesse::SkinRange range{60, 150, 140, 170, 95, 125};
  for (const int step : {2, 4, 8}) {
    for (int x0 = 1; x0 <= 4; ++x0) {
      for (int n = 0; n <= 70; ++n) {
        const int width = x0 + n + 1;
        // Luma around minLuma and lumaCap with edges of every strength; pairs around both windows.
        const auto up = bytes(width, 40, 200), mid = bytes(width, 55, 160), down = bytes(width, 40, 200);
        const auto e = bytes(width, 0, 255);
        std::vector<uint8_t> pairs(static_cast<size_t>(step) * width);
        for (size_t i = 0; i < pairs.size(); i += 2) {
          pairs[i] = static_cast<uint8_t>(135 + random() % 41);
          pairs[i + 1] = static_cast<uint8_t>(90 + random() % 41);
        }
        const auto before = bytes(width, 0, 255);
        std::vector<uint8_t> vector = before, plain = before;
        lumesse::skinRangeRow(up.data(), mid.data(), down.data(), e.data(), pairs.data(), step, range, x0,
                              x0 + n, vector.data());
        lumesse::skinRangeRowPlain(up.data(), mid.data(), down.data(), e.data(), pairs.data(), step, range,
                                   x0, x0 + n, plain.data());
        ASSERT_EQ(vector, plain) << step << " " << x0 << " " << n;
      }
    }
  }
}

// A face box thinner than one scaled pixel would reach OpenCV with empty images: it is refused and
// nothing is written.
TEST(SkinDetect, BoxThinnerThanOneScaledPixelIsRefused) {
  cv::setNumThreads(0);
  Nv21 frame(320, 320, 150, 150, 110);
  auto pts = skin_test::syntheticFace(160, 170, 200);
  int box[4] = {60, 259, 100, 100};
  std::vector<uint8_t> mask(200, 7), weights(200, 7);
  int meanV = -1, band = -1, spots[200] = {-1};
  cv::Mat prob;
  auto d = std::make_unique<SKINDETECTBLOCK>();
  EXPECT_FALSE(d->Run_SkinDetect_Preview(frame.data(), 320, 320, 200, 1, pts.data(), mask.data(), box,
                                         weights.data(), meanV, true, nullptr));
  EXPECT_FALSE(
      d->Run_SkinDetect(frame.data(), 320, 320, 200, 1, pts.data(), mask.data(), prob, box, spots, band, 2));
  EXPECT_EQ(meanV, -1);
  EXPECT_EQ(band, -1);
  EXPECT_TRUE(prob.empty());
  EXPECT_TRUE(std::all_of(mask.begin(), mask.end(), [](uint8_t v) { return v == 7; }));
  // Eight columns at scale 8 that start on a multiple of 8 are one scaled pixel of the mask but hold
  // no column of the scaled box [roiLeft, roiRight).
  int narrow[4] = {40, 47, 40, 87};
  EXPECT_FALSE(d->Run_SkinDetect_Preview(frame.data(), 320, 320, 500, 1, pts.data(), mask.data(), narrow,
                                         weights.data(), meanV, true, nullptr));
  EXPECT_EQ(meanV, -1);
}

// In a frame of odd height the last row has no chroma row within w * h * 3 / 2 bytes: the sampling
// box takes no sample there.
TEST(SkinDetect, SamplingBoxSkipsARowWithoutChroma) {
  const int w = 64, h = 63;
  lumesse::testing::GuardedPlane frame(static_cast<size_t>(w) * h * 3 / 2, 90);
  auto pts = skin_test::syntheticFace(32, 30, 40);
  int box[4] = {0, 63, 0, 62}, o = 0;
  auto d = std::make_unique<SKINDETECTBLOCK>();
  ASSERT_TRUE(d->Init_Preview(w, h, 100, o, pts.data(), box));
  int meanY = -1, meanV = -1, meanU = -1, minY = -1;
  d->CalAvr_box(0, w, h - 1, h, 5, frame.data(), meanY, meanV, meanU, minY);
  EXPECT_EQ(meanY, 0);
  EXPECT_EQ(minY, 80);
  d->CalAvr_box(0, w, h - 3, h, 1, frame.data(), meanY, meanV, meanU, minY);  // row 60 alone
  EXPECT_EQ(meanY, 90);
  EXPECT_EQ(meanV, 90);
}

}  // namespace

namespace {

TEST_F(Spots, SmallNonSkinHolesAreFilled) {
  cv::Mat plane(100, 100, CV_8UC1, cv::Scalar(255));
  plane(cv::Rect(30, 30, 2, 2)).setTo(0);    // outline of 4 pixels
  plane(cv::Rect(60, 60, 20, 20)).setTo(0);  // outline of 76 pixels
  d->DelSmall(plane, 20);
  EXPECT_EQ(cv::countNonZero(plane(cv::Rect(30, 30, 2, 2))), 4);
  EXPECT_EQ(cv::countNonZero(plane(cv::Rect(61, 61, 18, 18))), 0);
}

// The darkness window reaches k / 2 + 1 rows and columns back and k / 2 on: a k below -1 gives no
// window, whose far edge comes before its near one and may lie outside the box's tables, and every
// pixel's darkness is 0 (the same as for a window without pixels) instead of what lies around the
// tables.
TEST_F(Spots, DarknessWindowsThatEndBeforeTheyStartHaveNoPixels) {
  for (int i = 0; i < kBox * kBox; ++i) luma[i] = static_cast<uint8_t>(i * 37);
  cv::Mat mask(100, 100, CV_8UC1, cv::Scalar(255));
  EXPECT_GT(cv::countNonZero(d->Integral_degree(luma.data(), mask, 4, 128)), 0);
  for (int k : {-2, -3, -200, std::numeric_limits<int>::min()}) {
    const cv::Mat D = d->Integral_degree(luma.data(), mask, k, 128);
    ASSERT_EQ(D.size(), cv::Size(kBox, kBox)) << k;
    EXPECT_EQ(cv::countNonZero(D), 0) << k;
  }
}

// The colour means sample a grid from the box's corner every step * s pixels: a box that reaches
// beyond the frame gives the means of the grid's points in the frame, and a step below 1 has no
// point (no sample: means 0 and the darkest luma 80).
TEST_F(Spots, ColourMeansSampleOnlyTheFramesPoints) {
  lumesse::testing::GuardedPlane frame(200 * 300, 0);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(40 + i * 7 % 200);
  struct Case {
    int x0, x1, y0, y1, step;  // as given
    int fx0, fx1, fy0, fy1;    // the same grid's points in the frame
  };
  const Case cases[] = {{-7, 20, -3, 30, 5, 3, 20, 7, 30},
                        {190, 100000, 150, 100000, 5, 190, 200, 150, 200},
                        {-1000001, -5, 0, 30, 1, 0, 0, 0, 30}};
  for (const Case& c : cases) {
    int m[4], f[4];
    d->CalAvr_box(c.x0, c.x1, c.y0, c.y1, c.step, frame.data(), m[0], m[1], m[2], m[3]);
    d->CalAvr_box(c.fx0, c.fx1, c.fy0, c.fy1, c.step, frame.data(), f[0], f[1], f[2], f[3]);
    EXPECT_TRUE(std::equal(m, m + 4, f)) << c.x0 << " " << c.y0;
  }
  for (int step : {0, -1, -5}) {
    int m[4] = {-1, -1, -1, -1};
    d->CalAvr_box(0, 200, 0, 200, step, frame.data(), m[0], m[1], m[2], m[3]);
    EXPECT_EQ((std::vector<int>(m, m + 4)), (std::vector<int>{0, 0, 0, 80})) << step;
  }
}

// The packed quantisers sample the same pixels and count nothing.
TEST_F(Spots, PackedQuantisersSampleWithoutCounting) {
  std::vector<uint8_t> packed3(200 * 200 * 3), packed2(200 * 200 * 2), q(100 * 100 * 3), y(100 * 100);
  // Scaled pixel (10, 20) samples frame pixel (21, 41).
  const size_t p = 41 * 200 + 21;
  packed3[3 * p] = 200, packed3[3 * p + 1] = 150, packed3[3 * p + 2] = 100;
  d->skinHist[1][1][1] = 5;
  d->ResizeQuantizYUV444(packed3.data(), q.data(), y.data());
  const size_t g = 20 * kBox + 10;
  EXPECT_EQ(y[g], 200);
  EXPECT_EQ(std::vector<uint8_t>(q.begin() + 3 * g, q.begin() + 3 * g + 3),
            (std::vector<uint8_t>{6, 37, 25}));
  // Two bytes per pixel: luma at 2p, chroma bytes 1 and 3 of the group of the even pixel pair.
  packed2[2 * p] = 90;
  const size_t group = 4 * (21 / 2 + (41 / 2) * 200);
  packed2[group + 1] = 160, packed2[group + 3] = 120;
  d->ResizeQuantizYUV422(packed2.data(), q.data(), y.data());
  EXPECT_EQ(y[g], 90);
  EXPECT_EQ(std::vector<uint8_t>(q.begin() + 3 * g, q.begin() + 3 * g + 3),
            (std::vector<uint8_t>{2, 40, 30}));
  EXPECT_EQ(d->skinHist[1][1][1], 5);
}

}  // namespace

namespace {

// Detection of a painted face whose box reaches the frame's edges, in every orientation and at
// each preview scale: the preview masks do not depend on what the scratch held, and the capture
// mask comes out the same from a reused detector.
TEST(SkinDetect, MasksAtTheFrameEdgesDoNotDependOnEarlierContents) {
  cv::setNumThreads(0);
  struct Case {
    int width, height, faceSize, box[4];
  };
  const Case cases[] = {
      {240, 280, 200, {0, 239, 0, 279}},  // the whole frame, scale 2
      {250, 270, 230, {2, 249, 6, 269}},  // odd-sized frame, box at its right and bottom edges, scale 4
      {520, 560, 470, {0, 519, 0, 559}},  // scale 8
      {242, 282, 190, {1, 240, 3, 274}},  // box starting on odd columns and rows
      {401, 421, 340, {3, 398, 1, 420}},  // capture scale 3, odd frame
      {600, 640, 560, {0, 599, 0, 639}},  // capture scale 5
  };
  for (const Case& c : cases) {
    for (int o = 0; o < 4; ++o) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " orientation " << o);
      auto pts = skin_test::syntheticFace(c.width / 2.0, c.height / 2.0 + 5, c.faceSize * 0.85, o, c.width,
                                          c.height);
      Nv21 frame(c.width, c.height, 60, 128, 128);
      skin_test::paintFace(frame, pts, 170, 150, 110, 3);
      const int boxW = c.box[1] - c.box[0] + 1, boxH = c.box[3] - c.box[2] + 1;
      std::vector<uint8_t> masks[2], weights[2];
      bool ok[2];
      for (int fill = 0; fill < 2; ++fill) {
        auto d = std::make_unique<SKINDETECTBLOCK>();
        std::vector<uint8_t> scratch(3 * static_cast<size_t>(c.width) * c.height, fill ? 255 : 0);
        masks[fill].assign(static_cast<size_t>(boxW) * boxH, 7);
        weights[fill].assign(static_cast<size_t>(boxW) * boxH, 7);
        int box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
        int meanV = 0;
        ok[fill] = d->Run_SkinDetect_Preview(frame.data(), c.width, c.height, c.faceSize, o, pts.data(),
                                             masks[fill].data(), box, weights[fill].data(), meanV, true,
                                             scratch.data());
      }
      // Every box lies inside its frame: a detector that refused them would leave both masks as
      // they were, equal.
      ASSERT_TRUE(ok[0] && ok[1]);
      EXPECT_TRUE(masks[0] == masks[1]);
      EXPECT_TRUE(weights[0] == weights[1]);

      auto d = std::make_unique<SKINDETECTBLOCK>();
      std::vector<uint8_t> capture[2];
      for (int run = 0; run < 2; ++run) {
        capture[run].assign(static_cast<size_t>(boxW) * boxH, run ? 255 : 0);
        cv::Mat prob(c.height, c.width, CV_8UC1, cv::Scalar(run ? 255 : 0));
        int spots[200] = {};
        int band = 0;
        int box[4] = {c.box[0], c.box[1], c.box[2], c.box[3]};
        ok[run] = d->Run_SkinDetect(frame.data(), c.width, c.height, c.faceSize, o, pts.data(),
                                    capture[run].data(), prob, box, spots, band, 2);
      }
      ASSERT_TRUE(ok[0] && ok[1]);
      EXPECT_TRUE(capture[0] == capture[1]);
    }
  }
}

}  // namespace

/*
 * Checks histogram equalisation, mean and median filters, and difference and sharpness measures on
 * planes whose results can be worked out by hand, with OpenCV as a second opinion for the median.
 * The tests concentrate on limits: constant or empty input, windows cut by the edge, and sums too
 * large for 32 bits. Where a filter leaves its border alone, a pre-filled output or a comparison
 * of the inner part accounts for it.
 */
#include "Landmark_Tracker/image_process/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;
using lumesse::testing::GuardedPlane;

TEST(HistogramEqualisation, ConstantAndSmallCases) {
  std::vector<uint8_t> flat(50, 77), out(50);
  __Histo_equalize(flat.data(), out.data(), 50);
  EXPECT_EQ(out, std::vector<uint8_t>(50, 255));
  __Histo_equalizeDark(flat.data(), out.data(), 50, 9);
  EXPECT_EQ(out, std::vector<uint8_t>(50, 255));

  std::vector<uint8_t> bright(20, 150), back(20);
  bright[3] = 255;
  __Histo_equalizeBack(bright.data(), back.data(), 20);
  EXPECT_EQ(back, bright);
  // The two tens share one output, the darker greys are spread upwards (10 to 100, 20 to 150), and
  // 200 stays as it is.
  std::vector<uint8_t> mixed = {10, 10, 20, 200}, spread(4);
  __Histo_equalizeBack(mixed.data(), spread.data(), 4);
  EXPECT_EQ(spread, (std::vector<uint8_t>{100, 100, 150, 200}));
}

TEST(HistogramEqualisation, CameraSizedImageNeedsMoreThan32Bits) {
  // 12 megapixels: cum * 255 passes 2^31; half the pixels dark gives 255 / 2 = 127 for them.
  const int n = 4000 * 3000;
  std::vector<uint8_t> src(n, 200), dst(n);
  std::fill(src.begin(), src.begin() + n / 2, 0);
  __Histo_equalize(src.data(), dst.data(), n);
  // The dark half's product, 6,000,000 * 255 = 1,530,000,000, still fits a signed 32-bit int. The
  // full count gives 3,060,000,000, which does not, so the check of the last pixel is the one that
  // catches a narrow product.
  EXPECT_EQ(dst[0], 127);
  EXPECT_EQ(dst[n - 1], 255);
}

TEST(HistogramEqualisation, SmallInPlaceVariant) {
  std::vector<uint8_t> a(64, 30), b(100, 30), empty;
  he_small(a.data(), 8, 8);
  he_small(b.data(), 10, 10);
  EXPECT_EQ(a, std::vector<uint8_t>(64, 255));
  // 66846720 / 100 truncates to 668467, and 100 times that is 20 short of 255 << 18, so the shift
  // yields 254. With 64 pixels the division is exact and 255 survives.
  EXPECT_EQ(b, std::vector<uint8_t>(100, 254));  // factor (255 << 18) / 100 truncates
  // With no pixels the factor would divide by zero; the call only has to return.
  he_small(empty.data(), 0, 0);
}

TEST(MeanFilter, ClippedWindowsAtTheEdges) {
  const int w = 6, h = 4;
  std::vector<uint8_t> src(w * h, 0), dst(w * h);
  std::fill(src.begin(), src.begin() + w, 90);
  __Mean_filter(src.data(), dst.data(), w, h, 3);
  for (int c = 1; c < w - 1; ++c) {
    // The sum is divided by the pixels actually inside the plane: 3 * 90 / 6 = 45 in row 0, but 3
    // * 90 / 9 = 30 in row 1.
    EXPECT_EQ(dst[c], 45);
    EXPECT_EQ(dst[w + c], 30);
    EXPECT_EQ(dst[2 * w + c], 0);
  }
  EXPECT_EQ(dst[0], 45);  // corner: four pixels, two of them 90
}

// A window of more than 2^32 / 255 bright pixels (a large photograph and a wide box) sums beyond 32
// bits: the mean is still that of its pixels.
TEST(MeanFilter, WindowsWhoseSumsPass32Bits) {
  const int w = 4200, h = 4100;
  std::vector<uint8_t> src(static_cast<size_t>(w) * h, 255), dst(src.size(), 0);
  // Half the window is 4200, so every window covers the whole plane: 17,220,000 * 255 =
  // 4,391,100,000, above 2^32.
  __Mean_filter(src.data(), dst.data(), w, h, 2 * w + 1);
  EXPECT_EQ(std::count(dst.begin(), dst.end(), 255), static_cast<std::ptrdiff_t>(dst.size()));
}

TEST(MedianFilter, RemovesASpeckAndLeavesTheBorder) {
  const int w = 7, h = 6;
  std::vector<uint8_t> src(w * h, 20), dst(w * h, 0xEE);
  src[3 * w + 3] = 250;
  __Median_filter(src.data(), dst.data(), w, h, 3);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const bool border = r == 0 || c == 0 || r == h - 1 || c == w - 1;
      EXPECT_EQ(dst[r * w + c], border ? 0xEE : 20) << c << "," << r;
    }
}

TEST(MedianFilter, InnerPixelsAgreeWithOpenCv) {
  cv::Mat src(31, 45, CV_8UC1);
  fillPattern(src.data, src.total(), 11);
  for (int k : {3, 5}) {
    cv::Mat expected, dst(src.size(), CV_8UC1, cv::Scalar(0));
    cv::medianBlur(src, expected, k);
    __Median_filter(src.data, dst.data, src.cols, src.rows, k);
    const int half = k / 2;
    // OpenCV also fills the border, which __Median_filter leaves unwritten, so only pixels with a
    // full window are compared.
    const cv::Rect inner(half, half, src.cols - 2 * half, src.rows - 2 * half);
    EXPECT_EQ(cv::norm(dst(inner), expected(inner), cv::NORM_INF), 0.0) << k;
  }
}

TEST(MedianFilter, EvenWindowStaysInsideThePlane) {
  // k = 4: the window runs from one row above to two below; rows and columns whose window would
  // leave the plane are not written, and nothing is read past it (the plane ends at a guard page).
  const int w = 9, h = 8, k = 4;
  GuardedPlane src(w * h);
  fillPattern(src.data(), src.size(), 12);
  std::vector<uint8_t> dst(w * h, 0xEE);
  __Median_filter(src.data(), dst.data(), w, h, k);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const bool inside = r >= 1 && r + 2 <= h - 1 && c >= 1 && c + 2 <= w - 1;
      if (!inside) {
        EXPECT_EQ(dst[r * w + c], 0xEE) << c << "," << r;
        continue;
      }
      std::vector<uint8_t> win;
      for (int y = r - 1; y <= r + 2; ++y)
        for (int x = c - 1; x <= c + 2; ++x) win.push_back(src[y * w + x]);
      std::sort(win.begin(), win.end());
      // Sixteen values have no single middle; the expected one is the upper of the two, the ninth
      // smallest.
      EXPECT_EQ(dst[r * w + c], win[8]) << c << "," << r;
    }
}

TEST(DifferenceAndSharpness, WorkedCases) {
  // Each pixel becomes its absolute difference from the right neighbour, and the last becomes 0.
  // The row is overwritten in place, so a neighbour must be read before it is replaced.
  std::vector<uint8_t> row = {10, 30, 25, 25, 0}, expected = {20, 5, 0, 25, 0};
  image2diffimage(row.data(), 5, 1);
  EXPECT_EQ(row, expected);

  const int w = 8, h = 5;
  std::vector<uint8_t> flat(w * h, 128), step(w * h, 0);
  EXPECT_EQ(ipf_ApplyFilter(flat.data(), w, h, 0), 0);
  for (int r = 0; r < h; ++r)
    for (int c = w / 2; c < w; ++c) step[r * w + c] = 255;
  // Each row contributes 1020 = 4 * 255 in the two columns beside the step, and the top and bottom
  // rows count too: 5 * 2 * 1020 = 10200.
  EXPECT_EQ(ipf_ApplyFilter(step.data(), w, h, 3), h * 2 * 1020);
}

}  // namespace

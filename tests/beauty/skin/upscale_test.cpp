#include "beauty/skin/upscale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using Upscaler = void (*)(const cv::Mat&, cv::Mat&);

cv::Mat run(Upscaler f, const cv::Mat& src, int factor) {
  cv::Mat dst(src.rows * factor, src.cols * factor, CV_8UC1, cv::Scalar(77));
  f(src, dst);
  return dst;
}

std::vector<uint8_t> bytes(const cv::Mat& m) { return std::vector<uint8_t>(m.datastart, m.dataend); }

TEST(Upscale, TwoByTwoWorkedExample) {
  const cv::Mat src = (cv::Mat_<uint8_t>(2, 2) << 0, 255, 255, 0);
  const std::vector<uint8_t> grid = {0, 127, 255, 255, 127, 127, 127, 127, 255, 127, 0, 0, 255, 127, 0, 0};
  for (Upscaler f : {upscale_BiNN_x4x1, upscale_BiNN_x4x1_C}) EXPECT_EQ(bytes(run(f, src, 2)), grid);
  // Factors 4 and 8: each grid value as a 2 x 2 or a 4 x 4 block.
  const struct {
    Upscaler vector, plain;
    int factor;
  } larger[] = {{upscale_BiNN_x4x4, upscale_BiNN_x4x4_C, 4}, {upscale_BiNN_x4x16, upscale_BiNN_x4x16_C, 8}};
  for (const auto& u : larger) {
    const int side = 2 * u.factor, block = u.factor / 2;
    std::vector<uint8_t> blocks(side * side);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) blocks[y * side + x] = grid[(y / block) * 4 + x / block];
    }
    for (Upscaler f : {u.vector, u.plain}) EXPECT_EQ(bytes(run(f, src, u.factor)), blocks) << u.factor;
  }
}

TEST(Upscale, FloorAveragesAndOneRowSource) {
  const cv::Mat src = (cv::Mat_<uint8_t>(1, 3) << 1, 2, 255);
  const cv::Mat twice = run(upscale_BiNN_x4x1_C, src, 2);
  const std::vector<uint8_t> row = {1, 1, 2, 128, 255, 255};
  EXPECT_EQ(std::vector<uint8_t>(twice.ptr(0), twice.ptr(0) + 6), row);
  EXPECT_EQ(std::vector<uint8_t>(twice.ptr(1), twice.ptr(1) + 6), row);  // the last row repeats
  const cv::Mat high = (cv::Mat_<uint8_t>(1, 2) << 254, 255);
  EXPECT_EQ(run(upscale_BiNN_x4x1_C, high, 2).at<uint8_t>(0, 1), 254);
}

// The vector entry points equal their plain twins on odd sizes and both sides of the vector
// threshold; the source's last byte sits before an inaccessible page, so a read past it faults.
TEST(Upscale, VectorPathsEqualPlainTwins) {
  const struct {
    Upscaler vector, plain;
    int factor;
  } pairs[] = {{upscale_BiNN_x4x1, upscale_BiNN_x4x1_C, 2},
               {upscale_BiNN_x4x4, upscale_BiNN_x4x4_C, 4},
               {upscale_BiNN_x4x16, upscale_BiNN_x4x16_C, 8}};
  const cv::Size sizes[] = {{16, 4}, {17, 5}, {15, 4}, {16, 3}, {33, 9}, {47, 4}, {64, 31}, {1, 1}, {100, 7}};
  unsigned seed = 1;
  for (const auto& p : pairs) {
    for (const cv::Size s : sizes) {
      lumesse::testing::GuardedPlane plane(static_cast<size_t>(s.area()));
      lumesse::testing::fillPattern(plane.data(), plane.size(), seed++);
      const cv::Mat src(s.height, s.width, CV_8UC1, plane.data());
      EXPECT_EQ(bytes(run(p.vector, src, p.factor)), bytes(run(p.plain, src, p.factor)))
          << p.factor << " " << s;
    }
  }
  // A strided source (a sub-image) reads only its own columns.
  cv::Mat parent(9, 40, CV_8UC1);
  lumesse::testing::fillPattern(parent.data, parent.total(), 77);
  const cv::Mat sub = parent(cv::Rect(3, 2, 33, 7));
  EXPECT_EQ(bytes(run(upscale_BiNN_x4x4, sub, 4)), bytes(run(upscale_BiNN_x4x4_C, sub, 4)));
}

// A destination of another size than factor x the source, or not one continuous byte plane, is
// left as it is: nothing is written past a plane that is too small.
TEST(Upscale, DestinationOfAnotherSizeIsLeftAlone) {
  const struct {
    Upscaler f;
    int factor;
  } all[] = {{upscale_BiNN_x4x1, 2},   {upscale_BiNN_x4x1_C, 2}, {upscale_BiNN_x4x4, 4},
             {upscale_BiNN_x4x4_C, 4}, {upscale_BiNN_x4x16, 8},  {upscale_BiNN_x4x16_C, 8}};
  const cv::Mat src(5, 17, CV_8UC1, cv::Scalar(200));
  for (const auto& u : all) {
    const int rows = 5 * u.factor, cols = 17 * u.factor;
    for (const cv::Size size : {cv::Size(cols, rows - 1), cv::Size(cols - 1, rows)}) {
      lumesse::testing::GuardedPlane plane(static_cast<size_t>(size.area()), 9);
      cv::Mat dst(size, CV_8UC1, plane.data());
      u.f(src, dst);
      EXPECT_TRUE(std::all_of(plane.data(), plane.data() + plane.size(), [](uint8_t v) { return v == 9; }))
          << u.factor << " " << size;
    }
    cv::Mat parent(rows, cols + 3, CV_8UC1, cv::Scalar(9));
    cv::Mat strided = parent(cv::Rect(0, 0, cols, rows));
    u.f(src, strided);
    EXPECT_EQ(cv::countNonZero(parent != 9), 0) << u.factor;
  }
}

}  // namespace

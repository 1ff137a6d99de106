#include "beauty/skin/box_mean.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

// The means handed over row by row, from rows read through a function.
cv::Mat boxMeanOf(const cv::Mat& plane, const cv::Rect& r, int k) {
  cv::Mat out(r.height, r.width, CV_8UC1, cv::Scalar(77));
  int next = 0;
  lumesse::boxMeanRows([&](int y) { return plane.ptr(y); }, plane.cols, plane.rows, r.x, r.y, r.width,
                       r.height, k,
                       [&](int y, const uint8_t* means) {
                         EXPECT_EQ(y, next++);
                         std::copy(means, means + r.width, out.ptr(y));
                       });
  EXPECT_EQ(next, r.height);
  return out;
}

cv::Mat opencvBlurOf(const cv::Mat& plane, const cv::Rect& r, int k) {
  cv::Mat out;
  cv::blur(plane(r), out, cv::Size(k, k), cv::Point(-1, -1), cv::BORDER_REFLECT_101);
  return out;
}

bool same(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && cv::countNonZero(a != b) == 0;
}

// Every window sum 0 .. 255 k^2 can occur: one k x k block per sum, filled with 255s and the
// remainder, and the output at the block's centre sees exactly that block. Both OpenCV's blur and
// ours give the sum rounded to the nearest integer mean, floor((2 S + n) / 2n), for every sum.
TEST(BoxMean, EverySumRoundsToTheNearestMean) {
  for (int k : {3, 5, 7, 9, 11, 13, 15}) {
    const int n = k * k, largest = 255 * n;
    int blocks = 1;
    while (blocks * blocks <= largest) ++blocks;
    cv::Mat image = cv::Mat::zeros(blocks * k, blocks * k, CV_8UC1);
    for (int S = 0; S <= largest; ++S) {
      uint8_t* block = image.ptr(S / blocks * k) + S % blocks * k;
      for (int i = 0, rest = S; rest > 0; ++i, rest -= 255)
        block[i / k * image.step + i % k] = static_cast<uint8_t>(std::min(rest, 255));
    }
    const cv::Rect all(0, 0, image.cols, image.rows);
    const cv::Mat ours = boxMeanOf(image, all, k), theirs = opencvBlurOf(image, all, k);
    int wrong = 0;
    for (int S = 0; S <= largest; ++S) {
      const int y = S / blocks * k + k / 2, x = S % blocks * k + k / 2;
      const int mean = (2 * S + n) / (2 * n);
      wrong += theirs.at<uint8_t>(y, x) != mean || ours.at<uint8_t>(y, x) != mean;
    }
    EXPECT_EQ(wrong, 0) << "k " << k;
    EXPECT_TRUE(same(ours, theirs)) << "k " << k;
  }
}

// Against OpenCV's blur of the same region of interest, which reads the plane around the region and
// mirrors only at the plane's edges, with the plane in memory and read row by row: odd plane sizes
// (some narrower than the window's reach), rects touching each edge, the whole plane and inner
// rects; random, flat and striped pictures. The plane ends before an inaccessible page, so a read
// past it faults.
TEST(BoxMean, EqualsOpenCvBlurOfTheRegionOnEveryBorder) {
  const cv::Size sizes[] = {{1, 1},   {2, 3},   {5, 1},   {4, 7},   {13, 11}, {17, 19},
                            {31, 33}, {40, 23}, {67, 45}, {101, 9}, {9, 101}, {129, 37}};
  std::mt19937 random(5);
  for (const cv::Size s : sizes) {
    lumesse::testing::GuardedPlane storage(static_cast<size_t>(s.area()));
    const cv::Mat plane(s.height, s.width, CV_8UC1, storage.data());
    for (int picture = 0; picture < 4; ++picture) {
      for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
          const int v = picture == 0   ? static_cast<int>(random() % 256)
                        : picture == 1 ? 255
                        : picture == 2 ? ((x + y) % 2) * 255
                                       : (x % 3 == 0 ? 255 : 0);
          storage[static_cast<size_t>(y) * s.width + x] = static_cast<uint8_t>(v);
        }
      }
      const int w = s.width, h = s.height;
      const cv::Rect rects[] = {{0, 0, w, h},
                                {0, 0, (w + 1) / 2, (h + 1) / 2},
                                {w / 2, h / 2, w - w / 2, h - h / 2},
                                {w / 3, h / 4, std::max(w / 3, 1), std::max(h / 2, 1)},
                                {0, h / 3, w, std::max(h / 3, 1)},
                                {w / 4, 0, std::max(w / 2, 1), h},
                                {w - 1, h - 1, 1, 1}};
      for (int k : {1, 3, 9, 11, 15, 17}) {
        for (const cv::Rect& r : rects) {
          const cv::Mat theirs = opencvBlurOf(plane, r, k);
          EXPECT_TRUE(same(boxMeanOf(plane, r, k), theirs))
              << "plane " << s << " rect " << r << " k " << k << " picture " << picture;
        }
      }
    }
  }
}

}  // namespace

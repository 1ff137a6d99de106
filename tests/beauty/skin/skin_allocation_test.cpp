// Skin work that runs out of memory: no exception leaves the driver, and a filter whose row bands
// cannot get their buffers ends on the calling thread instead of on a band's.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/utility.hpp>
#include <vector>

#include "beauty/skin/color_trans.h"
#include "beauty/skin/skin_common.h"
#include "beauty/skin/skin_soften.h"
#include "common/parallel_bands.h"
#include "platform/log.h"
#include "skin_test_support.h"
#include "tests/support/failing_allocation.h"

namespace {

// While above 0, every allocation of exactly this size fails.
std::atomic<size_t> g_failSize{0};
// While above 0, the throwing allocation with this number, counted in g_counted from 1, fails;
// g_failed counts those that did.
std::atomic<int> g_failNth{0};
std::atomic<int> g_counted{0};
std::atomic<int> g_failed{0};

}  // namespace

bool lumesse::testing::allocationFails(std::size_t size, Allocation form) {
  if (g_failSize != 0 && size == g_failSize) return true;
  if (form != Allocation::kObject && form != Allocation::kArray) return false;
  // The image library's matrices take their pixels from malloc and then a record from new; when
  // that record cannot be made, the pixels are never freed. Its own failures are those of its
  // allocator (the public class's allocation tests make them), so its records are not failed here.
  if (form == Allocation::kObject && size == sizeof(cv::UMatData)) return false;
  if (g_failNth > 0 && ++g_counted == g_failNth) {
    ++g_failed;
    return true;
  }
  return false;
}

namespace {

using skin_test::Nv21;
using Face = std::array<strGQFaceKeyPoint, 35>;

// One face of jaw width `size` painted in the middle of a w x h frame, and its face block.
struct OneFace {
  OneFace(int w, int h, double size, unsigned seed) : original(w, h, 60, 128, 128) {
    faces = {skin_test::syntheticFace(w / 2, h / 2, size)};
    skin_test::paintFace(original, faces[0], 150, 150, 110, seed);
    block = skin_test::faceBlock(w, h, faces, keys);
  }
  OneFace(const OneFace&) = delete;
  OneFace& operator=(const OneFace&) = delete;

  Nv21 original;
  std::vector<Face> faces;
  std::vector<std::array<strGQFaceKeyPoint, 13>> keys;
  FaceInformation block{};
};

class SkinAllocation : public ::testing::Test {
 protected:
  void SetUp() override {
    cv::setNumThreads(0);
    threshold_ = lumesse::platform::logThreshold();
    lumesse::platform::setLogThreshold(lumesse::platform::kLogError + 1);
  }
  void TearDown() override {
    g_failSize = 0;
    g_failNth = 0;
    lumesse::platform::setLogThreshold(threshold_);
  }

 private:
  int threshold_ = 0;
};

// The row buffers of the colour shift's bands and of the recursive filter's horizontal bands fail:
// the shift reports it on the calling thread, and a capture ends with no exception.
TEST_F(SkinAllocation, BandsWithoutMemoryEndOnTheCallingThread) {
  if (lumesse::laneCount(2) < 2) GTEST_SKIP() << "one core: no band runs on another thread";
  const int w = 1280, h = 1400;
  OneFace face(w, h, 460, 3);
  int box[4] = {0, 0, 0, 0};
  int faceSize = 0;
  SkinSoften().cal_box(box, w, h, 1, kContourPointCount, face.faces[0].data(), faceSize);
  const size_t boxW = static_cast<size_t>(box[1] - box[0] + 1);
  ASSERT_GT(box[3] - box[2], 4 * lumesse::kMinBandRows);

  std::vector<uint8_t> mask(boxW * (box[3] - box[2] + 1), 200);
  Nv21 frame = face.original;
  g_failSize = boxW;  // a band's rows of the smoothed colour map
  EXPECT_THROW(lumesse::captureColourShift(frame.data(), w, h, 8, mask.data(), box, lumesse::kMaxBands),
               std::bad_alloc);
  frame = face.original;
  std::vector<uint8_t> work(frame.bytes.size());
  g_failSize = 32 * boxW * sizeof(int32_t);  // a band's row group of the recursive filter
  EXPECT_NO_THROW(SkinSoften().run_each(frame.data(), w, h, 1, &face.block, 8, 8, 8, 2, work.data()));
}

// Each allocation of a capture and of a preview frame fails in turn: no exception leaves the driver.
TEST_F(SkinAllocation, DriverKeepsEveryFailedAllocationInside) {
  const int w = 320, h = 240;
  OneFace face(w, h, 150, 5);
  const Nv21& original = face.original;
  FaceInformation& block = face.block;
  std::vector<uint8_t> work(original.bytes.size()), map(4 * original.bytes.size());
  const auto capture = [&](Nv21& frame) {
    SkinSoften().run_each(frame.data(), w, h, 1, &block, 8, 8, 8, 2, work.data());
  };
  const auto preview = [&](Nv21& frame) {
    SkinSoften().run_each_Preview(frame.data(), w, h, 1, &block, 8, 8, 2, work.data(), map.data());
  };
  for (const std::function<void(Nv21&)>& run :
       {std::function<void(Nv21&)>(capture), std::function<void(Nv21&)>(preview)}) {
    Nv21 first = original;
    run(first);  // made once, what stays for later calls
    ASSERT_NE(first.bytes, original.bytes);
    for (int n = 1; n < 10000; ++n) {
      SCOPED_TRACE(n);
      Nv21 frame = original;
      g_counted = 0;
      g_failed = 0;
      g_failNth = n;
      EXPECT_NO_THROW(run(frame));
      g_failNth = 0;
      if (g_failed == 0) break;
    }
  }
}

}  // namespace

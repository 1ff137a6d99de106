// Buffers that cannot be allocated: the run is refused and the frame is left as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <opencv2/core.hpp>
#include <vector>

#include "Landmark_Tracker/landmark/landmark_detect.h"
#include "api/Lumesse.h"
#include "api/face_block.h"
#include "api/velora_engine.h"
#include "common/parallel_bands.h"
#include "platform/log.h"
#include "tests/api/face_fixture.h"
#include "tests/api/portrait.h"
#include "tests/support/failing_allocation.h"
#include "tools/nv21/portrait_scenes.h"

namespace {

// While set, the library's non-throwing array allocations of this size or more fail, or, with
// g_exactSize, those of exactly this size.
std::atomic<size_t> g_failFrom{0};
std::atomic<bool> g_exactSize{false};
// While g_sizedNth is above 0, the single-object allocation of exactly g_sizedSize bytes with that
// number, counted in g_sizedCount from 1, throws.
std::atomic<size_t> g_sizedSize{0};
std::atomic<int> g_sizedNth{0};
std::atomic<int> g_sizedCount{0};
// While g_throwNth is above 0, the single-object allocation with that number, counted in g_counted
// from 1, throws; g_thrown counts those that did.
std::atomic<int> g_throwNth{0};
std::atomic<int> g_counted{0};
std::atomic<int> g_thrown{0};

}  // namespace

bool lumesse::testing::allocationFails(std::size_t size, Allocation form) {
  if (form == Allocation::kArrayNoThrow) {
    const size_t limit = g_failFrom.load();
    return limit != 0 && (g_exactSize ? size == limit : size >= limit);
  }
  if (form != Allocation::kObject) return false;
  if (g_sizedNth.load() > 0 && size == g_sizedSize.load() && ++g_sizedCount == g_sizedNth.load()) return true;
  if (g_throwNth.load() > 0 && ++g_counted == g_throwNth.load()) {
    ++g_thrown;
    return true;
  }
  return false;
}

namespace lumesse {
namespace {

// While it lives, counts the lines that the public class's last-resort catch writes.
class LastResortCount {
 public:
  LastResortCount() {
    lines_ = 0;
    platform::setLogSink(
        [](int, const char*, const char* text, void*) {
          if (std::strstr(text, "Internal failure") != nullptr) ++lines_;
        },
        nullptr);
  }
  ~LastResortCount() { platform::setLogSink(nullptr, nullptr); }
  int count() const { return lines_.load(); }

 private:
  static inline std::atomic<int> lines_{0};
};

TEST(AllocationFailure, EngineRefusesTheFrameWhenBuffersCannotBeMade) {
  constexpr int kWidth = 320, kHeight = 240;
  FaceBlock block;
  block.reset(kWidth, kHeight);
  strGQFaceLandMark& lm = block.info().landmarks[0];
  for (int i = 0; i < kContourPointCount; ++i) lm.points[i] = {100 + 3 * i, 80 + 2 * i};
  lm.numPoints = kContourPointCount;
  lm.view = kHeadPoseFrontal;
  block.info().numFaces = 1;
  const EffectLevels levels{5, 5, 5, 5, 5};

  CVeloraEngine engine;
  std::vector<uint8_t> frame(kWidth * kHeight * 3 / 2, 77);
  const std::vector<uint8_t> before = frame;
  g_failFrom = kWidth * kHeight;  // every frame-sized buffer
  EXPECT_FALSE(engine.runPreview(frame.data(), kWidth, kHeight, 1, &block.info(), levels));
  EXPECT_FALSE(engine.runCapture(frame.data(), kWidth, kHeight, 0, &block.info(), levels, true));
  g_failFrom = 0;
  EXPECT_EQ(frame, before);
  // Once memory is there again, the buffers are made on the next frame.
  EXPECT_TRUE(engine.runPreview(frame.data(), kWidth, kHeight, 1, &block.info(), levels));
}

TEST(AllocationFailure, StillLocatorsThatCannotBeMadeLeaveFewerLanes) {
  ASSERT_FALSE(testing::portrait().empty()) << "the Debian portrait is needed";
  if (laneCount(10) < 2) GTEST_SKIP() << "one core: a still has no further locators";
  // Each allocation of a locator's size during initialize() throws in turn (the model loading may
  // make some of the same size, which fail it). One that initialises all the same lost a locator:
  // the still's faces are then located on the lanes there are.
  const LastResortCount lastResort;
  const nv21::Frame source = nv21::fromBgr(testing::canvasWith(1280, 720, {{384, 60, 1.0}}));
  bool fewer = false;
  g_sizedSize = sizeof(CGQInterfaceLandMarkDetect);
  for (int n = 1; !fewer; ++n) {
    SCOPED_TRACE(::testing::Message() << "allocation " << n);
    Lumesse lumesse;
    g_sizedCount = 0;
    g_sizedNth = n;
    const bool initialised = lumesse.initialize();
    g_sizedNth = 0;
    if (g_sizedCount < n) break;
    if (!initialised) continue;
    fewer = true;
    ASSERT_TRUE(lumesse.setCapture(1280, 720, 1));
    for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), 5);
    nv21::Frame frame = source;
    EXPECT_TRUE(lumesse.runCapture(frame.data()));
    EXPECT_NE(frame.bytes, source.bytes);
  }
  EXPECT_TRUE(fewer) << "no locator allocation was made to fail";
  EXPECT_EQ(lastResort.count(), 0);
}

TEST(AllocationFailure, SetUpsWithoutMemoryNeverReachTheLastResortAndCanBeTriedAgain) {
  // Each allocation of initialize() and of setPreview() throws in turn; none may end in the public
  // class's last-resort catch, and the object serves once memory is there again.
  const LastResortCount lastResort;
  for (bool preview : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << (preview ? "setPreview" : "initialize") << ", allocation " << n);
      Lumesse lumesse;
      g_counted = 0;
      g_thrown = 0;
      g_throwNth = n;
      const bool done = preview ? lumesse.setPreview(640, 480) : lumesse.initialize();
      g_throwNth = 0;
      if (g_thrown == 0) {
        EXPECT_TRUE(done);
        break;
      }
      if (!done) {
        EXPECT_TRUE(preview ? lumesse.setPreview(640, 480) : lumesse.initialize());
      }
    }
  }
  EXPECT_EQ(lastResort.count(), 0);
}

TEST(AllocationFailure, FramesWithoutMemoryForTheSearchAreRefusedWithTheirOwnMessage) {
  // Each allocation of a still's search throws in turn, and then each of the first eight preview
  // frames of a fresh tracker (the frames in which the face is found and gets its landmarks): no
  // frame may end in the public class's last-resort catch or be changed, and the object serves once
  // memory is there again. The levels are off, so that only the searches run. The preview searches
  // make no allocation that can throw, so their half fails none; it stays for one that may come.
  ASSERT_FALSE(testing::portrait().empty()) << "the Debian portrait is needed";
  const LastResortCount lastResort;
  const nv21::Frame source = nv21::fromBgr(testing::canvasWith(1280, 720, {{384, 60, 1.0}}));
  Lumesse lumesse;
  ASSERT_TRUE(lumesse.initialize());
  ASSERT_TRUE(lumesse.setPreview(1280, 720));
  ASSERT_TRUE(lumesse.setCapture(1280, 720, 1));
  int failed[2] = {0, 0};
  for (bool preview : {false, true}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(::testing::Message() << (preview ? "preview" : "still") << ", allocation " << n);
      if (preview) {
        ASSERT_TRUE(lumesse.setPreview(1280, 720));
      }
      // The frames are copied before any allocation is made to fail.
      std::vector<nv21::Frame> frames(preview ? 8 : 1, source);
      g_counted = 0;
      g_thrown = 0;
      g_throwNth = n;
      for (nv21::Frame& frame : frames) {
        if (preview) {
          lumesse.runPreview(frame.data());
        } else {
          lumesse.runCapture(frame.data());
        }
      }
      g_throwNth = 0;
      for (const nv21::Frame& frame : frames) EXPECT_TRUE(frame.bytes == source.bytes);
      if (g_thrown == 0) break;
      ++failed[preview];
    }
  }
  EXPECT_GT(failed[0], 0) << "no allocation of the still's search was made to fail";
  EXPECT_EQ(lastResort.count(), 0);
  ASSERT_TRUE(lumesse.setPreview(1280, 720));
  for (int i = 0; i < 8; ++i) {
    nv21::Frame frame = source;
    ASSERT_TRUE(lumesse.runPreview(frame.data()));
  }
  EXPECT_EQ(lumesse.getPreviewFaceCount(), 1);
}

TEST(AllocationFailure, CaptureWarpsWithoutMemoryForTheirScheduleGiveTheSameBytes) {
  // Two pairs of faces whose eye regions overlap: the schedule puts each pair's faces in turn.
  constexpr int kWidth = 320, kHeight = 240;
  FaceBlock eyes, slim;
  eyes.reset(kWidth, kHeight);
  slim.reset(kWidth, kHeight);
  const int centres[4][2] = {{100, 60}, {125, 70}, {220, 170}, {235, 160}};
  for (int i = 0; i < 4; ++i) {
    testing::placeFace(eyes.info().landmarks[i], centres[i][0], centres[i][1]);
    // The slimmer is given faces without a direction, which it leaves alone: the image library
    // behind its warp does not free what it holds when an allocation throws inside it.
    testing::placeFace(slim.info().landmarks[i], centres[i][0], centres[i][1]);
    slim.info().landmarks[i].points[landmark::kUpperLipTop] =
        slim.info().landmarks[i].points[landmark::kNoseBridgeTop];
  }
  eyes.info().numFaces = slim.info().numFaces = 4;
  std::vector<uint8_t> source(kWidth * kHeight * 3 / 2);
  for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 37 % 251);
  CVeloraEngine engine;
  auto warp = [&](std::vector<uint8_t>& frame, std::vector<uint8_t>& work) {
    engine.runEyeEnlargeImage_capture(frame.data(), work.data(), kWidth, kHeight, 0, &eyes.info(), 8);
    engine.runFaceSlimmerImage_capture(frame.data(), work.data(), kWidth, kHeight, 0, &slim.info(), 8, true);
  };
  std::vector<uint8_t> expected = source, work(source.size());
  warp(expected, work);
  ASSERT_NE(expected, source);
  // Each allocation of the two calls throws in turn.
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> frame = source;
    g_counted = 0;
    g_thrown = 0;
    g_throwNth = n;
    EXPECT_NO_THROW(warp(frame, work));
    g_throwNth = 0;
    EXPECT_TRUE(frame == expected);
    if (g_thrown == 0) break;
  }
}

// The image library's matrix buffers, of which the one with number `failing` (counted from 1 over
// every thread) fails as the library's own allocator fails when memory runs out: with its exception.
class FailingMatAllocator : public cv::MatAllocator {
 public:
  mutable std::atomic<int> failing{0}, counted{0}, failed{0};

  cv::UMatData* allocate(int dims, const int* sizes, int type, void* data, size_t* step, cv::AccessFlag flags,
                         cv::UMatUsageFlags usage) const override {
    if (data == nullptr && failing.load() > 0 && ++counted == failing.load()) {
      ++failed;
      CV_Error(cv::Error::StsNoMem, "out of memory");
    }
    return cv::Mat::getStdAllocator()->allocate(dims, sizes, type, data, step, flags, usage);
  }
  bool allocate(cv::UMatData* u, cv::AccessFlag access, cv::UMatUsageFlags usage) const override {
    return cv::Mat::getStdAllocator()->allocate(u, access, usage);
  }
  void deallocate(cv::UMatData* u) const override { cv::Mat::getStdAllocator()->deallocate(u); }
};

TEST(AllocationFailure, CaptureSlimmingWhoseMatricesCannotBeMadeKeepsItsFacesAndItsThreads) {
  // Four faces slimmed at once, a lane each where there are cores; each matrix buffer of the still
  // fails in turn, whichever thread asks for it. No failure may end the process from a kept thread,
  // leave a lane running after its call, or reach the public class's last-resort catch: a face
  // whose slimming cannot be set up is left as it was, and the still is done.
  ASSERT_FALSE(testing::portrait().empty()) << "the Debian portrait is needed";
  const LastResortCount lastResort;
  const nv21::Frame source = nv21::fromBgr(scenes::faceGrid(1280, 720, 4, 2, 190));
  Lumesse lumesse;
  ASSERT_TRUE(lumesse.initialize());
  ASSERT_TRUE(lumesse.setCapture(1280, 720, 1));
  lumesse.setProperty(BEAUTY_FACE_SLIMMING, 5);
  nv21::Frame expected = source;
  ASSERT_TRUE(lumesse.runCapture(expected.data()));
  ASSERT_NE(expected.bytes, source.bytes);
  static FailingMatAllocator failing;
  cv::MatAllocator* const usual = cv::Mat::getDefaultAllocator();
  cv::Mat::setDefaultAllocator(&failing);
  int failed = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(::testing::Message() << "matrix " << n);
    nv21::Frame frame = source;
    failing.counted = 0;
    failing.failed = 0;
    failing.failing = n;
    EXPECT_TRUE(lumesse.runCapture(frame.data()));
    failing.failing = 0;
    if (failing.failed == 0) break;
    ++failed;
  }
  cv::Mat::setDefaultAllocator(usual);
  EXPECT_GT(failed, 4) << "too few matrices were made to fail";
  EXPECT_EQ(lastResort.count(), 0);
  nv21::Frame frame = source;
  ASSERT_TRUE(lumesse.runCapture(frame.data()));
  EXPECT_TRUE(frame.bytes == expected.bytes);
}

TEST(AllocationFailure, LumesseRefusesFramesWhoseWorkingCopiesOrBuffersCannotBeMade) {
  ASSERT_FALSE(testing::portrait().empty()) << "the Debian portrait is needed";
  const nv21::Frame source = nv21::fromBgr(testing::canvasWith(1280, 720, {{384, 60, 1.0}}));
  constexpr size_t kWorkingCopy = 960 * 540;     // the tracker's and the still's working planes
  constexpr size_t kFrame = 1280 * 720 * 3 / 2;  // the effects' work buffers
  Lumesse lumesse;
  ASSERT_TRUE(lumesse.initialize());
  ASSERT_TRUE(lumesse.setPreview(1280, 720));
  ASSERT_TRUE(lumesse.setCapture(1280, 720, 1));

  nv21::Frame frame = source;
  g_failFrom = kWorkingCopy;
  EXPECT_FALSE(lumesse.runPreview(frame.data()));
  EXPECT_FALSE(lumesse.runCapture(frame.data()));
  g_failFrom = 0;
  EXPECT_EQ(frame.bytes, source.bytes);

  for (int i = 0; i < 8 && lumesse.getPreviewFaceCount() < 1; ++i) {
    frame = source;
    ASSERT_TRUE(lumesse.runPreview(frame.data()));
  }
  ASSERT_EQ(lumesse.getPreviewFaceCount(), 1);
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), 5);
  frame = source;
  g_exactSize = true;
  g_failFrom = kFrame;
  EXPECT_FALSE(lumesse.runPreview(frame.data()));
  EXPECT_FALSE(lumesse.runCapture(frame.data()));
  g_failFrom = 0;
  g_exactSize = false;
  EXPECT_EQ(frame.bytes, source.bytes);
  EXPECT_TRUE(lumesse.runPreview(frame.data()));
  EXPECT_NE(frame.bytes, source.bytes);
}

}  // namespace
}  // namespace lumesse

// Two objects previewing on two threads at once: each gets the bytes it gets alone. A still whose
// faces are worked on at once: the bytes it gets on one core.
#include <gtest/gtest.h>
#include <sched.h>

#include <opencv2/core.hpp>
#include <thread>
#include <vector>

#include "api/Lumesse.h"
#include "tests/api/portrait.h"
#include "tools/nv21/portrait_scenes.h"

// Reading the JPEG goes through the image library's codec registry, whose own mutexes are taken
// in an order ThreadSanitizer flags; the library under test takes no lock.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "deadlock:libgdal.so\n";
}

namespace lumesse::testing {
namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 24;

// Every output frame of a preview run, from a fresh object.
std::vector<std::vector<unsigned char>> previewRun(const nv21::Frame& source) {
  std::vector<std::vector<unsigned char>> out;
  Lumesse lumesse;
  if (!lumesse.initialize() || !lumesse.setPreview(kWidth, kHeight)) return out;
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), 6);
  for (int i = 0; i < kFrames; ++i) {
    nv21::Frame f = source;
    lumesse.runPreview(f.data());
    out.push_back(f.bytes);
  }
  return out;
}

TEST(LumesseThreads, TwoObjectsPreviewOnTwoThreadsAtOnce) {
  ASSERT_FALSE(portrait().empty()) << "the Debian portrait is needed: " << kPortraitPath;
  cv::setNumThreads(0);
  const nv21::Frame upright = nv21::fromBgr(canvasWith(kWidth, kHeight, {{160, 60, 1.0, true}}));
  const nv21::Frame turned =
      nv21::fromBgr(nv21::turnedTo(canvasWith(kWidth, kHeight, {{160, 60, 1.0, true}}), 3));
  const auto aloneA = previewRun(upright);
  const auto aloneB = previewRun(turned);
  ASSERT_EQ(aloneA.size(), static_cast<size_t>(kFrames));
  ASSERT_NE(aloneA.back(), upright.bytes);  // the face was retouched

  std::vector<std::vector<unsigned char>> a, b;
  std::thread ta([&] { a = previewRun(upright); });
  std::thread tb([&] { b = previewRun(turned); });
  ta.join();
  tb.join();
  EXPECT_EQ(a, aloneA);
  EXPECT_EQ(b, aloneB);
}

// The landmarks of the ten faces are located at once by front ends that share one set of models,
// and the effects split their work over the cores; on one core all of it runs on the caller's thread.
TEST(LumesseThreads, TenFaceStillOnOneCoreAndOnSeveral) {
  ASSERT_FALSE(portrait().empty()) << "the Debian portrait is needed: " << kPortraitPath;
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  if (CPU_COUNT(&all) < 2) GTEST_SKIP() << "one core only";
  cv::setNumThreads(0);
  // The image library makes the objects behind its matrix expressions on first use, out of the
  // thread checker's sight: first used here, before any worker runs.
  const cv::Mat warm = cv::Mat::zeros(2, 2, CV_8UC1);
  const nv21::Frame source = nv21::fromBgr(scenes::faceGrid(1920, 1080, 10, 5, 190));
  Lumesse lumesse;
  ASSERT_TRUE(lumesse.initialize());
  ASSERT_TRUE(lumesse.setCapture(source.width, source.height, 1));
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), 8);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &all)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  nv21::Frame alone = source;
  const bool doneAlone = lumesse.runCapture(alone.data());
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  ASSERT_TRUE(doneAlone);
  nv21::Frame several = source;
  ASSERT_TRUE(lumesse.runCapture(several.data()));
  EXPECT_NE(alone.bytes, source.bytes);
  EXPECT_TRUE(several.bytes == alone.bytes);
}

}  // namespace
}  // namespace lumesse::testing

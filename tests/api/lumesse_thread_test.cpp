// Two objects previewing on two threads at once: each gets the bytes it gets alone.
#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <thread>
#include <vector>

#include "api/Lumesse.h"
#include "tests/api/portrait.h"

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

}  // namespace
}  // namespace lumesse::testing

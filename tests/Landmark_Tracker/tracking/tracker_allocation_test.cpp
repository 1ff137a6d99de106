// The tracker's set-up when one of its face-record stores cannot be allocated.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "Landmark_Tracker/tracking/face_tracking.h"
#include "platform/model_paths.h"

namespace {

// While g_failSize is set, the g_failAt-th allocation of exactly that size (counting from 1) fails.
std::atomic<size_t> g_failSize{0};
std::atomic<int> g_failAt{0};
std::atomic<int> g_seen{0};
std::atomic<int> g_failed{0};

}  // namespace

void* operator new(std::size_t size) {
  if (size != 0 && size == g_failSize.load() && ++g_seen == g_failAt.load()) {
    ++g_failed;
    throw std::bad_alloc();
  }
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
// The replacements pair malloc with free; g++ sees operator new in the free and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(TrackerAllocation, AStoreThatCannotBeMadeFailsTheSetUp) {
  // An odd capacity gives the stores' record arrays a size of their own; the published store's
  // comes first, then the current-pass store's and the scratch store's.
  constexpr int kFaces = 7;
  std::string fd = lumesse::platform::faceDetectorModelDir(), ld = lumesse::platform::landmarkModelDir();
  std::vector<unsigned char> frame(640 * 480, 90);
  for (int which : {2, 3}) {
    SCOPED_TRACE(which);
    CGQInterfaceTracking tracker;
    g_seen = 0;
    g_failed = 0;
    g_failAt = which;
    g_failSize = kFaces * sizeof(strGQFaceInfo);
    const bool ready =
        tracker.Init(kFaces, false, false, false, kLandmarkLevelContour, fd.data(), ld.data(), true);
    g_failSize = 0;
    ASSERT_EQ(g_failed.load(), 1) << "no store allocation was made to fail";
    EXPECT_FALSE(ready);
    EXPECT_EQ(tracker.RunTrackingWithLandmark(frame.data(), 640, 480, 140, 1000, 1, true), -1);
  }
}

}  // namespace

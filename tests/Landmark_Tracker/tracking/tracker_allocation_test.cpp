// The tracker when memory runs out: every allocation of its set-up is failed in turn, and the lookup
// of a free facial ID that its frames make needs none.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "Landmark_Tracker/tracking/face_tracking.h"
#include "platform/model_paths.h"
#include "tests/support/failing_allocation.h"

namespace {

// While g_failAt is above 0, the allocation with that number (counting from 1 in g_seen) fails.
std::atomic<int> g_failAt{0};
std::atomic<int> g_seen{0};
std::atomic<int> g_failed{0};

}  // namespace

bool lumesse::testing::allocationFails(std::size_t, Allocation) {
  if (g_failAt.load() <= 0 || ++g_seen != g_failAt.load()) return false;
  ++g_failed;
  return true;
}

namespace {

TEST(TrackerAllocation, AnAllocationThatFailsFailsTheSetUpWithoutAnException) {
  std::string fd = lumesse::platform::faceDetectorModelDir(), ld = lumesse::platform::landmarkModelDir();
  std::vector<unsigned char> frame(640 * 480, 90);
  int failures = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE(n);
    CGQInterfaceTracking tracker;
    g_seen = 0;
    g_failed = 0;
    g_failAt = n;
    bool ready = false;
    EXPECT_NO_THROW(
        ready = tracker.Init(3, false, false, false, kLandmarkLevelContour, fd.data(), ld.data(), true));
    g_failAt = 0;
    if (g_failed == 0) {
      // Beyond the last allocation of the set-up: it succeeds.
      EXPECT_TRUE(ready);
      break;
    }
    ++failures;
    EXPECT_FALSE(ready);
    EXPECT_EQ(tracker.RunTrackingWithLandmark(frame.data(), 640, 480, 140, 1000, 1, true), -1);
  }
  // The models, the detector, the landmark front end and the three stores.
  EXPECT_GT(failures, 100);
}

// Looking up a free facial ID, which the tracker does for every face it finds landmarks for, needs
// no memory: with every allocation failing it still answers, past a window of IDs too.
TEST(TrackerAllocation, AFreeFacialIdIsFoundWithoutMemory) {
  CGQInterfaceFaceInfo store;
  ASSERT_TRUE(store.Init(1000, false, false, false, kLandmarkLevelContour));
  for (int i = 0; i < 600; ++i) store.getFaceInfo(i)->facialID = 599 - i;
  store.getFaceInfo(700)->facialID = 601;
  for (int fail = 1; fail <= 3; ++fail) {
    g_seen = 0;
    g_failAt = fail;
    int id = -1;
    EXPECT_NO_THROW(id = store.getEmptyFacialID());
    g_failAt = 0;
    EXPECT_EQ(id, 600);
  }
}

}  // namespace

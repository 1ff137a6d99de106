/*
 * Checks how jobs with rectangular footprints are grouped into waves that may run together. The
 * first test fixes what counts as touching, and the later ones build on that rule. Expected waves
 * hold indices into the job list, in ascending order.
 */
#include "common/overlap_schedule.h"

#include <gtest/gtest.h>

namespace lumesse {
namespace {

using Waves = std::vector<std::vector<int>>;

TEST(OverlapSchedule, IntersectionCountsSharedEdgesAndIgnoresEmptyRects) {
  // Bounds are inclusive, so this square covers columns 0 to 9, and column 10 is its neighbour,
  // not an overlap.
  const FootprintRect a{0, 0, 9, 9};
  EXPECT_TRUE(intersects(a, {9, 9, 20, 20}));   // one shared corner pixel
  EXPECT_FALSE(intersects(a, {10, 0, 20, 9}));  // side by side
  EXPECT_FALSE(intersects(a, {5, 5, 4, 8}));    // empty
  EXPECT_TRUE(intersects(a.grown(1), {10, 0, 20, 9}));
}

TEST(OverlapSchedule, WavesKeepTouchingJobsApartAndInOrder) {
  struct Case {
    const char* name;
    std::vector<Footprint> jobs;
    int cap;
    Waves expected;
  };
  // The middle rectangle shares columns 90 to 99 with the left one and 200 to 210 with the right
  // one, which do not touch each other.
  const FootprintRect left{0, 0, 99, 99}, right{200, 0, 299, 99}, middle{90, 0, 210, 99};
  const FootprintRect far{1000, 1000, 1100, 1100};
  const std::vector<Case> cases = {
      {"disjoint run together", {{left}, {right}, {far}}, 10, {{0, 1, 2}}},
      {"a later toucher waits", {{left}, {right}, {middle}}, 10, {{0, 1}, {2}}},
      {"chain of three", {{left}, {middle}, {right}}, 10, {{0}, {1}, {2}}},
      // Job 2 touches job 1 only through its second rectangle (an eye region, say).
      {"any rectangle counts", {{left}, {far}, {right, {1050, 1050, 1060, 1060}}}, 10, {{0, 1}, {2}}},
      {"cap splits a wave", {{left}, {right}, {far}}, 2, {{0, 1}, {2}}},
      {"empty footprint touches nothing", {{left}, {}, {left}}, 10, {{0, 1}, {2}}},
      {"nothing to do", {}, 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scheduleWaves(c.jobs, c.cap), c.expected) << c.name;
  }
}

TEST(OverlapSchedule, TenIdenticalFacesRunOneAfterAnother) {
  const std::vector<Footprint> jobs(10, Footprint{{10, 10, 50, 50}});
  const Waves waves = scheduleWaves(jobs, 10);
  // The loop below indexes ten waves, so a wrong count has to stop the test here.
  ASSERT_EQ(waves.size(), 10u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(waves[i], std::vector<int>{i});
}

}  // namespace
}  // namespace lumesse

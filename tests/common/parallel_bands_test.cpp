#include "common/parallel_bands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "tests/support/failing_allocation.h"

namespace lumesse {
namespace {

// Allocations on a thread that sets this fail, as when memory runs out.
thread_local bool g_failAllocations = false;

}  // namespace

bool testing::allocationFails(std::size_t, Allocation) { return g_failAllocations; }

namespace {

TEST(BandBounds, EvenInnerCutsCoveringTheLines) {
  struct Case {
    int first, last, count;
    std::vector<int> bounds;
  };
  for (const Case& c :
       {Case{0, 99, 4, {0, 24, 50, 74, 100}}, Case{1, 10, 3, {1, 4, 6, 11}}, Case{0, 2, 4, {0, 2, 3}},
        Case{5, 5, 4, {5, 6}}, Case{-3, 4, 2, {-3, 0, 5}}, Case{7, 9, 1, {7, 10}}, Case{3, 2, 2, {}}}) {
    int bounds[kMaxBands + 1] = {};
    const int bands = bandBounds(c.first, c.last, c.count, bounds);
    EXPECT_EQ(std::vector<int>(bounds, bounds + (bands > 0 ? bands + 1 : 0)), c.bounds)
        << c.first << ".." << c.last << " in " << c.count;
  }
}

// Every line is handed out exactly once, whatever the cores.
TEST(ForEachBand, EveryLineOnce) {
  for (const auto& [first, last, minLines] :
       {std::tuple{0, 999, 128}, std::tuple{3, 300, 2}, std::tuple{10, 10, 1}, std::tuple{0, 50, 100}}) {
    std::vector<std::atomic<int>> seen(static_cast<size_t>(last + 1));
    forEachBand(first, last, minLines, [&](int a, int b) {
      for (int line = a; line <= b; ++line) seen[static_cast<size_t>(line)]++;
    });
    for (int line = 0; line <= last; ++line)
      EXPECT_EQ(seen[static_cast<size_t>(line)], line >= first ? 1 : 0);
  }
}

// Calls from several threads at once share the kept threads: each call's lines are handed out once,
// and a call returns only when its bands are done. (Run under ThreadSanitizer in CI.)
TEST(ForEachBand, CallsFromSeveralThreadsAtOnce) {
  constexpr int kCallers = 6, kLines = 640;
  std::vector<std::vector<int>> seen(kCallers, std::vector<int>(kLines));
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int round = 0; round < 20; ++round) {
        forEachBand(0, kLines - 1, 16, [&](int a, int b) {
          for (int line = a; line <= b; ++line) ++seen[c][static_cast<size_t>(line)];
        });
      }
    });
  }
  for (std::thread& t : callers) t.join();
  for (int c = 0; c < kCallers; ++c) EXPECT_EQ(seen[c], std::vector<int>(kLines, 20)) << c;
}

// A call that cannot hand its bands to the kept threads, for want of memory, runs them all itself:
// every line once, no exception, and nothing left queued for a kept thread after it returns. The
// queue takes memory only now and then, hence the many calls.
TEST(ForEachBand, ACallThatCannotQueueItsBandsRunsThemItself) {
  constexpr int kLines = 64, kRounds = 200;
  std::vector<int> seen(kLines);
  const std::function<void(int, int)> band = [&](int a, int b) {
    for (int line = a; line <= b; ++line) ++seen[static_cast<size_t>(line)];
  };
  forEachBand(0, kLines - 1, 1, band);  // the kept threads are made
  for (int round = 0; round < kRounds; ++round) {
    bool threw = false;
    g_failAllocations = true;
    try {
      forEachBand(0, kLines - 1, 1, band);
    } catch (...) {
      threw = true;
    }
    g_failAllocations = false;
    ASSERT_FALSE(threw) << "round " << round;
  }
  EXPECT_EQ(seen, std::vector<int>(kLines, kRounds + 1));
}

}  // namespace
}  // namespace lumesse

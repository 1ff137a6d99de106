/*
 * Checks the logger from the macros to their output. Most tests use a fixture that routes lines
 * into a vector through a sink, while the standard error test runs without a sink. The threshold
 * is shared by the whole process, so tests that change it put it back; the start-up test reads
 * whatever value is current.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace lumesse::platform {
namespace {

struct Line {
  int priority;
  std::string tag;
  std::string text;
};

// The user pointer is the vector given to setLogSink. The text is copied into strings here, and no
// lock is taken, so the many-thread test relies on the logger calling its sink one line at a time.
void collect(int priority, const char* tag, const char* text, void* user) {
  static_cast<std::vector<Line>*>(user)->push_back({priority, tag, text});
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = logThreshold();
    setLogSink(collect, &lines_);
  }
  void TearDown() override {
    // The sink points into this fixture, so it is removed before lines_ is destroyed.
    setLogSink(nullptr, nullptr);
    setLogThreshold(saved_);
  }
  std::vector<Line> lines_;
  int saved_ = kLogError;
};

TEST_F(LogTest, WritesFormattedLinesAtOrAboveTheThreshold) {
  setLogThreshold(kLogInfo);
  LUMESSE_LOGD("Lumesse", "hidden %d", 1);
  LUMESSE_LOGI("Lumesse", "shown %d of %s", 2, "three");
  LUMESSE_LOGE("KRVFaceEngine_krvImageProcess", "failed %s", "alloc");
  // Stops here on a wrong count, because the checks below index both lines.
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0].priority, kLogInfo);
  EXPECT_EQ(lines_[0].text, "shown 2 of three");
  EXPECT_EQ(lines_[1].priority, kLogError);
  EXPECT_EQ(lines_[1].tag, "KRVFaceEngine_krvImageProcess");
}

TEST_F(LogTest, SuppressedLineDoesNotEvaluateItsArguments) {
  setLogThreshold(kLogError);
  // A plain function call would increment this before the threshold was looked at; the macro has
  // to test the threshold first.
  int evaluated = 0;
  LUMESSE_LOGD("Lumesse", "%d", ++evaluated);
  EXPECT_EQ(evaluated, 0);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(LogTest, LongLineIsCutNotOverrun) {
  setLogThreshold(kLogDebug);
  const std::string longText(5000, 'x');
  LUMESSE_LOGE("Lumesse", "%s", longText.c_str());
  ASSERT_EQ(lines_.size(), 1u);
  // Of the 5000 characters, the first 1023 are kept and the line still arrives once.
  EXPECT_EQ(lines_[0].text, std::string(1023, 'x'));
}

TEST_F(LogTest, LinesFromManyThreadsArriveWhole) {
  setLogThreshold(kLogDebug);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) LUMESSE_LOGE("Lumesse", "thread %d line %d", t, i);
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_EQ(lines_.size(), static_cast<size_t>(kThreads * kLines));
  // Lines of different threads may interleave in any way, but each thread's numbers must run 0, 1,
  // 2 and so on without a gap.
  std::vector<int> next(kThreads, 0);  // each thread's lines in its own order
  for (const Line& line : lines_) {
    int t = -1, i = -1;
    ASSERT_EQ(std::sscanf(line.text.c_str(), "thread %d line %d", &t, &i), 2) << line.text;
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(i, next[t]++);
  }
}

// Without a sink a line goes to standard error as one line, whether or not its text ends in
// newlines, as messages of the effects do.
TEST(LogStandardError, EachMessageIsOneLine) {
  const int saved = logThreshold();
  setLogThreshold(kLogDebug);
  ::testing::internal::CaptureStderr();
  LUMESSE_LOGE("Lumesse", "level(%d)  \n", 3);
  LUMESSE_LOGI("KRVFaceEngine_krvImageProcess", "two\n\n");
  LUMESSE_LOGD("Lumesse", "plain");
  const std::string written = ::testing::internal::GetCapturedStderr();
  setLogThreshold(saved);
  // Only trailing newlines are folded into one: the two blanks after level(3) stay, both newlines
  // after "two" become one, and "plain" gains one.
  EXPECT_EQ(written, "E/Lumesse: level(3)  \nI/KRVFaceEngine_krvImageProcess: two\nD/Lumesse: plain\n");
}

// The threshold at start-up follows LUMESSE_LOG; CTest runs this test again with several values.
TEST(LogEnvironment, StartingThresholdFollowsTheVariable) {
  const char* value = std::getenv("LUMESSE_LOG");
  struct Case {
    const char* value;
    int threshold;
  };
  const Case cases[] = {{"debug", 3}, {"info", 4},  {"error", 6}, {"none", 7},
                        {"2", 2},     {"bogus", 6}, {"", 6}};
  // Holds when the variable is unset or its value is not in the table.
  int expected = kLogError;
  for (const Case& c : cases)
    if (value != nullptr && std::strcmp(value, c.value) == 0) expected = c.threshold;
  EXPECT_EQ(logThreshold(), expected) << "LUMESSE_LOG=" << (value ? value : "(unset)");
}

}  // namespace
}  // namespace lumesse::platform

#include "platform/log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumesse::platform {
namespace {

struct Line {
  int priority;
  std::string tag;
  std::string text;
};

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
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0].priority, kLogInfo);
  EXPECT_EQ(lines_[0].text, "shown 2 of three");
  EXPECT_EQ(lines_[1].priority, kLogError);
  EXPECT_EQ(lines_[1].tag, "KRVFaceEngine_krvImageProcess");
}

TEST_F(LogTest, SuppressedLineDoesNotEvaluateItsArguments) {
  setLogThreshold(kLogError);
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
  EXPECT_EQ(lines_[0].text, std::string(1023, 'x'));
}

}  // namespace
}  // namespace lumesse::platform

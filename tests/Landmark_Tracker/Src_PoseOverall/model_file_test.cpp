/*
 * Writes made-up landmark model files into a temporary folder and checks what loading a view
 * gives: values at known places, the exact error lines, and an empty view after a failure. The
 * fixture owns the folder and fills it with byte counts chosen by the test, so a file can be
 * whole, too long, cut short or absent. LogCapture diverts the log while it lives, so that the
 * messages of a load can be compared.
 */
#include "Landmark_Tracker/Src_PoseOverall/model_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/log.h"

namespace {

namespace fs = std::filesystem;
using lumesse::LandmarkModel;
using lumesse::LandmarkModelSet;

// Collects error lines for as long as it lives. The sink keeps a pointer to this object, so it
// must not be copied or moved while in use; the destructor removes the sink before the pointer
// goes stale.
struct LogCapture {
  std::vector<std::string> lines;
  LogCapture() {
    lumesse::platform::setLogThreshold(lumesse::platform::kLogDebug);
    lumesse::platform::setLogSink(
        [](int priority, const char*, const char* text, void* user) {
          if (priority == lumesse::platform::kLogError) static_cast<LogCapture*>(user)->lines.push_back(text);
        },
        this);
  }
  ~LogCapture() {
    lumesse::platform::setLogSink(nullptr, nullptr);
    lumesse::platform::setLogThreshold(lumesse::platform::kLogError);
  }
};

class ModelFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pose_model_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    // File names are appended directly, so the folder has to end in a slash.
    folder_ = dir_.string() + "/";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Regression values count up from 1 (wrapping in 16 bits); the mean is 0.5, 1.5, ...
  void write(LandmarkModel model, int view, long regressionBytes, long meanBytes) {
    const int n = lumesse::modelPointCount(model, view), d = lumesse::modelDescriptorLength(model, view);
    // Four levels of 2n rows of d values, an x and a y row per point. The 64 extra values and the
    // 16 extra means are there so that a test can ask for more bytes than a full file without
    // reading past the buffers.
    std::vector<int16_t> values(4L * 2 * n * d + 64);
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int16_t>(i + 1);
    std::vector<float> mean(d + 16);
    for (size_t i = 0; i < mean.size(); ++i) mean[i] = i + 0.5f;
    dump(lumesse::regressionFileName(model, view), values.data(), regressionBytes);
    dump(lumesse::meanFileName(model, view), mean.data(), meanBytes);
  }
  void dump(const char* name, const void* data, long bytes) {
    // A negative count stands for a missing file, which is different from an empty one.
    if (bytes < 0) return;
    std::FILE* f = std::fopen((folder_ + name).c_str(), "wb");
    std::fwrite(data, 1, bytes, f);
    std::fclose(f);
  }
  // The last factor is the two bytes of an int16_t: 4 * 2 * 13 * 1664 * 2 = 346112 bytes for the
  // 13 point view.
  static long fullRegression(LandmarkModel m, int v) {
    return 4L * 2 * lumesse::modelPointCount(m, v) * lumesse::modelDescriptorLength(m, v) * 2;
  }
  static long fullMean(LandmarkModel m, int v) { return 4L * lumesse::modelDescriptorLength(m, v); }

  fs::path dir_;
  std::string folder_;
};

TEST_F(ModelFiles, LoadsEveryViewOfBothModelsAndIgnoresSurplusBytes) {
  for (const LandmarkModel m : {LandmarkModel::kPose, LandmarkModel::kContour}) {
    for (int v = 0; v < 3; ++v)
      write(m, v, fullRegression(m, v) + (v == 1 ? 100 : 0), fullMean(m, v) + (v == 2 ? 8 : 0));
    LandmarkModelSet set(m);
    for (int v = 0; v < 3; ++v) {
      ASSERT_TRUE(set.load(folder_.c_str(), v)) << v;
      const int n = set.pointCounts()[v], d = set.lengths()[v];
      EXPECT_EQ(d, n * (m == LandmarkModel::kPose ? 128 : 72));
      // Level 2, row 2i + 1 of point 1, value 5: its place in the file counts from 1.
      const long index = (2L * 2 * n + 3) * d + 5;
      // For pose view 0, n = 13 and d = 1664, so index = 55 * 1664 + 5 = 91525. The stored value
      // 91526 wraps to 91526 - 65536 = 25990.
      EXPECT_EQ(set.levels()[v][2].regression_matrix[3][5], static_cast<int16_t>(index + 1));
      EXPECT_EQ(set.means()[v][d - 1], d - 0.5f);
    }
    EXPECT_EQ(set.pointCounts()[0], m == LandmarkModel::kPose ? 13 : 35);
    EXPECT_EQ(set.pointCounts()[2], m == LandmarkModel::kPose ? 11 : 24);
  }
}

TEST_F(ModelFiles, ShortOrMissingFilesFailWithTheirMessagesAndKeepNothing) {
  const LandmarkModel pose = LandmarkModel::kPose, contour = LandmarkModel::kContour;
  struct Case {
    const char* name;
    LandmarkModel model;
    long regression, mean;  // bytes; -1 for no file
    std::vector<std::string> messages;
  };
  const long r13 = fullRegression(pose, 0), m13 = fullMean(pose, 0);
  const long r35 = fullRegression(contour, 0), m35 = fullMean(contour, 0);
  // In the first case half the file is two whole levels and an eighth is 13 of the 26 rows of
  // level 2, so row 13 is the first to fail. The pose reader then goes on to level 3 and reports
  // again. The contour file lacks one value, which falls in its last row, 69.
  const Case cases[] = {
      {"pose cut inside level 2",
       pose,
       r13 / 2 + r13 / 8,
       m13,
       {"ERROR: Fail to read regression matrix at "
        "ppRegressionMatrixPose[0]->pOneLevelMatrix[2].regression_matrix[13]...\n",
        "ERROR: Fail to read regression matrix at "
        "ppRegressionMatrixPose[0]->pOneLevelMatrix[3].regression_matrix[0]...\n"}},
      {"pose without regression file", pose, -1, m13, {}},
      {"pose without mean file", pose, r13, -1, {}},
      {"pose short mean",
       pose,
       r13,
       m13 - 4,
       {"ERROR: Number of hog feature read is NOT matched with 1664...\n"}},
      {"contour without regression file",
       contour,
       -1,
       m35,
       {"ERROR: Fail to open file " + folder_ + "regress_matrix_short_35pt.dat...\n"}},
      {"contour cut in level 3",
       contour,
       r35 - 2,
       m35,
       {"ERROR: Fail to read regression matrix, "
        "ppRegressionMatrixContour[0]->pOneLevelMatrix[3].regression_matrix[69]...\n"}},
      {"contour short mean",
       contour,
       r35,
       12,
       {"ERROR: Number of hog feature dim seperate is NOT matched with 2520...\n"}},
  };
  for (const Case& c : cases) {
    // Emptied for each case, because a count of -1 writes nothing and a file from the case before
    // would be loaded instead.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    write(c.model, 0, c.regression, c.mean);
    LandmarkModelSet set(c.model);
    LogCapture log;
    EXPECT_FALSE(set.load(folder_.c_str(), 0)) << c.name;
    EXPECT_EQ(log.lines, c.messages) << c.name;
    // Both pointers must be null even where one of the two files was read whole: a view is kept
    // complete or not at all.
    EXPECT_EQ(set.levels()[0], nullptr) << c.name;
    EXPECT_EQ(set.means()[0], nullptr) << c.name;
    EXPECT_FALSE(set.loaded(0));
  }
}

TEST_F(ModelFiles, AFolderThatDoesNotFitThePathFailsAndAViewOutOfRangeIsRefused) {
  write(LandmarkModel::kPose, 0, fullRegression(LandmarkModel::kPose, 0), fullMean(LandmarkModel::kPose, 0));
  LandmarkModelSet set(LandmarkModel::kPose);
  const std::string deep = folder_ + std::string(300, 'x') + "/";
  EXPECT_FALSE(set.load(deep.c_str(), 0));
  EXPECT_FALSE(set.load(folder_.c_str(), 3));
  EXPECT_FALSE(set.load(folder_.c_str(), -1));
  // The refused calls must leave the set usable, so a proper load still succeeds after them.
  EXPECT_TRUE(set.load(folder_.c_str(), 0));
  set.release();
  EXPECT_FALSE(set.loaded(0));
}

}  // namespace

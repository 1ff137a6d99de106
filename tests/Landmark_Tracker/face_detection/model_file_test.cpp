/*
 * Checks how the detector set-up reads a model file: which byte sequences it accepts, which it
 * refuses, and what remains usable after a refusal. Test models are turned into bytes, sometimes
 * damaged by hand, then written to a folder of the test's own and loaded through the detector, or
 * handed straight to the evaluator. Outcomes are judged by return values, by the stage pointers
 * and face counts, and by log lines that the fixture captures. The fixture must install the log
 * sink before a load and remove it before its line list goes away.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Landmark_Tracker/face_detection/face_detect.h"
#include "Landmark_Tracker/face_detection/fd_detector.h"
#include "Landmark_Tracker/face_detection/fd_evaluator.h"
#include "platform/log.h"
#include "tests/Landmark_Tracker/face_detection/model_builder.h"

namespace lumesse::fd {
namespace {

using testing::TestClassifier;
using testing::TestModel;
using testing::writeFile;

struct Line {
  int priority;
  std::string text;
};

void collect(int priority, const char*, const char* text, void* user) {
  static_cast<std::vector<Line>*>(user)->push_back({priority, text});
}

class ModelFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name makes the folder unique, so tests run as parallel processes do not overwrite
    // each other's model file.
    dir_ = std::filesystem::temp_directory_path() /
           ("fd_model_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
    folder_ = dir_.string() + "/";
    // The threshold and the sink outlive a single test, so the old threshold is kept here for
    // TearDown to put back.
    saved_ = platform::logThreshold();
    platform::setLogThreshold(platform::kLogInfo);
    platform::setLogSink(collect, &lines_);
  }
  void TearDown() override {
    // The sink holds a pointer to lines_, so it is detached before the fixture is destroyed.
    platform::setLogSink(nullptr, nullptr);
    platform::setLogThreshold(saved_);
    std::filesystem::remove_all(dir_);
  }
  // Replaces the model file and sets up a short-lived detector on it. Only the result and the
  // captured log lines outlast the call.
  bool load(const std::vector<uint8_t>& bytes) {
    writeFile(folder_ + kFaceDetectorModelFile, bytes);
    VLCJUXFDInterface fd;
    return fd.Init(3, false, false, folder_.data(), VLJUXFD_TARGET_NORMAL);
  }
  bool logged(const std::string& text) const {
    for (const Line& l : lines_) {
      if (l.text.find(text) != std::string::npos) return true;
    }
    return false;
  }

  std::filesystem::path dir_;
  std::string folder_;
  std::vector<Line> lines_;
  int saved_ = 0;
};

TEST_F(ModelFile, EmptyStagesMake560Bytes) {
  const std::vector<uint8_t> bytes = TestModel{}.bytes();
  // 70 stages, each with a 4-byte count and a 4-byte threshold: 70 * 8 = 560.
  ASSERT_EQ(bytes.size(), 560u);
  EXPECT_TRUE(load(bytes));
}

TEST_F(ModelFile, TrailingBytesAreIgnored) {
  TestModel m;
  // This is the last stage written, so its classifier ends the file and the extra byte comes right
  // after the score table.
  m.angle[4][12].weak.push_back(TestClassifier::constant(3));
  std::vector<uint8_t> bytes = m.bytes();
  EXPECT_EQ(bytes.size(), 560u + 274u);
  bytes.push_back(0x55);
  EXPECT_TRUE(load(bytes));
}

// Every malformed file fails the set-up with the parse message, and leaves nothing loaded.
TEST_F(ModelFile, MalformedFilesFailTheSetUp) {
  TestModel withOne;
  withOne.shared[2].weak.push_back(TestClassifier::constant(1));
  const std::vector<uint8_t> good = withOne.bytes();

  std::vector<uint8_t> shortByOne(good.begin(), good.end() - 1);
  std::vector<uint8_t> cell768 = good;
  // Stages 0 and 1 are empty and take bytes 0 to 15, the header of stage 2 takes 16 to 23, so its
  // classifier starts at 24. Cell 4 is at 24 + 8 = 32, and the bytes 00 03 read as 0x0300 = 768.
  cell768[24 + 2 * 4] = 0x00, cell768[24 + 2 * 4 + 1] = 0x03;  // cell 4 of the one classifier: 768
  auto withCount = [](int32_t n) {
    std::vector<uint8_t> b = TestModel{}.bytes();
    // Bytes 8 to 11 hold the classifier count of the second shared stage, low byte first.
    for (int i = 0; i < 4; ++i) b[8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(n) >> (8 * i));
    return b;
  };
  const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
      {"empty", {}},
      {"header cut", std::vector<uint8_t>(good.begin(), good.begin() + 6)},
      {"one byte short", shortByOne},
      {"cell 768", cell768},
      {"negative count", withCount(-1)},
      {"huge count", withCount(0x7fffffff)},
      {"count just past the end", withCount(2)},
  };
  for (const auto& [name, bytes] : cases) {
    // Without this, messages from an earlier case would satisfy the checks below.
    lines_.clear();
    EXPECT_FALSE(load(bytes)) << name;
    EXPECT_TRUE(logged("FDPRX16_LoadFaceDetectModel_Rot360 fail")) << name;
    EXPECT_TRUE(logged("Failed : FDPRX16_FaceDetectModel_Init")) << name;
  }
}

// Malformed bytes parsed again on a set-up evaluator leave no model behind, neither the stages read
// before the fault nor the earlier model's: no tables can be made until a model is set up again.
TEST_F(ModelFile, AFailedParseLeavesNoModel) {
  TestModel m;
  m.shared[0].weak.push_back(TestClassifier::constant(1));
  m.angle[3][7].weak.push_back(TestClassifier::constant(1));
  const std::vector<uint8_t> good = m.bytes();
  const std::vector<uint8_t> cut(good.begin(), good.end() - 1);  // every stage but the last reads
  VLCFDPRX16_FaceDetectionClass_Rot360 ev;
  // The parser takes a bare pointer, so the length is given separately and must be set again
  // whenever the bytes change.
  ev.setModelSize(good.size());
  ASSERT_TRUE(ev.FDPRX16_FaceDetectModel_Init_Rot360(const_cast<uint8_t*>(good.data()), 0));
  ev.setModelSize(cut.size());
  // Only the parse step is repeated, on an evaluator that already holds a good model, so the null
  // pointers below show that the old stages were dropped too.
  EXPECT_FALSE(ev.FDPRX16_LoadFaceDetectModel_Rot360(const_cast<uint8_t*>(cut.data())));
  EXPECT_EQ(ev.sharedStages(), nullptr);
  EXPECT_EQ(ev.angleStages(3), nullptr);
  EXPECT_FALSE(ev.FDPRX16_FaceImageBuffer_Init_Rot360(40, 18));
  ev.setModelSize(good.size());
  ASSERT_TRUE(ev.FDPRX16_FaceDetectModel_Init_Rot360(const_cast<uint8_t*>(good.data()), 0));
  EXPECT_TRUE(ev.FDPRX16_FaceImageBuffer_Init_Rot360(40, 18));
}

// The stage tables point into the model bytes: when the bytes are released or read again, the
// tables built on them go too, a pass finds nothing, and a new set-up makes the detector work again.
TEST_F(ModelFile, StageTablesGoWithTheirBytes) {
  TestModel m;
  // The two constant stages give each window 127 + 127 = 254, so even a uniform grey plane yields
  // faces.
  m.angle[0][11].weak.push_back(TestClassifier::constant(127));
  m.angle[0][12].weak.push_back(TestClassifier::constant(127));
  writeFile(folder_ + kFaceDetectorModelFile, m.bytes());
  std::vector<uint8_t> plane(200 * 100, 80);
  using Drop = void (*)(VLCJUXFDInterface&, char*);
  const std::vector<std::pair<const char*, Drop>> drops = {
      {"released", [](VLCJUXFDInterface& fd, char*) { fd.FDPRX16_FaceDetectionRelease(); }},
      {"read again",
       [](VLCJUXFDInterface& fd, char* folder) { fd.FDPRX16_FaceDetectionInit(nullptr, folder); }},
  };
  // Each way of dropping the bytes gets a fresh detector: find n faces, drop, find none, set up
  // again, find n once more.
  for (const auto& [name, drop] : drops) {
    VLCJUXFDInterface fd;
    ASSERT_TRUE(fd.Init(10, false, false, folder_.data(), VLJUXFD_TARGET_NORMAL)) << name;
    const int n = fd.FDRun(plane.data(), 200, 100, 16, 20, caFDPyramidRatio_1);
    ASSERT_GT(n, 0) << name;
    drop(fd, folder_.data());
    EXPECT_EQ(fd.evaluator(), nullptr) << name;
    EXPECT_EQ(fd.FDRun(plane.data(), 200, 100, 16, 20, caFDPyramidRatio_1), 0) << name;
    ASSERT_TRUE(fd.Init(10, false, false, folder_.data(), VLJUXFD_TARGET_NORMAL)) << name;
    EXPECT_EQ(fd.FDRun(plane.data(), 200, 100, 16, 20, caFDPyramidRatio_1), n) << name;
  }
}

TEST_F(ModelFile, MissingFileOrFolderWithoutSlash) {
  VLCJUXFDInterface fd;
  // SetUp made the folder but nothing has been written into it yet.
  EXPECT_FALSE(fd.Init(3, false, false, folder_.data(), VLJUXFD_TARGET_NORMAL));
  EXPECT_TRUE(logged("- X - fopen fail"));
  EXPECT_TRUE(logged("Failed : FDPRX16_FaceDetectionInit"));

  // The folder name and the file name are joined as they are.
  writeFile(folder_ + kFaceDetectorModelFile, TestModel{}.bytes());
  std::string noSlash = dir_.string();
  // The good file lies inside the folder, but without the slash the joined path names a sibling of
  // the folder, where no file exists yet.
  EXPECT_FALSE(fd.Init(3, false, false, noSlash.data(), VLJUXFD_TARGET_NORMAL));
  writeFile(dir_.string() + kFaceDetectorModelFile, TestModel{}.bytes());
  EXPECT_TRUE(fd.Init(3, false, false, noSlash.data(), VLJUXFD_TARGET_NORMAL));
  // This file lies beside dir_, not in it, so the folder removal in TearDown would leave it
  // behind.
  std::filesystem::remove(dir_.string() + kFaceDetectorModelFile);
}

TEST_F(ModelFile, FrontEndReportsAFailedSetUp) {
  CGQInterfaceFaceDetect fd;
  EXPECT_FALSE(fd.Init(3, false, false, folder_.data()));
  // The result array is null after a failed set-up, so callers must go by the returned count,
  // which stays 0, before reading entries.
  EXPECT_EQ(fd.m_pFaceROI, nullptr);
  std::vector<uint8_t> plane(64 * 64, 0);
  EXPECT_EQ(fd.RunFaceDetection(plane.data(), 64, 64, 16, 64, 1), 0);
  EXPECT_EQ(fd.m_nFaceNum, 0);
  EXPECT_TRUE(logged("Failed : FDPRX16_FaceDetectionInit"));
}

}  // namespace
}  // namespace lumesse::fd

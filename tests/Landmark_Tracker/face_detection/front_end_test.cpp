#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

#include "Landmark_Tracker/face_detection/face_detect.h"
#include "Landmark_Tracker/face_detection/fd_detector.h"
#include "platform/log.h"
#include "platform/model_paths.h"
#include "tests/Landmark_Tracker/face_detection/model_builder.h"
#include "tests/support/guarded_plane.h"

namespace lumesse::fd {
namespace {

using testing::TestClassifier;
using testing::TestModel;

TEST(SearchScales, FromFaceSizes) {
  VLCJUXFDInterface fd;
  int start = -1, end = -1;
  fd.calculateSearchScaleNum(70, 540, &start, &end);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(end, 16);
  fd.calculateSearchScaleNum(0, 5000, &start, &end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 24);
  fd.calculateSearchScaleNum(600, 100, &start, &end);
  EXPECT_GE(start, end);
}

struct Line {
  std::string text;
};
void collect(int, const char*, const char* text, void* user) {
  static_cast<std::vector<Line>*>(user)->push_back({text});
}

// A detector over a test model whose every window passes the shared and frontal stages with
// score 50: each face needs 4 windows to reach the minimum score of 200.
class FrontEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: CTest runs the tests of this binary as parallel processes.
    dir_ = std::filesystem::temp_directory_path() /
           ("fd_front_end_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(dir_);
    folder_ = dir_.string() + "/";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  void write(const TestModel& m) { testing::writeFile(folder_ + kFaceDetectorModelFile, m.bytes()); }
  // Every window passes as an upright frontal face, its last two stages adding 127 each.
  void writeStrongFrontalModel() {
    TestModel m;
    m.angle[0][12].weak.push_back(TestClassifier::constant(127));
    m.angle[0][11].weak.push_back(TestClassifier::constant(127));
    write(m);
  }
  std::filesystem::path dir_;
  std::string folder_;
};

TEST_F(FrontEnd, BeforeInitAndTinyPlanes) {
  CGQInterfaceFaceDetect fd;
  std::vector<uint8_t> plane(100 * 100, 0);
  EXPECT_EQ(fd.RunFaceDetection(plane.data(), 100, 100, 16, 100, 1), 0);
  EXPECT_EQ(fd.m_nFaceNum, 0);

  TestModel m;
  m.angle[0][12].weak.push_back(TestClassifier::constant(100));
  write(m);
  ASSERT_TRUE(fd.Init(3, false, false, folder_.data()));
  // Smaller than a window: no face; a null plane: no face.
  EXPECT_EQ(fd.RunFaceDetection(plane.data(), 15, 15, 16, 100, 1), 0);
  EXPECT_EQ(fd.RunFaceDetection(nullptr, 100, 100, 16, 100, 1), 0);
  // Every entry past the count is all -1.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fd.m_pFaceROI[i].facepose, -1);
}

TEST_F(FrontEnd, PublishesPosesAndRolls) {
  // Every window passes with one angle class; the merged faces carry its view and roll codes.
  const int expected[5][2] = {{0, 0}, {0, 1}, {0, 7}, {1, 0}, {2, 0}};
  for (int a = 0; a < 5; ++a) {
    TestModel m;
    for (int b = 0; b < 5; ++b) m.angle[b][1].threshold = b == a ? 0 : 1;
    for (int s = 9; s < 13; ++s) m.angle[a][s].weak.push_back(TestClassifier::constant(127));
    write(m);
    CGQInterfaceFaceDetect fd;
    ASSERT_TRUE(fd.Init4Cluster(3, false, false, folder_.data()));
    std::vector<uint8_t> plane(120 * 60, 80);
    // Level 3 is accepted like 1 and 2.
    const int n = fd.RunFaceDetection(plane.data(), 120, 60, 16, 20, 3);
    ASSERT_GT(n, 0) << a;
    EXPECT_LE(n, 3);
    EXPECT_EQ(fd.m_pFaceROI[0].facepose, expected[a][0]) << a;
    EXPECT_EQ(fd.m_pFaceROI[0].faceroll, expected[a][1]) << a;
    for (int i = n; i < 3; ++i) EXPECT_EQ(fd.m_pFaceROI[i].left, -1);
  }
}

TEST_F(FrontEnd, ResultAccessOutsideTheCount) {
  writeStrongFrontalModel();
  VLCJUXFDInterface fd;
  ASSERT_TRUE(fd.Init(10, false, false, folder_.data(), VLJUXFD_TARGET_NORMAL));
  std::vector<uint8_t> plane(200 * 100, 80);
  const int n = fd.FDRun(plane.data(), 200, 100, 16, 20, caFDPyramidRatio_1);
  ASSERT_GT(n, 0);
  for (int i : {-1, n, n + 5}) {
    int pose = 9, roll = 9;
    EXPECT_EQ(fd.GetFacePose(i, &pose, &roll), -1) << i;
    EXPECT_EQ(pose, 0);
    EXPECT_EQ(roll, 0);
    EXPECT_EQ(fd.GetFaceRect(i).right, 0) << i;
    EXPECT_EQ(fd.GetFaceInfo(i).count, 0) << i;
  }
  int pose = -1, roll = -1;
  EXPECT_EQ(fd.GetFacePose(0, &pose, &roll), 0);
  EXPECT_EQ(pose, 0);
}

// Buffers made for another size, or released, by the detector's own calls between two passes over
// one plane: the second pass makes its buffers again, reads only its plane and finds the same faces.
TEST_F(FrontEnd, APassMakesItsBuffersAgainWhenTheyNoLongerFit) {
  writeStrongFrontalModel();
  VLCJUXFDInterface fd;
  ASSERT_TRUE(fd.Init(10, false, false, folder_.data(), VLJUXFD_TARGET_NORMAL));
  lumesse::testing::GuardedPlane plane(200 * 100, 80);
  const int n = fd.FDRun(plane.data(), 200, 100, 16, 20, caFDPyramidRatio_1);
  ASSERT_GT(n, 0);
  const VLFDPRX16_MyRect first = fd.GetFaceRect(0);
  fd.FDPRX16_FaceImageBuffer_Init(400, 300);
  EXPECT_EQ(fd.FDRun(plane.data(), 200, 100, 16, 20, caFDPyramidRatio_1), n);
  fd.evaluator()->FDPRX16_FaceImageBuffer_Init_Rot360(300, 200);
  EXPECT_EQ(fd.FDRun(plane.data(), 200, 100, 16, 20, caFDPyramidRatio_1), n);
  fd.FDPRX16_FaceDetectModel_ReleaseImageMemory();
  EXPECT_EQ(fd.FDRun(plane.data(), 200, 100, 16, 20, caFDPyramidRatio_1), n);
  EXPECT_EQ(fd.GetFaceRect(0).left, first.left);
  EXPECT_EQ(fd.GetFaceRect(0).top, first.top);
}

// The scales of a run are made from its own plane, from its first scale on, when the run is asked
// for on its own after a pass over another plane.
TEST_F(FrontEnd, AScaleRunStartsFromItsOwnPlane) {
  write(TestModel{});
  VLCJUXFDInterface fd;
  ASSERT_TRUE(fd.Init(3, false, false, folder_.data(), VLJUXFD_TARGET_NORMAL));
  const int W = 200, H = 100;
  std::vector<uint8_t> other(W * H, 30), plane(W * H);
  for (int i = 0; i < W * H; ++i) plane[i] = static_cast<uint8_t>((i % W) * 7 + (i / W) * 3);
  fd.FDRun(other.data(), W, H, 16, 30, caFDPyramidRatio_1);  // scales 0..2
  VLFDPRX16_SAMPLE_RATE table[kScaleCount];
  buildScaleTable(table);
  for (const int start : {4, 3, 7}) {
    fd.FDPRX16_DetectFaceRect(plane.data(), nullptr, start, start + 1);
    Pyramid expected;
    ASSERT_TRUE(expected.allocate(W, H));
    int ws = 0, hs = 0;
    ASSERT_TRUE(expected.makeScale(table, start, start, plane.data(), &ws, &hs));
    const std::vector<uint8_t> want(expected.image(), expected.image() + ws * hs);
    const std::vector<uint8_t> got(fd.pyramid().image(), fd.pyramid().image() + ws * hs);
    EXPECT_EQ(got, want) << start;
  }
}

TEST_F(FrontEnd, SearchSizeLineNamesTheLastTableSize) {
  write(TestModel{});
  VLCJUXFDInterface fd;
  ASSERT_TRUE(fd.Init(3, false, false, folder_.data(), VLJUXFD_TARGET_NORMAL));
  std::vector<Line> lines;
  const int saved = platform::logThreshold();
  platform::setLogThreshold(platform::kLogInfo);
  platform::setLogSink(collect, &lines);
  std::vector<uint8_t> plane(64 * 64, 0);
  fd.FDRun(plane.data(), 64, 64, 10, 100000, caFDPyramidRatio_1);
  platform::setLogSink(nullptr, nullptr);
  platform::setLogThreshold(saved);
  bool seen = false;
  for (const Line& l : lines) seen |= l.text == "IMG IN : 64x64, SEARCHABLE SIZE : 16~3251";
  EXPECT_TRUE(seen);
}

// The shipped model finds the one face of a portrait, as frontal, whatever its size.
TEST(ShippedModel, FindsAPortrait) {
  const cv::Mat photo =
      cv::imread("/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg", cv::IMREAD_GRAYSCALE);
  if (photo.empty()) GTEST_SKIP() << "portrait not installed";
  std::string folder = platform::faceDetectorModelDir();
  CGQInterfaceFaceDetect fd;
  ASSERT_TRUE(fd.Init4Cluster(10, true, true, folder.data()));
  for (double scale : {0.5, 1.0, 1.6}) {
    cv::Mat plane;
    cv::resize(photo, plane, cv::Size(), scale, scale, cv::INTER_LINEAR);
    const int n =
        fd.RunFaceDetection(plane.data, plane.cols, plane.rows, 40, std::min(plane.cols, plane.rows), 2);
    ASSERT_EQ(n, 1) << scale;
    EXPECT_EQ(fd.m_pFaceROI[0].facepose, 0);
    const double cx = (fd.m_pFaceROI[0].left + fd.m_pFaceROI[0].right) / 2.0 / scale;
    const double cy = (fd.m_pFaceROI[0].top + fd.m_pFaceROI[0].bottom) / 2.0 / scale;
    // The face in the 512 x 600 portrait is centred near (250, 220).
    EXPECT_NEAR(cx, 250, 40) << scale;
    EXPECT_NEAR(cy, 220, 50) << scale;
  }
}

}  // namespace
}  // namespace lumesse::fd

// The effect engine on hand-made face blocks: which effects run, and capture eye workers whose eye
// regions overlap.
#include "api/velora_engine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "api/face_block.h"
#include "beauty/warp/eye_enlarge.h"
#include "tests/api/face_fixture.h"
#include "tests/api/log_capture.h"

namespace lumesse {
namespace {

// Runs the engine on synthetic NV21 frames and compares whole buffers byte by byte. Frames come
// from seeded noise, so a test can rebuild its input or keep a copy as the reference, and face
// blocks are filled by hand instead of by a detector. Checks that something did change sit beside
// the equality checks, so that an engine doing nothing cannot pass.
constexpr int kWidth = 320;
constexpr int kHeight = 240;

std::vector<uint8_t> noiseFrame(int width, int height, unsigned seed) {
  std::mt19937 rng(seed);
  // NV21 holds a full luma plane and a half-height plane of V, U pairs: 320 x 240 gives 76800 +
  // 38400 = 115200 bytes.
  std::vector<uint8_t> f(static_cast<size_t>(width) * height * 3 / 2);
  for (uint8_t& b : f) b = static_cast<uint8_t>(rng() & 0xFF);
  return f;
}

using testing::placeFace;

TEST(VeloraEngine, LevelsOffLeaveTheFrameUntouched) {
  FaceBlock block;
  block.reset(kWidth, kHeight);
  placeFace(block.info().landmarks[0], 160, 100);
  block.info().rects[0] = {90, 230, 60, 200, 0, 0};
  block.info().numFaces = 1;
  block.info().orientation = 1;
  CVeloraEngine engine;
  ASSERT_TRUE(engine.Init());
  // Levels run from 1 to 8, so 0 and 9 are the nearest values outside, and -1 covers negatives.
  for (int off : {0, 9, -1}) {
    std::vector<uint8_t> frame = noiseFrame(kWidth, kHeight, 1);
    const std::vector<uint8_t> before = frame;
    engine.runVeloraPreviewNV21_inplace(frame.data(), kWidth, kHeight, 1, &block.info(), off, off, off, off,
                                        off);
    EXPECT_EQ(frame, before) << off;
    // The two switches are on here: without a valid level they must not start any work.
    engine.runVeloraCaptureNV21_inplace(frame.data(), kWidth, kHeight, 0, &block.info(), off, off, off, off,
                                        true, true, off);
    EXPECT_EQ(frame, before) << off;
  }
  // Brightening alone does nothing on preview frames.
  std::vector<uint8_t> frame = noiseFrame(kWidth, kHeight, 2);
  const std::vector<uint8_t> before = frame;
  engine.runVeloraPreviewNV21_inplace(frame.data(), kWidth, kHeight, 1, &block.info(), 0, 8, 0, 0, 0);
  EXPECT_EQ(frame, before);
  // Eye enlargement alone does change it.
  engine.runVeloraPreviewNV21_inplace(frame.data(), kWidth, kHeight, 1, &block.info(), 0, 0, 8, 0, 0);
  // This also shows that the face block is usable, so the unchanged frames above are not due to a
  // face the engine could not process.
  EXPECT_NE(frame, before);
}

TEST(VeloraEngine, ABlockClaimingMoreThanTenFacesIsReadAsItsTen) {
  FaceBlock block;
  block.reset(kWidth, kHeight);
  placeFace(block.info().landmarks[0], 160, 100);
  // Every rect is filled, because a count of 10 makes the records after the first count as faces
  // too.
  for (strGQFaceROI& r : block.info().rects) r = {90, 230, 60, 200, 0, 0};
  CVeloraEngine engine;
  std::vector<uint8_t> ten;
  // 10 has to come first: its result is the reference for 11 and 64.
  for (int claimed : {10, 11, 64}) {
    block.info().numFaces = claimed;
    std::vector<uint8_t> frame = noiseFrame(kWidth, kHeight, 3);
    engine.runVeloraPreviewNV21_inplace(frame.data(), kWidth, kHeight, 0, &block.info(), 4, 0, 8, 8, 4);
    if (claimed == 10)
      ten = frame;
    else
      EXPECT_EQ(frame, ten) << claimed;
  }
  EXPECT_NE(ten, noiseFrame(kWidth, kHeight, 3));
}

TEST(VeloraEngine, OverlappingEyeRegionsGiveTheSequentialResultOnEveryRun) {
  // Faces 0 and 1 overlap, face 2 stands apart, face 3 overlaps face 2.
  FaceBlock block;
  block.reset(kWidth, kHeight);
  const int centres[4][2] = {{100, 60}, {125, 70}, {220, 170}, {235, 160}};
  for (int i = 0; i < 4; ++i) placeFace(block.info().landmarks[i], centres[i][0], centres[i][1]);
  block.info().numFaces = 4;
  constexpr int kLevel = 8;

  const std::vector<uint8_t> source = noiseFrame(kWidth, kHeight, 7);
  // The reference handles the faces one after another in index order. Where regions overlap, a
  // later face reads pixels an earlier one has already moved, so another order could give other
  // bytes.
  std::vector<uint8_t> expected = source;
  std::vector<uint8_t> work(expected.size());
  for (int i = 0; i < 4; ++i) {
    strGQFaceLandMark& face = block.info().landmarks[i];
    eyeEnlarge_capture(expected.data(), work.data(), kWidth, kHeight, 0, &face,
                       reinterpret_cast<int*>(face.points), kLevel);
  }
  ASSERT_NE(expected, source);

  CVeloraEngine engine;
  // Worker timing can differ between runs, so a single match could be luck.
  for (int run = 0; run < 20; ++run) {
    std::vector<uint8_t> frame = source;
    std::vector<uint8_t> shared(frame.size(), static_cast<uint8_t>(run));  // what it held must not matter
    EXPECT_EQ(engine.runEyeEnlargeImage_capture(frame.data(), shared.data(), kWidth, kHeight, 0,
                                                &block.info(), kLevel),
              4);
    ASSERT_EQ(frame, expected) << "run " << run;
  }
}

TEST(VeloraEngine, LandmarkOverlayMarksEachPointInRedOnlyInMode2) {
  constexpr int kW = 64, kH = 48;
  FaceBlock block;
  block.reset(kW, kH);
  block.info().numFaces = 1;
  block.info().landmarks[0].numPoints = 1;
  block.info().landmarks[0].points[0] = {20, 20};
  // Uniform 128 is neutral grey, so any 76, 255 or 85 found later was drawn.
  std::vector<uint8_t> frame(kW * kH * 3 / 2, 128);
  const std::vector<uint8_t> before = frame;
  drawLandMarkPoints(frame.data(), kW, kH, &block.info(), 1);
  EXPECT_EQ(frame, before);
  drawLandMarkPoints(frame.data(), kW, kH, &block.info(), 2);
  EXPECT_EQ(frame[20 * kW + 24], 76);                // on the luma circle of radius 4
  EXPECT_EQ(frame[20 * kW + 20], 128);               // not inside it
  // A chroma row is also kW bytes long, with one pair for two columns: 3072 + 640 + 24 = 3736,
  // where V comes before U.
  const size_t chroma = kW * kH + 10 * kW + 2 * 12;  // pair (12, 10): radius 2 about (10, 10)
  EXPECT_EQ(frame[chroma], 255);
  EXPECT_EQ(frame[chroma + 1], 85);

  // A count beyond the 35 points a record has room for marks those 35 and reads no further.
  std::vector<strGQFaceKeyPoint> points(kContourPointCount, strGQFaceKeyPoint{40, 30});
  FaceInformation info{};
  info.numFaces = 1;
  info.landmarks[0].points = points.data();
  info.landmarks[0].numPoints = kContourPointCount + 1;
  drawLandMarkPoints(frame.data(), kW, kH, &info, 2);
  EXPECT_EQ(frame[30 * kW + 44], 76);
}

TEST(VeloraEngine, DumpWritesFromTheStartWithoutTruncating) {
  const std::string path = ::testing::TempDir() + "velora_dump.bin";
  // The temporary stream closes at the end of this statement, so the ten bytes are in the file
  // before the dump opens it.
  std::ofstream(path, std::ios::binary) << "xxxxxxxxxx";
  unsigned char data[4] = {'a', 'b', 'c', 'd'};
  dump_to_file(path.c_str(), data, 4);
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "abcdxxxxxx");
  std::remove(path.c_str());

  testing::LogCapture log;
  dump_to_file("/nonexistent-folder/dump.bin", data, 4);
  // Comparing the whole list also requires that nothing else was logged.
  EXPECT_EQ(log.take(), std::vector<std::string>{"failed to create file: No such file or directory"});
}

}  // namespace
}  // namespace lumesse

#include "beauty/skin/skin_soften.h"

#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core/utility.hpp>
#include <vector>

#include "skin_test_support.h"
#include "tests/support/digest.h"

namespace {

using skin_test::LogCapture;
using skin_test::Nv21;
using Face = std::array<strGQFaceKeyPoint, 35>;

// 35 points whose face box works out by hand: temples 100 and 100 + X apart on one row, brows and
// nose bridge above the middle, the chin d below the brows.
Face boxFace(int X, int d) {
  Face p{};
  p.fill({100 + X / 2, 90});
  p[26] = {100, 100};
  p[34] = {100 + X, 100};
  p[14] = {100 + X / 2, 100};
  p[1] = p[4] = {100 + X / 2, 80};
  p[30] = {100 + X / 2, 80 + d};
  return p;
}

TEST(SkinSoftenBox, ThirtyFivePointBoxesRoundToEight) {
  const struct {
    int X, d, w;
    int box[4];
  } cases[] = {
      {44, 26, 400, {92, 155, 67, 114}},  // 61 x 46 grows to 64 x 48 (remainders 5 and 6)
      {42, 24, 400, {93, 148, 68, 107}},  // 57 x 43 shrinks to 56 x 40 (remainders 1 and 3)
      {44, 26, 154, {92, 147, 67, 114}},  // at the right edge a remainder of 5 shrinks instead
  };
  SkinSoften s;
  for (const auto& c : cases) {
    Face p = boxFace(c.X, c.d);
    int box[4] = {-9, -9, -9, -9}, faceSize = 0;
    s.cal_box(box, c.w, 400, 1, 35, p.data(), faceSize);
    EXPECT_EQ(std::vector<int>(box, box + 4), std::vector<int>(c.box, c.box + 4)) << c.X << " " << c.w;
    EXPECT_EQ(faceSize, c.X);
  }
}

TEST(SkinSoftenBox, ThirteenPointsAndUnsupportedCounts) {
  strGQFaceKeyPoint p[35] = {};
  p[1] = {100, 100}, p[3] = {140, 100}, p[10] = {105, 140}, p[11] = {135, 140};
  SkinSoften s;
  int box[4] = {-9, -9, -9, -9}, faceSize = 0;
  s.cal_box(box, 400, 400, 1, 13, p, faceSize);  // d = 40, q = 20
  EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{80, 160, 20, 220}));
  EXPECT_EQ(faceSize, 80);
  int untouched[4] = {-9, -9, -9, -9};
  faceSize = -3;
  s.cal_box(untouched, 400, 400, 5, 13, p, faceSize);
  s.cal_box(untouched, 400, 400, 1, 24, p, faceSize);
  EXPECT_EQ(std::vector<int>(untouched, untouched + 4), (std::vector<int>{-9, -9, -9, -9}));
  EXPECT_EQ(faceSize, -3);
}

double spread(Nv21& f, cv::Rect r) {
  double m = 0, q = 0;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) m += f.luma(x, y), q += double(f.luma(x, y)) * f.luma(x, y);
  }
  const double n = r.area();
  m /= n;
  return std::sqrt(q / n - m * m);
}

// Every luma and chroma byte outside rectangle `keep` (grown by `margin`) is unchanged.
bool untouchedOutside(const Nv21& a, const Nv21& b, cv::Rect keep, int margin) {
  keep = cv::Rect(keep.x - margin, keep.y - margin, keep.width + 2 * margin, keep.height + 2 * margin);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (keep.contains({x, y})) continue;
      const size_t i = static_cast<size_t>(y) * a.width + x;
      const size_t c = static_cast<size_t>(a.width) * a.height + (y >> 1) * a.width + 2 * (x >> 1);
      if (a.bytes[i] != b.bytes[i] || a.bytes[c] != b.bytes[c] || a.bytes[c + 1] != b.bytes[c + 1])
        return false;
    }
  }
  return true;
}

class SkinRoads : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { cv::setNumThreads(0); }
};

// In every orientation, on both roads: the cheek gets smoother, the eye keeps its contrast,
// nothing outside the face's reach changes, and the result does not depend on what the work and
// map buffers held before.
TEST_P(SkinRoads, PaintedFaceInEachOrientation) {
  const int o = GetParam();
  Nv21 original(480, 480, 60, 128, 128);
  std::vector<Face> faces = {skin_test::syntheticFace(240, 240, 240, o)};
  skin_test::paintFace(original, faces[0], 170, 150, 110, 7);
  // A small dark blemish on the other cheek.
  const Face& q = faces[0];
  const cv::Point blemish((q[32].x + q[19].x) / 2, (q[32].y + q[19].y) / 2);
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) original.luma(blemish.x + x, blemish.y + y) = 90;
  }
  std::vector<std::array<strGQFaceKeyPoint, 13>> keys;
  FaceInformation block = skin_test::faceBlock(480, 480, faces, keys);
  const Face& p = faces[0];
  const cv::Point cheek((p[27].x + p[16].x) / 2, (p[27].y + p[16].y) / 2);
  const cv::Rect cheekArea(cheek.x - 6, cheek.y - 6, 13, 13);
  SkinSoften s;
  int box[4], faceSize = 0;
  s.cal_box(box, 480, 480, o, 35, faces[0].data(), faceSize);
  const cv::Rect boxRect(box[0], box[2], box[1] - box[0] + 1, box[3] - box[2] + 1);
  LogCapture quiet;  // the colour shift's entry lines
  for (bool capture : {false, true}) {
    Nv21 results[2] = {original, original};
    for (int fill = 0; fill < 2; ++fill) {
      std::vector<uint8_t> work(480 * 480 * 3 / 2, fill ? 255 : 0), map(480 * 480 * 4, fill ? 255 : 0);
      SkinSoften driver;
      if (capture) {
        driver.run_each(results[fill].data(), 480, 480, o, &block, 8, 8, 8, 2, work.data());
      } else {
        driver.run_each_Preview(results[fill].data(), 480, 480, o, &block, 8, 8, 2, work.data(), map.data());
      }
    }
    EXPECT_EQ(results[0].bytes, results[1].bytes) << "scratch-dependent, capture " << capture;
    Nv21& out = results[0];
    const std::string name =
        std::string(capture ? "skin_capture_orientation_" : "skin_preview_orientation_") + std::to_string(o);
    lumesse::testing::printDigest(name.c_str(), out.data(), out.bytes.size());
    // The capture puts fine texture back over its edge-preserving filter, so it smooths less.
    EXPECT_LT(spread(out, cheekArea), (capture ? 0.8 : 0.6) * spread(original, cheekArea)) << capture;
    if (capture) {
      EXPECT_GT(out.luma(blemish.x, blemish.y), 90 + 40);  // the blemish is lifted
    }
    const cv::Point eye((p[6].x + p[8].x) / 2, (p[6].y + p[8].y) / 2);
    EXPECT_LT(out.luma(eye.x, eye.y), 80) << capture;
    // The capture's spot kernel and eye rectangles reach a little beyond the box.
    EXPECT_TRUE(untouchedOutside(original, out, boxRect, capture ? 40 : 1)) << capture;
    // No seam: along the box's own border rows and columns the luma moves by a level at most (the
    // masks fade to nothing there), as it does not move at all outside.
    int borderStep = 0;
    for (int y = boxRect.y; y < boxRect.br().y; ++y) {
      for (int x = boxRect.x; x < boxRect.br().x; ++x) {
        const bool border =
            y == boxRect.y || x == boxRect.x || y == boxRect.br().y - 1 || x == boxRect.br().x - 1;
        if (border) borderStep = std::max(borderStep, std::abs(out.luma(x, y) - original.luma(x, y)));
      }
    }
    EXPECT_LE(borderStep, 1) << capture;
  }
}

INSTANTIATE_TEST_SUITE_P(Orientations, SkinRoads, ::testing::Values(0, 1, 2, 3));

// The Debian portrait with hand-placed landmarks, on both roads at levels 1, 4 and 8: the wrinkled
// cheek gets smoother with the level, the eye keeps its contrast, and the frame away from the face
// is untouched.
TEST(SkinPortrait, SmootherWithTheLevelSharpEyesNothingFar) {
  cv::setNumThreads(0);
  Nv21 portrait(1, 1);
  std::vector<Face> faces(1);
  if (!skin_test::loadPortrait(portrait, faces[0])) GTEST_SKIP() << "no portrait";
  const int w = portrait.width, h = portrait.height;
  std::vector<std::array<strGQFaceKeyPoint, 13>> keys;
  FaceInformation block = skin_test::faceBlock(w, h, faces, keys);
  const Face& p = faces[0];
  const cv::Rect cheek((p[28].x + p[18].x) / 2 - 8, (p[28].y + p[18].y) / 2 - 8, 17, 17);
  const cv::Rect eye(p[6].x + 2, p[7].y, p[8].x - p[6].x - 4, p[9].y - p[7].y + 1);
  SkinSoften s;
  int box[4], faceSize = 0;
  s.cal_box(box, w, h, 1, 35, faces[0].data(), faceSize);
  const cv::Rect boxRect(box[0], box[2], box[1] - box[0] + 1, box[3] - box[2] + 1);
  LogCapture quiet;
  for (bool capture : {false, true}) {
    double previous = spread(portrait, cheek);
    for (int level : {1, 4, 8}) {
      Nv21 out = portrait;
      std::vector<uint8_t> work(w * h * 3 / 2), map(w * h * 4);
      if (capture) {
        s.run_each(out.data(), w, h, 1, &block, level, level, level, 2, work.data());
      } else {
        s.run_each_Preview(out.data(), w, h, 1, &block, level, level, 2, work.data(), map.data());
      }
      const double now = spread(out, cheek);
      EXPECT_LT(now, previous) << capture << " " << level;
      previous = now;
      EXPECT_GT(spread(out, eye), 0.9 * spread(portrait, eye)) << capture << " " << level;
      EXPECT_TRUE(untouchedOutside(portrait, out, boxRect, capture ? 40 : 1)) << capture << " " << level;
    }
  }
}

// Faces whose landmarks are degenerate or outlying are skipped on both roads without an exception,
// an assertion or a not-a-number conversion, and leave the frame as it was.
TEST(SkinSoftenFaults, DegenerateLandmarksAreSkipped) {
  cv::setNumThreads(0);
  std::vector<Face> cases(5);
  cases[0].fill({200, 200});                                     // all equal
  for (int i = 0; i < 35; ++i) cases[1][i] = {60 + 8 * i, 200};  // collinear, horizontal
  for (int i = 0; i < 35; ++i) cases[2][i] = {200, 60 + 8 * i};  // collinear, vertical
  cases[3] = skin_test::syntheticFace(380, 200, 200);            // half beyond the right edge
  cases[4] = skin_test::syntheticFace(200, 200, 200);
  for (Face& f : cases) {
    Nv21 frame(400, 400, 150, 150, 110);
    const std::vector<uint8_t> before = frame.bytes;
    std::vector<Face> faces = {f};
    std::vector<std::array<strGQFaceKeyPoint, 13>> keys;
    FaceInformation block = skin_test::faceBlock(400, 400, faces, keys);
    std::vector<uint8_t> work(400 * 400 * 3 / 2), map(400 * 400 * 4);
    LogCapture quiet;
    SkinSoften s;
    if (&f == &cases[4]) {
      // Coinciding eye corners: the eyes are skipped, the rest of the face goes on.
      for (int i = 6; i < 14; ++i) faces[0][i] = {200, 150};
      EXPECT_NO_THROW(s.run_each(frame.data(), 400, 400, 1, &block, 8, 8, 8, 2, work.data()));
      EXPECT_NE(frame.bytes, before);
      continue;
    }
    EXPECT_NO_THROW(s.run_each_Preview(frame.data(), 400, 400, 1, &block, 8, 8, 2, work.data(), map.data()));
    EXPECT_NO_THROW(s.run_each(frame.data(), 400, 400, 1, &block, 8, 8, 8, 2, work.data()));
    EXPECT_EQ(frame.bytes, before) << (&f - cases.data());
  }
}

TEST(SkinSoftenFaults, NoFrontalFaceAndLevelsOff) {
  cv::setNumThreads(0);
  Nv21 frame(320, 320, 60);
  std::vector<Face> faces = {skin_test::syntheticFace(160, 160, 180)};
  skin_test::paintFace(frame, faces[0], 170, 150, 110, 3);
  const std::vector<uint8_t> before = frame.bytes;
  std::vector<std::array<strGQFaceKeyPoint, 13>> keys;
  FaceInformation block = skin_test::faceBlock(320, 320, faces, keys);
  std::vector<uint8_t> work(320 * 320 * 3 / 2), map(320 * 320 * 4);
  SkinSoften s;
  s.run_each_Preview(frame.data(), 320, 320, 1, &block, 0, 9, 2, work.data(), map.data());
  s.run_each(frame.data(), 320, 320, 1, &block, -1, 0, 9, 2, work.data());
  block.landmarks[0].view = kHeadPoseLeftProfile;
  s.run_each_Preview(frame.data(), 320, 320, 1, &block, 8, 8, 2, work.data(), map.data());
  s.run_each(frame.data(), 320, 320, 1, &block, 8, 8, 8, 2, work.data());
  EXPECT_EQ(frame.bytes, before);
  // Brightening level 9 with smoothing on: eye contrast and the final add report the level.
  block.landmarks[0].view = kHeadPoseFrontal;
  LogCapture log;
  s.run_each(frame.data(), 320, 320, 1, &block, 8, 9, 0, 2, work.data());
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(),
                       "EyeEnhancement::EyeContrastEnhancement Object is not initialized properly\n"),
            1);
  EXPECT_EQ(std::count(log.lines.begin(), log.lines.end(), "SkinBrightening object is not initialized\n"), 1);
}

}  // namespace

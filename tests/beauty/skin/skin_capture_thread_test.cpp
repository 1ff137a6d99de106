// Capture workers: run under ThreadSanitizer in CI (label tsan).
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <vector>

#include "beauty/skin/skin_soften.h"
#include "skin_test_support.h"
#include "tests/support/digest.h"

namespace {

using skin_test::LogCapture;
using skin_test::Nv21;
using Face = std::array<strGQFaceKeyPoint, 35>;

// Ten faces of a capture, some overlapping, some apart: the same bytes on every run; faces that do
// not touch give exactly what each would give alone. (Run under ThreadSanitizer in CI.)
TEST(SkinCaptureThreads, TenFacesSameBytesEveryRun) {
  cv::setNumThreads(0);
  const int w = 960, h = 720;
  std::vector<Face> faces;
  for (int i = 0; i < 8; ++i)
    faces.push_back(skin_test::syntheticFace(100 + 230 * (i % 4), 170 + 360 * (i / 4), 150));
  faces.push_back(skin_test::syntheticFace(160, 200, 140));  // overlaps face 0
  faces.push_back(skin_test::syntheticFace(150, 190, 130));  // overlaps faces 0 and 8
  Nv21 original(w, h, 60, 128, 128);
  for (size_t i = 0; i < faces.size(); ++i) {
    skin_test::paintFace(original, faces[i], static_cast<uint8_t>(110 + 12 * i), 150, 110,
                         static_cast<unsigned>(i));
  }
  std::vector<std::array<strGQFaceKeyPoint, 13>> keys;
  FaceInformation block = skin_test::faceBlock(w, h, faces, keys);
  auto capture = [&](Nv21 frame, FaceInformation& b) {
    std::vector<uint8_t> work(w * h * 3 / 2);
    SkinSoften().run_each(frame.data(), w, h, 1, &b, 8, 8, 8, 2, work.data());
    return frame;
  };
  LogCapture quiet;
  const Nv21 first = capture(original, block);
  EXPECT_NE(first.bytes, original.bytes);
  lumesse::testing::printDigest("skin_capture_ten_faces", first.bytes.data(), first.bytes.size());
  for (int run = 0; run < 3; ++run) EXPECT_EQ(capture(original, block).bytes, first.bytes) << run;

  // The eight separate faces, one capture each, in turn.
  Nv21 alone = original;
  for (int i = 0; i < 8; ++i) {
    std::vector<Face> one = {faces[i]};
    std::vector<std::array<strGQFaceKeyPoint, 13>> k;
    FaceInformation b = skin_test::faceBlock(w, h, one, k);
    alone = capture(alone, b);
  }
  std::vector<Face> eight(faces.begin(), faces.begin() + 8);
  FaceInformation b8 = skin_test::faceBlock(w, h, eight, keys);
  EXPECT_EQ(capture(original, b8).bytes, alone.bytes);
}

}  // namespace

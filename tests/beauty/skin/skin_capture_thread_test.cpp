// Capture workers: run under ThreadSanitizer in CI (label tsan).
#include <gtest/gtest.h>

#include <opencv2/core/utility.hpp>
#include <vector>

#include "beauty/skin/color_trans.h"
#include "beauty/skin/skin_soften.h"
#include "common/parallel_bands.h"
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

// A face's colour shift and smoothing filters cut into bands give the bytes of one pass: boxes with
// an odd and an even top (their luma rows then share chroma rows across the pairs, or within them),
// faces filtered at their own size and reduced, and a band limit of one against the most.
TEST(SkinCaptureThreads, BandsGiveTheBytesOfOnePass) {
  cv::setNumThreads(0);
  const int w = 1280, h = 1400;
  Nv21 original(w, h, 60, 128, 128);
  const auto face = skin_test::syntheticFace(640, 700, 700);
  skin_test::paintFace(original, face, 150, 150, 110, 7);
  std::vector<uint8_t> mask(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<uint8_t>((i * 37 + i / w * 11) % 256);
  LogCapture quiet;
  for (const int top : {101, 100}) {
    int box[4] = {37, 1210, top, top + 1100};
    const auto shifted = [&](int bands) {
      Nv21 frame = original;
      lumesse::captureColourShift(frame.data(), w, h, 8, mask.data(), box, bands);
      return frame.bytes;
    };
    EXPECT_EQ(shifted(1), shifted(lumesse::kMaxBands)) << "top " << top;
    for (const int faceSize : {450, 900}) {
      const auto smoothed = [&](int bands) {
        Nv21 frame = original;
        const size_t boxBytes = static_cast<size_t>(box[1] - box[0] + 1) * (box[3] - box[2] + 1);
        std::vector<uint8_t> result(boxBytes);
        int spots[5] = {300, 400, 600, 500, 0};
        SkinSmoothing s;
        s.init(frame.data(), frame.data(), mask.data(), w, h, 8, 1, result.data());
        s.limitBands(bands);
        s.make_smoothing_imgs(box, faceSize, spots, 2);
        result.insert(result.end(), frame.bytes.begin(), frame.bytes.end());
        return result;
      };
      EXPECT_EQ(smoothed(1), smoothed(lumesse::kMaxBands)) << "top " << top << ", face " << faceSize;
    }
  }
}

}  // namespace

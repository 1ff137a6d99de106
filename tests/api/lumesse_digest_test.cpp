// Digests of whole runs through Lumesse, every effect at 8: a tracked preview sequence, and stills of
// one large face (upright and on its side), of ten faces, and of the preview's own bytes. CI compares
// them between builds, so any change of a byte anywhere in the library shows here.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/Lumesse.h"
#include "tests/support/digest.h"
#include "tools/nv21/nv21_image.h"
#include "tools/nv21/portrait_scenes.h"

namespace lumesse::testing {
namespace {

void setLevels(Lumesse& lumesse) {
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), 8);
}

TEST(LumesseDigest, PreviewSequenceAndItsBytesAsAStill) {
  const cv::Mat scene = scenes::faceGrid(1280, 720, 1, 1, 260);
  ASSERT_FALSE(scene.empty()) << "the Debian portrait is missing";
  const nv21::Frame source = nv21::fromBgr(scene);
  printDigest("lumesse_sequence_input", source.bytes.data(), source.bytes.size());

  Lumesse lumesse;
  ASSERT_TRUE(lumesse.initialize());
  ASSERT_TRUE(lumesse.setPreview(source.width, source.height));
  setLevels(lumesse);
  // Each frame's digest, box and points, over a run long enough for two periodic searches.
  std::vector<uint64_t> record;
  for (int i = 0; i < 40; ++i) {
    nv21::Frame frame = source;
    ASSERT_TRUE(lumesse.runPreview(frame.data()));
    record.push_back(digest(frame.bytes.data(), frame.bytes.size()));
    for (int f = 0; f < lumesse.getPreviewFaceCount(); ++f) {
      int box[4], xs[25], ys[25];
      lumesse.getPreviewFacePosition(f, box[0], box[1], box[2], box[3]);
      lumesse.getPreviewFaceLandmark(f, xs, ys);
      record.push_back(digest(box, sizeof box) ^ digest(xs, sizeof xs) * 3 ^ digest(ys, sizeof ys) * 5);
    }
  }
  EXPECT_EQ(lumesse.getPreviewFaceCount(), 1);
  EXPECT_NE(record.front(), record.back()) << "the tracked face was never retouched";
  printDigest("lumesse_preview_sequence", record.data(), record.size() * sizeof(uint64_t));

  ASSERT_TRUE(lumesse.setCapture(source.width, source.height, 1));
  nv21::Frame still = source;
  ASSERT_TRUE(lumesse.runCapture(still.data()));
  EXPECT_NE(still.bytes, source.bytes);
  printDigest("lumesse_preview_bytes_as_still", still.bytes.data(), still.bytes.size());
}

TEST(LumesseDigest, LargeStills) {
  struct Case {
    const char* name;
    int faces, columns, faceWidth, orientation;
  };
  for (const Case& c : {Case{"lumesse_still_face_1200_up", 1, 1, 1200, 1},
                        Case{"lumesse_still_face_1200_left", 1, 1, 1200, 0},
                        Case{"lumesse_still_ten_faces_400", 10, 5, 400, 1}}) {
    const bool sideways = c.orientation == 0;
    const cv::Mat upright =
        scenes::faceGrid(sideways ? 3000 : 4000, sideways ? 4000 : 3000, c.faces, c.columns, c.faceWidth);
    ASSERT_FALSE(upright.empty()) << "the Debian portrait is missing";
    const nv21::Frame source = nv21::fromBgr(nv21::turnedTo(upright, c.orientation));
    printDigest((std::string(c.name) + "_input").c_str(), source.bytes.data(), source.bytes.size());
    Lumesse lumesse;
    ASSERT_TRUE(lumesse.initialize());
    ASSERT_TRUE(lumesse.setCapture(source.width, source.height, c.orientation));
    setLevels(lumesse);
    nv21::Frame still = source;
    ASSERT_TRUE(lumesse.runCapture(still.data()));
    EXPECT_NE(still.bytes, source.bytes) << c.name;
    printDigest(c.name, still.bytes.data(), still.bytes.size());
  }
}

}  // namespace
}  // namespace lumesse::testing

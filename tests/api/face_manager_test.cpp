// The face manager's still search: the stills it refuses leave the capture block as it was.
#include "api/face_manager.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/api/portrait.h"

namespace lumesse::testing {
namespace {

TEST(FaceManagerStill, RefusedStillsKeepTheCaptureBlock) {
  ASSERT_FALSE(portrait().empty()) << "the Debian portrait is needed: " << kPortraitPath;
  FaceManager manager;
  ASSERT_TRUE(manager.initialize());
  nv21::Frame still = nv21::fromBgr(canvasWith(1280, 720, {{384, 60, 1.0}}));
  ASSERT_TRUE(manager.runDetector(still.data(), 1280, 720, 1));
  ASSERT_EQ(manager.getDetectedFaceCount(), 1);
  const strGQFaceROI box = manager.captureFaces().rects[0];

  // An orientation outside 0..3, or a side longer than the working copy's resize can step over.
  struct Case {
    int width, height, orientation;
  };
  std::vector<unsigned char> large(65536 * 70 * 3 / 2, 128);
  for (const Case& c : {Case{1280, 720, -1}, Case{1280, 720, 4}, Case{65536, 70, 1}, Case{70, 65536, 1}}) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << ", orientation " << c.orientation);
    unsigned char* frame = c.width == 1280 ? still.data() : large.data();
    EXPECT_FALSE(manager.runDetector(frame, c.width, c.height, c.orientation));
    EXPECT_EQ(manager.getDetectedFaceCount(), 1);
    EXPECT_EQ(manager.captureFaces().numFaces, 1);
    EXPECT_EQ(manager.captureFaces().width, 1280);
    EXPECT_EQ(manager.captureFaces().rects[0].left, box.left);
  }
}

}  // namespace
}  // namespace lumesse::testing

// The capture road through Lumesse alone, on the Debian portrait with the shipped models.
#include <gtest/gtest.h>

#include <cmath>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "api/Lumesse.h"
#include "tests/api/portrait.h"
#include "tests/support/digest.h"

namespace lumesse::testing {
namespace {

// Ten portraits in a grid on an upright canvas, the canvas turned to `orientation`; the rectangles
// of the ten portraits in the turned still.
struct Still {
  nv21::Frame frame;
  std::vector<cv::Rect> portraits;
};

Still tenPortraits(int orientation) {
  const bool sideways = orientation == 0 || orientation == 2;
  const int columns = sideways ? 2 : 5, rows = sideways ? 5 : 2;
  const int cw = sideways ? 1080 : 1920, ch = sideways ? 1920 : 1080;
  const int pw = portraitFace().cols, ph = portraitFace().rows;
  std::vector<Placement> placements;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c)
      placements.push_back(
          {c * (cw / columns) + (cw / columns - pw) / 2, r * (ch / rows) + (ch / rows - ph) / 2, 1.0, true});
  Still s;
  s.frame = nv21::fromBgr(nv21::turnedTo(canvasWith(cw, ch, placements), orientation));
  for (const Placement& p : placements) {
    const cv::Point2f a = nv21::turnedPoint(cv::Point2f(p.x, p.y), cw, ch, orientation);
    const cv::Point2f b = nv21::turnedPoint(cv::Point2f(p.x + pw - 1, p.y + ph - 1), cw, ch, orientation);
    s.portraits.push_back(cv::Rect(cv::Point(std::min(a.x, b.x), std::min(a.y, b.y)),
                                   cv::Point(std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1)));
  }
  return s;
}

// The portraits whose luma the capture changed.
int retouched(const Still& before, const nv21::Frame& after) {
  int n = 0;
  for (const cv::Rect& r : before.portraits) {
    int changed = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
      for (int x = r.x; x < r.x + r.width; ++x) {
        const size_t i = static_cast<size_t>(y) * after.width + x;
        changed += after.bytes[i] != before.frame.bytes[i];
      }
    n += changed > 500;
  }
  return n;
}

void setLevels(Lumesse& lumesse, int level) {
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), level);
}

TEST(LumesseCapture, TenFacesAreRetouchedInEachOrientation) {
  ASSERT_FALSE(portrait().empty()) << "the Debian portrait is needed: " << kPortraitPath;
  for (int o = 0; o < 4; ++o) {
    SCOPED_TRACE(o);
    Lumesse lumesse;
    ASSERT_TRUE(lumesse.initialize());
    const Still still = tenPortraits(o);
    ASSERT_TRUE(lumesse.setCapture(still.frame.width, still.frame.height, o));
    setLevels(lumesse, 6);
    nv21::Frame frame = still.frame;
    ASSERT_TRUE(lumesse.runCapture(frame.data()));
    EXPECT_EQ(retouched(still, frame), 10);
    printDigest(("lumesse_capture_ten_faces_" + std::to_string(o)).c_str(), frame.data(), frame.bytes.size());
    // The same bytes on every run.
    nv21::Frame again = still.frame;
    ASSERT_TRUE(lumesse.runCapture(again.data()));
    EXPECT_EQ(again.bytes, frame.bytes);
    // Searched in the wrong orientation, the faces stand on their heads or sides: none is found.
    ASSERT_TRUE(lumesse.setCapture(still.frame.width, still.frame.height, (o + 2) % 4));
    nv21::Frame wrong = still.frame;
    ASSERT_TRUE(lumesse.runCapture(wrong.data()));
    EXPECT_EQ(wrong.bytes, still.frame.bytes);
  }
}

TEST(LumesseCapture, TakesThePreviewOrientationExchangedWhenMirrored) {
  ASSERT_FALSE(portrait().empty());
  // Preview faces pointing left: the preview block's orientation is 0.
  const cv::Mat upright = canvasWith(720, 1280, {{104, 340, 1.0}});
  const nv21::Frame preview = nv21::fromBgr(nv21::turnedTo(upright, 0));
  // The still shows the faces pointing right, as a mirrored front camera does.
  const Still still = tenPortraits(2);
  for (int mirror : {0, 1}) {
    SCOPED_TRACE(mirror);
    Lumesse lumesse;
    ASSERT_TRUE(lumesse.initialize());
    ASSERT_TRUE(lumesse.setPreview(1280, 720));
    ASSERT_TRUE(lumesse.setCapture(still.frame.width, still.frame.height, 1));
    for (int i = 0; i < 8 && lumesse.getPreviewFaceCount() < 1; ++i) {
      nv21::Frame f = preview;
      ASSERT_TRUE(lumesse.runPreview(f.data()));
    }
    ASSERT_EQ(lumesse.getPreviewFaceCount(), 1);
    lumesse.setProperty(CAMERA_MIRROR, mirror);
    setLevels(lumesse, 6);
    nv21::Frame frame = still.frame;
    ASSERT_TRUE(lumesse.runCapture(frame.data()));
    EXPECT_EQ(retouched(still, frame), mirror ? 10 : 0);
  }
}

TEST(LumesseCapture, AllLevelsOffNoFaceOrAnOddSizeLeaveTheStillUnchanged) {
  ASSERT_FALSE(portrait().empty());
  Lumesse lumesse;
  ASSERT_TRUE(lumesse.initialize());
  const Still still = tenPortraits(1);
  ASSERT_TRUE(lumesse.setCapture(still.frame.width, still.frame.height, 1));
  for (int off : {0, 9, -1}) {
    setLevels(lumesse, off);
    nv21::Frame frame = still.frame;
    ASSERT_TRUE(lumesse.runCapture(frame.data()));
    EXPECT_EQ(frame.bytes, still.frame.bytes) << off;
  }
  setLevels(lumesse, 6);
  nv21::Frame grey = flatFrame(still.frame.width, still.frame.height, 128);
  ASSERT_TRUE(lumesse.runCapture(grey.data()));
  EXPECT_EQ(grey.bytes, flatFrame(still.frame.width, still.frame.height, 128).bytes);

  // One column more: the faces are still found, but the effects refuse the odd width.
  nv21::Frame odd;
  odd.width = still.frame.width + 1;
  odd.height = still.frame.height;
  odd.bytes.assign(static_cast<size_t>(odd.width) * odd.height * 3 / 2, 128);
  for (int y = 0; y < odd.height; ++y)
    std::copy_n(&still.frame.bytes[static_cast<size_t>(y) * still.frame.width], still.frame.width,
                &odd.bytes[static_cast<size_t>(y) * odd.width]);
  const std::vector<unsigned char> before = odd.bytes;
  ASSERT_TRUE(lumesse.setCapture(odd.width, odd.height, 1));
  EXPECT_FALSE(lumesse.runCapture(odd.data()));
  EXPECT_EQ(odd.bytes, before);
}

}  // namespace
}  // namespace lumesse::testing

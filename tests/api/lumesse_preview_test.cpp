// The preview road through Lumesse alone, on the Debian portrait with the shipped models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "api/Lumesse.h"
#include "tests/api/log_capture.h"
#include "tests/api/portrait.h"
#include "tests/support/digest.h"

namespace lumesse::testing {
namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct Face {
  int left, top, right, bottom;
  cv::Point2f points[25];
};

Face faceOf(Lumesse& lumesse, int index) {
  Face f{};
  lumesse.getPreviewFacePosition(index, f.left, f.top, f.right, f.bottom);
  int xs[25], ys[25];
  lumesse.getPreviewFaceLandmark(index, xs, ys);
  for (int k = 0; k < 25; ++k) f.points[k] = cv::Point2f(xs[k], ys[k]);
  return f;
}

// The frame of `orientation` that shows the portrait upright in the middle of a canvas of the
// right shape (1280 x 720, or 720 x 1280 before a quarter turn).
int canvasWidth(int orientation) { return (orientation == 0 || orientation == 2) ? kHeight : kWidth; }
int canvasHeight(int orientation) { return (orientation == 0 || orientation == 2) ? kWidth : kHeight; }
cv::Point portraitCorner(int orientation) {
  return {(canvasWidth(orientation) - 512) / 2, (canvasHeight(orientation) - 600) / 2};
}

nv21::Frame portraitPreview(int orientation) {
  const cv::Point at = portraitCorner(orientation);
  const cv::Mat canvas = canvasWith(canvasWidth(orientation), canvasHeight(orientation), {{at.x, at.y, 1.0}});
  return nv21::fromBgr(nv21::turnedTo(canvas, orientation));
}

// Where a pixel of the turned frame lies in the upright portrait.
cv::Point2f portraitPoint(cv::Point2f p, int orientation) {
  cv::Point2f upright = p;
  switch (orientation) {
    case 0:  // tops left: the canvas was turned counter-clockwise
      upright = {static_cast<float>(kHeight - 1) - p.y, p.x};
      break;
    case 2:
      upright = {p.y, static_cast<float>(kWidth - 1) - p.x};
      break;
    case 3:
      upright = {static_cast<float>(kWidth - 1) - p.x, static_cast<float>(kHeight - 1) - p.y};
      break;
  }
  const cv::Point at = portraitCorner(orientation);
  return upright - cv::Point2f(at.x, at.y);
}

class LumessePreview : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(portrait().empty()) << "the Debian portrait is needed: " << kPortraitPath;
    ASSERT_TRUE(lumesse.initialize());
    ASSERT_TRUE(lumesse.setPreview(kWidth, kHeight));
  }
  // Runs fresh copies of `frame` until a face is reported; the number of frames, or 0.
  int framesToReport(const nv21::Frame& frame, int most, nv21::Frame* last = nullptr) {
    for (int i = 1; i <= most; ++i) {
      nv21::Frame f = frame;
      EXPECT_TRUE(lumesse.runPreview(f.data()));
      if (last != nullptr) *last = f;
      if (lumesse.getPreviewFaceCount() > 0) return i;
    }
    return 0;
  }
  Lumesse lumesse;
};

TEST_F(LumessePreview, FaceIsReportedWithinFiveFramesAndRetouchedTheRightWayUp) {
  // Per orientation: the reported points and the centre of the changed pixels, in upright pixels.
  cv::Point2f points[4][25];
  cv::Point2f changeCentre[4];
  for (int o = 0; o < 4; ++o) {
    SCOPED_TRACE(o);
    ASSERT_TRUE(lumesse.setPreview(kWidth, kHeight));  // a fresh tracker
    for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), 0);
    const nv21::Frame frame = portraitPreview(o);
    const int frames = framesToReport(frame, 5);
    ASSERT_GE(frames, 1) << "no face within five frames";
    ASSERT_EQ(lumesse.getPreviewFaceCount(), 1);
    const Face face = faceOf(lumesse, 0);
    for (int k = 0; k < 25; ++k) points[o][k] = portraitPoint(face.points[k], o);

    // Eyes and jaw only: the change lies in the face's upper half for the eyes and along the jaw.
    lumesse.setProperty(BEAUTY_EYE_ENLARGEMENT, 8);
    lumesse.setProperty(BEAUTY_FACE_SLIMMING, 8);
    nv21::Frame out = frame;
    ASSERT_TRUE(lumesse.runPreview(out.data()));
    printDigest(("lumesse_preview_portrait_" + std::to_string(o)).c_str(), out.data(), out.bytes.size());
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const int d = std::abs(out.bytes[y * kWidth + x] - frame.bytes[y * kWidth + x]);
        if (d < 4) continue;
        const cv::Point2f u = portraitPoint(cv::Point2f(x, y), o);
        sx += u.x;
        sy += u.y;
        ++n;
      }
    ASSERT_GT(n, 100) << "the face was not retouched";
    changeCentre[o] = cv::Point2f(sx / n, sy / n);
  }
  // Turned back upright, every orientation agrees with the upright one; the wrong way up, the
  // points and the retouched pixels would lie a face size away.
  const float eyes = cv::norm(points[1][9] - points[1][16]);  // outer eye corners 6 and 12
  ASSERT_GT(eyes, 40);
  for (int o : {0, 2, 3}) {
    double error = 0;
    for (int k = 0; k < 25; ++k) error += cv::norm(points[o][k] - points[1][k]);
    EXPECT_LT(error / 25, 0.15 * eyes) << "orientation " << o;
    EXPECT_LT(cv::norm(changeCentre[o] - changeCentre[1]), 0.15 * eyes) << "orientation " << o;
  }
}

// Up to four portraits side by side in a 1920 x 1080 frame.
nv21::Frame portraits(std::vector<int> columns, int width = 1920, int height = 1080) {
  std::vector<Placement> placements;
  for (int c : columns) placements.push_back({c * 470 + 20, 240, 1.0, true});
  return nv21::fromBgr(canvasWith(width, height, placements));
}

TEST_F(LumessePreview, ThreeFacesAreTrackedAndANewcomerIsFoundByThePeriodicSearch) {
  ASSERT_TRUE(lumesse.setPreview(1920, 1080));
  const nv21::Frame one = portraits({0});
  const nv21::Frame four = portraits({0, 1, 2, 3});
  for (int i = 0; i < 10; ++i) {
    nv21::Frame f = one;
    ASSERT_TRUE(lumesse.runPreview(f.data()));
  }
  ASSERT_EQ(lumesse.getPreviewFaceCount(), 1);
  // The newcomers come with the search every fifteenth frame, each then getting its landmarks.
  int counts[40];
  for (int& count : counts) {
    nv21::Frame f = four;
    ASSERT_TRUE(lumesse.runPreview(f.data()));
    count = lumesse.getPreviewFaceCount();
  }
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[39], 3);  // never a fourth
  for (int c : counts) EXPECT_LE(c, 3);
}

TEST_F(LumessePreview, FacesThatLeaveFreeTheirSlotsAgainAndAgain) {
  const nv21::Frame face = portraitPreview(1);
  const nv21::Frame covered = flatFrame(kWidth, kHeight, 16);
  const nv21::Frame empty = flatFrame(kWidth, kHeight, 128);
  lumesse.setProperty(BEAUTY_SKIN_SMOOTHING, 4);
  // Arrivals and departures over 3000 frames.
  int frames = 0;
  for (int cycle = 0; frames < 3000; ++cycle) {
    SCOPED_TRACE(cycle);
    // Up to eight frames: a search may first have to turn through the other orientations.
    const int arrival = framesToReport(face, 8);
    ASSERT_GE(arrival, 1);
    frames += arrival + 6;
    for (int i = 0; i < 4; ++i) {
      nv21::Frame f = face;
      ASSERT_TRUE(lumesse.runPreview(f.data()));
      ASSERT_EQ(lumesse.getPreviewFaceCount(), 1);
    }
    nv21::Frame gone = (cycle % 2 == 0) ? covered : empty;
    ASSERT_TRUE(lumesse.runPreview(gone.data()));
    ASSERT_TRUE(lumesse.runPreview(gone.data()));
    EXPECT_EQ(lumesse.getPreviewFaceCount(), 0);
  }
}

TEST_F(LumessePreview, AllLevelsOffOrNoFaceLeaveTheFrameUnchanged) {
  const nv21::Frame frame = portraitPreview(1);
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), p == 1 ? 8 : 9);
  nv21::Frame last;
  ASSERT_GE(framesToReport(frame, 5, &last), 1);
  for (int i = 0; i < 3; ++i) {
    nv21::Frame f = frame;
    ASSERT_TRUE(lumesse.runPreview(f.data()));
    EXPECT_EQ(f.bytes, frame.bytes);  // smoothing etc. at 9: off; brightening is for stills
  }
  for (int p = 0; p < 5; ++p) lumesse.setProperty(static_cast<BeautyProperty>(p), 6);
  nv21::Frame grey = flatFrame(kWidth, kHeight, 128);
  ASSERT_TRUE(lumesse.runPreview(grey.data()));
  ASSERT_TRUE(lumesse.runPreview(grey.data()));
  EXPECT_EQ(grey.bytes, flatFrame(kWidth, kHeight, 128).bytes);
}

TEST_F(LumessePreview, QueriesReadTheLastFrameOnlyAtValidIndices) {
  ASSERT_GE(framesToReport(portraitPreview(1), 5), 1);
  const Face face = faceOf(lumesse, 0);
  EXPECT_LT(face.left, face.right);
  EXPECT_EQ(face.right - face.left, face.bottom - face.top);  // square
  for (const cv::Point2f& p : face.points) {
    EXPECT_GE(p.x, face.left - (face.right - face.left));
    EXPECT_LE(p.x, face.right + (face.right - face.left));
  }
  int xs[25], ys[25];
  std::fill_n(xs, 25, -7);
  std::fill_n(ys, 25, -7);
  for (int index : {1, -1, 10}) {
    lumesse.getPreviewFaceLandmark(index, xs, ys);
    EXPECT_EQ(xs[0], -7) << index;
    EXPECT_EQ(ys[24], -7) << index;
  }
  int l = -7, t = -7, r = -7, b = -7;
  lumesse.getPreviewFacePosition(10, l, t, r, b);
  EXPECT_EQ(l + t + r + b, -28);
  lumesse.getPreviewFacePosition(1, l, t, r, b);  // past the count: the reset box
  EXPECT_EQ(l + t + r + b, 0);

  // release() forgets the settings but not the last frame's faces.
  ASSERT_TRUE(lumesse.release());
  EXPECT_EQ(lumesse.getPreviewFaceCount(), -1);
  const Face after = faceOf(lumesse, 0);
  EXPECT_EQ(after.left, face.left);
  EXPECT_EQ(after.bottom, face.bottom);
  EXPECT_EQ(after.points[24], face.points[24]);
}

TEST_F(LumessePreview, OddSizesFindFacesButRefuseTheEffects) {
  LogCapture log;
  constexpr int kOddWidth = 1281, kOddHeight = 721;
  const cv::Mat canvas = canvasWith(kOddWidth, kOddHeight, {{384, 60, 1.0}});
  nv21::Frame frame;
  frame.width = kOddWidth;
  frame.height = kOddHeight;
  // Luma of the picture and neutral chroma, in a buffer of exactly w * h * 3 / 2 bytes.
  cv::Mat grey;
  cv::cvtColor(canvas, grey, cv::COLOR_BGR2GRAY);
  frame.bytes.assign(grey.data, grey.data + grey.total());
  frame.bytes.resize(static_cast<size_t>(kOddWidth) * kOddHeight * 3 / 2, 128);
  ASSERT_TRUE(lumesse.setPreview(kOddWidth, kOddHeight));
  ASSERT_GE(framesToReport(frame, 5), 1);
  lumesse.setProperty(BEAUTY_SKIN_SMOOTHING, 5);
  nv21::Frame f = frame;
  EXPECT_FALSE(lumesse.runPreview(f.data()));
  EXPECT_EQ(f.bytes, frame.bytes);
  EXPECT_EQ(log.take(), std::vector<std::string>{
                            "Frame size 1281x721 is odd! The effects need an even width and height."});
  EXPECT_EQ(lumesse.getPreviewFaceCount(), 1);
}

}  // namespace
}  // namespace lumesse::testing

#include "beauty/warp/face_slimmer_preview.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/beauty/warp/warp_fixture.h"

namespace lumesse::warp {
namespace {

using testing::Face;
using testing::Frame;

using Slimmer = void (*)(unsigned char*, unsigned char*, uint32_t*, int, int, int, strGQFaceLandMark*, int*,
                         int);

TEST(PreviewSlimStrength, TableOfLevels) {
  const uint32_t expected[8] = {4154, 4213, 4272, 4331, 4390, 4449, 4508, 4567};
  for (int level = 1; level <= 8; ++level) EXPECT_EQ(previewSlimStrength(level), expected[level - 1]);
}

// A face whose box runs over columns 100..500 and rows 100..400, nose-bridge top at row 130 and
// mouth corners at columns 250 and 350: f = 60, the anchor row 190, band length 150, fade-in 120,
// so rows 310..340 are at full strength; at row 320 the band edges are 143 and 457.
Face boxFace() {
  Face f;
  for (int i = 0; i < 35; ++i) f.points[i] = {300, 250};
  const int eyes[8][2] = {{150, 110}, {180, 100}, {210, 110}, {180, 120},
                          {390, 110}, {420, 100}, {450, 110}, {420, 120}};
  for (int i = 0; i < 8; ++i) f.points[6 + i] = {eyes[i][0], eyes[i][1]};
  f.points[14] = {300, 130};
  const int jaw[9][2] = {{100, 110}, {110, 220}, {140, 310}, {200, 370}, {300, 400},
                         {400, 370}, {460, 310}, {490, 220}, {500, 110}};
  for (int i = 0; i < 9; ++i) f.points[26 + i] = {jaw[i][0], jaw[i][1]};
  f.points[20] = {250, 330};
  f.points[22] = {350, 330};
  return f;
}

Frame transpose(const Frame& f) {
  Frame t(f.height, f.width);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) t.y(y, x) = f.y(x, y);
  return t;
}

Frame flipRows(const Frame& f) {
  Frame t(f.width, f.height);
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) t.y(x, f.height - 1 - y) = f.y(x, y);
  return t;
}

Frame run(Slimmer slim, const Frame& before, Face face, int orientation, int level, uint8_t scratch = 0) {
  Frame after = before;
  Frame work(before.width, before.height, scratch);
  std::vector<uint32_t> map(static_cast<size_t>(before.width) * before.height, scratch * 0x01010101u);
  slim(after.data(), work.data(), map.data(), before.width, before.height, orientation, &face.record,
       face.ints(), level);
  return after;
}

// At full strength a pixel 100 columns left of the left mouth corner samples from xL * 4096 -
// 100 * slimQ; on the ramp Y = 2 (x - 100) that is 77 at level 8 and 97 at level 1. Along the
// band the measured source is xL - (xL - x) * slimQ / 4096.
TEST(PreviewSlimmer, RampDisplacementAtLevelsOneAndEight) {
  const Frame ramp = testing::rampFrame(640, 480, true, 100, 2);
  for (const auto& [level, atHundred] : {std::pair{8, 77}, std::pair{1, 97}}) {
    const Frame after = run(faceSlimmer_preview_horizontal, ramp, boxFace(), kFrameUpright, level);
    EXPECT_EQ(after.y(150, 320), atHundred);
    const double slimQ = previewSlimStrength(level);
    for (int y = 310; y <= 340; ++y) {
      for (int x = 160; x < 250; ++x) {
        const double src = 250 - (250 - x) * slimQ / 4096;
        if (src < 101 || src > 227) continue;
        EXPECT_NEAR(after.y(x, y), 2 * (src - 100) - 0.5, 0.51) << x << "," << y;
      }
    }
    // Rows above the anchor, the mouth and the extent's edge columns stay as they were. The
    // fade-in starts at row 191 with t = 34/4096: a change of 3/4096 in the scale at level 8, and
    // none before row 193 (t = 102) at level 1.
    EXPECT_EQ(testing::diffY(ramp, after).top, level == 8 ? 191 : 193);
    for (int y = 0; y < 480; ++y) {
      for (const int x : {87, 250, 300, 350, 513}) ASSERT_EQ(after.y(x, y), ramp.y(x, y)) << x << "," << y;
    }
  }
}

// The vertical form is the same warp over exchanged axes, and a face upside down is the mirror
// of an upright one; the resize form lies within one level of the vertical one and equals it on
// every fourth column.
TEST(PreviewSlimmer, AxesOrientationsAndResizeAgree) {
  const Frame before = testing::textureFrame(640, 480, 5);
  const Frame upright = run(faceSlimmer_preview_horizontal, before, boxFace(), kFrameUpright, 7);
  ASSERT_GT(testing::diffY(before, upright).count, 10000);

  Face sideways = boxFace();
  for (auto& p : sideways.points) std::swap(p.x, p.y);
  const Frame beforeT = transpose(before);
  const Frame vertical = run(faceSlimmer_preview_vertical, beforeT, sideways, kFrameTopsLeft, 7);
  EXPECT_EQ(transpose(vertical).bytes, transpose(transpose(upright)).bytes);

  Face flipped = boxFace();
  for (auto& p : flipped.points) p.y = 479 - p.y;
  const Frame down = run(faceSlimmer_preview_horizontal, flipRows(before), flipped, kFrameUpsideDown, 7);
  EXPECT_EQ(flipRows(down).bytes, flipRows(flipRows(upright)).bytes);

  const Frame rampT = testing::rampFrame(480, 640, false, 150, 1);
  const Frame exact = run(faceSlimmer_preview_vertical, rampT, sideways, kFrameTopsLeft, 8);
  const Frame resized = run(faceSlimmer_preview_vertical_resize, rampT, sideways, kFrameTopsLeft, 8);
  const int first = 191;  // first warped column
  int differing = 0;
  for (int y = 0; y < 640; ++y) {
    for (int x = 0; x < 480; ++x) {
      ASSERT_LE(std::abs(exact.y(x, y) - resized.y(x, y)), 1) << x << "," << y;
      if ((x - first) % 4 == 0) {
        ASSERT_EQ(exact.y(x, y), resized.y(x, y)) << x << "," << y;
      }
      differing += exact.y(x, y) != resized.y(x, y);
    }
  }
  EXPECT_GT(differing, 0);
}

TEST(PreviewSlimmer, LeavesSmallAndProfileFacesAlone) {
  const Frame before = testing::textureFrame(640, 480, 2);
  for (const Slimmer slim :
       {faceSlimmer_preview_horizontal, faceSlimmer_preview_vertical, faceSlimmer_preview_vertical_resize}) {
    Face profile = testing::makeFace(320, 240, 300);
    profile.record.view = kHeadPoseRightProfile;
    EXPECT_EQ(run(slim, before, profile, kFrameUpright, 8).bytes, before.bytes);
    // A box of 59 pixels across: margin 1.
    EXPECT_EQ(run(slim, before, testing::makeFace(320, 240, 59), kFrameUpright, 8).bytes, before.bytes);
    EXPECT_EQ(run(slim, before, testing::makeFace(320, 240, 59), kFrameTopsLeft, 8).bytes, before.bytes);
    // Levels beyond 0..8 have no strength.
    for (const int level : {9, -1, std::numeric_limits<int>::max()}) {
      EXPECT_EQ(run(slim, before, testing::makeFace(320, 240, 300), kFrameUpright, level).bytes,
                before.bytes);
    }
  }
}

// 13 key points: the box is widened by the head angles, one side by ext / cos^2(yaw) and the other
// by ext * cos^2(yaw), the sides chosen by the sign of the yaw and the form (the vertical forms
// halve the yaw first).
TEST(PreviewSlimmer, KeyPointBoxWidensByTheHeadAngles) {
  const Frame before = testing::textureFrame(640, 640, 6);
  const int order[13] = {8, 6, 10, 12, 14, 16, 15, 17, 18, 19, 20, 22, 21};
  for (const auto& [orientation, slim] :
       {std::pair<int, Slimmer>{kFrameUpright, faceSlimmer_preview_horizontal},
        std::pair<int, Slimmer>{kFrameTopsLeft, faceSlimmer_preview_vertical}}) {
    for (const float yaw : {0.8f, -0.8f}) {
      Face face = testing::makeFace(320, 300, 200, orientation);
      strGQFaceKeyPoint keys[13];
      for (int i = 0; i < 13; ++i) keys[i] = face.points[order[i]];
      std::copy(keys, keys + 13, face.points);
      face.record.numPoints = 13;
      face.record.yaw = yaw;
      const bool vertical = orientation == kFrameTopsLeft;
      const auto across = [&](const strGQFaceKeyPoint& p) { return vertical ? p.y : p.x; };
      int lo = 1 << 20, hi = -1;
      for (const auto& k : keys) lo = std::min(lo, across(k)), hi = std::max(hi, across(k));
      const double c2 = std::pow(std::cos(vertical ? yaw * 0.5 : yaw), 2);
      const int ext = static_cast<int>(std::hypot(keys[2].x - keys[0].x, keys[2].y - keys[0].y) / 1.5);
      // Upright, a positive yaw moves the low side out by ext / c2; lying on the side it is the high one.
      const bool lowWide = (yaw >= 0) != vertical;
      const int lo2 = static_cast<int>(lo - (lowWide ? ext / c2 : ext * c2));
      const int hi2 = static_cast<int>(hi + (lowWide ? ext * c2 : ext / c2));
      const int margin = (hi2 - lo2) / 30;
      const Frame after = run(slim, before, face, orientation, 8);
      const testing::Diff d = testing::diffY(before, after);
      ASSERT_GT(d.count, 0);
      const int first = vertical ? d.top : d.left, last = vertical ? d.bottom : d.right;
      // The rewritten extent runs from one past the widened box's margin to one before it.
      EXPECT_GE(first, lo2 - margin + 1) << yaw;
      EXPECT_LE(first, lo2 - margin + 3) << yaw;
      EXPECT_LE(last, hi2 + margin - 1) << yaw;
      EXPECT_GE(last, hi2 + margin - 3) << yaw;
    }
  }
}

// Faces near the frame's edge, tilted and turned, in every orientation and form, with 35 points
// and with 13 key points: the result does not depend on what the work and map buffers held.
TEST(PreviewSlimmer, ResultDoesNotDependOnScratch) {
  const Frame before = testing::textureFrame(640, 480, 4);
  int changed = 0;
  for (const Slimmer slim :
       {faceSlimmer_preview_horizontal, faceSlimmer_preview_vertical, faceSlimmer_preview_vertical_resize}) {
    for (int orientation = 0; orientation < 4; ++orientation) {
      for (const auto& [cx, cy, tilt] : {std::tuple{320, 240, 0.0}, std::tuple{140, 130, 0.4},
                                         std::tuple{520, 380, -0.35}, std::tuple{320, 40, 0.2}}) {
        for (const bool keyPoints : {false, true}) {
          Face face = testing::makeFace(cx, cy, 260, orientation, tilt);
          if (keyPoints) {
            const int order[13] = {8, 6, 10, 12, 14, 16, 15, 17, 18, 19, 20, 22, 21};
            strGQFaceKeyPoint keys[13];
            for (int i = 0; i < 13; ++i) keys[i] = face.points[order[i]];
            std::copy(keys, keys + 13, face.points);
            face.record.numPoints = 13;
            face.record.yaw = 0.3f;
            face.record.pitch = -0.2f;
          }
          const Frame a = run(slim, before, face, orientation, 8, 0);
          const Frame b = run(slim, before, face, orientation, 8, 255);
          ASSERT_EQ(a.bytes, b.bytes) << orientation << " " << cx << " " << keyPoints;
          changed += a.bytes != before.bytes;
        }
      }
    }
  }
  EXPECT_GT(changed, 40);
}

// Mouth corners beyond the face's across extent (landmarks of a face cut by the frame edge): the
// sources move away from the far corner, and the copy must hold them all.
TEST(PreviewSlimmer, MouthBeyondTheExtentSamplesOnlyWhatWasCopied) {
  const Frame before = testing::textureFrame(320, 240, 6);
  for (const Slimmer slim :
       {faceSlimmer_preview_horizontal, faceSlimmer_preview_vertical, faceSlimmer_preview_vertical_resize}) {
    for (int orientation = 0; orientation < 4; ++orientation) {
      for (const int shift : {-300, 300}) {
        Face face = testing::makeFace(160, 120, 200, orientation);
        for (const int i : {20, 22}) face.points[i] = {face.points[i].x + shift, face.points[i].y + shift};
        const Frame a = run(slim, before, face, orientation, 8, 0);
        ASSERT_EQ(a.bytes, run(slim, before, face, orientation, 8, 255).bytes) << orientation << " " << shift;
      }
    }
  }
}

}  // namespace
}  // namespace lumesse::warp

/*
 * Checks the face record block and two pure calculations on faces without running a tracker or an
 * engine. A block owns the point arrays that its landmark records point to, so the first two tests
 * watch both the values and the pointers: a reset must clear in place, and a copy must fill the
 * target's arrays. The box and angle tests run tables of inputs with exact expected results.
 */
#include "api/face_block.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumesse {
namespace {

TEST(FaceBlock, ResetEmptiesEveryRecordWhateverItHeld) {
  FaceBlock block;
  FaceInformation& info = block.info();
  info.numFaces = 3;
  info.orientation = 2;
  info.landmarks[4].view = 0;
  info.landmarks[4].numPoints = 35;
  info.landmarks[4].engineIndex = 2;
  info.landmarks[4].points[34] = {7, 8};
  info.landmarks[9].keyPoints13[12] = {5, 5};
  info.rects[9] = {1, 2, 3, 4, 0, 1};
  // Taken before the reset, so that the comparison afterwards shows whether the record still
  // points to the same array.
  strGQFaceKeyPoint* points = info.landmarks[4].points;

  block.reset(640, 480);
  EXPECT_EQ(info.width, 640);
  EXPECT_EQ(info.height, 480);
  EXPECT_EQ(info.numFaces, 0);
  EXPECT_EQ(info.orientation, 0);
  // An empty record has view -1, not 0, since 0 is itself a view a record can hold, as record 4
  // did.
  for (const strGQFaceLandMark& lm : info.landmarks) {
    EXPECT_EQ(lm.view, -1);
    EXPECT_EQ(lm.numPoints, 0);
    EXPECT_EQ(lm.engineIndex, 0);
    EXPECT_EQ(lm.roll, 0.0f);
  }
  EXPECT_EQ(info.landmarks[4].points, points);  // the arrays stay where they were
  EXPECT_EQ(info.landmarks[4].points[34].x, 0);
  EXPECT_EQ(info.landmarks[9].keyPoints13[12].y, 0);
  EXPECT_EQ(info.rects[9].facepose, 0);
  EXPECT_EQ(info.rects[9].bottom, 0);
}

TEST(FaceBlock, CopyLandmarksCopiesValuesIntoOwnArrays) {
  FaceBlock from, to;
  strGQFaceLandMark& src = from.info().landmarks[0];
  src.numPoints = 24;
  src.view = 1;
  src.engineIndex = 2;
  src.roll = 0.5f;
  // All 35 points are filled although the count is 24, so copying past the count would put 24 in
  // points[24].x.
  for (int i = 0; i < 35; ++i) src.points[i] = {i, 100 + i};
  for (int i = 0; i < 13; ++i) src.keyPoints13[i] = {-i, i};
  strGQFaceLandMark& dst = to.info().landmarks[3];
  to.reset(10, 10);
  copyLandmarks(src, dst);
  // Plain assignment of the record would copy the pointer and leave two blocks sharing one array.
  EXPECT_NE(dst.points, src.points);
  EXPECT_EQ(dst.numPoints, 24);
  EXPECT_EQ(dst.view, 1);
  EXPECT_EQ(dst.engineIndex, 2);
  EXPECT_EQ(dst.points[23].y, 123);
  EXPECT_EQ(dst.points[24].x, 0);  // beyond the count: as the reset left it
  EXPECT_EQ(dst.keyPoints13[12].x, -12);
}

TEST(FaceBlock, BoxIsClampedThenSquaredAboutItsCentre) {
  struct Case {
    strGQFaceROI in;
    int width, height;
    strGQFaceROI out;
  };
  // Boxes read left, right, top, bottom. The shorter side sets the half, in whole pixels: in the
  // last case 639 - 600 = 39 gives 19 about centre 619, hence 600 to 638.
  const Case cases[] = {
      // (-20, 300, 100, 500) in 640 x 480: clamped to (0, 300, 100, 479), half 150, centre (150, 289).
      {{-20, 300, 100, 500, 0, 0}, 640, 480, {0, 300, 139, 439, 0, 0}},
      // Inside already, wider than tall: half = 40 / 2.
      {{10, 110, 20, 60, 1, 7}, 640, 480, {40, 80, 20, 60, 1, 7}},
      // Beyond the right and bottom: limit - 1; the square reaches outside again and is kept so.
      {{600, 700, 0, 40, 0, 0}, 640, 480, {600, 638, 1, 39, 0, 0}},
  };
  for (const Case& c : cases) {
    strGQFaceROI box = c.in;
    clampAndSquare(box, c.width, c.height);
    EXPECT_EQ(box.left, c.out.left);
    EXPECT_EQ(box.right, c.out.right);
    EXPECT_EQ(box.top, c.out.top);
    EXPECT_EQ(box.bottom, c.out.bottom);
    EXPECT_EQ(box.facepose, c.out.facepose);
    EXPECT_EQ(box.faceroll, c.out.faceroll);
  }
}

TEST(FaceBlock, AnglesAreReExpressedByTheRollQuadrant) {
  const float p = 0.2f, y = 0.3f;
  struct Case {
    float roll;
    float pitch, yaw;
  };
  const Case cases[] = {
      {0.0f, p, y},           {1.0f, y, -p},   {-1.0f, -y, p},
      {3.0f, -p, -y},         {-3.0f, -p, -y}, {-0.785f, -y, p},  // the float nearest -0.785 lies below it
      {0.785f, y, -p},                                            // the float nearest 0.785 lies above it
      {2.355f, -p, -y},                                           // the float nearest 2.355 lies above it
      {std::nanf(""), y, -p},
  };
  for (const Case& c : cases) {
    const PitchYaw out = pitchYawUpright(c.roll, p, y);
    // Exact comparison holds because the angles are only swapped or negated, never rounded.
    EXPECT_EQ(out.pitch, c.pitch) << c.roll;
    EXPECT_EQ(out.yaw, c.yaw) << c.roll;
  }
}

}  // namespace
}  // namespace lumesse

/*
 * Checks the landmark tables and helpers that other code indexes by fixed position. One test pins
 * the order and range of the preview subset, one the levels that count as active, and one copies
 * landmark records between arrays of different room. The copy test fills its destination with
 * marker values first, so a point written beyond the expected count shows up.
 */
#include "common/face_records.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(FaceRecords, PreviewSubsetIsJawEyesThenNoseAndMouth) {
  const std::set<int> points(landmark::kPreviewSubset,
                             landmark::kPreviewSubset + landmark::kPreviewSubsetCount);
  EXPECT_EQ(points.size(), 25u);  // no point twice
  for (int p : points) {
    EXPECT_TRUE(p >= 6 && p < kContourPointCount) << p;  // never an eyebrow
    EXPECT_FALSE(p >= 14 && p <= 17) << p;               // nor the nose bridge and ridge
  }
  // The first and last slot of each run are pinned: 0 to 8, 9 to 16 and 17 to 24.
  EXPECT_EQ(landmark::kPreviewSubset[0], 26);
  EXPECT_EQ(landmark::kPreviewSubset[8], 34);
  EXPECT_EQ(landmark::kPreviewSubset[9], landmark::kLeftEyeOuter);
  EXPECT_EQ(landmark::kPreviewSubset[16], landmark::kRightEyeLower);
  EXPECT_EQ(landmark::kPreviewSubset[17], 18);
  EXPECT_EQ(landmark::kPreviewSubset[24], 25);
}

TEST(FaceRecords, LevelsAreActiveFromOneToEight) {
  // The lowest int is spelled as a subtraction because 2147483648 does not fit an int literal.
  for (int level : {-2147483647 - 1, -1, 0, 9, 100}) EXPECT_FALSE(levelActive(level)) << level;
  for (int level = 1; level <= 8; ++level) EXPECT_TRUE(levelActive(level)) << level;
}

// A copy never claims more points than it wrote: the count follows what fits in the room, and a
// failed step's negative marker passes through with no points.
TEST(FaceRecords, LandmarkCopyCountsWhatItWrote) {
  struct Case {
    int count, room;
    bool destinationArray;
    int written, countAfter;
  };
  // Count 35 into room 13 writes 13 points and reports 13; count -1 writes none and stays -1. A
  // null destination or a negative room gives count 0.
  const Case cases[] = {
      {24, 35, true, 24, 24}, {35, 13, true, 13, 13}, {40, 35, true, 35, 35},
      {-1, 35, true, 0, -1},  {13, 35, false, 0, 0},  {13, -5, true, 0, 0},
  };
  for (const Case& c : cases) {
    strGQFaceKeyPoint fromPoints[40], fromKeys[13], toPoints[40], toKeys[13];
    for (int i = 0; i < 40; ++i) fromPoints[i] = {i, 100 + i};
    for (int i = 0; i < 13; ++i) fromKeys[i] = {-i, i};
    // Source x values run from 0 to 39, so -7 can only mean an untouched slot.
    for (strGQFaceKeyPoint& p : toPoints) p = {-7, -7};
    const strGQFaceLandMark from{fromPoints, fromKeys, 1, c.count, 0.5f, 0.25f, -0.5f, 3};
    strGQFaceLandMark to{c.destinationArray ? toPoints : nullptr, toKeys, -1, 0, 0, 0, 0, -1};
    copyLandmarkRecord(from, to, c.room);
    EXPECT_EQ(to.numPoints, c.countAfter) << c.count << " into " << c.room;
    for (int i = 0; i < 40; ++i) {
      const strGQFaceKeyPoint want = i < c.written ? fromPoints[i] : strGQFaceKeyPoint{-7, -7};
      EXPECT_EQ(toPoints[i].x, want.x) << c.count << " into " << c.room << ", point " << i;
    }
    // The last of the 13 key points arrives in every case, even when no contour point is written.
    EXPECT_EQ(toKeys[12].x, -12);
    EXPECT_EQ(to.view, 1);
    EXPECT_EQ(to.engineIndex, 3);
    EXPECT_EQ(to.yaw, -0.5f);
  }
}

}  // namespace

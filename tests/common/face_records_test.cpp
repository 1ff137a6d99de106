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
  EXPECT_EQ(landmark::kPreviewSubset[0], 26);
  EXPECT_EQ(landmark::kPreviewSubset[8], 34);
  EXPECT_EQ(landmark::kPreviewSubset[9], landmark::kLeftEyeOuter);
  EXPECT_EQ(landmark::kPreviewSubset[16], landmark::kRightEyeLower);
  EXPECT_EQ(landmark::kPreviewSubset[17], 18);
  EXPECT_EQ(landmark::kPreviewSubset[24], 25);
}

TEST(FaceRecords, LevelsAreActiveFromOneToEight) {
  for (int level : {-2147483647 - 1, -1, 0, 9, 100}) EXPECT_FALSE(levelActive(level)) << level;
  for (int level = 1; level <= 8; ++level) EXPECT_TRUE(levelActive(level)) << level;
}

}  // namespace

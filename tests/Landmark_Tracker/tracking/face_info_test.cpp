/*
 * Checks the record store that holds the detected faces, the function that copies one record, and
 * the function that maps a set of records back into another frame. Most cases fill a record with
 * recognisable numbers through fillFace, run one operation, and then look both at what changed and
 * at what had to stay. The rules that recur are that each record owns its point arrays and their
 * room, that a landmark count may be negative or larger than that room, and that -1 marks a value
 * not yet set. CopyFaceInfo and RotateFaceInfo are fixtures that set up fresh stores for each
 * test, so no test depends on another.
 */
#include "Landmark_Tracker/tracking/face_info.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/log.h"

namespace {

// Both coordinates are -1 in a point that has never been written or has been cleared. The fill
// values below are 0 or more, so a leftover or a stray write cannot be mistaken for it.
constexpr strGQFaceKeyPoint kUnset = {-1, -1};

bool same(strGQFaceKeyPoint a, strGQFaceKeyPoint b) { return a.x == b.x && a.y == b.y; }

// Fills a record as the landmark step would: n points (i, 100 + i), key points (200 + i, 300 + i).
void fillFace(strGQFaceInfo& r, int n, enGQHeadPose view = kHeadPoseFrontal) {
  // The four offsets 0, 100, 200 and 300 keep x, y, list points and key points apart: point 3 is
  // (3, 103) and key point 3 is (203, 303), so swapped axes or lists show up. The caller must keep
  // n within the record's room, since nothing is checked here.
  for (int i = 0; i < n; ++i) r.landmark.points[i] = {i, 100 + i};
  for (int i = 0; i < kKeyPointCount; ++i) r.landmark.keyPoints13[i] = {200 + i, 300 + i};
  r.landmark.numPoints = n;
  r.landmark.view = view;
  // The three angles are exact binary fractions, so the tests can compare them with EXPECT_EQ
  // instead of a tolerance.
  r.landmark.roll = 0.25f;
  r.landmark.pitch = -0.5f;
  r.landmark.yaw = 0.125f;
  r.landmark.engineIndex = 2;
  // The order is left, right, top, bottom, facepose, faceroll: columns 10 to 20, rows 30 to 50,
  // pose 0, roll 7. Width 10 and height 20 differ, so a turn that fails to swap the sides is
  // noticed.
  r.sFaceROI = {10, 20, 30, 50, 0, 7};
  r.attributes[0] = 4;
  r.attributes[1] = 5;
  r.attributes[2] = 6;
  r.blinkMode = 3;
  r.facialID = 1;
  r.tracked = 1;
}

void expectUnset(const strGQFaceKeyPoint* points, int n) {
  for (int i = 0; i < n; ++i) EXPECT_TRUE(same(points[i], kUnset)) << "point " << i;
}

TEST(FaceInfoStore, InitGivesEachLevelItsPointRoomAndEmptyRecords) {
  struct Case {
    enGQLMDLevel level;
    int points;
  };
  // The level alone decides the room: 0 gives 13 points and 2 gives 35, while 1 and the unlisted 5
  // give none. Init still succeeds for the last two.
  for (const Case c : {Case{0, 13}, Case{1, 0}, Case{2, 35}, Case{5, 0}}) {
    CGQInterfaceFaceInfo store;
    // The three flags are not all equal, so one stored in the wrong place fails the check of pFD,
    // rFD and pLD below.
    ASSERT_TRUE(store.Init(3, true, false, true, c.level));
    EXPECT_EQ(store.capacity(), 3);
    EXPECT_EQ(store.count, 0);
    EXPECT_TRUE(store.pFD() && !store.rFD() && store.pLD());
    for (int i = 0; i < 3; ++i) {
      const strGQFaceInfo& r = *store.getFaceInfo(i);
      EXPECT_EQ(r.landmark.numPoints, c.points);
      EXPECT_EQ(r.pointRoom, c.points);
      EXPECT_NE(r.landmark.points, nullptr);  // the pose-only level has a list without room
      expectUnset(r.landmark.points, c.points);
      expectUnset(r.landmark.keyPoints13, kKeyPointCount);
      EXPECT_EQ(r.sFaceROI.left, -1);
      EXPECT_EQ(r.sFaceROI.bottom, -1);
      EXPECT_EQ(r.sFaceROI.facepose, -1);
      // The roll is the one box field checked here that starts at 0 rather than -1.
      EXPECT_EQ(r.sFaceROI.faceroll, 0);
      EXPECT_EQ(r.landmark.view, -1);
      EXPECT_EQ(r.landmark.engineIndex, -1);
      EXPECT_EQ(r.landmark.roll, -1.0f);
      EXPECT_EQ(r.attributes[2], -1);
      EXPECT_EQ(r.featureVector, nullptr);
      EXPECT_EQ(r.blinkMode, -1);
      EXPECT_EQ(r.facialID, -1);
      EXPECT_EQ(r.tracked, 0);
    }
  }
}

TEST(FaceInfoStore, LookupsRefuseOutOfRangeAndEmptyEntries) {
  CGQInterfaceFaceInfo store;
  EXPECT_EQ(store.getFaceInfo(0), nullptr);  // no records yet
  ASSERT_TRUE(store.Init(3, false, false, false, kLandmarkLevelContour));
  for (int i : {-1, 3}) {
    EXPECT_EQ(store.getFaceInfo(i), nullptr);
    EXPECT_EQ(store.getFaceROI(i), nullptr);
    EXPECT_EQ(store.getFaceLandMarkKeyPoint(i), nullptr);
    EXPECT_EQ(store.getFaceAttributeGAE(i), nullptr);
    // -1 is also the blink mode of a fresh record, so a caller cannot tell a bad index from a mode
    // that is not set.
    EXPECT_EQ(store.getBlinkMode(i), -1);
    EXPECT_EQ(store.getFeatureVectorForFR(i), nullptr);
  }
  // A fresh record has neither a box nor landmarks.
  EXPECT_EQ(store.getFaceROI(0), nullptr);
  EXPECT_EQ(store.getFaceLandMarkKeyPoint(0), nullptr);
  // The store's count is still 0 here, yet record 1 can be reached: lookups are bounded by the
  // capacity, not by the number of records in use.
  strGQFaceInfo& r = *store.getFaceInfo(1);
  fillFace(r, 35, kHeadPoseLeftProfile);
  EXPECT_EQ(store.getFaceROI(1), &r.sFaceROI);
  EXPECT_EQ(store.getFaceLandMarkKeyPoint(1), &r.landmark);
  EXPECT_EQ(store.getFaceAttributeGAE(1), nullptr);  // attributes only for a frontal view
  // Only the view changes between the two attribute lookups, so it alone decides whether the
  // attributes are handed out. Their values were there all along.
  r.landmark.view = kHeadPoseFrontal;
  EXPECT_EQ(store.getFaceAttributeGAE(1), r.attributes);
  EXPECT_EQ(store.getBlinkMode(1), 3);
}

TEST(FaceInfoStore, InitFromFaceInfoCopiesShapeNotContent) {
  CGQInterfaceFaceInfo source;
  ASSERT_TRUE(source.Init(3, true, true, false, kLandmarkLevelContour));
  // The copy takes its room from each source record's current numPoints, not from the room the
  // source was set up with. Lowering the counts to 13 and 0 therefore gives smaller arrays,
  // although all three source records hold 35.
  source.getFaceInfo(1)->landmark.numPoints = 13;
  source.getFaceInfo(2)->landmark.numPoints = 0;
  fillFace(*source.getFaceInfo(0), 35);
  source.count = 2;

  CGQInterfaceFaceInfo copy;
  // A leftover count of 5 shows that InitFromFaceInfo resets it to 0, instead of keeping it or
  // taking the source's 2.
  copy.count = 5;
  copy.InitFromFaceInfo(&source);
  EXPECT_EQ(copy.capacity(), 3);
  EXPECT_EQ(copy.count, 0);
  EXPECT_TRUE(copy.pFD() && copy.rFD() && !copy.pLD());
  const int room[3] = {35, 13, 0};
  for (int i = 0; i < 3; ++i) {
    const strGQFaceInfo& r = *copy.getFaceInfo(i);
    EXPECT_EQ(r.landmark.numPoints, room[i]);
    EXPECT_EQ(r.pointRoom, room[i]);
    EXPECT_EQ(r.landmark.view, -1);
    EXPECT_EQ(r.facialID, -1);
    EXPECT_EQ(r.sFaceROI.facepose, -1);
    if (room[i] > 0) {
      expectUnset(r.landmark.points, room[i]);
      expectUnset(r.landmark.keyPoints13, kKeyPointCount);
    } else {
      // A count of 0 gives null arrays, for the key points too. This differs from Init at a level
      // without points, which still gives a non-null point list.
      EXPECT_EQ(r.landmark.points, nullptr);
      EXPECT_EQ(r.landmark.keyPoints13, nullptr);
    }
  }

  // A count above what the source record holds gives no more room than that record has: the
  // largest count overflowed the room's sum and threw out of the store.
  source.getFaceInfo(0)->landmark.numPoints = std::numeric_limits<int32_t>::max();
  CGQInterfaceFaceInfo bounded;
  EXPECT_NO_THROW(bounded.InitFromFaceInfo(&source));
  ASSERT_EQ(bounded.capacity(), 3);
  // The count of INT32_MAX is cut to the record's own room, and record 1 keeps its 13, so one bad
  // count does not disturb its neighbours.
  EXPECT_EQ(bounded.getFaceInfo(0)->pointRoom, kContourPointCount);
  EXPECT_EQ(bounded.getFaceInfo(0)->landmark.numPoints, kContourPointCount);
  EXPECT_EQ(bounded.getFaceInfo(1)->pointRoom, 13);
}

TEST(FaceInfoStore, SetFaceInfoZeroClearsButKeepsCountAndRoll) {
  CGQInterfaceFaceInfo store;
  ASSERT_TRUE(store.Init(2, false, false, false, kLandmarkLevelContour));
  strGQFaceInfo& r = *store.getFaceInfo(0);
  // 24 is below the room of 35, which lets the test see that clearing follows the count: points 0
  // to 23 are reset and point 24 is not touched.
  fillFace(r, 24);
  // The block starts as zeros, so the 0xFF expected in every byte further down can only come from
  // the clearing. The record takes the block over, and the test must not free it.
  r.featureVector = static_cast<uint8_t*>(std::calloc(kFeatureVectorBytes, 1));
  store.setFaceInfoZero(0);
  EXPECT_EQ(store.getFaceROI(0), nullptr);
  // Clearing sets the edges to 0, whereas Init sets them to -1. The lookup above reports no box in
  // either state, so callers should go through it rather than test the edges.
  EXPECT_EQ(r.sFaceROI.left, 0);
  EXPECT_EQ(r.sFaceROI.right, 0);
  EXPECT_EQ(r.sFaceROI.top, 0);
  EXPECT_EQ(r.sFaceROI.bottom, 0);
  EXPECT_EQ(r.sFaceROI.faceroll, 7);
  EXPECT_EQ(r.landmark.numPoints, 24);
  expectUnset(r.landmark.points, 24);
  EXPECT_TRUE(same(r.landmark.points[24], kUnset));  // never written: still the set-up value
  expectUnset(r.landmark.keyPoints13, kKeyPointCount);
  EXPECT_EQ(r.landmark.view, -1);
  EXPECT_EQ(r.landmark.engineIndex, -1);
  EXPECT_EQ(r.landmark.yaw, -1.0f);
  EXPECT_EQ(r.attributes[0], -1);
  EXPECT_EQ(r.facialID, -1);
  EXPECT_EQ(r.blinkMode, -1);
  EXPECT_EQ(r.tracked, 0);
  for (int b = 0; b < kFeatureVectorBytes; ++b) ASSERT_EQ(r.featureVector[b], 0xFF) << b;

  // A failed landmark step leaves the count at -1: the key points are cleared, no point is touched.
  fillFace(r, 35);
  r.landmark.numPoints = -1;
  store.setFaceInfoZero(0);
  // Point 0 still holds (0, 100) from the second fill. With a count of -1 the loop over the points
  // has nothing to do, while the key points, whose number is fixed, are cleared regardless.
  EXPECT_TRUE(same(r.landmark.points[0], {0, 100}));
  expectUnset(r.landmark.keyPoints13, kKeyPointCount);
  EXPECT_EQ(r.landmark.numPoints, -1);
  store.setFaceInfoZero(2);   // out of range: nothing
  store.setFaceInfoZero(-1);  // and the feature block is freed with the store
}

TEST(FaceInfoStore, EmptyFacialIdIsTheLowestFreeOneWithinCapacity) {
  struct Case {
    std::vector<int> ids;
    int expected;
  };
  // With a capacity of 3 the candidates are 0, 1 and 2. For {7, 0, -1} the 7 lies outside that
  // range and blocks nothing, 0 is taken, and so 1 is returned. For {0, 1, 2} none is free and the
  // answer is 0, the same as when 0 itself is free.
  const Case cases[] = {{{0, 2, -1}, 1}, {{0, 1, 2}, 0}, {{7, 0, -1}, 1}, {{-1, -1, -1}, 0}, {{2, 1, 7}, 0}};
  for (const Case& c : cases) {
    CGQInterfaceFaceInfo store;
    ASSERT_TRUE(store.Init(3, false, false, false, kLandmarkLevelContour));
    for (int i = 0; i < 3; ++i) store.getFaceInfo(i)->facialID = c.ids[i];
    EXPECT_EQ(store.getEmptyFacialID(), c.expected) << c.ids[0] << "," << c.ids[1] << "," << c.ids[2];
  }
  CGQInterfaceFaceInfo empty;
  EXPECT_EQ(empty.getEmptyFacialID(), 0);
}

TEST(FaceInfoStore, OrientationFromKeyPoints) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // Eyes: 0, 1 left inner and outer corner; 2, 3 right; mouth 10, 11, 12.
  struct Case {
    const char* what;
    strGQFaceKeyPoint left0, left1, right2, right3, mouth10, mouth11, mouth12;
    enGQHeadPose view;
    int expected;
  };
  // The direction from left to right eye centre picks the code in a frontal view. In the first
  // case the centres are (110, 200) and (170, 200), so dx is 60 and the code is 1; dx -60 gives 3,
  // dy -60 gives 2 and dy 60 gives 0. In a profile the eyes lie right of, above, left of or below
  // the mouth for 0, 1, 2 and 3.
  const Case cases[] = {
      {"upright frontal, dx 60 dy 0", {100, 200}, {120, 200}, {160, 200}, {180, 200}, {}, {}, {}, 0, 1},
      {"frontal, eyes stacked upward: dx 0 dy -60",
       {200, 180},
       {200, 160},
       {200, 120},
       {200, 100},
       {},
       {},
       {},
       0,
       2},
      {"frontal, eyes stacked downward", {200, 100}, {200, 120}, {200, 160}, {200, 180}, {}, {}, {}, 0, 0},
      {"frontal upside down", {180, 200}, {160, 200}, {120, 200}, {100, 200}, {}, {}, {}, 0, 3},
      {"frontal, |dx| equal to |dy| counts as vertical",
       {0, 0},
       {0, 0},
       {10, 10},
       {10, 10},
       {},
       {},
       {},
       0,
       0},
      // Profile: the eye centre against the mouth centre.
      {"profile, eyes right of the mouth",
       {300, 100},
       {300, 100},
       {300, 100},
       {300, 100},
       {200, 90},
       {200, 110},
       {200, 100},
       1,
       0},
      {"profile, eyes left of the mouth",
       {100, 100},
       {100, 100},
       {100, 100},
       {100, 100},
       {200, 90},
       {200, 110},
       {200, 100},
       2,
       2},
      {"profile upright",
       {100, 50},
       {100, 50},
       {100, 50},
       {100, 50},
       {90, 150},
       {110, 150},
       {100, 150},
       1,
       1},
      {"profile upside down",
       {100, 250},
       {100, 250},
       {100, 250},
       {100, 250},
       {90, 150},
       {110, 150},
       {100, 150},
       2,
       3},
      // Points of a diverged fit at the end of the int range: the halvings do not wrap.
      {"frontal, right eye at the largest column", {0, 0}, {0, 0}, {kMax, 0}, {kMax, 0}, {}, {}, {}, 0, 1},
      {"profile, eyes at the largest column",
       {kMax, 100},
       {kMax, 100},
       {kMax, 100},
       {kMax, 100},
       {0, 90},
       {0, 110},
       {0, 100},
       1,
       0},
      {"profile, mouth at the largest row",
       {100, 0},
       {100, 0},
       {100, 0},
       {100, 0},
       {100, kMax},
       {100, kMax},
       {100, kMax},
       2,
       1},
  };
  for (const Case& c : cases) {
    // The points between the eyes and the mouth stay zero, because these cases describe only the
    // seven points set below.
    strGQFaceKeyPoint p[kKeyPointCount] = {};
    p[0] = c.left0;
    p[1] = c.left1;
    p[2] = c.right2;
    p[3] = c.right3;
    p[10] = c.mouth10;
    p[11] = c.mouth11;
    p[12] = c.mouth12;
    EXPECT_EQ(CGQInterfaceFaceInfo::getOrientationFromKeyPoints(p, c.view), c.expected) << c.what;
  }
  // Integer halving truncates toward zero: (-1 + 0) / 2 is 0, so dx = 0 and dy = 0 give 2; halving
  // downward would make dx 1 and give 1.
  strGQFaceKeyPoint p[kKeyPointCount] = {{-1, 0}, {0, 0}, {1, 0}, {0, 0}};
  EXPECT_EQ(CGQInterfaceFaceInfo::getOrientationFromKeyPoints(p, kHeadPoseFrontal), 2);
}

TEST(FaceInfoStore, EyePointsFromThe13Or35PointLists) {
  CGQInterfaceFaceInfo store;
  ASSERT_TRUE(store.Init(1, false, false, false, kLandmarkLevelContour));
  strGQFaceKeyPoint out[16];
  // The marker (9, 9) is neither an unset point nor a filled one, so an untouched output array can
  // be told from one that was written.
  for (auto& p : out) p = {9, 9};
  EXPECT_FALSE(store.getFaceEyePoint(0, out));  // no landmarks yet
  EXPECT_FALSE(store.getFaceEyePoint(1, out));
  strGQFaceInfo& r = *store.getFaceInfo(0);
  fillFace(r, 35);
  EXPECT_FALSE(store.getFaceEyePoint(0, nullptr));

  r.landmark.numPoints = 24;
  // A list of 24 points is accepted but yields no eye points: the call returns true and leaves the
  // output alone. A true result therefore does not prove that out was filled.
  EXPECT_TRUE(store.getFaceEyePoint(0, out));
  for (const auto& p : out) EXPECT_TRUE(same(p, {9, 9}));

  for (int n : {13, 35}) {
    r.landmark.numPoints = n;
    ASSERT_TRUE(store.getFaceEyePoint(0, out));
    for (int k = 0; k < 16; ++k) {
      // The 16 entries form four groups of four. The first of each group takes one of points 0 to
      // 3, so entry 8 is point 2, (2, 102), and the other three are unset.
      const strGQFaceKeyPoint expected = (k % 4 == 0) ? strGQFaceKeyPoint{k / 4, 100 + k / 4} : kUnset;
      EXPECT_TRUE(same(out[k], expected)) << "entry " << k;
    }
  }
}

TEST(FaceInfoStore, LogsItsStepsUnderItsTag) {
  std::vector<std::string> lines;
  // The threshold and the sink outlast this test, so the old threshold is kept to be put back at
  // the end.
  const int saved = lumesse::platform::logThreshold();
  lumesse::platform::setLogThreshold(lumesse::platform::kLogDebug);
  lumesse::platform::setLogSink(
      [](int priority, const char* tag, const char* text, void* user) {
        EXPECT_EQ(priority, lumesse::platform::kLogDebug);
        EXPECT_STREQ(tag, "krvGQInterfaceFaceInfo");
        // The lambda captures nothing, so the list reaches it through the user pointer. The list
        // must outlive the time the sink is installed.
        static_cast<std::vector<std::string>*>(user)->push_back(text);
      },
      &lines);
  {
    CGQInterfaceFaceInfo store;
    store.Init(1, false, false, false, kLandmarkLevelContour);
    CGQInterfaceFaceInfo copy;
    copy.InitFromFaceInfo(&store);
  }
  // The sink is removed only after the inner block has ended, because the destructors of both
  // stores log their release and those lines are part of the expected list.
  lumesse::platform::setLogSink(nullptr, nullptr);
  lumesse::platform::setLogThreshold(saved);
  // Both set-up calls release what the store held before, even on a fresh store, hence a release
  // pair nested in each. The last two pairs come from the destructors.
  const std::vector<std::string> expected = {"CGQInterfaceFaceInfo : Init",
                                             "CGQInterfaceFaceInfo : Release",
                                             "CGQInterfaceFaceInfo : Release End",
                                             "CGQInterfaceFaceInfo : Init End",
                                             "CGQInterfaceFaceInfo : InitFromFaceInfo",
                                             "CGQInterfaceFaceInfo : Release",
                                             "CGQInterfaceFaceInfo : Release End",
                                             "CGQInterfaceFaceInfo : InitFromFaceInfo\tEnd",
                                             "CGQInterfaceFaceInfo : Release",
                                             "CGQInterfaceFaceInfo : Release End",
                                             "CGQInterfaceFaceInfo : Release",
                                             "CGQInterfaceFaceInfo : Release End"};
  EXPECT_EQ(lines, expected);
}

// Two level-0 records of 13 points lie next to each other in memory, so a copy that writes past the
// first one's room shows in the second.
class CopyFaceInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two stores differ only in room, 35 points against 13, so tests can copy from a small
    // record into a large one and back.
    ASSERT_TRUE(wide_.Init(2, false, false, false, kLandmarkLevelContour));
    ASSERT_TRUE(narrow_.Init(2, false, false, false, kLandmarkLevelKeyPoints));
  }
  CGQInterfaceFaceInfo wide_;
  CGQInterfaceFaceInfo narrow_;
};

TEST_F(CopyFaceInfo, CopiesEverythingIntoItsOwnArrays) {
  strGQFaceInfo& from = *narrow_.getFaceInfo(0);
  strGQFaceInfo& to = *wide_.getFaceInfo(0);
  fillFace(from, 13);
  strGQFaceKeyPoint* const points = to.landmark.points;
  copyFaceInfo(&from, &to);
  // The pointer must be the one from before the copy. The contents are copied into the
  // destination's own array; taking over the source's pointer would leave two records owning one
  // array.
  EXPECT_EQ(to.landmark.points, points);
  EXPECT_EQ(to.landmark.numPoints, 13);
  for (int i = 0; i < 13; ++i) EXPECT_TRUE(same(to.landmark.points[i], {i, 100 + i}));
  EXPECT_TRUE(same(to.landmark.points[13], kUnset));
  for (int i = 0; i < kKeyPointCount; ++i) EXPECT_TRUE(same(to.landmark.keyPoints13[i], {200 + i, 300 + i}));
  EXPECT_EQ(to.sFaceROI.left, 10);
  EXPECT_EQ(to.sFaceROI.bottom, 50);
  EXPECT_EQ(to.sFaceROI.faceroll, 7);
  EXPECT_EQ(to.landmark.view, 0);
  EXPECT_EQ(to.landmark.pitch, -0.5f);
  EXPECT_EQ(to.landmark.engineIndex, 2);
  EXPECT_EQ(to.attributes[1], 5);
  EXPECT_EQ(to.blinkMode, 3);
  EXPECT_EQ(to.facialID, 1);
  EXPECT_EQ(to.tracked, 1);
  // A null on either side is accepted and does nothing.
  copyFaceInfo(nullptr, &to);
  copyFaceInfo(&from, nullptr);
}

TEST_F(CopyFaceInfo, WritesNoMoreThanTheDestinationHolds) {
  strGQFaceInfo& from = *wide_.getFaceInfo(0);
  fillFace(from, 35);
  copyFaceInfo(&from, narrow_.getFaceInfo(0));
  const strGQFaceInfo& to = *narrow_.getFaceInfo(0);
  // The count is cut to the destination's room along with the points. If 35 were kept, a later
  // reader would run past the 13 points that exist.
  EXPECT_EQ(to.landmark.numPoints, 13);
  for (int i = 0; i < 13; ++i) EXPECT_TRUE(same(to.landmark.points[i], {i, 100 + i}));
  const strGQFaceInfo& next = *narrow_.getFaceInfo(1);
  expectUnset(next.landmark.keyPoints13, kKeyPointCount);
  expectUnset(next.landmark.points, 13);

  // A feature block goes only where there is one to receive it.
  from.featureVector = static_cast<uint8_t*>(std::malloc(kFeatureVectorBytes));
  std::memset(from.featureVector, 0x5A, kFeatureVectorBytes);
  copyFaceInfo(&from, narrow_.getFaceInfo(1));
  // The copy does not allocate a block for a destination that has none. The source's block stays
  // with its own record.
  EXPECT_EQ(narrow_.getFaceInfo(1)->featureVector, nullptr);
}

TEST_F(CopyFaceInfo, ANegativeCountCopiesNoPoint) {
  strGQFaceInfo& from = *wide_.getFaceInfo(0);
  fillFace(from, 35);
  from.landmark.numPoints = -1;
  copyFaceInfo(&from, wide_.getFaceInfo(1));
  const strGQFaceInfo& to = *wide_.getFaceInfo(1);
  // The -1 is passed on as it is rather than turned into 0, so a failed landmark step can still be
  // recognised in the copy. The key points are copied even then.
  EXPECT_EQ(to.landmark.numPoints, -1);
  expectUnset(to.landmark.points, 35);
  EXPECT_TRUE(same(to.landmark.keyPoints13[0], {200, 300}));
}

TEST_F(CopyFaceInfo, LandmarksNeedPointArraysOnBothSides) {
  CGQInterfaceFaceInfo bare;
  wide_.getFaceInfo(0)->landmark.numPoints = 0;
  bare.InitFromFaceInfo(&wide_);  // record 0 without arrays, record 1 with room for 35
  strGQFaceInfo& from = *wide_.getFaceInfo(1);
  fillFace(from, 35);
  strGQFaceInfo& to = *bare.getFaceInfo(0);
  copyFaceInfo(&from, &to);
  // The box and the tracking state are copied although record 0 has no arrays. Only the landmark
  // part is skipped, and as a whole: its view and count stay at their set-up values.
  EXPECT_EQ(to.sFaceROI.right, 20);
  EXPECT_EQ(to.tracked, 1);
  EXPECT_EQ(to.landmark.view, -1);
  EXPECT_EQ(to.landmark.numPoints, 0);
  copyFaceInfo(&to, &from);  // and the other way round: the landmarks stay
  EXPECT_EQ(from.landmark.view, 0);
  EXPECT_EQ(from.landmark.numPoints, 35);
}

// Records with boxes and points in a plane turned by each code; mapped back to a 200 x 100 frame.
class RotateFaceInfo : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(source_.Init(3, false, false, false, kLandmarkLevelContour));
    ASSERT_TRUE(destination_.Init(3, false, false, false, kLandmarkLevelContour));
    fillFace(*source_.getFaceInfo(0), 35);
    fillFace(*source_.getFaceInfo(1), 24, kHeadPoseRightProfile);
    source_.getFaceInfo(1)->sFaceROI = {5, 6, 7, 8, 2, 0};
    // Two of the three records are in use, so the tests can tell the number in use from the
    // capacity.
    source_.count = 2;
  }
  CGQInterfaceFaceInfo source_;
  CGQInterfaceFaceInfo destination_;
};

TEST_F(RotateFaceInfo, MapsBoxesAndPointsBack) {
  struct Case {
    int orientation;
    strGQFaceROI box;
    strGQFaceKeyPoint point3;  // source point 3 is (3, 103)
  };
  // Code 0 maps (x, y) to (y, 99 - x), so point (3, 103) becomes (103, 96), and columns 10 to 20
  // become rows 99 - 20 = 79 to 99 - 10 = 89. Code 1 changes nothing, code 2 gives (199 - y, x)
  // and code 3 gives (199 - x, 99 - y). Edges that change direction also swap places, which keeps
  // left below right. Results are not clipped to the frame, as the -4 shows.
  const Case cases[] = {{0, {30, 50, 79, 89, 0, 7}, {103, 96}},
                        {1, {10, 20, 30, 50, 0, 7}, {3, 103}},
                        {2, {149, 169, 10, 20, 0, 7}, {96, 3}},
                        {3, {179, 189, 49, 69, 0, 7}, {196, -4}}};
  for (const Case& c : cases) {
    rotateFaceInfo(&source_, &destination_, 200, 100, c.orientation);
    EXPECT_EQ(destination_.count, 2);
    const strGQFaceInfo& to = *destination_.getFaceInfo(0);
    EXPECT_EQ(to.sFaceROI.left, c.box.left) << c.orientation;
    EXPECT_EQ(to.sFaceROI.right, c.box.right) << c.orientation;
    EXPECT_EQ(to.sFaceROI.top, c.box.top) << c.orientation;
    EXPECT_EQ(to.sFaceROI.bottom, c.box.bottom) << c.orientation;
    EXPECT_EQ(to.sFaceROI.facepose, 0);
    EXPECT_EQ(to.sFaceROI.faceroll, 7);
    EXPECT_TRUE(same(to.landmark.points[3], c.point3)) << c.orientation;
    EXPECT_EQ(to.landmark.numPoints, 35);
    EXPECT_EQ(to.landmark.roll, 0.25f);  // the angles are not re-expressed
    EXPECT_EQ(to.landmark.engineIndex, 2);
    // The free form leaves the key points alone.
    expectUnset(to.landmark.keyPoints13, kKeyPointCount);
    const strGQFaceInfo& profile = *destination_.getFaceInfo(1);
    EXPECT_EQ(profile.landmark.numPoints, 24);
    EXPECT_EQ(profile.landmark.view, kHeadPoseRightProfile);
    EXPECT_EQ(profile.sFaceROI.facepose, 2);
  }
  // The tracker's form maps the key points as well: key point 0 is (200, 300).
  lumesse::copyRotatedFaceRecords(source_, destination_, 200, 100, 2, true);
  // Code 2 turns (200, 300) into (199 - 300, 200). Key points outside the frame are mapped like
  // any others.
  EXPECT_TRUE(same(destination_.getFaceInfo(0)->landmark.keyPoints13[0], {-101, 200}));
}

TEST_F(RotateFaceInfo, AnUnknownOrientationCopiesOnlyIdentityFields) {
  fillFace(*destination_.getFaceInfo(0), 35);
  destination_.getFaceInfo(0)->sFaceROI = {1, 2, 3, 4, 1, 1};
  strGQFaceInfo& from = *source_.getFaceInfo(0);
  // The source is changed after both records got the same fill, so each field now tells whether it
  // was copied or left alone.
  from.facialID = 4;
  from.tracked = 0;
  from.attributes[0] = 40;
  from.landmark.points[0] = {77, 77};
  rotateFaceInfo(&source_, &destination_, 200, 100, 7);
  const strGQFaceInfo& to = *destination_.getFaceInfo(0);
  EXPECT_EQ(destination_.count, 2);
  EXPECT_EQ(to.facialID, 4);
  EXPECT_EQ(to.tracked, 0);
  EXPECT_EQ(to.attributes[0], 40);
  EXPECT_EQ(to.sFaceROI.facepose, 0);
  EXPECT_EQ(to.sFaceROI.faceroll, 7);
  // The pose and the roll come from the source, but the edges keep the destination's old values,
  // since without a known code there is no rule to map them by.
  EXPECT_EQ(to.sFaceROI.left, 1);
  EXPECT_EQ(to.sFaceROI.bottom, 4);
  EXPECT_TRUE(same(to.landmark.points[0], {0, 100}));
}

TEST_F(RotateFaceInfo, ARecordWithoutPointsGetsItsBoxOnly) {
  source_.getFaceInfo(0)->landmark.numPoints = 0;
  CGQInterfaceFaceInfo bare;
  bare.InitFromFaceInfo(&source_);  // record 0 has no point arrays
  strGQFaceInfo& from = *bare.getFaceInfo(0);
  // InitFromFaceInfo copies the shape only, so the box, the view and the count in use have to be
  // set by hand.
  from.sFaceROI = {10, 20, 30, 50, 0, 1};
  from.landmark.view = kHeadPoseFrontal;
  from.landmark.engineIndex = 5;
  from.tracked = 1;
  bare.count = 1;
  fillFace(*destination_.getFaceInfo(0), 35);
  rotateFaceInfo(&bare, &destination_, 200, 100, 0);
  const strGQFaceInfo& to = *destination_.getFaceInfo(0);
  EXPECT_EQ(destination_.count, 1);
  EXPECT_EQ(to.sFaceROI.left, 30);
  EXPECT_EQ(to.sFaceROI.right, 50);
  EXPECT_EQ(to.sFaceROI.top, 79);
  EXPECT_EQ(to.sFaceROI.bottom, 89);
  EXPECT_EQ(to.sFaceROI.faceroll, 1);
  EXPECT_EQ(to.tracked, 1);
  EXPECT_EQ(to.landmark.engineIndex, 2);  // the landmarks stay as they were
  EXPECT_EQ(to.landmark.numPoints, 35);
  EXPECT_TRUE(same(to.landmark.points[3], {3, 103}));
}

TEST_F(RotateFaceInfo, StaysWithinTheDestinationAndItsPoints) {
  // More records in use than the destination has: only its own records are written.
  CGQInterfaceFaceInfo small;
  ASSERT_TRUE(small.Init(1, false, false, false, kLandmarkLevelKeyPoints));
  source_.getFaceInfo(0)->landmark.numPoints = 35;
  rotateFaceInfo(&source_, &small, 200, 100, 1);
  // The count is cut to the one record the destination has, so it never claims a record that does
  // not exist. The points are cut to 13 as in a plain copy.
  EXPECT_EQ(small.count, 1);
  EXPECT_EQ(small.getFaceInfo(0)->landmark.numPoints, 13);
  EXPECT_TRUE(same(small.getFaceInfo(0)->landmark.points[12], {12, 112}));

  // A failed landmark step: the count travels, no point does.
  source_.getFaceInfo(0)->landmark.numPoints = -1;
  rotateFaceInfo(&source_, &destination_, 200, 100, 3);
  // The mapping passes a count of -1 on unchanged, as copyFaceInfo does.
  EXPECT_EQ(destination_.getFaceInfo(0)->landmark.numPoints, -1);
  expectUnset(destination_.getFaceInfo(0)->landmark.points, 35);

  // A count beyond the source's own records reads none of them.
  source_.count = 9;
  rotateFaceInfo(&source_, &destination_, 200, 100, 1);
  // 9 is cut to the 3 records that both stores have. Reading on would go past the source's
  // records.
  EXPECT_EQ(destination_.count, 3);
  rotateFaceInfo(nullptr, &destination_, 200, 100, 1);
}

}  // namespace

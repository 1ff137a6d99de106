#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "Landmark_Tracker/face_detection/fd_code_run.h"
#include "Landmark_Tracker/face_detection/fd_detector.h"
#include "Landmark_Tracker/face_detection/fd_evaluator.h"
#include "Landmark_Tracker/face_detection/fd_merge.h"
#include "Landmark_Tracker/face_detection/fd_pyramid.h"
#include "tests/Landmark_Tracker/face_detection/model_builder.h"

namespace lumesse::fd {
namespace {

using testing::TestClassifier;
using testing::TestModel;

// An evaluator over a test model, with the library's parameter block (or other scan steps),
// scanning planes of W x H.
class Scan {
 public:
  Scan(const TestModel& m, int W, int H, int xStep = 2, int yStep = 2) : bytes_(m.bytes()), W_(W), H_(H) {
    ev_.setModelSize(bytes_.size());
    EXPECT_TRUE(ev_.FDPRX16_FaceDetectModel_Init_Rot360(bytes_.data(), 0));
    VLFDPRX16_FACE_DETECT_PARAM p{};
    for (int a = 0; a < kAngleModels; ++a) {
      const int row[7] = {0, 24, 3, 200, 8, xStep, yStep};
      for (int i = 0; i < 7; ++i) p[7 * a + i] = row[i];
    }
    ev_.FDPRX16_SetFaceDetectParam_Rot360(&p);
    EXPECT_TRUE(ev_.FDPRX16_FaceImageBuffer_Init_Rot360(W, H));
    EXPECT_TRUE(pyramid_.allocate(W, H));
    buildScaleTable(table_);
    plane_.assign(static_cast<size_t>(W) * H, 100);
  }
  // Raw records of scale k alone.
  int run(int k) {
    ev_.FDPRX16_Start();
    int ws = 0, hs = 0;
    if (!pyramid_.makeScale(table_, k, k, plane_.data(), &ws, &hs)) return 0;
    return ev_.SearchRotCandidateFaceRect(pyramid_.sums(), pyramid_.codes(), ws, hs, k);
  }
  // Raw records of planes of ws x hs made elsewhere (all zero), scanned as scale k.
  int runPlanes(int ws, int hs, int k) {
    ev_.FDPRX16_Start();
    std::vector<uint16_t> sums(3 * static_cast<size_t>(ws) * hs);
    std::vector<uint8_t> codes(sums.size());
    return ev_.SearchRotCandidateFaceRect(sums.data(), codes.data(), ws, hs, k);
  }
  VLCFDPRX16_FaceDetectionClass_Rot360& evaluator() { return ev_; }
  const VLFDPRX16_FACE_DETECT_RESULT& raw(int i) const { return ev_.rawRecords()[i]; }
  // Sets up another model on the same evaluator, its offset tables made again when `remake`.
  void reload(const TestModel& m, bool remake) {
    std::vector<uint8_t> next = m.bytes();
    ev_.setModelSize(next.size());
    EXPECT_TRUE(ev_.FDPRX16_FaceDetectModel_Init_Rot360(next.data(), 0));
    bytes_ = std::move(next);  // the buffer the stages point into moves along
    if (remake) {
      EXPECT_TRUE(ev_.FDPRX16_FaceImageBuffer_Init_Rot360(W_, H_));
    }
  }

 private:
  std::vector<uint8_t> bytes_;
  int W_, H_;
  VLCFDPRX16_FaceDetectionClass_Rot360 ev_;
  Pyramid pyramid_;
  VLFDPRX16_SAMPLE_RATE table_[kScaleCount];
  std::vector<uint8_t> plane_;
};

TEST(WindowScan, GridAndSubPositions) {
  // Planes 17 rows high hold no window position; 18 rows hold only row 1.
  EXPECT_EQ(Scan(TestModel{}, 40, 17).run(0), 0);
  Scan s(TestModel{}, 40, 18);
  // x = 1, 3, ..., 23, four sub-positions each, in the order (0,0) (1,0) (0,1) (1,1).
  ASSERT_EQ(s.run(0), 12 * 4);
  const int expected[4][2] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(s.raw(i).left, expected[i][0]);
    EXPECT_EQ(s.raw(i).top, expected[i][1]);
    EXPECT_EQ(s.raw(i).right - s.raw(i).left, 16);
    EXPECT_EQ(s.raw(i).count, 1);
    EXPECT_EQ(s.raw(i).angle, 0);
  }
  EXPECT_EQ(s.raw(47).left, 24);
}

// Other steps: every grid point's sub-positions, rows outer, as far as the plane's last window. A
// step larger than the plane (up to the int range) scans the windows from (1, 1) once each.
TEST(WindowScan, OtherStepsStopAtThePlanesLastWindow) {
  struct Case {
    int xStep, yStep, records;
    int second[2];  // the second record's corner
  };
  // 40 x 18: windows at x = 1..24 and y = 1..2.
  const Case cases[] = {{1, 1, 23, {2, 1}},
                        {3, 3, 8 * 3 * 2, {2, 1}},
                        {1 << 30, 1 << 30, 24 * 2, {2, 1}},
                        {INT_MAX, INT_MAX, 24 * 2, {2, 1}},
                        {1, INT_MAX, 23 * 2, {1, 2}}};
  for (const Case& c : cases) {
    Scan s(TestModel{}, 40, 18, c.xStep, c.yStep);
    ASSERT_EQ(s.run(0), c.records) << c.xStep << " x " << c.yStep;
    EXPECT_EQ(s.raw(1).left, c.second[0]) << c.xStep << " x " << c.yStep;
    EXPECT_EQ(s.raw(1).top, c.second[1]) << c.xStep << " x " << c.yStep;
    for (int i = 0; i < c.records; ++i) {
      ASSERT_LE(s.raw(i).left + 16, 40);
      ASSERT_LE(s.raw(i).top + 16, 18);
    }
  }
}

// The scan and the stage runs evaluate only what the tables were made for: a scale index of the
// table, planes of that scale's size, stages of the model. Anything else, or an evaluator without a
// model or tables, evaluates nothing.
TEST(WindowScan, OnlyWhatTheTablesWereMadeFor) {
  Scan s(TestModel{}, 40, 18);
  const struct {
    int ws, hs, k, records;
  } scans[] = {{40, 18, 0, 48}, {200, 18, 0, 0}, {40, 60, 0, 0}, {40, 18, 24, 0}, {40, 18, -1, 0}};
  for (const auto& c : scans) EXPECT_EQ(s.runPlanes(c.ws, c.hs, c.k), c.records) << c.ws << " " << c.k;
  std::vector<uint8_t> codes(3 * 40 * 18);
  const struct {
    int a, k, first, end;
    bool passes;
  } runs[] = {{-1, 0, 0, 5, true},  {-1, 23, 2, 5, true},  {-1, 24, 0, 5, false}, {-1, -1, 0, 5, false},
              {-1, 0, 0, 6, false}, {-1, 0, -1, 5, false}, {0, 0, 0, 13, true},   {4, 0, 5, 13, true},
              {5, 0, 0, 13, false}, {-2, 0, 0, 2, false},  {0, 24, 0, 2, false},  {0, 0, 0, 14, false},
              {0, 0, -3, 2, false}};
  VLCFDPRX16_FaceDetectionClass_Rot360 bare;
  for (const auto& c : runs) {
    int reached = 0, score = 0;
    auto run = [&](VLCFDPRX16_FaceDetectionClass_Rot360& ev) {
      return c.a == -1 ? ev.JudgeCandidateRectImage_FullAngle(nullptr, codes.data(), c.k, c.first, c.end, 0,
                                                              &reached, &score)
                       : ev.JudgeCandidateRectImage_SingleAngle(c.a, nullptr, codes.data(), c.k, c.first,
                                                                c.end, 0, &reached, &score);
    };
    EXPECT_EQ(run(s.evaluator()), c.passes) << c.a << " " << c.k << " " << c.first << ".." << c.end;
    EXPECT_FALSE(run(bare)) << c.a << " " << c.k << " " << c.first << ".." << c.end;
  }
  std::vector<uint16_t> sums(codes.size());
  EXPECT_EQ(bare.SearchRotCandidateFaceRect(sums.data(), codes.data(), 40, 18, 0), 0);
}

TEST(WindowScan, ScaleTwoRecordsInInputPixels) {
  Scan s(TestModel{}, 80, 40);  // scale 3 (2.0): 40 x 20
  ASSERT_GT(s.run(3), 0);
  // Grid x = 1, 3, 5: the third grid point's first record.
  EXPECT_EQ(s.raw(8).left, 10);
  EXPECT_EQ(s.raw(8).right - s.raw(8).left, 32);
}

TEST(WindowScan, AtMost1023RecordsAPass) {
  Scan s(TestModel{}, 200, 100);
  EXPECT_EQ(s.run(0), VLCFDPRX16_FaceDetectionClass_Rot360::kRawLimit);
}

TEST(WindowScan, ClassChoiceAndScores) {
  // Classes 2 and 3 tie after their first two stages; the lower one is chosen and run alone, so a
  // failing later stage of class 2 leaves no record even though class 3 would pass.
  TestModel m;
  m.angle[2][0].weak.push_back(TestClassifier::constant(5));
  m.angle[3][1].weak.push_back(TestClassifier::constant(5));
  m.angle[2][2].threshold = 100;
  EXPECT_EQ(Scan(m, 40, 18).run(0), 0);
  m.angle[2][2].threshold = 0;
  {
    Scan s(m, 40, 18);
    ASSERT_GT(s.run(0), 0);
    EXPECT_EQ(s.raw(0).angle, 2);
  }

  // A code stage compares the running score: it passes on an earlier stage's surplus. A record's
  // score is the shared score plus the chosen model's, window stages included.
  TestModel r;
  r.shared[0].weak.push_back(TestClassifier::constant(10));
  r.shared[0].threshold = 10;
  r.shared[1].weak.push_back(TestClassifier::constant(-3));
  r.shared[1].threshold = 5;
  r.angle[0][6].weak.push_back(TestClassifier::constant(4));
  r.angle[0][10].weak.push_back(TestClassifier::constant(-2));
  r.angle[0][10].threshold = -2;
  {
    Scan s(r, 40, 18);
    ASSERT_EQ(s.run(0), 48);
    EXPECT_EQ(s.raw(0).score, 7 + 4 - 2);
  }
  // A threshold above the reachable sum rejects everything.
  r.angle[0][6].threshold = 5;
  EXPECT_EQ(Scan(r, 40, 18).run(0), 0);
}

// Another model set up on the evaluator drops the offset tables made for the first one's classifiers
// (here none where the new model has two): a scan finds nothing until they are made again, and then
// what the new model finds.
TEST(WindowScan, AnotherModelNeedsItsOwnTables) {
  TestModel two;
  two.shared[0].weak.push_back(TestClassifier::constant(5));
  two.shared[0].weak.push_back(TestClassifier::constant(5));
  two.shared[0].threshold = 10;
  Scan s(TestModel{}, 40, 18);
  ASSERT_EQ(s.run(0), 48);
  s.reload(two, false);
  EXPECT_EQ(s.run(0), 0);
  s.reload(two, true);
  EXPECT_EQ(s.run(0), 48);
}

// The offset tables address all three planes of the input size in an int, as the scan's positions
// do: a size whose planes pass that range, or an empty one, is refused, and a scan then finds nothing.
TEST(WindowScan, OffsetTablesOnlyForPlanesAnIntAddresses) {
  TestModel one;
  one.shared[0].weak.push_back(TestClassifier::constant(1));
  const std::vector<uint8_t> bytes = one.bytes();
  VLCFDPRX16_FaceDetectionClass_Rot360 ev;
  ev.setModelSize(bytes.size());
  ASSERT_TRUE(ev.FDPRX16_FaceDetectModel_Init_Rot360(const_cast<uint8_t*>(bytes.data()), 0));
  const struct {
    int W, H;
    bool made;
  } cases[] = {{640, 480, true}, {40000, 40000, false}, {1 << 20, 700, false},
               {0, 480, false},  {640, -1, false},      {26754, 26754, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(ev.FDPRX16_FaceImageBuffer_Init_Rot360(c.W, c.H), c.made) << c.W << " x " << c.H;
    EXPECT_EQ(ev.hasTablesFor(c.W, c.H), c.made) << c.W << " x " << c.H;
  }
}

// The four sub-positions evaluated side by side give each window's own stage sum, up to the last
// grid point of a plane and with ties between cells.
TEST(WindowScan, FourWindowsAtOnceMatchOneByOne) {
  const int ws = 37, hs = 29;
  std::mt19937 g(9);
  std::vector<uint8_t> img(ws * hs);
  for (uint8_t& v : img) v = static_cast<uint8_t>(g() % 4 == 0 ? 200 : g());
  std::vector<uint16_t> sums(3 * ws * hs);
  blockSumPlanes(sums.data(), img.data(), ws, hs);
  std::vector<int> cells(kWindowCells);
  for (int p = 0; p < kWindowCells; ++p) cells[p] = (p / 256) * ws * hs + ((p / 16) % 16) * ws + p % 16;
  std::vector<uint8_t> bytes;
  const int count = 40;
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 9; ++j) {
      const int cell = static_cast<int>(g() % kWindowCells);
      bytes.push_back(static_cast<uint8_t>(cell));
      bytes.push_back(static_cast<uint8_t>(cell >> 8));
    }
    for (int c = 0; c < 256; ++c) bytes.push_back(static_cast<uint8_t>(g()));
  }
  const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR stage{count, 0, bytes.data()};
  std::vector<uint16_t> window(kWindowCells);
  for (int y = 1; y + kWindow < hs; y += 2) {
    for (int x = 1; x + kWindow < ws; x += 2) {
      int four[4];
      fourWindowStageSums(stage, sums.data() + y * ws + x, ws, cells.data(), four);
      for (int l = 0; l < 4; ++l) {
        copyWindow(window.data(), sums.data(), ws, hs, x + (l & 1), y + (l >> 1));
        ASSERT_EQ(four[l], windowStageSum(stage, window.data())) << x << "," << y << " lane " << l;
      }
    }
  }
}

// The shared stages' vector sums over a run of grid points equal the one-by-one sums, whatever the
// run's length against the vector (shorter, equal, one more, ragged) and for stages of no, few and
// more than 256 classifiers.
TEST(WindowScan, RunOfGridPointsMatchesOneByOne) {
  std::mt19937 g(11);
  std::vector<uint8_t> codes(4096);
  for (uint8_t& v : codes) v = static_cast<uint8_t>(g());
  for (const int count : {0, 3, 16, 301}) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * kClassifierBytes);
    for (uint8_t& v : bytes) v = static_cast<uint8_t>(g());
    std::vector<int> offsets(count);
    for (int& o : offsets) o = static_cast<int>(g() % 3000);
    const VLFDPRX16_FAST_FACE_DETECT_MODEL_FIRST_CHAR stage{count, 0, bytes.data()};
    for (const int n : {1, 15, 16, 17, 32, 33, 87, 500}) {
      std::vector<int> sums(n, -1);
      const int first = codeStageSumsOfRun(stage, offsets.data(), codes.data(), n, sums.data());
      // A run of at least one vector is summed whole; a shorter one is left to the one-by-one sums.
      const int lanes = codeRunLanes();
      ASSERT_EQ(first, lanes > 0 && n >= lanes ? n : 0) << count << " " << n;
      for (int j = 0; j < first; ++j)
        ASSERT_EQ(sums[j], codeStageScore(stage, offsets.data(), codes.data(), 2 * j, 0))
            << count << " " << n;
    }
  }
}

VLFDPRX16_FACE_DETECT_RESULT rec(int l, int t, int size, int score, int angle, int count = 1) {
  return {l, t, l + size, t + size, score, static_cast<uint16_t>(count), static_cast<uint8_t>(angle), 0};
}

MergeThresholds libraryThresholds() {
  MergeThresholds t;
  for (int a = 0; a < 5; ++a) {
    t.minScore[a] = a < 3 ? 200 : 500;
    t.minCount[a] = a < 3 ? 3 : 10;
  }
  return t;
}

int merge(std::vector<VLFDPRX16_FACE_DETECT_RESULT>& r, int W = 640, int H = 480) {
  std::unique_ptr<bool[]> removed(new bool[r.size() + 1]);
  const int n =
      combineDetections(r.data(), static_cast<int>(r.size()), removed.get(), libraryThresholds(), W, H);
  r.resize(n);
  return n;
}

TEST(Merge, SameClassWindowsAddTheirCounts) {
  // One window alone never survives.
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> one = {rec(10, 10, 40, 900, 0)};
  EXPECT_EQ(merge(one), 0);
  // Equal scores: the one visited first is removed, the other gains its count.
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> r = {rec(10, 10, 40, 300, 0), rec(12, 10, 40, 300, 0),
                                                 rec(11, 12, 40, 250, 0)};
  ASSERT_EQ(merge(r), 1);
  EXPECT_EQ(r[0].left, 12);
  EXPECT_EQ(r[0].count, 3);
  EXPECT_EQ(r[0].score, 300);
  // Exactly the minimum score and count pass; windows that only touch are not merged.
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> edge = {rec(0, 0, 40, 200, 0, 3), rec(40, 0, 40, 600, 0, 3)};
  EXPECT_EQ(merge(edge), 2);
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> low = {rec(0, 0, 40, 199, 0, 3), rec(100, 0, 40, 200, 0, 2)};
  EXPECT_EQ(merge(low), 0);
}

TEST(Merge, FrontalFacesAbsorbOtherClasses) {
  // A frontal face of width 50 absorbs an overlapping left profile of width 60 and is widened to
  // the right and downward to 60 x 60; a high-scoring profile does not matter.
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> r = {rec(100, 100, 50, 300, 0, 3), rec(110, 95, 60, 2000, 3, 12)};
  ASSERT_EQ(merge(r), 1);
  EXPECT_EQ(r[0].angle, 0);
  EXPECT_EQ(r[0].left, 100);
  EXPECT_EQ(r[0].right, 160);
  EXPECT_EQ(r[0].top, 100);
  EXPECT_EQ(r[0].bottom, 160);
  EXPECT_EQ(r[0].count, 15);
  // Right profile: widened to the left, clamped at 0; the bottom clamped to H - 1.
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> c = {rec(5, 440, 30, 300, 0, 3), rec(0, 430, 60, 900, 4, 10)};
  ASSERT_EQ(merge(c), 1);
  EXPECT_EQ(c[0].left, 0);
  EXPECT_EQ(c[0].right, 35);
  EXPECT_EQ(c[0].bottom, 479);
  // A rolled frontal face is absorbed without a change of coordinates.
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> rolled = {rec(100, 100, 50, 300, 1, 4),
                                                      rec(104, 100, 56, 250, 0, 3)};
  ASSERT_EQ(merge(rolled), 1);
  EXPECT_EQ(rolled[0].left, 104);
  EXPECT_EQ(rolled[0].right, 160);
  EXPECT_EQ(rolled[0].count, 7);
  // Two profiles: the higher score stays.
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> profiles = {rec(100, 100, 50, 600, 3, 10),
                                                        rec(110, 100, 50, 700, 4, 10)};
  ASSERT_EQ(merge(profiles), 1);
  EXPECT_EQ(profiles[0].angle, 4);
  EXPECT_EQ(profiles[0].count, 20);
  // Across classes the same cover test holds: a profile sharing 10 x 50 of its 50 x 50 box with a
  // frontal face (less than half) stays a face of its own, and so do two frontal faces side by side.
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> apart = {
      rec(100, 100, 50, 300, 0, 3), rec(140, 100, 50, 600, 3, 10), rec(175, 100, 50, 250, 0, 3)};
  ASSERT_EQ(merge(apart), 3);
  EXPECT_EQ(apart[0].right, 150);
  EXPECT_EQ(apart[1].angle, 3);
  EXPECT_EQ(apart[2].count, 3);
}

TEST(Merge, CoverTestsOnLargeBoxes) {
  // Boxes whose areas or common part pass 2^31 pixels: both cover tests in exact arithmetic.
  struct Case {
    VLFDPRX16_MyRect a, b;
    bool covered;
  };
  const Case cases[] = {
      {{0, 0, 70000, 70000}, {0, 0, 70000, 35000}, true},             // common part 2.45e9, all of b
      {{0, 0, 65536, 65536}, {65535, 65535, 131072, 131072}, false},  // 1 pixel of 2^32
      {{0, 0, 100000, 100000}, {0, 0, 100000, 30000}, true},
  };
  VLCFDPRX16_FaceDetectionClass_Rot360 ev;
  VLCFDPRX16_FaceDetectionClass older;
  for (const Case& c : cases) {
    EXPECT_EQ(ev.FDPRX16_AlgFace_IsCoverObject(c.a, c.b), c.covered) << c.a.right << " " << c.b.left;
    EXPECT_EQ(older.FDPRX16_AlgFace_IsCoverObject(c.a, c.b), c.covered) << c.a.right << " " << c.b.left;
  }
}

// A box widened towards a face far along the int range is clamped to the input, not wrapped past it.
TEST(Merge, WideningNearTheEndOfTheIntRange) {
  VLCFDPRX16_FaceDetectionClass older;
  ASSERT_TRUE(older.FDPRX16_FaceImageBuffer_Init(64, 64));
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> r = {{2147483500, 0, 2147483600, 100, 300, 3, 0, 0},
                                                 {2147483000, 0, 2147483600, 600, 900, 4, 0, 1}};
  ASSERT_EQ(older.FDPRX16_CombineDetectedFaces_AllPose(r.data(), 2), 1);
  EXPECT_EQ(r[0].right, 63);
  EXPECT_EQ(r[0].bottom, 63);
  EXPECT_EQ(r[0].count, 7);
}

}  // namespace
}  // namespace lumesse::fd

namespace lumesse::fd {
namespace {

TEST(SuspiciousFaces, BelowAStrongerFace) {
  // The stronger face (0, 0)-(100, 100) watches X 0..125, Y 0..150: a weaker face centred at
  // (50, 140) goes; one centred exactly on the edge Y = 150 stays, and so does one further right.
  std::vector<VLFDPRX16_FACE_DETECT_RESULT> f = {{0, 0, 100, 100, 900, 5, 0, 0},
                                                 {30, 120, 70, 160, 400, 5, 0, 0},
                                                 {30, 130, 70, 170, 300, 5, 0, 0},
                                                 {130, 20, 170, 60, 200, 5, 0, 0}};
  int removed[4];
  ASSERT_EQ(deleteSuspiciousFaces(f.data(), 4, removed, 640, 480), 3);
  EXPECT_EQ(f[1].top, 130);
  EXPECT_EQ(f[2].left, 130);
  EXPECT_EQ(deleteSuspiciousFaces(f.data(), 0, removed, 640, 480), 0);
}

}  // namespace
}  // namespace lumesse::fd

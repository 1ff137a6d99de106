// The face tracker: its working copy and blanking, the member forms of the frame turn and record
// mapping, and, on the Debian portrait with the shipped models, the caller-boxes variant and the
// per-face switches.
#include "Landmark_Tracker/tracking/face_tracking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <utility>
#include <vector>

#include "Landmark_Tracker/tracking/box_centre.h"
#include "common/orientation.h"
#include "platform/model_paths.h"
#include "tests/api/log_capture.h"

namespace {

// The working copy of a tracker that has seen one frame of frameWidth x frameHeight (it is not set
// up, so the frame is refused, but its working size and factors are fixed), after the first `count`
// of `boxes` (frame pixels) were blanked in it; the other bytes are 200.
std::vector<unsigned char> blanked(int frameWidth, int frameHeight, int workingWidth, int workingHeight,
                                   const std::vector<strGQFaceROI>& boxes, int count) {
  CGQInterfaceTracking tracker;
  std::vector<unsigned char> frame(static_cast<size_t>(frameWidth) * frameHeight, 50);
  EXPECT_EQ(tracker.RunTrackingWithLandmark(frame.data(), frameWidth, frameHeight, 140, 1000, 1, true), -1);
  CGQInterfaceFaceInfo store;
  EXPECT_TRUE(store.Init(static_cast<int>(boxes.size()), false, false, false, kLandmarkLevelContour));
  for (size_t i = 0; i < boxes.size(); ++i) store.getFaceInfo(static_cast<int>(i))->sFaceROI = boxes[i];
  store.count = count;
  std::vector<unsigned char> plane(static_cast<size_t>(workingWidth) * workingHeight, 200);
  tracker.blockFaceRegion(plane.data(), workingWidth, workingHeight, &store, 123.0f);
  return plane;
}

TEST(FaceTracking, BlanksKnownFacesInTheWorkingCopyButNeverItsLastRowOrColumn) {
  // A 1280 x 720 frame gives a 960 x 540 working copy: the down factor is 0.75.
  const std::vector<unsigned char> plane =
      blanked(1280, 720, 960, 540,
              {{-40, 100, 8, 60, 0, 0},       // -> columns 0..74, rows 6..44
               {1200, 1400, 680, 800, 0, 0},  // -> columns 900..959, rows 510..539
               {400, 500, 400, 500, 0, 0}},   // beyond the count: not blanked
              2);
  auto at = [&](int x, int y) { return plane[y * 960 + x]; };
  EXPECT_EQ(at(0, 6), 0);
  EXPECT_EQ(at(74, 44), 0);
  EXPECT_EQ(at(75, 20), 200);  // right bound is exclusive
  EXPECT_EQ(at(10, 45), 200);  // so is the bottom bound
  EXPECT_EQ(at(10, 5), 200);
  EXPECT_EQ(at(900, 510), 0);
  EXPECT_EQ(at(958, 538), 0);
  EXPECT_EQ(at(959, 520), 200);  // the last column stays
  EXPECT_EQ(at(920, 539), 200);  // and the last row
  EXPECT_EQ(at(320, 320), 200);
  const long zeros = std::count(plane.begin(), plane.end(), 0);
  EXPECT_EQ(zeros, 75 * 39 + 59 * 29);
}

TEST(FaceTracking, BlanksBoxesReachingTheEndOfTheIntRangeUpToTheWorkingCopysEdge) {
  // A 640 x 480 frame gives a 960 x 720 working copy: the down factor 1.5 carries bounds near the
  // ends of the int range beyond it, and they stop at the working copy's edges.
  const std::vector<unsigned char> plane =
      blanked(640, 480, 960, 720, {{INT32_MIN, INT32_MAX, 100, INT32_MAX, 0, 0}}, 1);  // rows from 150
  EXPECT_EQ(plane[150 * 960], 0);
  EXPECT_EQ(plane[718 * 960 + 958], 0);
  EXPECT_EQ(plane[149 * 960 + 10], 200);
  EXPECT_EQ(std::count(plane.begin(), plane.end(), 0), 959L * (719 - 150));
}

// A plane whose side is below 1 holds no byte to blank, down to the low end of the int range, where
// the side's last row or column cannot be formed.
TEST(FaceTracking, BlanksNothingInAPlaneWithoutRowsOrColumns) {
  CGQInterfaceTracking tracker;
  std::vector<unsigned char> frame(1280 * 720, 50);
  EXPECT_EQ(tracker.RunTrackingWithLandmark(frame.data(), 1280, 720, 140, 1000, 1, true), -1);
  CGQInterfaceFaceInfo store;
  ASSERT_TRUE(store.Init(1, false, false, false, kLandmarkLevelContour));
  store.getFaceInfo(0)->sFaceROI = {0, 8, 0, 8, 0, 0};
  store.count = 1;
  for (const auto& [width, height] : {std::pair{INT32_MIN, 2}, std::pair{4, INT32_MIN}, std::pair{0, 4}}) {
    std::vector<unsigned char> plane(64, 200);
    tracker.blockFaceRegion(plane.data(), width, height, &store, 1.0f);
    EXPECT_EQ(plane, std::vector<unsigned char>(64, 200)) << width << "x" << height;
  }
}

// The box of a newly detected face from its points: the widened square of their extent, and with
// points of a diverged fit at the end of the int range, bounds that stop at its ends.
TEST(FaceTracking, BoxFromPointsWidensTheirExtentIntoASquare) {
  constexpr int32_t kMax = INT32_MAX;
  struct Case {
    strGQFaceKeyPoint low, high;
    enGQLMDLevel level;
    strGQFaceROI expected;
  };
  const Case cases[] = {
      {{100, 150}, {220, 290}, kLandmarkLevelContour, {90, 230, 138, 278, 0, 0}},
      {{100, 150}, {220, 290}, kLandmarkLevelKeyPoints, {70, 250, 115, 295, 0, 0}},
      {{1, 1}, {kMax, kMax}, kLandmarkLevelContour, {-178956969, kMax, -178956969, kMax, 0, 0}}};
  for (const Case& c : cases) {
    CGQInterfaceFaceInfo store;
    ASSERT_TRUE(store.Init(1, false, false, false, kLandmarkLevelContour));
    strGQFaceInfo& face = *store.getFaceInfo(0);
    face.sFaceROI = {};
    face.landmark.numPoints = kContourPointCount;
    for (int i = 0; i < kContourPointCount; ++i) face.landmark.points[i] = (i % 2 == 0) ? c.low : c.high;
    face.landmark.points[7] = {-5, 400};  // not above 0 in x: left out
    lumesse::tracking::boxFromPoints(face, c.level);
    EXPECT_EQ(face.sFaceROI.left, c.expected.left) << c.level << " " << c.high.x;
    EXPECT_EQ(face.sFaceROI.right, c.expected.right) << c.level << " " << c.high.x;
    EXPECT_EQ(face.sFaceROI.top, c.expected.top) << c.level << " " << c.high.x;
    EXPECT_EQ(face.sFaceROI.bottom, c.expected.bottom) << c.level << " " << c.high.x;
  }
}

TEST(FaceTracking, MemberFormsTurnAndMapAsTheFreeOnesAndAlsoMapKeyPoints) {
  CGQInterfaceTracking tracker;
  unsigned char src[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  for (int o : {-1, 0, 1, 2, 3, 5}) {
    unsigned char a[8] = {}, b[8] = {};
    tracker.rotateFrame(src, 4, 2, a, o);
    rotateFrame(src, 4, 2, b, o);
    EXPECT_EQ(std::vector<unsigned char>(a, a + 8), std::vector<unsigned char>(b, b + 8)) << o;
  }

  CGQInterfaceFaceInfo from, member, free;
  ASSERT_TRUE(from.Init(1, false, false, false, kLandmarkLevelContour));
  member.InitFromFaceInfo(&from);
  free.InitFromFaceInfo(&from);
  strGQFaceInfo& r = *from.getFaceInfo(0);
  r.sFaceROI = {10, 20, 30, 50, 0, 0};
  r.landmark.numPoints = 35;
  r.landmark.view = 0;
  for (int i = 0; i < 35; ++i) r.landmark.points[i] = {i, 2 * i};
  for (int i = 0; i < 13; ++i) r.landmark.keyPoints13[i] = {5, 7};
  from.count = 1;
  // Code 0 with a delivered height of 100: (x, y) -> (y, 99 - x).
  tracker.rotateFaceInfo(&from, &member, 200, 100, 0);
  rotateFaceInfo(&from, &free, 200, 100, 0);
  const strGQFaceInfo& m = *member.getFaceInfo(0);
  EXPECT_EQ(m.sFaceROI.left, 30);
  EXPECT_EQ(m.sFaceROI.right, 50);
  EXPECT_EQ(m.sFaceROI.top, 79);
  EXPECT_EQ(m.sFaceROI.bottom, 89);
  EXPECT_EQ(m.landmark.points[3].x, 6);
  EXPECT_EQ(m.landmark.points[3].y, 96);
  EXPECT_EQ(m.landmark.keyPoints13[12].x, 7);
  EXPECT_EQ(m.landmark.keyPoints13[12].y, 94);
  EXPECT_EQ(free.getFaceInfo(0)->landmark.points[3].y, 96);
  EXPECT_EQ(free.getFaceInfo(0)->landmark.keyPoints13[12].x, -1);  // the free form leaves key points
  EXPECT_EQ(member.count, 1);
}

const char* kPortrait = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

// The portrait's luma pasted on a grey 1280 x 720 frame with its left edge at each of `lefts`.
std::vector<unsigned char> portraitFrame(std::vector<int> lefts) {
  cv::Mat grey = cv::imread(kPortrait, cv::IMREAD_GRAYSCALE);
  cv::Mat canvas(720, 1280, CV_8UC1, cv::Scalar(128));
  for (int left : lefts)
    if (!grey.empty()) grey.copyTo(canvas(cv::Rect(left, 60, grey.cols, grey.rows)));
  return std::vector<unsigned char>(canvas.data, canvas.data + canvas.total());
}

strGQFaceROI shifted(strGQFaceROI box, int dx) {
  box.left += dx;
  box.right += dx;
  return box;
}

class TrackerOnPortrait : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(cv::imread(kPortrait).empty()) << "the Debian portrait is needed";
    std::string fd = lumesse::platform::faceDetectorModelDir(), ld = lumesse::platform::landmarkModelDir();
    ASSERT_TRUE(tracker.Init(3, false, false, false, kLandmarkLevelContour, fd.data(), ld.data(), true));
    frame = portraitFrame({384});
    // Find the face with the tracker itself, then start over with caller boxes.
    for (int i = 0; i < 6 && tracker.RunTrackingWithLandmark(frame.data(), 1280, 720, 140, 1000, 1, true) < 1;
         ++i) {
    }
    ASSERT_NE(tracker.getGQFaceInfo(0), nullptr) << "the portrait's face is not found";
    face = tracker.getGQFaceInfo(0)->sFaceROI;
    ASSERT_TRUE(tracker.Init(3, false, false, false, kLandmarkLevelContour, fd.data(), ld.data(), true));
    // Without known faces each call advances the orientation in which landmarks are looked for;
    // the first call takes 0 (tops left), this one call without boxes makes the next one upright.
    EXPECT_EQ(run({}), 0);
  }
  int run(std::vector<strGQFaceROI> boxes, bool onePerFrame = true) {
    return tracker.RunTrackingWithLandmarkExternalFD(frame.data(), 1280, 720, boxes.data(),
                                                     static_cast<int>(boxes.size()), onePerFrame);
  }
  CGQInterfaceTracking tracker;
  std::vector<unsigned char> frame;
  strGQFaceROI face{};  // in the frame with the portrait at 384
};

TEST_F(TrackerOnPortrait, CallerBoxesArePublishedUnchangedAndThenDetected) {
  const strGQFaceROI a = {10, 150, 10, 150, 0, 0}, b = {1100, 1250, 500, 650, 0, 0};
  EXPECT_EQ(run({face, a, b}), 3);
  for (int k = 0; k < 3; ++k) {
    const strGQFaceInfo* r = tracker.getGQFaceInfo(k);
    EXPECT_EQ(r, nullptr);  // none has landmarks yet
  }
  // One face per frame: the next frame detects the first face's landmarks only and redraws its box
  // square from them.
  EXPECT_EQ(run({}), 3);
  const strGQFaceInfo* r = tracker.getGQFaceInfo(0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(tracker.getGQFaceInfo(1), nullptr);
  EXPECT_EQ(r->landmark.numPoints, 35);
  EXPECT_EQ(r->sFaceROI.bottom - r->sFaceROI.top, r->sFaceROI.right - r->sFaceROI.left);
  EXPECT_NE(r->sFaceROI.left, face.left);
  EXPECT_EQ(tracker.getFaceOrientation(0), 1);
  EXPECT_EQ(tracker.getFaceOrientation(1), -1);
}

TEST_F(TrackerOnPortrait, SwitchingAFaceOffAndOnResetsItsOwnLandmarkSlot) {
  // Two portraits take landmark slots 0 and 1; then the first leaves, and the second moves to
  // record 0 keeping slot 1.
  frame = portraitFrame({0, 768});
  run({shifted(face, -384), shifted(face, 384)}, false);
  run({}, false);
  ASSERT_EQ(tracker.getDetectedFaceNumber(), 2);
  frame = portraitFrame({768});
  run({}, false);
  ASSERT_EQ(tracker.getDetectedFaceNumber(), 1);
  const strGQFaceInfo* r = tracker.getGQFaceInfo(0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->landmark.engineIndex, 1);

  EXPECT_EQ(tracker.GetLandMarkTrackingOnOff(0), 1);
  EXPECT_EQ(tracker.SetLandMarkTrackingOnOff(0), 0);
  EXPECT_EQ(tracker.SetLandMarkTrackingOnOff(0), 1);
  EXPECT_EQ(tracker.GetLandMarkTrackingOnOff(0), 1);
  EXPECT_EQ(tracker.GetLandMarkTrackingOnOff(5), -1);
  // Its own slot was reset, so the next step cannot carry the face and drops it.
  run({}, false);
  EXPECT_EQ(tracker.getDetectedFaceNumber(), 0);
}

TEST_F(TrackerOnPortrait, ASwitchedFaceLeavesTheSlotItGaveUpToANewcomer) {
  // Faces A and B are tracked one per frame; a newcomer C comes with the periodic search.
  frame = portraitFrame({0, 384, 768});
  const std::vector<strGQFaceROI> boxes = {shifted(face, -384), face, shifted(face, 384)};
  run({boxes[0], boxes[1]});
  for (int i = 0; i < 40 && tracker.getDetectedFaceNumber() < 3; ++i) run(boxes);
  ASSERT_EQ(tracker.getDetectedFaceNumber(), 3);
  run({});  // B's turn; C's landmarks come next
  ASSERT_NE(tracker.getGQFaceInfo(1), nullptr);
  // B switched off and on gives its slot up; C then takes it.
  ASSERT_EQ(tracker.SetLandMarkTrackingOnOff(1), 0);
  ASSERT_EQ(tracker.SetLandMarkTrackingOnOff(1), 1);
  for (int i = 0; i < 6; ++i) run({});
  // B cannot be carried any more and is dropped; C keeps its slot and its own face.
  ASSERT_EQ(tracker.getDetectedFaceNumber(), 2);
  const strGQFaceInfo* c = tracker.getGQFaceInfo(1);
  ASSERT_NE(c, nullptr);
  EXPECT_GT((c->sFaceROI.left + c->sFaceROI.right) / 2, 768);
  EXPECT_NE(c->landmark.engineIndex, tracker.getGQFaceInfo(0)->landmark.engineIndex);
}

TEST_F(TrackerOnPortrait, TwoTracksOnOneFaceKeepOnlyTheFirst) {
  run({face, shifted(face, 6)}, false);
  EXPECT_EQ(run({}, false), 1);
  EXPECT_EQ(tracker.getDetectedFaceNumber(), 1);
  EXPECT_NE(tracker.getGQFaceInfo(0), nullptr);
  // The dropped track gave its slot back: with the kept face in slot 0, two newcomers still find
  // the two other slots.
  frame = portraitFrame({0, 384, 768});
  for (int i = 0; i < 20; ++i) run({shifted(face, -384), shifted(face, 384)}, false);
  EXPECT_EQ(tracker.getDetectedFaceNumber(), 3);
  EXPECT_NE(tracker.getGQFaceInfo(2), nullptr);
}

TEST(FaceTracking, FramesOfNoSizeAreRefusedAndLeaveTheSearchToTheNextFrame) {
  // A tracker that is not set up refuses every frame, also one whose working copy has no rows.
  CGQInterfaceTracking fresh;
  std::vector<unsigned char> thin(4000 * 4, 50);
  EXPECT_EQ(fresh.RunTrackingWithLandmark(thin.data(), 4000, 4, 140, 1000, 1, true), -1);

  ASSERT_FALSE(cv::imread(kPortrait).empty()) << "the Debian portrait is needed";
  CGQInterfaceTracking tracker;
  std::string fd = lumesse::platform::faceDetectorModelDir(), ld = lumesse::platform::landmarkModelDir();
  ASSERT_TRUE(tracker.Init(3, false, false, false, kLandmarkLevelContour, fd.data(), ld.data(), true));
  std::vector<unsigned char> frame = portraitFrame({384});
  for (auto [width, height] : {std::pair{0, 0}, {-1280, 720}, {1280, 0}})
    EXPECT_EQ(tracker.RunTrackingWithLandmark(frame.data(), width, height, 140, 1000, 1, true), -1)
        << width << " x " << height;
  // Nor can a side beyond 65535, whose steps the working copy's resize cannot hold.
  std::vector<unsigned char> large(65536 * 70, 50);
  for (auto [width, height] : {std::pair{65536, 70}, {70, 65536}})
    EXPECT_EQ(tracker.RunTrackingWithLandmark(large.data(), width, height, 140, 1000, 1, true), -1)
        << width << " x " << height;
  // The working copy is made for the first frame that has a size it can serve.
  int found = 0;
  for (int i = 0; i < 6 && found < 1; ++i)
    found = tracker.RunTrackingWithLandmark(frame.data(), 1280, 720, 140, 1000, 1, true);
  EXPECT_EQ(found, 1);
}

TEST_F(TrackerOnPortrait, CallerBoxesAtTheEndOfTheIntRangeAreComparedWithoutOverflow) {
  // The second box holds the first one's centre, but its own centre lies far outside the first.
  run({face, {10, INT32_MAX, 10, INT32_MAX, 0, 0}});
  EXPECT_EQ(run({}), 2);
}

TEST(FaceTracking, FaceSizeLimitsAtTheEndOfTheIntRangeSearchWithoutOverflow) {
  // A 640 x 480 frame is searched on a working copy scaled up by 1.5 (the periodic search divides
  // by the inverse factor): a largest face size of INT32_MAX means no upper limit, not a negative
  // one. The portrait at half size has a face of about 80 frame pixels.
  ASSERT_FALSE(cv::imread(kPortrait).empty()) << "the Debian portrait is needed";
  cv::Mat half;
  cv::resize(cv::imread(kPortrait, cv::IMREAD_GRAYSCALE), half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
  cv::Mat canvas(480, 640, CV_8UC1, cv::Scalar(128));
  half.copyTo(canvas(cv::Rect(192, 90, half.cols, half.rows)));
  std::vector<unsigned char> frame(canvas.data, canvas.data + canvas.total());
  std::string fd = lumesse::platform::faceDetectorModelDir(), ld = lumesse::platform::landmarkModelDir();
  for (int largest : {1000, INT32_MAX}) {
    SCOPED_TRACE(largest);
    CGQInterfaceTracking tracker;
    ASSERT_TRUE(tracker.Init(3, false, false, false, kLandmarkLevelContour, fd.data(), ld.data(), true));
    int found = 0;
    for (int i = 0; i < 40; ++i)
      found = tracker.RunTrackingWithLandmark(frame.data(), 640, 480, 40, largest, 1, true);
    EXPECT_EQ(found, 1);
  }
}

TEST(FaceTracking, EveryTraceOfAFrameCarriesTheRunPrefix) {
  const std::string prefix = "LandmarkTracker RunTrackingWithLandmark : ";
  lumesse::testing::LogCapture log(lumesse::platform::kLogDebug);
  CGQInterfaceTracking tracker;
  std::string fd = lumesse::platform::faceDetectorModelDir(), ld = lumesse::platform::landmarkModelDir();
  ASSERT_TRUE(tracker.Init(3, false, false, false, kLandmarkLevelContour, fd.data(), ld.data(), true));
  log.take();
  // The first frame after the set-up also makes the working copy.
  std::vector<unsigned char> frame(1280 * 720, 90);
  EXPECT_EQ(tracker.RunTrackingWithLandmark(frame.data(), 1280, 720, 140, 1000, 1, true), 0);
  const std::vector<std::string> lines = log.take("KRVFaceEngine_krvGQInterfaceTracking");
  ASSERT_FALSE(lines.empty());
  for (const std::string& line : lines) EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
  EXPECT_NE(std::find(lines.begin(), lines.end(), prefix + "create m_pDetectionFrame"), lines.end());
}

TEST(FaceTracking, CallerBoxesNearAKnownFaceAreDropped) {
  CGQInterfaceTracking tracker;
  CGQInterfaceFaceInfo store;
  ASSERT_TRUE(store.Init(3, false, false, false, kLandmarkLevelContour));
  store.count = 1;
  store.getFaceInfo(0)->sFaceROI = {100, 200, 100, 200, 0, 0};  // centre (150, 150), half 50
  std::vector<strGQFaceROI> boxes = {
      {120, 220, 110, 210, 0, 0},  // centre (170, 160): dropped
      {150, 250, 100, 200, 0, 0},  // centre (200, 150): exactly half a width away, kept
      {-1, -1, -1, -1, -1, -1},    // empty: packed away
      {400, 500, 400, 500, 1, 0},  // far: kept
      {INT32_MAX - 9, INT32_MAX, INT32_MAX - 9, INT32_MAX, 0, 0},  // far, at the end of the range
  };
  int count = 5;
  tracker.blockFaceRegionExternalfd(boxes.data(), count, &store);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(boxes[0].left, 150);
  EXPECT_EQ(boxes[1].left, 400);
  EXPECT_EQ(boxes[1].facepose, 1);
  EXPECT_EQ(boxes[2].left, INT32_MAX - 9);
  // A known face almost as wide as the range takes all but the box at its end.
  store.getFaceInfo(0)->sFaceROI = {-2000000000, 2000000000, -2000000000, 2000000000, 0, 0};
  tracker.blockFaceRegionExternalfd(boxes.data(), count, &store);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(boxes[0].left, INT32_MAX - 9);
  EXPECT_EQ(tracker.RunTrackingSelectedFace(nullptr, 0, 0, 0, 0, 1), 0);
}

}  // namespace

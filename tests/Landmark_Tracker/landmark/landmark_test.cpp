#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/model_file.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_tracker.h"
#include "Landmark_Tracker/landmark/hpe_interface.h"
#include "Landmark_Tracker/landmark/landmark_detect.h"
#include "platform/log.h"
#include "tests/support/failing_allocation.h"

namespace {

// While g_failAt is k > 0, the k-th allocation from then on fails as it would when memory runs out
// (the count of allocations made is g_allocations); all others succeed.
std::atomic<long> g_failAt{0};
std::atomic<long> g_allocations{0};

}  // namespace

bool lumesse::testing::allocationFails(std::size_t, Allocation) {
  return g_failAt.load() > 0 && ++g_allocations == g_failAt.load();
}

namespace {

using lumesse::LandmarkModel;

// A folder of model files. By default the regression rows are all zero: every located point then
// follows from the box and the mean shapes alone, so results can be compared across turns of the
// same face. Other contents fill every row value, every mean value, or the rows with noise.
class ZeroModels {
 public:
  explicit ZeroModels(int16_t rows = 0, float mean = 0.05f, unsigned noise = 0)
      : dir_(std::filesystem::temp_directory_path() /
             ("lumesse_ld_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++))) {
    std::filesystem::create_directories(dir_);
    unsigned state = noise;
    for (LandmarkModel m : {LandmarkModel::kPose, LandmarkModel::kContour})
      for (int v = 0; v < 3; ++v) {
        const int n = lumesse::modelPointCount(m, v), length = lumesse::modelDescriptorLength(m, v);
        std::vector<int16_t> values(static_cast<size_t>(8) * n * length, rows);
        if (noise != 0)
          for (auto& x : values) x = static_cast<int16_t>((state = state * 1103515245u + 12345u) >> 16);
        write(lumesse::regressionFileName(m, v), values);
        write(lumesse::meanFileName(m, v), std::vector<float>(length, mean));
      }
  }
  // Every view of one model filled with the given row and mean values.
  void fill(LandmarkModel m, int16_t rows, float mean) const {
    for (int v = 0; v < 3; ++v) {
      const int n = lumesse::modelPointCount(m, v), length = lumesse::modelDescriptorLength(m, v);
      write(lumesse::regressionFileName(m, v),
            std::vector<int16_t>(static_cast<size_t>(8) * n * length, rows));
      write(lumesse::meanFileName(m, v), std::vector<float>(length, mean));
    }
  }
  ~ZeroModels() { std::filesystem::remove_all(dir_); }
  std::string folder() const { return dir_.string() + "/"; }
  void remove(const char* name) const { std::filesystem::remove(dir_ / name); }

 private:
  template <class T>
  void write(const char* name, const std::vector<T>& values) const {
    FILE* f = std::fopen((dir_ / name).c_str(), "wb");
    std::fwrite(values.data(), sizeof(T), values.size(), f);
    std::fclose(f);
  }
  std::filesystem::path dir_;
  static inline int counter_ = 0;
};

std::vector<uint8_t> texture(int w, int h) {
  std::vector<uint8_t> img(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      img[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(
          128 + 50 * std::sin(x * 0.11f) * std::cos(y * 0.07f) + 40 * std::sin((x + y) * 0.045f));
  return img;
}

// Turns a W x H plane a quarter counter-clockwise (tops of faces to the left): (x, y) -> (y, W-1-x).
std::vector<uint8_t> turnLeft(const std::vector<uint8_t>& img, int w, int h) {
  std::vector<uint8_t> out(img.size());
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<size_t>(w - 1 - x) * h + y] = img[static_cast<size_t>(y) * w + x];
  return out;
}

// Each pose view's mean descriptor made what that view sees of the face in the box at its start, so
// that its track holds on the same frame; the view `lost` (if any) gets a mean that has nothing in
// common with the face.
void writeFaceMeans(const std::string& folder, const std::vector<uint8_t>& img, int w, int h,
                    VLMultiFace_Rect box, int lost) {
  VLCHPE_Interface probe;
  std::string f = folder;
  ASSERT_NE(probe.Init(1, 0, 1, f.data()), 0);
  auto& pose = const_cast<VLC3DPoseASMRegressionTrackingCls&>(probe.poseTracker(0));
  for (int v = 0; v < 3; ++v) {
    ASSERT_TRUE(pose.CreateNewTrackingFace(box, v, const_cast<uint8_t*>(img.data()), w, h, 0));
    const int length = lumesse::modelDescriptorLength(LandmarkModel::kPose, v);
    std::vector<float> mean(pose.view(v).referenceDescriptors(),
                            pose.view(v).referenceDescriptors() + length);
    if (v == lost) {
      std::fill(mean.begin(), mean.end(), 0.0f);
      mean[0] = 1.0f;
    }
    FILE* file = std::fopen((folder + lumesse::meanFileName(LandmarkModel::kPose, v)).c_str(), "wb");
    std::fwrite(mean.data(), sizeof(float), mean.size(), file);
    std::fclose(file);
  }
}

TEST(RotatedFace, FortyFiveDegreeTurnsAboutACentre) {
  int x, y;
  get_rotatedpoint45degree(300, 200, &x, &y, 200, 200, false);
  EXPECT_EQ(x, 270);
  EXPECT_EQ(y, 129);
  get_rotatedpoint45degree(300, 200, &x, &y, 200, 200, true);
  EXPECT_EQ(x, 270);
  EXPECT_EQ(y, 270);
  get_rotatedpoint45degree(200, 200, &x, &y, 200, 200, true);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 200);
  // The far end of the int plane turns without overflow: (dx x 724) >> 10 of dx = 2^31 - 1, and a
  // turned point beyond the plane stops at its edge.
  const int far = std::numeric_limits<int>::max();
  get_rotatedpoint45degree(far, 0, &x, &y, 0, 0, false);
  EXPECT_EQ(x, 1518338047);
  EXPECT_EQ(y, -1518338048);
  get_rotatedpoint45degree(far, far, &x, &y, 0, 0, false);
  EXPECT_EQ(x, far);
  EXPECT_EQ(y, 0);
}

TEST(RotatedFace, PatchPutsTheTopEdgeOnTheFaceRectangle) {
  const int w = 300, h = 260;
  std::vector<uint8_t> ramp(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ramp[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>((x + y) / 3);
  std::vector<uint8_t> patch(400 * 400, 7);
  int edge[4] = {50, 40, 249, 40}, corners[4], rect[4];
  ASSERT_EQ(compen_geometry_test(ramp.data(), w, h, edge, patch.data(), 400, corners, rect), 1);
  EXPECT_EQ(rect[0], 100);
  EXPECT_EQ(rect[1], 80);
  EXPECT_EQ(rect[2], 199);
  EXPECT_EQ(rect[3], 199);
  // One patch pixel per frame pixel: patch (100 + i, 80 + j) shows frame (50 + i, 40 + j).
  for (int j : {0, 30, 100})
    for (int i : {0, 57, 150})
      EXPECT_NEAR(patch[(80 + j) * 400 + 100 + i], ((50 + i) + (40 + j)) / 3, 1) << i << "," << j;

  // A frame under 2 x 2 gives no patch (and a cleared one), a vertical edge its one-pixel nudge.
  int tiny[4] = {0, 0, 1, 0};
  EXPECT_EQ(compen_geometry_test(ramp.data(), 1, 1, tiny, patch.data(), 400, corners, rect), 0);
  EXPECT_EQ(patch[80 * 400 + 100], 0);
  int vertical[4] = {60, 200, 60, 20};
  EXPECT_EQ(compen_geometry_test(ramp.data(), w, h, vertical, patch.data(), 400, corners, rect), 1);
  EXPECT_EQ(vertical[2], 61);
  // An edge at the far end of the int plane, or one whose squared length in Q16 passes 63 bits, is
  // no face of any frame.
  const int top = std::numeric_limits<int>::max();
  for (const auto& edgeCase :
       {std::array<int, 4>{top, 0, top, 40}, std::array<int, 4>{-(1 << 28), 0, 1 << 28, 40},
        std::array<int, 4>{0, -(1 << 23), 40, 1 << 23}}) {
    int far[4] = {edgeCase[0], edgeCase[1], edgeCase[2], edgeCase[3]};
    EXPECT_EQ(compen_geometry_test(ramp.data(), w, h, far, patch.data(), 400, corners, rect), 0) << far[0];
  }
}

TEST(FaceRect, RectangleAndDirectionFromThePosePoints) {
  VLCHPE_Interface engine;
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT r[1] = {};
  // Upright frontal points spanning 80 x 60: eyes on a level line above the mouth.
  const float pts[13][2] = {{40, 20}, {0, 20},  {60, 20}, {80, 22}, {50, 20}, {50, 50}, {50, 35},
                            {50, 55}, {40, 55}, {60, 55}, {30, 80}, {70, 80}, {50, 78}};
  for (int k = 0; k < 13; ++k) r[0].posePoints[k] = {pts[k][0] + 100, pts[k][1] + 200};
  EXPECT_EQ(engine.getOrientationFromPoints(r[0].posePoints, 0), 1);
  engine.convertPointtoRect(r, 0, false);
  EXPECT_EQ(r[0].x, 100 - 15);
  EXPECT_EQ(r[0].y, 220 - 20);
  EXPECT_EQ(r[0].width, 84);
  EXPECT_EQ(r[0].height, 84);
  engine.convertPointtoRect(r, 0, true);
  EXPECT_EQ(r[0].x | r[0].y | r[0].width | r[0].height, 0);
  // The same face turned a quarter: the eye axis is vertical, so m = max(60, 80) reaches m / 3 to
  // the left and m / 4 up.
  for (int k = 0; k < 13; ++k) r[0].posePoints[k] = {pts[k][1] + 200, -pts[k][0] + 300};
  EXPECT_EQ(engine.getOrientationFromPoints(r[0].posePoints, 0) % 2, 0);
  engine.convertPointtoRect(r, 0, false);
  EXPECT_EQ(r[0].x, 220 - 26);
  EXPECT_EQ(r[0].y, 220 - 20);
  EXPECT_EQ(r[0].width, 112);

  // Points more than a billion pixels apart (no sound fit gives them) still give the exact integer
  // results: frontal m = 1.2e9 from the corner (-1e9, -6e8), width 7m / 5; left profile s = 1.2e9,
  // width 5s / 3, placed from the nose tip at (0, 0) by (s / 3, 2s / 3).
  for (int k = 0; k < 13; ++k) r[0].posePoints[k] = {pts[k][0] * 2e7f - 1e9f, pts[k][1] * 2e7f - 1e9f};
  struct Far {
    int view, x, y, size;
  };
  for (const Far& c :
       {Far{0, -1300000000, -1000000000, 1680000000}, Far{1, -400000000, -800000000, 2000000000}}) {
    r[0].view = c.view;
    engine.convertPointtoRect(r, 0, false);
    EXPECT_EQ(r[0].x, c.x) << c.view;
    EXPECT_EQ(r[0].y, c.y) << c.view;
    EXPECT_EQ(r[0].width, c.size) << c.view;
    EXPECT_EQ(r[0].height, c.size) << c.view;
  }
}

struct Engine {
  ZeroModels models;
  VLCHPE_Interface engine;
  int flags = 0;
  explicit Engine(int posechange = 1) {
    std::string folder = models.folder();
    flags = engine.Init(posechange, 1, 2, folder.data());
  }
};

TEST(LandmarkEngine, InitReportsItsModelsAndFailsOnAMissingFile) {
  Engine e;
  EXPECT_EQ(e.flags, kHpeProfileFlag | kHpePoseFlag | kHpeContourFlag);
  Engine single(0);
  EXPECT_EQ(single.flags, kHpePoseFlag | kHpeContourFlag);
  // A model choice other than 0 and 1 keeps the models of an earlier set-up; with none, nothing is
  // loaded and the set-up fails.
  std::string modelFolder = e.models.folder();
  for (const int posechange : {0, 1}) {
    VLCHPE_Interface unset;
    EXPECT_EQ(unset.Init(posechange, 2, 1, modelFolder.data()), 0) << posechange;
    EXPECT_EQ(unset.caHPE_getEmptyPoseID(), 0);
  }
  EXPECT_EQ(single.engine.Init(1, 2, 1, modelFolder.data()),
            kHpeProfileFlag | kHpePoseFlag | kHpeContourFlag);

  ZeroModels broken;
  broken.remove(lumesse::meanFileName(LandmarkModel::kContour, 2));
  std::string folder = broken.folder();
  VLCHPE_Interface engine;
  EXPECT_EQ(engine.Init(1, 1, 1, folder.data()), 0);
  CGQInterfaceLandMarkDetect front;
  EXPECT_FALSE(front.Init(true, folder.data(), kLandmarkLevelContour, 1, false));
  EXPECT_TRUE(front.Init(false, folder.data(), kLandmarkLevelContour, 1, false));  // frontal files only

  // Contour models that do not load after the pose models did fail the set-up, and leave an engine
  // of the pose model alone whose every step says so: its tracked frames report the pose result.
  ZeroModels noContour;
  noContour.remove(lumesse::regressionFileName(LandmarkModel::kContour, 0));
  std::string noContourFolder = noContour.folder();
  const std::vector<uint8_t> frame = texture(320, 320);
  writeFaceMeans(noContourFolder, frame, 320, 320, VLMultiFace_Rect{90, 90, 230, 230}, -1);
  VLCHPE_Interface poseLeft;
  EXPECT_EQ(poseLeft.Init(0, 1, 1, noContourFolder.data()), 0);
  uint8_t* pixels = const_cast<uint8_t*>(frame.data());
  EXPECT_EQ(poseLeft.outputRecord(0).pointCount, 13);
  ASSERT_EQ(poseLeft.caHPE_RunDetection(pixels, 320, 320, 0, 90, 90, 140, 140, 0, 0), kHpePoseFlag);
  int listed = 0;
  EXPECT_NE(poseLeft.caHPE_getTrackPoint(0, &listed), nullptr);
  EXPECT_EQ(listed, 13);
  EXPECT_EQ(poseLeft.caHPE_RunTracking(pixels, 320, 320, 0), kHpePoseFlag);
  EXPECT_EQ(poseLeft.outputRecord(0).flags, kHpePoseFlag);

  // Without the pose model nothing is served, and every query still answers: on a new engine of
  // either model, and on one set up before with fewer slots.
  ZeroModels noPose;
  noPose.remove(lumesse::regressionFileName(LandmarkModel::kPose, 0));
  std::string noPoseFolder = noPose.folder();
  VLCHPE_Interface fresh, poseOnly;
  EXPECT_EQ(fresh.Init(1, 1, 2, noPoseFolder.data()), 0);
  EXPECT_EQ(poseOnly.Init(1, 0, 2, noPoseFolder.data()), 0);
  EXPECT_EQ(e.engine.Init(1, 1, 3, noPoseFolder.data()), 0);
  const std::vector<uint8_t> img = texture(200, 200);
  for (VLCHPE_Interface* failed : {&fresh, &poseOnly, &e.engine}) {
    const int last = failed->maxFaces() - 1;
    EXPECT_EQ(failed->caHPE_isTrackingFace(last), 0);
    EXPECT_EQ(failed->caHPE_getEmptyPoseID(), 0);
    int count = -1;
    EXPECT_EQ(failed->caHPE_getTrackPoint(last, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(failed->caHPE_computeAxisPoints(last), nullptr);
    failed->setRotatedPoint(failed->outputRecord(last), last);
    EXPECT_EQ(
        failed->caHPE_RunDetection(const_cast<uint8_t*>(img.data()), 200, 200, last, 40, 40, 100, 100, 0, 0),
        0);
    EXPECT_EQ(failed->caHPE_RunTracking(const_cast<uint8_t*>(img.data()), 200, 200, last), 0);
  }
}

TEST(LandmarkEngine, RefusesWhatItCannotServe) {
  Engine e;
  const int w = 320, h = 320;
  std::vector<uint8_t> img = texture(w, h);
  struct Case {
    const char* what;
    int slot, x, y, bw, bh, orientation, view, width, height;
  };
  const Case cases[] = {
      {"slot past the end", 2, 100, 100, 120, 120, 0, 0, w, h},
      {"negative slot", -1, 100, 100, 120, 120, 0, 0, w, h},
      {"empty box", 0, 100, 100, 0, 120, 0, 0, w, h},
      {"inverted box", 0, 100, 100, -40, 120, 0, 0, w, h},
      {"orientation outside 0..3", 0, 100, 100, 120, 120, 4, 0, w, h},
      {"negative orientation", 0, 100, 100, 120, 120, -1, 0, w, h},
      {"frame under 2 x 2", 0, 0, 0, 1, 1, 0, 0, 1, 1},
      {"rolled, frame under 2 x 2", 0, 0, 0, 1, 1, 0, 16, 1, 1},
      {"box beyond any frame", 0, 2000000000, 100, 120, 120, 0, 0, w, h},
      {"box at the far end of int", 0, std::numeric_limits<int>::min(), 100, 120, 120, 0, 0, w, h},
  };
  for (const Case& c : cases)
    EXPECT_EQ(e.engine.caHPE_RunDetection(img.data(), c.width, c.height, c.slot, c.x, c.y, c.bw, c.bh,
                                          c.orientation, c.view),
              0)
        << c.what;
  // Started directly, a box whose right edge passes the int range is refused too.
  EXPECT_EQ(
      e.engine.extractLandmark(img.data(), w, h, 0, std::numeric_limits<int>::max() - 10, 100, 120, 120, 0),
      0);
  EXPECT_EQ(e.engine.caHPE_RunTracking(img.data(), w, h, 0), 0);  // never detected
  EXPECT_EQ(e.engine.caHPE_RunTracking(img.data(), w, h, 7), 0);
  EXPECT_EQ(e.engine.caHPE_getTrackPoint(9, nullptr), nullptr);
  EXPECT_EQ(e.engine.caHPE_computeAxisPoints(0), nullptr);

  // A frame that a tracking step refuses fails it as a lost track does: both tracks of the slot are
  // dropped, with the contour model and with the pose model alone, and the slot is free again.
  Engine poseAlone;
  std::string poseFolder = poseAlone.models.folder();
  ASSERT_NE(poseAlone.engine.Init(1, 0, 2, poseFolder.data()), 0);
  for (VLCHPE_Interface* engine : {&e.engine, &poseAlone.engine})
    for (const auto& [frame, fw, fh] :
         {std::tuple{static_cast<uint8_t*>(nullptr), w, h}, std::tuple{img.data(), 1, 1}}) {
      ASSERT_NE(engine->caHPE_RunDetection(img.data(), w, h, 0, 90, 90, 140, 140, 0, 0), 0);
      EXPECT_EQ(engine->caHPE_RunTracking(frame, fw, fh, 0), 0);
      EXPECT_FALSE(engine->caHPE_isTrackingPose(0)) << fw;
      EXPECT_EQ(engine->caHPE_isTrackingFace(0), 0) << fw;
      EXPECT_EQ(engine->caHPE_getEmptyPoseID(), 0) << fw;
    }

  // A box partly outside the frame still gives finite points inside it.
  ASSERT_EQ(e.engine.caHPE_RunDetection(img.data(), w, h, 0, -200, 250, 300, 300, 0, 0),
            kHpePoseFlag | kHpeContourFlag);
  const auto& r = e.engine.outputRecord(0);
  for (int i = 0; i < 35; ++i) {
    EXPECT_TRUE(r.points[i].x >= 0 && r.points[i].x <= w - 1);
    EXPECT_TRUE(r.points[i].y >= 0 && r.points[i].y <= h - 1);
  }
}

// The same face turned by a quarter, or rolled by 45 degrees, is located through the upright patch:
// its points, turned back, fall where the upright detection put them.
TEST(LandmarkEngine, TurnedAndRolledFacesMapBackOntoTheUprightResult) {
  const int w = 360, h = 360;
  std::vector<uint8_t> img = texture(w, h);
  Engine e;
  ASSERT_NE(e.engine.caHPE_RunDetection(img.data(), w, h, 0, 100, 100, 150, 150, 0, 0), 0);
  const VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT upright = e.engine.outputRecord(0);

  // Tops to the left: frame point (x, y) of the upright plane is (y, W - 1 - x) of the turned one.
  std::vector<uint8_t> left = turnLeft(img, w, h);
  ASSERT_NE(e.engine.caHPE_RunDetection(left.data(), h, w, 0, 100, w - 1 - 250, 150, 150, 1, 0), 0);
  const auto& turned = e.engine.outputRecord(0);
  for (int i = 0; i < 35; ++i) {
    EXPECT_NEAR(turned.points[i].x, upright.points[i].y, 2.5) << i;
    EXPECT_NEAR(turned.points[i].y, (w - 1) - upright.points[i].x, 2.5) << i;
  }

  // Upside down: (x, y) -> (W - 1 - x, H - 1 - y).
  std::vector<uint8_t> down(img.rbegin(), img.rend());
  ASSERT_NE(e.engine.caHPE_RunDetection(down.data(), w, h, 0, w - 1 - 250, h - 1 - 250, 150, 150, 2, 0), 0);
  const auto& flipped = e.engine.outputRecord(0);
  for (int i = 0; i < 35; ++i) {
    EXPECT_NEAR(flipped.points[i].x, (w - 1) - upright.points[i].x, 2.5) << i;
    EXPECT_NEAR(flipped.points[i].y, (h - 1) - upright.points[i].y, 2.5) << i;
  }

  // A roll keeps the face centre; the points turn by 45 degrees about it, in opposite ways. The
  // integer turns (724 / 1024, shifts that round down) leave a few pixels of play.
  for (int view : {16, 112}) {
    ASSERT_NE(e.engine.caHPE_RunDetection(img.data(), w, h, 0, 100, 100, 150, 150, 0, view), 0) << view;
    const auto& rolled = e.engine.outputRecord(0);
    const float c = 175.0f, s = view == 16 ? -1.0f : 1.0f;  // 16: counter-clockwise on screen
    for (int i : {6, 12, 21, 30}) {
      const float dx = rolled.points[i].x - c, dy = rolled.points[i].y - c;
      // Turn back and compare with the upright points of the same face.
      const float ux = (dx + s * dy) * 0.70710678f + c, uy = (-s * dx + dy) * 0.70710678f + c;
      EXPECT_NEAR(ux, upright.points[i].x, 5.0) << view << " " << i;
      EXPECT_NEAR(uy, upright.points[i].y, 5.0) << view << " " << i;
    }
  }
}

TEST(LandmarkEngine, RotatedProfileHandsThePoseTrackerItsViewsSubset) {
  const int w = 360, h = 360;
  std::vector<uint8_t> img = texture(w, h);
  Engine e;
  ASSERT_NE(e.engine.caHPE_RunDetection(img.data(), w, h, 0, 100, 100, 150, 150, 3, 2), 0);
  const auto& r = e.engine.outputRecord(0);
  EXPECT_EQ(r.view, 2);
  const VLCPoseSDMTrackingCls& view =
      const_cast<VLC3DPoseASMRegressionTrackingCls&>(e.engine.poseTracker(0)).view(2);
  const int subset[11] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(view.previousPoints()[i].x, r.posePoints[subset[i]].x) << i;
    EXPECT_EQ(view.previousPoints()[i].y, r.posePoints[subset[i]].y) << i;
  }
  // Points beyond the profile's 24 are cleared.
  for (int i = 24; i < 35; ++i) EXPECT_EQ(r.points[i].x, 0.0f);
}

// Detection in every view keeps the view whose first tracked frame looks most like a face, and the
// pose track then runs in that view, not in the last view tried (the right profile), whether that
// one lost its track or kept a weaker one. Each view's mean descriptor is what the view sees of the
// face at its start, so each keeps its track, except the view whose mean has nothing in common with
// the face.
TEST(LandmarkEngine, DetectionInEveryViewLeavesTheWinningTrack) {
  const int w = 320, h = 320;
  std::vector<uint8_t> img = texture(w, h);
  const int x = 90, y = 90, side = 140;
  for (const int lost : {2, 0}) {
    ZeroModels models;
    std::string folder = models.folder();
    writeFaceMeans(folder, img, w, h, VLMultiFace_Rect{x, y, x + side, y + side}, lost);
    VLCHPE_Interface engine;
    ASSERT_NE(engine.Init(1, 0, 1, folder.data()), 0);
    ASSERT_EQ(engine.caHPE_RunDetection_allpose(img.data(), w, h, x, y, side, side), kHpePoseFlag) << lost;
    const auto& r = engine.outputRecord(0);
    const VLC3DPoseASMRegressionTrackingCls& pose = engine.poseTracker(0);
    EXPECT_NE(r.view, lost);
    EXPECT_TRUE(engine.caHPE_isTrackingPose(0)) << lost;
    EXPECT_EQ(pose.m_nCurrentView, r.view) << lost;
    for (int k = 0; k < 13; ++k) {
      EXPECT_EQ(pose.m_ptResult[k].x, r.posePoints[k].x) << lost << " " << k;
      EXPECT_EQ(pose.m_ptResult[k].y, r.posePoints[k].y) << lost << " " << k;
    }
    EXPECT_NE(engine.caHPE_RunTracking(img.data(), w, h, 0), 0) << lost;
  }
}

// The tables that running trackers read are not replaced under them: a view loaded again, from good
// files or from none, is refused and the tracks go on with what they were bound to. A side released
// by its owner is no longer served: without the contour side the engine is one of the pose model
// alone, without the pose side nothing is served, and every query still answers. Tables that no
// tracker reads load as ever.
TEST(LandmarkEngine, TablesAreNeverReplacedOrReleasedUnderTheirTrackers) {
  const int w = 320, h = 320;
  std::vector<uint8_t> img = texture(w, h);
  Engine e;
  ASSERT_EQ(e.engine.caHPE_RunDetection(img.data(), w, h, 0, 90, 90, 140, 140, 0, 0),
            kHpePoseFlag | kHpeContourFlag);
  const VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT first = e.engine.outputRecord(0);
  ZeroModels other(0, 0.5f), none;
  for (LandmarkModel m : {LandmarkModel::kPose, LandmarkModel::kContour}) {
    none.remove(lumesse::regressionFileName(m, 0));
    none.remove(lumesse::meanFileName(m, 1));
  }
  for (const ZeroModels* models : {&other, &none}) {
    std::string folder = models->folder();
    for (int v = 0; v < 2; ++v) {
      EXPECT_FALSE(e.engine.loadmodelpose(folder.data(), v)) << v;
      EXPECT_FALSE(e.engine.loadmodelcontour(folder.data(), v)) << v;
    }
    ASSERT_EQ(e.engine.caHPE_RunDetection(img.data(), w, h, 0, 90, 90, 140, 140, 0, 0),
              kHpePoseFlag | kHpeContourFlag);
    for (int i = 0; i < 35; ++i) {
      EXPECT_EQ(e.engine.outputRecord(0).points[i].x, first.points[i].x) << i;
      EXPECT_EQ(e.engine.outputRecord(0).points[i].y, first.points[i].y) << i;
    }
  }

  e.engine.releaseRegressionSeperate();
  EXPECT_EQ(e.engine.caHPE_isTrackingFace(0), kHpePoseFlag);
  EXPECT_EQ(e.engine.outputRecord(0).pointCount, 13);
  ASSERT_EQ(e.engine.caHPE_RunDetection(img.data(), w, h, 1, 90, 90, 140, 140, 0, 0), kHpePoseFlag);
  int count = 0;
  EXPECT_NE(e.engine.caHPE_getTrackPoint(1, &count), nullptr);
  EXPECT_EQ(count, 13);

  e.engine.releaseRegressionPose();
  EXPECT_FALSE(e.engine.caHPE_isTrackingPose(1));
  EXPECT_EQ(e.engine.caHPE_isTrackingFace(1), 0);
  EXPECT_EQ(e.engine.caHPE_getEmptyPoseID(), 0);
  EXPECT_EQ(e.engine.caHPE_getTrackPoint(1, &count), nullptr);
  EXPECT_EQ(e.engine.caHPE_computeAxisPoints(1), nullptr);
  e.engine.setRotatedPoint(e.engine.outputRecord(1), 1);
  e.engine.caHPE_setNewPose(1);
  EXPECT_EQ(e.engine.caHPE_RunTracking(img.data(), w, h, 1), 0);
  EXPECT_EQ(e.engine.caHPE_RunDetection(img.data(), w, h, 1, 90, 90, 140, 140, 0, 0), 0);
  EXPECT_EQ(e.engine.caHPE_RunDetection(img.data(), w, h, 1, 90, 90, 140, 140, 1, 16), 0);
  EXPECT_EQ(e.engine.extractLandmark(img.data(), w, h, 1, 90, 90, 140, 140, 0), 0);
  EXPECT_EQ(e.engine.caHPE_RunDetection_allpose(img.data(), w, h, 90, 90, 140, 140), 0);

  std::string folder = other.folder();
  EXPECT_TRUE(e.engine.loadmodelpose(folder.data(), 2));
  EXPECT_TRUE(e.engine.loadmodelcontour(folder.data(), 2));
  EXPECT_EQ(e.engine.Init(1, 1, 2, folder.data()), kHpeProfileFlag | kHpePoseFlag | kHpeContourFlag);
  EXPECT_NE(e.engine.caHPE_RunDetection(img.data(), w, h, 0, 90, 90, 140, 140, 0, 0), 0);
}

// A detection that cannot start both tracks of a slot fails whole, started directly or in every
// view: the slot's tracks (an earlier face's too) are dropped, and its record is marked neither
// tracked nor with a result. The pose track cannot start from an empty box, nor from one far off
// the frame; the contour track cannot follow a good pose track when its models throw every point
// onto one corner of the frame.
TEST(LandmarkEngine, ADetectionThatCannotStartBothTracksFailsWhole) {
  const int w = 320, h = 320;
  std::vector<uint8_t> img = texture(w, h);
  Engine e;
  ZeroModels thrown;
  thrown.fill(LandmarkModel::kContour, 4, -30.0f);
  std::string thrownFolder = thrown.folder();
  writeFaceMeans(thrownFolder, img, w, h, VLMultiFace_Rect{90, 90, 230, 230}, -1);
  VLCHPE_Interface contourLost;
  ASSERT_NE(contourLost.Init(1, 1, 1, thrownFolder.data()), 0);
  struct Case {
    const char* what;
    VLCHPE_Interface* engine;
    int x, y, side;
    bool allViews;
  };
  const Case cases[] = {{"empty box", &e.engine, 100, 100, 0, false},
                        {"empty box, every view", &e.engine, 100, 100, 0, true},
                        {"box beyond any frame, every view", &e.engine, 2000000000, 100, 100, true},
                        {"box off the frame", &e.engine, -5000, -5000, 100, false},
                        {"box off the frame, every view", &e.engine, -5000, -5000, 100, true},
                        {"contour lost", &contourLost, 90, 90, 140, false},
                        {"contour lost, every view", &contourLost, 90, 90, 140, true}};
  for (const Case& c : cases) {
    VLCHPE_Interface& engine = *c.engine;
    const auto& r = engine.outputRecord(0);
    if (&engine == &e.engine) {
      ASSERT_EQ(engine.caHPE_RunDetection(img.data(), w, h, 0, 90, 90, 140, 140, 0, 0),
                kHpePoseFlag | kHpeContourFlag);
    }
    const int got = c.allViews ? engine.caHPE_RunDetection_allpose(img.data(), w, h, c.x, c.y, c.side, c.side)
                               : engine.extractLandmark(img.data(), w, h, 0, c.x, c.y, c.side, c.side, 0);
    EXPECT_EQ(got, 0) << c.what;
    EXPECT_EQ(r.tracked, 0) << c.what;
    EXPECT_EQ(r.flags, 0) << c.what;
    EXPECT_EQ(engine.caHPE_isTrackingFace(0), 0) << c.what;
    EXPECT_EQ(engine.caHPE_getEmptyPoseID(), 0) << c.what;
  }
}

// Model files of any content: every detection and tracking step either fails or gives finite points.
TEST(LandmarkEngine, AnyModelContentGivesFailureOrFinitePoints) {
  const int w = 300, h = 260;
  std::vector<uint8_t> img = texture(w, h);
  struct Content {
    const char* what;
    int16_t rows;
    float mean;
    unsigned noise;
  };
  const Content contents[] = {{"saturated rows", 32767, 0.05f, 0},
                              {"negative rows", -32768, 0.05f, 0},
                              {"random rows", 0, 0.05f, 12345},
                              {"mean not a number", 300, std::numeric_limits<float>::quiet_NaN(), 0},
                              {"huge mean", 100, 3e38f, 0}};
  for (const Content& c : contents) {
    ZeroModels models(c.rows, c.mean, c.noise);
    std::string folder = models.folder();
    VLCHPE_Interface engine;
    ASSERT_NE(engine.Init(1, 1, 1, folder.data()), 0) << c.what;
    for (const auto& [orientation, view] :
         {std::pair{0, 0}, std::pair{0, 1}, std::pair{2, 0}, std::pair{0, 16}}) {
      if (engine.caHPE_RunDetection(img.data(), w, h, 0, 80, 60, 140, 140, orientation, view) == 0) continue;
      for (int frame = 0; frame < 3; ++frame) {
        // Upright detections and tracked frames are clamped to the frame; points mapped back from
        // the upright patch of a turned face need only be finite.
        const bool clamped = frame > 0 || (orientation == 0 && view < 16);
        const auto& r = engine.outputRecord(0);
        for (int i = 0; i < 35; ++i) {
          EXPECT_TRUE(std::isfinite(r.points[i].x) && std::isfinite(r.points[i].y)) << c.what;
          if (!clamped) continue;
          EXPECT_TRUE(r.points[i].x >= 0 && r.points[i].x <= w - 1) << c.what;
          EXPECT_TRUE(r.points[i].y >= 0 && r.points[i].y <= h - 1) << c.what;
        }
        if (engine.caHPE_RunTracking(img.data(), w, h, 0) == 0) break;
      }
    }
  }
}

TEST(LandmarkFront, SlotsBoxesAndViews) {
  ZeroModels models;
  std::string folder = models.folder();
  CGQInterfaceLandMarkDetect front;
  ASSERT_TRUE(front.Init(true, folder.data(), kLandmarkLevelContour, 2, true));
  const int w = 320, h = 320;
  std::vector<uint8_t> img = texture(w, h);
  strGQFaceROI box{90, 230, 90, 230, 0, 0};

  EXPECT_FALSE(front.extractLandMark(img.data(), w, h, &box, 2, 0));
  EXPECT_FALSE(front.extractLandMark(img.data(), w, h, &box, -1, 0));
  int slot = -2;
  EXPECT_FALSE(front.detectLandmark(img.data(), w, h, &box, &slot, 0));
  EXPECT_EQ(slot, -2);
  EXPECT_EQ(front.getPoseView(2), -1);
  EXPECT_EQ(front.getPoseView(-1), -1);
  EXPECT_FALSE(front.trackLandmark(img.data(), w, h, &box, 5));
  strGQFaceROI none{90, 230, 90, 230, -1, 0};
  EXPECT_FALSE(front.extractLandMark(img.data(), w, h, &none, 0, 0));
  strGQFaceROI empty{90, 90, 90, 230, 0, 0};
  EXPECT_FALSE(front.extractLandMark(img.data(), w, h, &empty, 0, 0));
  strGQFaceROI vast{std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 90, 230, 0, 0};
  EXPECT_FALSE(front.extractLandMark(img.data(), w, h, &vast, 0, 0));

  // A track that is not running leaves the slot and the box alone.
  const strGQFaceROI before = box;
  EXPECT_FALSE(front.trackLandmark(img.data(), w, h, &box, 0));
  EXPECT_EQ(box.left, before.left);

  slot = -1;
  ASSERT_TRUE(front.detectLandmark(img.data(), w, h, &box, &slot, 0));
  EXPECT_EQ(slot, 0);
  const strGQFaceLandMark* lm = front.landmarks(0);
  EXPECT_EQ(lm->view, 0);
  EXPECT_EQ(lm->numPoints, 35);
  EXPECT_EQ(lm->engineIndex, 0);
  EXPECT_EQ(front.getPoseView(0), 0);

  // A left profile gives 24 points.
  strGQFaceROI profile{90, 230, 90, 230, 1, 0};
  ASSERT_TRUE(front.extractLandMark(img.data(), w, h, &profile, 1, 0));
  EXPECT_EQ(front.landmarks(1)->numPoints, 24);
  EXPECT_EQ(profile.facepose, 1);

  front.setZeroLandMark(0);
  EXPECT_EQ(front.landmarks(0)->view, -1);
  EXPECT_EQ(front.landmarks(0)->points[0].x, -1);
  front.setZeroLandMark(9);  // out of range: nothing happens
}

TEST(LandmarkFront, StabiliserAveragesTheRing) {
  ZeroModels models;
  std::string folder = models.folder();
  CGQInterfaceLandMarkDetect front;
  ASSERT_TRUE(front.Init(false, folder.data(), kLandmarkLevelContour, 1, true));
  const int w = 320, h = 320;
  std::vector<uint8_t> img = texture(w, h);
  strGQFaceROI box{90, 230, 90, 230, 0, 0};
  ASSERT_TRUE(front.extractLandMark(img.data(), w, h, &box, 0, 0));
  strGQFaceLandMark* lm = front.landmarks(0);
  const int x0 = lm->points[6].x;
  // Three results moved by 2 pixels join the ring: the mean of 3 moved and 7 first results.
  for (int i = 0; i < lm->numPoints; ++i) lm->points[i].x += 2;
  for (int k = 0; k < 3; ++k) front.setFaceInfoLandmarkStabilizer(0, k);
  front.updateFaceInfoLandmarkStabilizer(0);
  EXPECT_EQ(lm->points[6].x, static_cast<int>((7.0 * x0 + 3.0 * (x0 + 2)) / 10.0 + 0.5));
}

// Memory that runs out at any allocation of a set-up: Init fails or succeeds, no exception leaves
// it and nothing leaks; a front end that was set up works. A turned face whose upright patch cannot
// be had is not located.
TEST(LandmarkFront, MemoryRunningOutAnywhereInTheSetUpFailsItCleanly) {
  ZeroModels models;
  std::string folder = models.folder();
  const int w = 320, h = 320;
  std::vector<uint8_t> img = texture(w, h);
  // The failures' messages are expected; they are not shown.
  lumesse::platform::setLogSink([](int, const char*, const char*, void*) {}, nullptr);
  bool completed = false;
  for (long k = 1; k < 4000 && !completed; ++k) {
    CGQInterfaceLandMarkDetect front;
    bool ok = false;
    g_allocations = 0;
    g_failAt = k;
    EXPECT_NO_THROW(ok = front.Init(false, folder.data(), kLandmarkLevelContour, 2, true)) << k;
    completed = g_allocations < k;  // the set-up made fewer than k allocations: none failed
    g_failAt = 0;
    if (!ok) continue;
    strGQFaceROI box{90, 230, 90, 230, 0, 0};
    EXPECT_TRUE(front.extractLandMark(img.data(), w, h, &box, 0, 0)) << k;
  }
  lumesse::platform::setLogSink(nullptr, nullptr);
  EXPECT_TRUE(completed);

  CGQInterfaceLandMarkDetect front;
  ASSERT_TRUE(front.Init(false, folder.data(), kLandmarkLevelContour, 1, false));
  strGQFaceROI box{90, 230, 90, 230, 0, 0};
  bool ok = true;
  g_allocations = 0;
  g_failAt = 1;
  EXPECT_NO_THROW(ok = front.extractLandMark(img.data(), w, h, &box, 0, kImageTopsLeft));
  g_failAt = 0;
  EXPECT_FALSE(ok);
  EXPECT_TRUE(front.extractLandMark(img.data(), w, h, &box, 0, kImageTopsLeft));
}

// Gradient images of rows too wide for the stack need a row of memory; without it they are the
// same, pixel by pixel.
TEST(GradientImages, WideRowsWithoutMemoryGiveTheSameGradients) {
  const int w = 600, h = 9;
  std::vector<uint8_t> img = texture(w, h);
  std::vector<float> expected(w * h), got(w * h);
  PRX13PT_CalSobelImage_X_float(img.data(), expected.data(), w, h);
  g_allocations = 0;
  g_failAt = 1;
  EXPECT_NO_THROW(PRX13PT_CalSobelImage_X_float(img.data(), got.data(), w, h));
  g_failAt = 0;
  EXPECT_EQ(got, expected);
}

}  // namespace

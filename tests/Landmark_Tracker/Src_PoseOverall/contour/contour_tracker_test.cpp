#include "Landmark_Tracker/Src_PoseOverall/contour/contour_tracker.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Pt = VLPRX13PT_KEY_POINT_2D;

// A contour model whose regression rows are all zero: located points are the mean contour placed by
// the anchor fit, so that every expectation below follows from the geometry alone.
struct ZeroModel {
  std::vector<int16_t> values[3];
  std::vector<int16_t*> rows[3];
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT levels[3][4];
  std::vector<float> mean[3];
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT* tables[3];
  float* means[3];
  int counts[3] = {};
  ZeroModel() {
    for (int v = 0; v < 3; ++v) {
      const int n = v == 0 ? 35 : 24, length = 72 * n;
      values[v].assign(static_cast<size_t>(2) * n * length, 0);
      for (int r = 0; r < 2 * n; ++r) rows[v].push_back(values[v].data() + static_cast<size_t>(r) * length);
      for (auto& level : levels[v]) level.regression_matrix = rows[v].data();
      mean[v].assign(length, 0.05f);
      tables[v] = levels[v];
      means[v] = mean[v].data();
    }
  }
};

std::vector<uint8_t> texture(int w, int h, float dx = 0, float dy = 0) {
  std::vector<uint8_t> img(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = x - dx, v = y - dy;
      img[static_cast<size_t>(y) * w + x] = static_cast<uint8_t>(
          128 + 50 * std::sin(u * 0.11f) * std::cos(v * 0.07f) + 40 * std::sin((u + v) * 0.045f));
    }
  return img;
}

struct Fixture {
  ZeroModel model;
  VLCHogFeatureCls72Dim descriptor;
  VLC3DFaceCotourASMRegressionTrackingCls front;
  explicit Fixture(bool singleView = false) {
    descriptor.Init(128, 128);
    EXPECT_TRUE(front.InitModel(&descriptor, singleView, nullptr, model.tables, model.means, model.counts));
  }
};

// The patch-frame mean contour of a view under a known similarity, and the 13 pose points that its
// anchors imply (the other pose points far away, so that a wrong anchor shows).
struct Placed {
  lumesse::Similarity t{1.5f, 0.2f, 100.0f, 80.0f};
  Pt seed[13];
  std::vector<Pt> expected;
  explicit Placed(int view) {
    const auto& mean = lumesse::contour::meanContour(view);
    for (auto& p : seed) p = {-900.0f, -900.0f};
    const lumesse::contour::AnchorSet anchors = lumesse::contour::anchors(view);
    auto patch = [&](int i) { return Pt{mean[i].x + 32.0f, mean[i].y + 32.0f}; };
    for (int k = 0; k < anchors.count; ++k)
      seed[anchors.pairs[k].pose] = t.apply(patch(anchors.pairs[k].contour));
    for (int i = 0; i < lumesse::contour::pointCount(view); ++i) expected.push_back(t.apply(patch(i)));
  }
};

// Makes the model's frontal mean the descriptor of the face placed from `seed`, so that a face that
// stays where it is has similarity 1 (the zero regression does not read the mean).
void meanFromFace(Fixture& f, const std::vector<uint8_t>& img, int w, int h, const Pt* seed) {
  VLCPoseFaceContourSDMTrackingCls view;
  view.InitModel(&f.descriptor, 0, nullptr, f.model.tables, f.model.means, f.model.counts);
  Pt points[35];
  float similarity = 0;
  ASSERT_TRUE(view.locate(img.data(), w, h, seed, points, 0));
  ASSERT_TRUE(view.closeFrame(img.data(), w, h, points, true, similarity));
  std::copy_n(view.referenceDescriptor(), f.model.mean[0].size(), f.model.mean[0].begin());
}

TEST(ContourLocation, PlacesTheMeanContourThroughTheViewsAnchors) {
  const int w = 400, h = 400;
  const std::vector<uint8_t> img = texture(w, h);
  for (int view : {0, 1, 2}) {
    Fixture f;
    Placed placed(view);
    f.front.CreateNewTrackingFace(view, const_cast<uint8_t*>(img.data()), w, h, placed.seed);
    ASSERT_TRUE(f.front.isTracked()) << view;
    EXPECT_EQ(f.front.currentView(), view);
    const int n = lumesse::contour::pointCount(view);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(f.front.resultPoints()[i].x, placed.expected[i].x, 2e-3) << view << " " << i;
      EXPECT_NEAR(f.front.resultPoints()[i].y, placed.expected[i].y, 2e-3) << view << " " << i;
    }
    for (int i = n; i < 35; ++i) EXPECT_EQ(f.front.resultPoints()[i].x, 0.0f);
    // The centre is the mean of the view's own points only.
    float cx = 0;
    for (int i = 0; i < n; ++i) cx += placed.expected[i].x;
    EXPECT_NEAR(f.front.centre().x, cx / n, 1e-2);
  }
}

TEST(ContourLocation, ClampsToTheImageAndRepeatsExactly) {
  const int w = 160, h = 120;
  const std::vector<uint8_t> img = texture(w, h);
  Fixture f;
  Placed placed(0);  // largely outside this small image
  Pt a[35], b[35];
  VLCPoseFaceContourSDMTrackingCls view;
  view.InitModel(&f.descriptor, 0, nullptr, f.model.tables, f.model.means, f.model.counts);
  ASSERT_TRUE(view.locate(img.data(), w, h, placed.seed, a, 0));
  ASSERT_TRUE(view.locate(img.data(), w, h, placed.seed, b, 0));
  for (int i = 0; i < 35; ++i) {
    EXPECT_GE(a[i].x, 0.0f);
    EXPECT_LE(a[i].x, w - 1.0f);
    EXPECT_LE(a[i].y, h - 1.0f);
    EXPECT_EQ(a[i].x, b[i].x);
    EXPECT_EQ(a[i].y, b[i].y);
  }
}

TEST(ContourLocation, CoincidingSeedPointsStartNoTrack) {
  const std::vector<uint8_t> img = texture(200, 200);
  Fixture f;
  Pt seed[13];
  for (auto& p : seed) p = {50.0f, 50.0f};
  f.front.CreateNewTrackingFace(0, const_cast<uint8_t*>(img.data()), 200, 200, seed);
  EXPECT_FALSE(f.front.isTracked());
  // A view that was never set up starts nothing either.
  Fixture single(true);
  Placed placed(1);
  single.front.CreateNewTrackingFace(1, const_cast<uint8_t*>(img.data()), 200, 200, placed.seed);
  EXPECT_FALSE(single.front.isTracked());
}

// A position far outside the patch, or one that is not a number, takes the descriptor gradients of
// the nearest patch edge (the descriptors clamp every position into the patch).
// A set-up without the descriptor object or the mean descriptor fails and keeps nothing: the front
// reports it, and no later step uses the missing part.
TEST(ContourLocation, AFailedSetUpLeavesNothingToUse) {
  ZeroModel model;
  VLCHogFeatureCls72Dim descriptor;
  descriptor.Init(128, 128);
  float* noMeans[3] = {};
  std::vector<uint8_t> img = texture(400, 400);
  Placed placed(0);
  for (const bool noDescriptor : {true, false}) {
    VLCPoseFaceContourSDMTrackingCls view;
    EXPECT_EQ(view.InitModel(noDescriptor ? nullptr : &descriptor, 0, nullptr, model.tables,
                             noDescriptor ? model.means : noMeans, model.counts),
              0);
    Pt points[35];
    float similarity = 0;
    EXPECT_FALSE(view.locate(img.data(), 400, 400, placed.seed, points, 0));
    EXPECT_FALSE(view.closeFrame(img.data(), 400, 400, placed.expected.data(), true, similarity));

    VLC3DFaceCotourASMRegressionTrackingCls front;
    EXPECT_FALSE(front.InitModel(noDescriptor ? nullptr : &descriptor, true, nullptr, model.tables,
                                 noDescriptor ? model.means : noMeans, model.counts));
    front.CreateNewTrackingFace(0, img.data(), 400, 400, placed.seed);
    EXPECT_FALSE(front.isTracked());
  }
}

// A frame without an image, or of sizes no image has (down to the least int), is no frame: the
// track is lost and nothing is read.
TEST(ContourTracking, AMissingOrSizelessFrameLosesTheTrack) {
  const int w = 400, h = 400;
  std::vector<uint8_t> img = texture(w, h);
  Placed placed(0);
  const struct {
    bool image;
    int width, height;
  } frames[] = {{false, w, h}, {true, 1, h}, {true, w, -3}, {true, INT_MIN, INT_MIN}, {true, INT_MIN, h}};
  for (const auto& frame : frames) {
    Fixture f;
    f.front.CreateNewTrackingFace(0, img.data(), w, h, placed.seed);
    ASSERT_TRUE(f.front.isTracked());
    const std::vector<Pt> before(f.front.resultPoints(), f.front.resultPoints() + 35);
    VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT record{};
    EXPECT_EQ(f.front.TrackFaceKeyPoint(frame.image ? img.data() : nullptr, frame.width, frame.height, 0, 0,
                                        &record, 0),
              0)
        << frame.width << "x" << frame.height;
    for (int i = 0; i < 35; ++i) EXPECT_EQ(f.front.resultPoints()[i].x, before[i].x);
    f.front.CreateNewTrackingFace(0, frame.image ? img.data() : nullptr, frame.width, frame.height,
                                  placed.seed);
    EXPECT_FALSE(f.front.isTracked());
  }
}

TEST(ContourFeatures, FarOrUndefinedPositionsTakeThePatchEdge) {
  const std::vector<uint8_t> patch = texture(128, 128);
  VLCHogFeatureCls72Dim descriptor;
  ASSERT_EQ(descriptor.Init(128, 128), 1);
  descriptor.SetSourceImage72Dim(const_cast<uint8_t*>(patch.data()), 128, 128);
  VLCPoseFaceContourSDMTrackingCls view;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Pt cases[][2] = {
      {{3e9f, 60}, {127, 60}}, {{-3e9f, 60}, {0, 60}}, {{40, 1e30f}, {40, 127}}, {{nan, 60}, {0, 60}}};
  for (const auto& [far, edge] : cases) {
    float gx[72], gy[72], ex[72], ey[72];
    view.GetFeatureSobelXYGrad(&descriptor, far, gx, gy);
    view.GetFeatureSobelXYGrad(&descriptor, edge, ex, ey);
    for (int e = 0; e < 72; ++e) {
      EXPECT_EQ(gx[e], ex[e]) << far.x << " " << far.y << " " << e;
      EXPECT_EQ(gy[e], ey[e]) << far.x << " " << far.y << " " << e;
    }
  }
}

TEST(ContourTracking, AStillFaceKeepsItsPointsExactly) {
  const int w = 400, h = 400;
  std::vector<uint8_t> img = texture(w, h);
  Fixture f;
  Placed placed(0);
  meanFromFace(f, img, w, h, placed.seed);
  f.front.CreateNewTrackingFace(0, img.data(), w, h, placed.seed);
  const std::vector<Pt> before(f.front.resultPoints(), f.front.resultPoints() + 35);
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT record{};
  for (int k = 0; k < 3; ++k) ASSERT_EQ(f.front.TrackFaceKeyPoint(img.data(), w, h, 0, 0, &record, 0), 1);
  for (int i = 0; i < 35; ++i) {
    EXPECT_EQ(f.front.resultPoints()[i].x, before[i].x);
    EXPECT_EQ(f.front.resultPoints()[i].y, before[i].y);
  }
}

TEST(ContourTracking, FollowsAShiftedFace) {
  const int w = 400, h = 400;
  std::vector<uint8_t> img = texture(w, h);
  Fixture f;
  Placed placed(0);
  meanFromFace(f, img, w, h, placed.seed);
  f.front.CreateNewTrackingFace(0, img.data(), w, h, placed.seed);
  std::vector<uint8_t> moved = texture(w, h, 7.0f, -4.0f);
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT record{};
  ASSERT_EQ(f.front.TrackFaceKeyPoint(moved.data(), w, h, 0, 0, &record, 0), 1);
  double mx = 0, my = 0;
  for (int i = 0; i < 35; ++i) {
    mx += f.front.resultPoints()[i].x - placed.expected[i].x;
    my += f.front.resultPoints()[i].y - placed.expected[i].y;
  }
  EXPECT_NEAR(mx / 35, 7.0, 1.5);
  EXPECT_NEAR(my / 35, -4.0, 1.5);
}

TEST(ContourTracking, UntrackedSameViewDoesNothingButAViewChangeRelocates) {
  const int w = 400, h = 400;
  std::vector<uint8_t> img = texture(w, h);
  Fixture f;
  Placed frontal(0);
  f.front.CreateNewTrackingFace(0, img.data(), w, h, frontal.seed);
  f.front.SetNewTrackState();
  const std::vector<Pt> before(f.front.resultPoints(), f.front.resultPoints() + 35);
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT record{};
  EXPECT_EQ(f.front.TrackFaceKeyPoint(img.data(), w, h, 0, 0, &record, 0), 0);
  for (int i = 0; i < 35; ++i) EXPECT_EQ(f.front.resultPoints()[i].x, before[i].x);

  // The pose tracker turned to the right profile: the record's 13 pose points seed the new view.
  Placed right(2);
  for (int k = 0; k < 13; ++k) record.posePoints[k] = right.seed[k];
  EXPECT_EQ(f.front.TrackFaceKeyPoint(img.data(), w, h, 2, 0, &record, 0), 1);
  EXPECT_EQ(f.front.currentView(), 2);
  EXPECT_NEAR(f.front.resultPoints()[20].x, right.expected[20].x, 2e-3);
  EXPECT_EQ(f.front.resultPoints()[30].x, 0.0f);
}

TEST(ContourTracking, AFlatFrameGivesNoSimilarityAndKeepsTheTrack) {
  const int w = 400, h = 400;
  std::vector<uint8_t> img = texture(w, h);
  Fixture f;
  Placed placed(0);
  f.front.CreateNewTrackingFace(0, img.data(), w, h, placed.seed);
  std::vector<uint8_t> flat(static_cast<size_t>(w) * h, 90);
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT record{};
  // A flat patch has an all-zero descriptor: its similarity is not a number, which keeps the track.
  EXPECT_EQ(f.front.TrackFaceKeyPoint(flat.data(), w, h, 0, 0, &record, 0), 1);
  for (int i = 0; i < 35; ++i) EXPECT_TRUE(std::isfinite(f.front.resultPoints()[i].x));
}

TEST(ContourTracking, ASimilarityBelowOneHalfLosesTheTrack) {
  const int w = 400, h = 400;
  std::vector<uint8_t> img = texture(w, h);
  Fixture f;
  // A mean descriptor orthogonal to every non-negative descriptor but one value: similarity ~ 0.
  for (int v = 0; v < 3; ++v) {
    std::fill(f.model.mean[v].begin(), f.model.mean[v].end(), 0.0f);
    f.model.mean[v][0] = 1.0f;
  }
  Placed placed(0);
  f.front.CreateNewTrackingFace(0, img.data(), w, h, placed.seed);
  VLMULTI_FACE_POINT_TRACKING_OUTPUT_RESULT record{};
  EXPECT_EQ(f.front.TrackFaceKeyPoint(img.data(), w, h, 0, 0, &record, 0), 0);
  EXPECT_FALSE(f.front.isTracked());
}

}  // namespace

#include "Landmark_Tracker/Src_PoseOverall/pose_tracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/descent_step.h"
#include "Landmark_Tracker/Src_PoseOverall/pose_model.h"

namespace {

// A pose model whose regression rows are all zero: the cascade leaves the points where they start,
// so every movement in these tests comes from the geometry, the block matching and the
// descriptor-space step.
struct ZeroModel {
  std::vector<int16_t> values;
  std::vector<int16_t*> rows;
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT levels[3][4];
  std::vector<float> mean[3];
  VLREGRESSION_MATRIX_FIX_POINT_STRUCT* tables[3];
  float* means[3];
  int counts[3] = {};
  explicit ZeroModel(float meanValue = 0.05f) : values(26 * 1664, 0), rows(26) {
    for (int r = 0; r < 26; ++r) rows[r] = values.data() + r * 1664;
    for (int v = 0; v < 3; ++v) {
      for (auto& level : levels[v]) level.regression_matrix = rows.data();
      mean[v].assign(1664, meanValue);
      tables[v] = levels[v];
      means[v] = mean[v].data();
    }
  }
};

// A face-sized texture: smooth blobs, so that block matching and descriptors have gradients.
std::vector<uint8_t> texture(int w, int h, float dx = 0) {
  std::vector<uint8_t> img(w * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const float u = x - dx;
      img[y * w + x] = static_cast<uint8_t>(128 + 50 * std::sin(u * 0.11f) * std::cos(y * 0.07f) +
                                            40 * std::sin((u + y) * 0.045f));
    }
  return img;
}

struct Fixture {
  ZeroModel model;
  VLCHogFeatureCls descriptor;
  VLC3DPoseASMRegressionTrackingCls front;
  explicit Fixture(bool singleView = false) {
    descriptor.Init(80, 80);
    EXPECT_TRUE(front.InitModel(&descriptor, singleView, nullptr, model.tables, model.means, model.counts));
  }
};

// The eight partial sums of a regression row against their plain loop in wrapping 32-bit
// arithmetic, for eighths that are whole vectors, shorter than one, and a vector and a bit; with
// values at the 16-bit extremes so that the sums wrap.
TEST(RegressionSums, EqualThePlainLoopsForEveryEighth) {
  std::mt19937 rng(9);
  for (const int part : {1, 3, 7, 8, 9, 15, 16, 17, 27, 31, 33, 208, 216, 315}) {
    const int length = 8 * part;
    std::vector<int16_t> row(length), d(length);
    for (int j = 0; j < length; ++j) {
      row[j] = (rng() & 7) == 0 ? int16_t{-32768} : static_cast<int16_t>(rng());
      d[j] = (rng() & 7) == 0 ? int16_t{32767} : static_cast<int16_t>(rng());
    }
    int32_t partials[8];
    lumesse::regressionPartialSums(row.data(), d.data(), length, partials);
    for (int k = 0; k < 8; ++k) {
      uint32_t expected = 0;
      for (int j = k * part; j < (k + 1) * part; ++j)
        expected += static_cast<uint32_t>(static_cast<int32_t>(row[j]) * d[j]);
      EXPECT_EQ(static_cast<uint32_t>(partials[k]), expected) << "eighths of " << part << ", part " << k;
    }
  }
}

// The Q10 differences keep the low 16 bits of the truncated value, and a value that is not finite
// gives 0: ordinary values, values that wrap 16 bits, both sides of 2^31, huge and infinite ones and
// not-a-number, each at several places of a row of a few vectors.
TEST(RegressionDifferences, KeepTheLow16BitsOfTheTruncatedDifference) {
  const float special[] = {0.5f,    -0.75f, 31.99f,  -32.0f, 40.0f,  -40.01f,  2097151.9f, 2.1e6f,
                           -2.1e6f, 3.0e9f, -3.0e9f, 1e30f,  -1e30f, INFINITY, -INFINITY,  std::nanf("")};
  std::mt19937 rng(4);
  for (const float value : special) {
    for (const int at : {0, 7, 8, 21, 63}) {
      std::vector<float> h(64), mean(64);
      for (int j = 0; j < 64; ++j) {
        h[j] = static_cast<float>(rng() % 2000) / 1000.0f - 1.0f;
        mean[j] = static_cast<float>(rng() % 1000) / 1000.0f;
      }
      h[at] = value;
      mean[at] = 0.25f;
      std::vector<int16_t> d(64);
      lumesse::descriptorDifferenceQ10(h.data(), mean.data(), 64, d.data());
      for (int j = 0; j < 64; ++j) {
        const float v = (h[j] - mean[j]) * 1024.0f;
        int16_t expected = 0;
        if (std::isfinite(v)) {
          const double low = std::fmod(std::trunc(static_cast<double>(v)), 65536.0);
          expected = static_cast<int16_t>(static_cast<uint16_t>(static_cast<int64_t>(low) & 0xFFFF));
        }
        EXPECT_EQ(d[j], expected) << "value " << value << " at " << at << ", index " << j;
      }
    }
  }
}

TEST(PoseViews, MeanShapesSubsetsAndPointCopies) {
  Fixture f;
  EXPECT_EQ(f.model.counts[0], 13);
  EXPECT_EQ(f.model.counts[1], 11);
  const VLPRX13PT_KEY_POINT_2D* frontal = f.front.view(0).patchMean();
  // The reference-frame check values, moved by 8 into the patch frame.
  EXPECT_NEAR(frontal[1].x, 9.121 + 8, 1e-3);
  EXPECT_NEAR(frontal[1].y, 15.712 + 8, 1e-3);
  EXPECT_NEAR(frontal[5].x, 32.000 + 8, 1e-3);
  EXPECT_NEAR(frontal[5].y, 33.045 + 8, 1e-3);
  EXPECT_NEAR(frontal[10].x, 18.571 + 8, 1e-3);
  EXPECT_NEAR(frontal[10].y, 50.454 + 8, 1e-3);
  EXPECT_NEAR(f.front.view(1).patchMean()[3].x, 19.437 + 8, 1e-3);  // key point 5
  EXPECT_NEAR(f.front.view(1).patchMean()[3].y, 32.994 + 8, 1e-3);
  EXPECT_NEAR(f.front.view(2).patchMean()[3].x, 44.563 + 8, 1e-3);

  VLPRX13PT_KEY_POINT_2D all[13], picked[13];
  for (int k = 0; k < 13; ++k) all[k] = {static_cast<float>(k), 0};
  f.front.view(2).GetPoseChangeKeyPt(all, picked);
  const int right[11] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  for (int i = 0; i < 11; ++i) EXPECT_EQ(picked[i].x, right[i]);
  f.front.view(1).GetPoseChangeKeyPt(all, picked);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(picked[i].x, i + 2);
}

TEST(PoseViews, ViewFromYaw) {
  VLCPoseSDMTrackingCls r;
  const struct {
    float yaw;
    int view, expected;
  } cases[] = {{0.0f, 2, 0},  {0.599f, 1, 0}, {0.6f, 1, 1},   {0.6f, 0, 0},   {0.62f, 0, 0}, {0.62f, 2, 2},
               {0.65f, 0, 2}, {-0.65f, 2, 1}, {-0.62f, 1, 1}, {-0.61f, 0, 0}, {1.4f, 1, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(r.GetNewFacePose(c.yaw, c.view), c.expected) << c.yaw << " from " << c.view;
}

TEST(HeadPose, RotationAndItsDerivatives) {
  VLCPoseSDMTrackingCls r;
  float zero[3] = {0, 0, 0}, m[9];
  r.GetRotateMatrix_ZYX(m, zero);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(m[i], i % 4 == 0 ? 1.0f : 0.0f);
  float angles[3] = {0.3f, -0.4f, 0.2f};
  float R[3][3], d[3][3][3];
  r.GetRotateMatrix_ZYX_Delta(R, d[0], d[1], d[2], angles);
  for (int t = 0; t < 3; ++t) {
    float plus[3] = {angles[0], angles[1], angles[2]}, minus[3] = {angles[0], angles[1], angles[2]};
    plus[t] += 1e-3f;
    minus[t] -= 1e-3f;
    float rp[9], rm[9];
    r.GetRotateMatrix_ZYX(rp, plus);
    r.GetRotateMatrix_ZYX(rm, minus);
    for (int i = 0; i < 9; ++i)
      EXPECT_NEAR(d[t][i / 3][i % 3], (rp[i] - rm[i]) / 2e-3f, 2e-3) << t << " " << i;
  }
}

// Key points of the mean head under a pose, by the camera model written out here.
void project(const float pose[6], VLPRX13PT_KEY_POINT_2D* out) {
  const double a = pose[0], b = pose[1], c = pose[2];
  // R = Rx(-a) Ry(b) Rz(-c)
  const double rx[3][3] = {{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}};
  const double ry[3][3] = {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}};
  const double rz[3][3] = {{std::cos(c), std::sin(c), 0}, {-std::sin(c), std::cos(c), 0}, {0, 0, 1}};
  double t[3][3] = {}, r[3][3] = {};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) t[i][j] += rx[i][k] * ry[k][j];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r[i][j] += t[i][k] * rz[k][j];
  for (int k = 0; k < 13; ++k) {
    const auto& s = lumesse::kMeanHead3D[k];
    const double x = r[0][0] * s.x + r[0][1] * s.y + r[0][2] * s.z;
    const double y = r[1][0] * s.x + r[1][1] * s.y + r[1][2] * s.z;
    const double z = r[2][0] * s.x + r[2][1] * s.y + r[2][2] * s.z - 6.0;
    out[k] = {static_cast<float>(pose[3] * x / z + pose[4]), static_cast<float>(-pose[3] * y / z + pose[5])};
  }
}

TEST(HeadPose, FitRecoversAKnownPoseAndCompletesHiddenPoints) {
  Fixture f;
  const float truth[6] = {0.15f, 0.35f, -0.2f, -300.0f, 210.0f, 180.0f};
  VLPRX13PT_KEY_POINT_2D points13[13], full[13];
  project(truth, points13);
  float angles[3];
  EXPECT_EQ(f.front.view(0).GetFullKeyPoint(points13, full, angles, 0), 0);
  EXPECT_NEAR(angles[0], truth[0], 2e-3);
  EXPECT_NEAR(angles[1], truth[1], 2e-3);
  EXPECT_NEAR(angles[2], truth[2], 2e-3);

  // Left profile: key points 2..12 stay as measured, 0 and 1 come from the fitted model.
  const float profile[6] = {0.0f, -0.9f, 0.1f, -300.0f, 200.0f, 190.0f};
  project(profile, points13);
  VLPRX13PT_KEY_POINT_2D view1[11];
  for (int i = 0; i < 11; ++i) view1[i] = points13[i + 2];
  EXPECT_EQ(f.front.view(1).GetFullKeyPoint(view1, full, angles, 1), 1);
  for (int k = 2; k < 13; ++k) EXPECT_EQ(full[k].x, points13[k].x);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(full[k].x, points13[k].x, 0.05);
    EXPECT_NEAR(full[k].y, points13[k].y, 0.05);
  }
  EXPECT_NEAR(angles[1], -0.9f, 2e-3);
}

TEST(HeadPose, ExactProjectionsLeaveTheStartingVectorUnchanged) {
  Fixture f;
  VLCPoseSDMTrackingCls& r = f.front.view(0);
  VLPRX13PT_KEY_POINT_3D p3[13];
  VLPRX13PT_KEY_POINT_2D p2[13], q2[13];
  float pose[6], angles[2] = {0.1f, -0.2f};
  r.GetInitialPtBasedOnPrevPose(p3, p2, pose, angles);
  const std::vector<float> before(pose, pose + 6);
  ASSERT_TRUE(r.GetPCARigidCoefFromInputPt(p2, pose, p3, q2));
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(pose[k], before[k], 1e-5) << k;
}

TEST(PoseLocate, BoxGeometryClampingAndEmptyBoxes) {
  Fixture f;
  const int w = 400, h = 300;
  auto img = texture(w, h);
  VLCPoseSDMTrackingCls& r = f.front.view(0);
  VLPRX13PT_KEY_POINT_2D out[13], taller[13];
  ASSERT_TRUE(r.SDMLocateKeyPointFromFaceRect(img.data(), w, h, {100, 60, 228, 188}, out, 0));
  EXPECT_NEAR(r.scale(), 2.0f, 1e-5);
  // With a zero model the points stay on the mean shape: patch (40, 40) on the box centre (164, 124).
  for (int i = 0; i < 13; ++i) {
    EXPECT_NEAR(out[i].x, 164 + 2 * (r.patchMean()[i].x - 40), 1e-3);
    EXPECT_NEAR(out[i].y, 124 + 2 * (r.patchMean()[i].y - 40), 1e-3);
  }
  ASSERT_TRUE(r.SDMLocateKeyPointFromFaceRect(img.data(), w, h, {100, 30, 228, 218}, taller, 0));
  for (int i = 0; i < 13; ++i) EXPECT_EQ(out[i].x, taller[i].x);  // the height is not used

  ASSERT_TRUE(r.SDMLocateKeyPointFromFaceRect(img.data(), w, h, {350, -90, 550, 110}, out, 0));
  for (const auto& p : out) {
    EXPECT_TRUE(p.x >= 0 && p.x <= w - 1 && p.y >= 0 && p.y <= h - 1);
  }
  EXPECT_FALSE(r.SDMLocateKeyPointFromFaceRect(img.data(), w, h, {100, 60, 100, 188}, out, 0));
  EXPECT_FALSE(r.SDMLocateKeyPointFromFaceRect(img.data(), 1, 1, {0, 0, 1, 1}, out, 0));
  EXPECT_FALSE(f.front.CreateNewTrackingFace({100, 60, 100, 60}, 0, img.data(), w, h, 0));
  EXPECT_FALSE(f.front.m_bTracked);
}

// A set-up that fails for want of the descriptor object or the mean descriptor keeps none of the
// rest: every later step refuses instead of using the missing part.
TEST(PoseLocate, AFailedSetUpLeavesNothingToUse) {
  ZeroModel model;
  VLCHogFeatureCls descriptor;
  descriptor.Init(80, 80);
  float* noMeans[3] = {};
  const int w = 400, h = 300;
  auto img = texture(w, h);
  VLPRX13PT_KEY_POINT_2D out[13] = {};
  for (const bool noDescriptor : {true, false}) {
    VLCPoseSDMTrackingCls r;
    EXPECT_FALSE(r.InitModel(noDescriptor ? nullptr : &descriptor, 0, nullptr, model.tables,
                             noDescriptor ? model.means : noMeans, model.counts));
    EXPECT_FALSE(r.SDMLocateKeyPointFromFaceRect(img.data(), w, h, {100, 60, 228, 188}, out, 0));
    EXPECT_FALSE(r.GetRegressionTrackLocateResult(img.data(), w, h, out));
    EXPECT_EQ(r.TrackingMatrixPreCompute(img.data(), w, h, out, true), -1.0f);
  }
}

TEST(PoseTracking, AStillFaceStaysAndAMovedFaceIsFollowed) {
  Fixture f;
  const int w = 400, h = 300;
  auto img = texture(w, h);
  ASSERT_TRUE(f.front.CreateNewTrackingFace({120, 80, 248, 208}, 0, img.data(), w, h, 0));
  EXPECT_TRUE(f.front.m_bTracked);
  // The face's own appearance as the mean: a face that stays scores close to 1.
  const float* reference = f.front.view(0).referenceDescriptors();
  std::copy(reference, reference + 1664, f.model.mean[0].begin());
  VLPRX13PT_KEY_POINT_2D start[13];
  std::copy(f.front.m_ptResult, f.front.m_ptResult + 13, start);
  float s = -2;
  EXPECT_TRUE(f.front.TrackFaceKeyPoint(img.data(), w, h, &s));
  EXPECT_GE(s, 0.5f);
  for (int i = 0; i < 13; ++i) {
    EXPECT_NEAR(f.front.m_ptResult[i].x, start[i].x, 0.05) << i;
    EXPECT_NEAR(f.front.m_ptResult[i].y, start[i].y, 0.05) << i;
  }
  const auto moved = texture(w, h, 7.0f);  // the scene 7 pixels to the right
  EXPECT_TRUE(f.front.TrackFaceKeyPoint(const_cast<uint8_t*>(moved.data()), w, h, &s));
  float dx = 0;
  for (int i = 0; i < 13; ++i) dx += (f.front.m_ptResult[i].x - start[i].x) / 13;
  EXPECT_NEAR(dx, 7.0f, 1.0f);
}

TEST(PoseTracking, AFlatFrameLosesTheTrackAtOnce) {
  Fixture f;
  const int w = 400, h = 300;
  auto img = texture(w, h);
  ASSERT_TRUE(f.front.CreateNewTrackingFace({120, 80, 248, 208}, 0, img.data(), w, h, 0));
  std::vector<uint8_t> flat(w * h, 0);  // a covered lens
  float s = 3;
  EXPECT_FALSE(f.front.TrackFaceKeyPoint(flat.data(), w, h, &s));
  EXPECT_FALSE(f.front.m_bTracked);
  EXPECT_FALSE(s >= 0.5f);
}

TEST(PoseTracking, AnyModelContentGivesFinitePointsOrAFailure) {
  // Regression rows of random 16-bit values and means with values that are not numbers, as a
  // damaged file would give them. This content starts a track from each box, so that the points
  // are looked at.
  std::mt19937 rng(11);
  Fixture f;
  for (int16_t& v : f.model.values) v = static_cast<int16_t>(rng());
  for (auto& mean : f.model.mean) {
    for (float& v : mean) v = std::uniform_real_distribution<float>(-4, 4)(rng);
    mean[5] = std::nanf("");
    mean[9] = INFINITY;
    mean[700] = -3e38f;
  }
  const int w = 400, h = 300;
  auto img = texture(w, h);
  int started = 0;
  for (const VLMultiFace_Rect box :
       {VLMultiFace_Rect{120, 80, 248, 208}, {-50, -50, 30, 30}, {300, 250, 900, 850}}) {
    if (!f.front.CreateNewTrackingFace(box, 0, img.data(), w, h, 0)) continue;
    ++started;
    for (int frame = 0; frame < 3 && f.front.m_bTracked; ++frame) {
      float s;
      f.front.TrackFaceKeyPoint(img.data(), w, h, &s);
    }
    for (const auto& p : f.front.m_ptResult) {
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    for (const float a : f.front.m_fHeadAngles) ASSERT_TRUE(std::isfinite(a));
  }
  EXPECT_EQ(started, 3);
}

}  // namespace

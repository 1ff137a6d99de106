#include "Landmark_Tracker/image_process/eye_crops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/guarded_plane.h"

namespace {

using lumesse::testing::fillPattern;
using lumesse::testing::GuardedPlane;

// The Q10 bilinear blend of the documentation, for a position given as column, row and fractions.
int blend(const std::vector<uint8_t>& s, int w, int col, int fx, int row, int fy) {
  auto lerp = [](int p, int q, int f) { return ((1024 - f) * p + f * q + 512) >> 10; };
  const int top = lerp(s[row * w + col], s[row * w + col + 1], fx);
  const int bottom = lerp(s[(row + 1) * w + col], s[(row + 1) * w + col + 1], fx);
  return lerp(top, bottom, fy);
}

class EyeCrops : public ::testing::Test {
 protected:
  static constexpr int kW = 240, kH = 200;
  void SetUp() override {
    src_.resize(kW * kH);
    fillPattern(src_.data(), src_.size(), 31);
  }
  std::vector<uint8_t> src_;
};

TEST_F(EyeCrops, WorkedExampleOfTheSquareCrop) {
  int eyes[4] = {100, 100, 150, 100};
  std::vector<uint8_t> crop(100 * 100);
  EXPECT_EQ(compen_geometry_fd(src_.data(), kW, kH, eyes, crop.data(), 100), 1);
  // Output (25, 20) samples X = 100857, Y = 103825: column 98 + 505/1024, row 101 + 401/1024.
  EXPECT_EQ(crop[20 * 100 + 25], blend(src_, kW, 98, 505, 101, 401));
  // Output (0, 0) samples X = 74738, Y = 82930.
  EXPECT_EQ(crop[0], blend(src_, kW, 72, 1010, 80, 1010));

  int corners[4];
  std::vector<uint8_t> ref(100 * 100);
  compen_geometry_fd_ref(src_.data(), kW, kH, eyes, ref.data(), 100, corners);
  EXPECT_EQ(ref, crop);
  EXPECT_EQ(corners[0], 73);
  EXPECT_EQ(corners[1], 81);
}

TEST_F(EyeCrops, EqualEyeColumnsMoveTheRightEye) {
  int eyes[4] = {100, 80, 100, 120};
  std::vector<uint8_t> crop(64 * 64);
  compen_geometry_fd(src_.data(), kW, kH, eyes, crop.data(), 64);
  EXPECT_EQ(eyes[2], 101);
}

// A source with nothing to sample (no pixel, or no chroma pixel) leaves the crop zero-filled.
TEST(EyeCropsOfEmptySources, LeaveTheZeroFilledCrop) {
  GuardedPlane none(0);
  int eyes[4] = {1, 1, 5, 1};
  std::vector<uint8_t> square(8 * 8, 0xEE), planar(8 * 6 * 3 / 2, 0xEE);
  EXPECT_EQ(compen_geometry_fd(none.data(), 0, 0, eyes, square.data(), 8), 1);
  EXPECT_EQ(square, std::vector<uint8_t>(square.size(), 0));
  GuardedPlane tiny(1 * 1 * 3 / 2 + 1, 90);
  EXPECT_EQ(compen_geometry_420sp(tiny.data(), 1, 1, eyes, planar.data(), 8, 1), 1);
  EXPECT_EQ(planar, std::vector<uint8_t>(planar.size(), 0));

  // The corners are source positions of the crop's geometry, which needs no pixel: they are
  // written as for any source, and equal eye columns still move the right eye.
  GuardedPlane some(16 * 16, 50);
  using WithCorners = int (*)(unsigned char*, int, int, int*, unsigned char*, int, int*);
  for (WithCorners crop : {WithCorners{compen_geometry_fd_ref}, WithCorners{compen_geometry_partial_fd}}) {
    int expected[4] = {-1, -1, -1, -1}, got[4] = {-7, -7, -7, -7};
    int sameColumns[4] = {3, 2, 3, 6}, moved[4] = {3, 2, 3, 6};
    EXPECT_EQ(crop(some.data(), 16, 16, sameColumns, square.data(), 8, expected), 1);
    EXPECT_EQ(crop(none.data(), 0, 0, moved, square.data(), 8, got), 1);
    EXPECT_EQ(moved[2], 4);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], expected[k]) << k;
  }
  int moved[4] = {3, 2, 3, 6};
  EXPECT_EQ(compen_geometry_420p(tiny.data(), 1, 1, moved, planar.data(), 8), 1);
  EXPECT_EQ(moved[2], 4);

  // The general crop writes every output byte: 0, with its corners at the origin.
  std::vector<uint8_t> colour(4 * 3 * 3, 0xEE);
  int cornerX[4] = {-7, -7, -7, -7}, cornerY[4] = {-7, -7, -7, -7};
  nolb_affine_trans(none.data(), 0, 0, 3, colour.data(), 4, 3, caEyeROI{1, 1, 5, 1}, caEyeROI{1, 1, 0, 0},
                    cornerX, cornerY);
  EXPECT_EQ(colour, std::vector<uint8_t>(colour.size(), 0));
  for (int k = 0; k < 4; ++k) EXPECT_EQ(cornerX[k] | cornerY[k], 0) << k;
}

TEST_F(EyeCrops, ConstantSourceGivesAConstantCropEvenBeyondItsEdges) {
  std::vector<uint8_t> flat(kW * kH, 93);
  int eyes[4] = {3, 4, 30, 9};  // the crop reaches past the top-left corner
  std::vector<uint8_t> crop(80 * 80), partial(80 * 80);
  int corners[4], geometry[4];
  compen_geometry_fd_JUXFD_Second(flat.data(), kW, kH, eyes, crop.data(), 80);
  EXPECT_EQ(crop, std::vector<uint8_t>(80 * 80, 93));
  compen_geometry_45degree(flat.data(), kW, kH, eyes, partial.data(), 80, corners, geometry);
  EXPECT_EQ(partial, std::vector<uint8_t>(80 * 80, 93));
  EXPECT_EQ(geometry[0], 20);
  EXPECT_EQ(geometry[1], (80 * 6554) >> 15);
  EXPECT_EQ(geometry[2], 39);
  EXPECT_EQ(geometry[3], 39);
}

TEST_F(EyeCrops, GeneralCropSharesTheSquareCropsGeometry) {
  // nolb_affine_trans with the square crop's margins samples exactly as compen_geometry_fd.
  const int n = 60;
  int eyes[4] = {90, 110, 140, 95};
  std::vector<uint8_t> square(n * n), general(n * n), colour(n * n * 3);
  compen_geometry_fd(src_.data(), kW, kH, eyes, square.data(), n);
  int cx[4], cy[4];
  nolb_affine_trans(src_.data(), kW, kH, 1, general.data(), n, n, caEyeROI{90, 110, 140, 95},
                    caEyeROI{n / 4, n / 5, 0, 0}, cx, cy);
  EXPECT_EQ(general, square);
  // Three channels: each channel is the grey crop of its own plane.
  std::vector<uint8_t> rgb(kW * kH * 3);
  for (int i = 0; i < kW * kH; ++i)
    for (int k = 0; k < 3; ++k) rgb[3 * i + k] = static_cast<uint8_t>(src_[i] + 40 * k);
  nolb_affine_trans(rgb.data(), kW, kH, 3, colour.data(), n, n, caEyeROI{90, 110, 140, 95},
                    caEyeROI{n / 4, n / 5, 0, 0}, cx, cy);
  for (int k = 0; k < 3; ++k) {
    std::vector<uint8_t> plane(kW * kH), crop(n * n);
    for (int i = 0; i < kW * kH; ++i) plane[i] = rgb[3 * i + k];
    int e[4] = {90, 110, 140, 95};
    compen_geometry_fd(plane.data(), kW, kH, e, crop.data(), n);
    for (int i = 0; i < n * n; ++i) ASSERT_EQ(colour[3 * i + k], crop[i]) << k << " " << i;
  }
  // The corners are sampled inside the source.
  for (int k = 0; k < 4; ++k) {
    EXPECT_GE(cx[k], 0);
    EXPECT_LT(cx[k], kW);
    EXPECT_GE(cy[k], 0);
    EXPECT_LT(cy[k], kH);
  }
}

// Planes whose grey is half the column (or the row) show where each output pixel samples: the
// eyes must land at their output positions, also for tilted eyes (the offset is quantised to four
// source pixels).
TEST(EyeCropsGeometry, TiltedEyesLandAtTheirOutputPositions) {
  const int w = 480, h = 400;
  std::vector<uint8_t> xs(w * h), ys(w * h);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      xs[r * w + c] = static_cast<uint8_t>(c / 2);
      ys[r * w + c] = static_cast<uint8_t>(r / 2);
    }
  const int lx = 180, ly = 150, rx = 260, ry = 190;
  const int n = 100, mx = n / 4, my = n / 5;
  std::vector<uint8_t> cropX(n * n), cropY(n * n);
  int e1[4] = {lx, ly, rx, ry}, e2[4] = {lx, ly, rx, ry};
  compen_geometry_fd(xs.data(), w, h, e1, cropX.data(), n);
  compen_geometry_fd(ys.data(), w, h, e2, cropY.data(), n);
  EXPECT_NEAR(cropX[my * n + mx], lx / 2, 3);
  EXPECT_NEAR(cropY[my * n + mx], ly / 2, 3);
  EXPECT_NEAR(cropX[my * n + n - 1 - mx], rx / 2, 3);
  EXPECT_NEAR(cropY[my * n + n - 1 - mx], ry / 2, 3);

  const int W = 48, H = 56;
  std::vector<uint8_t> ageX(W * H), ageY(W * H);
  int cx[4], cy[4];
  nolb_affine_transAge(xs.data(), w, h, 1, ageX.data(), W, H, SMyPoint2{lx, ly}, SMyPoint2{rx, ry}, cx, cy);
  nolb_affine_transAge(ys.data(), w, h, 1, ageY.data(), W, H, SMyPoint2{lx, ly}, SMyPoint2{rx, ry}, cx, cy);
  EXPECT_NEAR(ageX[15 * W + 11], lx / 2, 3);
  EXPECT_NEAR(ageY[15 * W + 11], ly / 2, 3);
  EXPECT_NEAR(ageX[15 * W + W - 1 - 11], rx / 2, 3);
  EXPECT_NEAR(ageY[15 * W + W - 1 - 11], ry / 2, 3);
  // The top-left corner's sample, reported in cornerX/Y, is what the crop shows there.
  EXPECT_NEAR(ageX[0], cx[0] / 2, 1);
  EXPECT_NEAR(ageY[0], cy[0] / 2, 1);
}

TEST_F(EyeCrops, ChromaCropsOfPlanarAndSemiPlanarSourcesAgreeAndStayInTheirPlanes) {
  const int w = 160, h = 120, n = 100;  // n x 75: an odd height, so the even rows number 38
  std::vector<uint8_t> i420(w * h * 3 / 2), nv21(w * h * 3 / 2);
  fillPattern(i420.data(), i420.size(), 41);
  std::memcpy(nv21.data(), i420.data(), w * h);
  const int q = (w / 2) * (h / 2);
  for (int i = 0; i < q; ++i) {
    nv21[w * h + 2 * i] = i420[w * h + q + i];  // V first
    nv21[w * h + 2 * i + 1] = i420[w * h + i];
  }
  const size_t out = n * 75 * 3 / 2;
  GuardedPlane planar(out), semi(out);
  int e1[4] = {60, 50, 100, 58}, e2[4] = {60, 50, 100, 58};
  EXPECT_EQ(compen_geometry_420p(i420.data(), w, h, e1, planar.data(), n), 1);
  EXPECT_EQ(compen_geometry_420sp(nv21.data(), w, h, e2, semi.data(), n, 1), 1);
  EXPECT_EQ(0, std::memcmp(planar.data(), semi.data(), out));

  // Flat planes: the crop holds the source's Y, then its U, then its V, whichever order the pairs of
  // a semi-planar source have.
  const size_t luma = n * 75, quarter = luma / 4;
  std::vector<uint8_t> flat(out, 60);
  std::fill(flat.begin() + luma, flat.begin() + luma + quarter, 100);
  std::fill(flat.begin() + luma + quarter, flat.end(), 200);
  std::fill(i420.begin(), i420.begin() + w * h, 60);
  std::fill(i420.begin() + w * h, i420.begin() + w * h + q, 100);
  std::fill(i420.begin() + w * h + q, i420.end(), 200);
  for (int i = 0; i < w * h; ++i) nv21[i] = 60;
  for (int i = 0; i < q; ++i) nv21[w * h + 2 * i] = 200, nv21[w * h + 2 * i + 1] = 100;
  std::vector<uint8_t> uFirst(nv21);
  for (int i = 0; i < q; ++i) std::swap(uFirst[w * h + 2 * i], uFirst[w * h + 2 * i + 1]);
  int e3[4] = {60, 50, 100, 58}, e4[4] = {60, 50, 100, 58}, e5[4] = {60, 50, 100, 58};
  GuardedPlane fromUFirst(out);
  compen_geometry_420p(i420.data(), w, h, e3, planar.data(), n);
  compen_geometry_420sp(nv21.data(), w, h, e4, semi.data(), n, 1);
  compen_geometry_420sp(uFirst.data(), w, h, e5, fromUFirst.data(), n, 0);
  EXPECT_EQ(0, std::memcmp(planar.data(), flat.data(), out));
  EXPECT_EQ(0, std::memcmp(semi.data(), flat.data(), out));
  EXPECT_EQ(0, std::memcmp(fromUFirst.data(), flat.data(), out));
}

TEST(EyeCropsMapBack, PartialCropRectangleReturnsThroughItsCorners) {
  int corners[4] = {10, 20, 110, 120};
  SMyRect2 r{5, 6, 40, 50};
  recompen_geometry_partial_fd(&r, corners, 100);
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 26);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 70);

  // Corners at the two ends of the int range: a span of 2^32 - 6 has a scale factor of 0, so every
  // side lands on the first corner. A side carried beyond the range stops at its end.
  constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
  int far[4] = {kMin + 5, 0, kMax, 0};
  r = SMyRect2{10, 10, 20, 20};
  recompen_geometry_partial_fd(&r, far, 100);
  EXPECT_EQ(r.left, kMin + 5);
  EXPECT_EQ(r.right, kMin + 5);
  EXPECT_EQ(r.bottom, 0);
  int unit[4] = {10, 0, 11, 0};  // scale factor 1
  r = SMyRect2{kMax, 0, kMax, 0};
  recompen_geometry_partial_fd(&r, unit, 1);
  EXPECT_EQ(r.left, kMax);
}

TEST_F(EyeCrops, DoublePrecisionCropSamplesNextToTheEyes) {
  std::vector<uint8_t> crop(2000, 0xEE);
  affine_trans(src_.data(), crop.data(), kW, kH, SMyPoint2{100, 100}, SMyPoint2{120, 100});
  // x0 = 90, y0 = 85; (10, 15) samples (100.015, 100.0075) and (30, 15) samples (120.015, 100.0075).
  auto expected = [&](double sx, double sy) {
    const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
    const double fx = sx - ix, fy = sy - iy;
    const double p00 = src_[iy * kW + ix], p01 = src_[iy * kW + ix + 1], p10 = src_[(iy + 1) * kW + ix],
                 p11 = src_[(iy + 1) * kW + ix + 1];
    return static_cast<int>(p00 + (p01 - p00) * fx + (p10 - p00) * fy + fx * fy * (p00 + p11 - p01 - p10));
  };
  const double ax = 100 * 0.1 - 90 * 0.0667 - 120 * 0.0333, ay = 100 * 0.1 - 85 * 0.0667 - 100 * 0.0333;
  EXPECT_NEAR(90 + 10 + ax * 15, 100.015, 1e-9);
  EXPECT_NEAR(85 + ay * 15, 100.0075, 1e-9);
  EXPECT_EQ(crop[15 * 40 + 10], expected(90 + 10 + ax * 15, 85 + ay * 15));
  EXPECT_EQ(crop[15 * 40 + 30], expected(90 + 30 + ax * 15, 85 + ay * 15));
}

TEST_F(EyeCrops, DoublePrecisionCropRefusesEqualColumnsAndStopsAtItsSize) {
  std::vector<uint8_t> crop(2000, 0xEE);
  affine_trans(src_.data(), crop.data(), kW, kH, SMyPoint2{100, 90}, SMyPoint2{100, 120});
  EXPECT_EQ(crop, std::vector<uint8_t>(2000, 0));

  std::vector<int> mask(2000, 1);
  GuardedPlane packed(100, 0xEE);  // room for 100 samples only
  affine_trans_fr_with_mask(src_.data(), packed.data(), kW, kH, SMyPoint2{100, 100}, SMyPoint2{120, 100}, 100,
                            mask.data());
  std::vector<uint8_t> full(2000);
  affine_trans(src_.data(), full.data(), kW, kH, SMyPoint2{100, 100}, SMyPoint2{120, 100});
  for (int i = 0; i < 100; ++i) EXPECT_EQ(packed[i], full[(i % 50) * 40 + i / 50]) << i;  // column by column
}

// Eyes at the two ends of the int range are 2^32 - 2 columns apart: the double-precision crop
// takes that distance without overflow, so its first row runs from the source's left edge to its
// right edge (a source whose value is its column).
TEST(EyeCropsOfFarEyes, DoublePrecisionCropSpansTheirDistance) {
  std::vector<uint8_t> columns(64 * 64);
  for (size_t i = 0; i < columns.size(); ++i) columns[i] = static_cast<uint8_t>(i % 64);
  std::vector<uint8_t> crop(2000, 0xEE);
  const SMyPoint2 left{std::numeric_limits<int>::min() + 1, 0}, right{std::numeric_limits<int>::max(), 0};
  affine_trans(columns.data(), crop.data(), 64, 64, left, right);
  EXPECT_EQ(crop[0], 0);
  EXPECT_EQ(crop[39], 63);
}

}  // namespace

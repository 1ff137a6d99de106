// The exported face of the descriptor and matrix routines that both landmark trackers rest on:
// 5 x 5 gradient images, small matrix algebra, the similarity transform and its warp, and the two
// gradient-histogram descriptor classes. Everything here forwards to the plain core in
// gradient_image.h, matrix.h, similarity.h and gradient_histogram.h. Messages go to the log under
// the tag "KRVFaceEngine_FeatureCalculation".
#pragma once

#include "Landmark_Tracker/Src_PoseOverall/gradient_histogram.h"
#include "Landmark_Tracker/Src_PoseOverall/landmark_types.h"
#include "common/export.h"

// Gradients of an 8-bit plane (x: brighter to the right is positive; y: brighter downwards), zero
// within two pixels of an edge and everywhere below 5 x 5.
LUMESSE_EXPORT void PRX13PT_CalSobelImage_X(unsigned char* src, short* dst, int width, int height);
LUMESSE_EXPORT void PRX13PT_CalSobelImage_Y(unsigned char* src, short* dst, int width, int height);
// The same times 0.02174.
LUMESSE_EXPORT void PRX13PT_CalSobelImage_X_float(unsigned char* src, float* dst, int width, int height);
LUMESSE_EXPORT void PRX13PT_CalSobelImage_Y_float(unsigned char* src, float* dst, int width, int height);

// Replaces the square matrix A by its inverse: 1, or 0 when it is not square or singular (A is then
// left partly reduced).
LUMESSE_EXPORT int PRX13PT_MatrixInverse(float* A, int rows, int cols);
// Copies src into dst and inverts dst.
LUMESSE_EXPORT int PRX13PT_MatrixInverse(float* src, float* dst, int rows, int cols);
// C (rowsA x colsB) = A x B; rowsB is not read. Returns 1.
LUMESSE_EXPORT int PRX13PT_MatrixMulti(float* A, int rowsA, int colsA, float* B, int rowsB, int colsB,
                                       float* C);
// B (cols x rows) = A^T, or A transposed in place when B is null (0 when no work buffer is had).
LUMESSE_EXPORT int PRX13PT_MatrixTranspose(float* A, int rows, int cols, float* B);
// x = (A^T A)^-1 A^T y for A of rows x cols, rows >= cols; a singular system gives x = 0.
LUMESSE_EXPORT void PRX13PT_CalLeastSquareResult(float* A, float* y, int rows, int cols, float* x);
// The least-squares similarity with (u_i, v_i) ~ T(x_i, y_i). Points that cannot fix it (fewer
// than two distinct ones, or a scale too small for a finite inverse) give the zero transform,
// a = b = tx = ty = 0.
LUMESSE_EXPORT void PRX13PT_CalAffineTransformData_float(float* u, float* v, float* x, float* y, int n,
                                                         float& a, float& b, float& tx, float& ty);
LUMESSE_EXPORT void PRX13PT_CalAffineTransInv(float a, float b, float tx, float ty, float& ai, float& bi,
                                              float& txi, float& tyi);
// T = (a, b, tx, ty) becomes T o T2.
LUMESSE_EXPORT void PRX13PT_CombineRotCoef(float& a, float& b, float& tx, float& ty, float a2, float b2,
                                           float tx2, float ty2);
// dst by bilinear sampling of src at T(column, row), 0 outside.
LUMESSE_EXPORT void PRX13PT_AffineTransformImage_Sam_Bilinear(float a, float b, float tx, float ty,
                                                              unsigned char* dst, int dstHeight, int dstWidth,
                                                              unsigned char* src, int srcHeight,
                                                              int srcWidth);

// 128 values per point (16 x 16 window) on patches of the Init size (the engine uses 80 x 80).
// Per patch: SetSourceImage, then descriptor requests; the per-position cache holds until the next
// SetSourceImage. Not for two threads at once.
class LUMESSE_EXPORT VLCHogFeatureCls {
 public:
  VLCHogFeatureCls();
  ~VLCHogFeatureCls();
  VLCHogFeatureCls(const VLCHogFeatureCls&) = delete;
  VLCHogFeatureCls& operator=(const VLCHogFeatureCls&) = delete;

  // 1, or 0 when the patch is smaller than the window or its storage cannot be had.
  int Init(int width, int height);
  void Release();
  // Ends the current patch: descriptors are zero until the next SetSourceImage. The gradient
  // storage is kept for that one, so that no patch allocates.
  void ReleaseImageData();
  // A patch of another size than Init's is refused: its descriptors are zero.
  void SetSourceImage(unsigned char* image, int width, int height);
  void BuildScaleSpace(unsigned char* image, int width, int height);
  // Descriptors at the integer parts of count (x, y) pairs, 128 floats each.
  void ExtractKeypointDescriptors(float* points, int count, float* out);
  void GetHogFeature(float* points, int count, float* out);
  // Descriptors at sub-pixel positions, blended from the four integer neighbours.
  void GetHogFeature_Interpolation(float* points, int count, float* out);
  float gaussian2D(float x, float y, float sigma);
  void BuildInterpolatedGaussianTable(unsigned short* table, unsigned n, float sigma);

  // The same descriptors for typed points, for the trackers inside the library.
  void GetHogFeature(VLPRX13PT_KEY_POINT_2D* points, int count, float* out) {
    core_.integer(points, count, out);
  }
  void GetHogFeature_Interpolation(VLPRX13PT_KEY_POINT_2D* points, int count, float* out) {
    core_.interpolated(points, count, out);
  }
  lumesse::GradientHistogram128& core() { return core_; }

 private:
  lumesse::GradientHistogram128 core_;
};

// 72 values per point (18 x 18 window) on patches of the Init size (the engine uses 128 x 128).
class LUMESSE_EXPORT VLCHogFeatureCls72Dim {
 public:
  VLCHogFeatureCls72Dim();
  ~VLCHogFeatureCls72Dim();
  VLCHogFeatureCls72Dim(const VLCHogFeatureCls72Dim&) = delete;
  VLCHogFeatureCls72Dim& operator=(const VLCHogFeatureCls72Dim&) = delete;

  int Init(int width, int height);
  void Release();
  void ReleaseImageData72Dim();
  void SetSourceImage72Dim(unsigned char* image, int width, int height);
  void BuildScaleSpace72Dim(unsigned char* image, int width, int height);
  void ExtractKeypointDescriptors72Dim(float* points, int count, float* out);
  void GetHogFeature72Dim(float* points, int count, float* out);
  void GetHogFeature_Interpolation72Dim(float* points, int count, float* out);
  float gaussian2D72Dim(float x, float y, float sigma);
  void BuildInterpolatedGaussianTable72Dim(unsigned short* table, unsigned n, float sigma);

  // The same descriptors for typed points, for the trackers inside the library.
  void GetHogFeature72Dim(VLPRX13PT_KEY_POINT_2D* points, int count, float* out) {
    core_.integer(points, count, out);
  }
  void GetHogFeature_Interpolation72Dim(VLPRX13PT_KEY_POINT_2D* points, int count, float* out) {
    core_.interpolated(points, count, out);
  }
  lumesse::GradientHistogram72& core() { return core_; }

 private:
  lumesse::GradientHistogram72 core_;
};

/*
 * Forwards gradient, matrix, similarity and descriptor calls to the lumesse core, translating
 * between separate coefficients and raw pointers outside and structs and bools inside. The free
 * functions keep no state between calls. The two descriptor classes hold one core object each and
 * share the same life: Init, then for each patch a source image followed by descriptor requests,
 * and Release at the end or from the destructor. Where an int is returned, 0 means failure.
 */
#include "Landmark_Tracker/Src_PoseOverall/FeatureCalculation.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "Landmark_Tracker/Src_PoseOverall/gradient_image.h"
#include "Landmark_Tracker/Src_PoseOverall/matrix.h"
#include "Landmark_Tracker/Src_PoseOverall/similarity.h"
#include "platform/log.h"

namespace {

constexpr const char* kTag = "KRVFaceEngine_FeatureCalculation";
constexpr const char* kSource = "Landmark_Tracker/Src_PoseOverall/FeatureCalculation.cpp";

// Allocation sites named in the module's messages.
constexpr int kLineDescriptorInit = 53;
constexpr int kLineInverse = 753;
constexpr int kLineTranspose = 890;

// The float-pair form of a point list is the same two floats per point as the record form.
static_assert(sizeof(VLPRX13PT_KEY_POINT_2D) == 2 * sizeof(float));
// Views the caller's floats as points without copying them: point i is xy[2i], xy[2i + 1]. The
// size check above rules out padding, which would make every later point read the wrong floats.
VLPRX13PT_KEY_POINT_2D* asPoints(float* xy) { return reinterpret_cast<VLPRX13PT_KEY_POINT_2D*>(xy); }

}  // namespace

void PRX13PT_CalSobelImage_X(unsigned char* src, short* dst, int width, int height) {
  lumesse::gradient5x5(src, width, height, lumesse::GradientAxis::kX, dst);
}
void PRX13PT_CalSobelImage_Y(unsigned char* src, short* dst, int width, int height) {
  lumesse::gradient5x5(src, width, height, lumesse::GradientAxis::kY, dst);
}
void PRX13PT_CalSobelImage_X_float(unsigned char* src, float* dst, int width, int height) {
  lumesse::gradient5x5Scaled(src, width, height, lumesse::GradientAxis::kX, dst);
}
void PRX13PT_CalSobelImage_Y_float(unsigned char* src, float* dst, int width, int height) {
  lumesse::gradient5x5Scaled(src, width, height, lumesse::GradientAxis::kY, dst);
}

int PRX13PT_MatrixInverse(float* A, int rows, int cols) {
  if (rows != cols || rows < 1) return 0;
  const int n = rows;
  // One block serves both index arrays of the inversion: for n = 3 it holds six ints and the
  // second array starts at entry 3. The nothrow form turns a failed allocation into a null
  // pointer, so the caller gets 0 instead of an exception.
  std::unique_ptr<int[]> pivots(new (std::nothrow) int[2 * static_cast<size_t>(n)]);
  if (!pivots) {
    // n is widened before it is squared, because from n = 46341 the square no longer fits an int.
    LUMESSE_LOGE(
        kTag,
        "ERROR: [FILE %s][LINE %d] No memory available for %d-float array and/or two %d-int arrays...\n",
        kSource, kLineInverse, static_cast<int>(static_cast<int64_t>(n) * n), n);
    return 0;
  }
  return lumesse::invertInPlace(A, n, pivots.get(), pivots.get() + n) ? 1 : 0;
}

int PRX13PT_MatrixInverse(float* src, float* dst, int rows, int cols) {
  // The copy comes before the square test, so a non-square call still leaves src's values in dst
  // although it returns 0. The inversion then works on dst alone, so a separate src keeps its
  // values even when the matrix is singular.
  if (rows > 0 && cols > 0) std::copy(src, src + static_cast<size_t>(rows) * cols, dst);
  if (rows != cols) return 0;
  return lumesse::invertInPlace(dst, rows) ? 1 : 0;
}

int PRX13PT_MatrixMulti(float* A, int rowsA, int colsA, float* B, int /*rowsB*/, int colsB, float* C) {
  // An empty result leaves C untouched and still counts as success. A negative colsA is taken as
  // 0.
  if (rowsA >= 1 && colsB >= 1) lumesse::multiply(A, rowsA, colsA < 0 ? 0 : colsA, B, colsB, C);
  return 1;
}

int PRX13PT_MatrixTranspose(float* A, int rows, int cols, float* B) {
  if (B != nullptr) {
    lumesse::transpose(A, rows, cols, B);
    return 1;
  }
  // Without B the result needs a detour, since writing transposed elements straight into A would
  // overwrite ones still to be read. A 2 x 3 matrix comes back as 3 x 2 in the same six floats, so
  // the caller must swap its dimensions. An empty matrix asks for one float and copies none back.
  const size_t n = rows > 0 && cols > 0 ? static_cast<size_t>(rows) * cols : 0;
  std::unique_ptr<float[]> work(new (std::nothrow) float[n == 0 ? 1 : n]);
  if (!work) {
    LUMESSE_LOGE(kTag, "ERROR: [FILE %s][LINE %d] No memory available for %d floats...\n", kSource,
                 kLineTranspose, static_cast<int>(n));
    return 0;
  }
  lumesse::transpose(A, rows, cols, work.get());
  std::copy(work.get(), work.get() + n, A);
  return 1;
}

void PRX13PT_CalLeastSquareResult(float* A, float* y, int rows, int cols, float* x) {
  lumesse::solveLeastSquares(A, y, rows, cols, x);
}

void PRX13PT_CalAffineTransformData_float(float* u, float* v, float* x, float* y, int n, float& a, float& b,
                                          float& tx, float& ty) {
  // The four outputs are written whatever the outcome of the fit, so a caller can recognise a
  // failed one only by its zeros.
  lumesse::Similarity t;
  lumesse::fitSimilarity(u, v, x, y, n, t);
  a = t.a;
  b = t.b;
  tx = t.tx;
  ty = t.ty;
}

void PRX13PT_CalAffineTransInv(float a, float b, float tx, float ty, float& ai, float& bi, float& txi,
                               float& tyi) {
  // The inputs arrive by value, so a caller may pass the same four variables as input and output.
  const lumesse::Similarity r = lumesse::inverse({a, b, tx, ty});
  ai = r.a;
  bi = r.b;
  txi = r.tx;
  tyi = r.ty;
}

void PRX13PT_CombineRotCoef(float& a, float& b, float& tx, float& ty, float a2, float b2, float tx2,
                            float ty2) {
  // The result is held in r because a, b, tx and ty are inputs of the composition as well as its
  // outputs. T2 acts on a point first, the old T second.
  const lumesse::Similarity r = lumesse::compose({a, b, tx, ty}, {a2, b2, tx2, ty2});
  a = r.a;
  b = r.b;
  tx = r.tx;
  ty = r.ty;
}

void PRX13PT_AffineTransformImage_Sam_Bilinear(float a, float b, float tx, float ty, unsigned char* dst,
                                               int dstHeight, int dstWidth, unsigned char* src, int srcHeight,
                                               int srcWidth) {
  // Both sizes go height first here, while the gradient routines take width first; the compiler
  // cannot notice a swap.
  lumesse::warpBilinear({a, b, tx, ty}, dst, dstHeight, dstWidth, src, srcHeight, srcWidth);
}

VLCHogFeatureCls::VLCHogFeatureCls() = default;
// If the owner has already called Release, the core is released a second time here.
VLCHogFeatureCls::~VLCHogFeatureCls() { Release(); }

int VLCHogFeatureCls::Init(int width, int height) {
  // The core gives one false for two causes, so the size is tested afterwards to tell them apart:
  // Init(12, 80) fails silently against the 16-pixel window, while a failure at 80 x 80 is logged
  // as missing memory for 256 entries.
  if (core_.init(width, height)) return 1;
  constexpr int kWindow = lumesse::GradientHistogram128::kWindowSize;
  if (width < kWindow || height < kWindow) return 0;  // too small, not out of memory
  // Reported as the weight table of window x window entries, whichever part of the storage failed.
  LUMESSE_LOGE(kTag, "ERROR: [FILE %s][LINE %d] No memory available for %d ushorts...\n", kSource,
               kLineDescriptorInit, kWindow * kWindow);
  return 0;
}

void VLCHogFeatureCls::Release() { core_.release(); }
void VLCHogFeatureCls::ReleaseImageData() { core_.dropSource(); }
void VLCHogFeatureCls::SetSourceImage(unsigned char* image, int width, int height) {
  core_.setSource(image, width, height);
}
// Does exactly what SetSourceImage does, so one of the two per patch is enough.
void VLCHogFeatureCls::BuildScaleSpace(unsigned char* image, int width, int height) {
  core_.setSource(image, width, height);
}
// out must have room for count x 128 floats, which is 1664 for 13 points.
void VLCHogFeatureCls::ExtractKeypointDescriptors(float* points, int count, float* out) {
  core_.integer(asPoints(points), count, out);
}
void VLCHogFeatureCls::GetHogFeature(float* points, int count, float* out) {
  ExtractKeypointDescriptors(points, count, out);
}
void VLCHogFeatureCls::GetHogFeature_Interpolation(float* points, int count, float* out) {
  core_.interpolated(asPoints(points), count, out);
}
float VLCHogFeatureCls::gaussian2D(float x, float y, float sigma) { return lumesse::gaussian2D(x, y, sigma); }
// Fills the caller's table and leaves the descriptor core's state alone.
void VLCHogFeatureCls::BuildInterpolatedGaussianTable(unsigned short* table, unsigned n, float sigma) {
  lumesse::gaussianTable(table, n, sigma);
}

VLCHogFeatureCls72Dim::VLCHogFeatureCls72Dim() = default;
VLCHogFeatureCls72Dim::~VLCHogFeatureCls72Dim() { Release(); }

// Reports a failure by its 0 alone; unlike in the 128-value class, nothing is logged here.
int VLCHogFeatureCls72Dim::Init(int width, int height) { return core_.init(width, height) ? 1 : 0; }
void VLCHogFeatureCls72Dim::Release() { core_.release(); }
void VLCHogFeatureCls72Dim::ReleaseImageData72Dim() { core_.dropSource(); }
void VLCHogFeatureCls72Dim::SetSourceImage72Dim(unsigned char* image, int width, int height) {
  core_.setSource(image, width, height);
}
// Interchangeable with SetSourceImage72Dim, like the matching pair in the 128-value class.
void VLCHogFeatureCls72Dim::BuildScaleSpace72Dim(unsigned char* image, int width, int height) {
  core_.setSource(image, width, height);
}
// out must have room for count x 72 floats, which is 936 for 13 points.
void VLCHogFeatureCls72Dim::ExtractKeypointDescriptors72Dim(float* points, int count, float* out) {
  core_.integer(asPoints(points), count, out);
}
void VLCHogFeatureCls72Dim::GetHogFeature72Dim(float* points, int count, float* out) {
  ExtractKeypointDescriptors72Dim(points, count, out);
}
void VLCHogFeatureCls72Dim::GetHogFeature_Interpolation72Dim(float* points, int count, float* out) {
  core_.interpolated(asPoints(points), count, out);
}
float VLCHogFeatureCls72Dim::gaussian2D72Dim(float x, float y, float sigma) {
  return lumesse::gaussian2D(x, y, sigma);
}
void VLCHogFeatureCls72Dim::BuildInterpolatedGaussianTable72Dim(unsigned short* table, unsigned n,
                                                                float sigma) {
  lumesse::gaussianTable(table, n, sigma);
}

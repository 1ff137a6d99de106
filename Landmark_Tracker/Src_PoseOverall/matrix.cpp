#include "Landmark_Tracker/Src_PoseOverall/matrix.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

namespace lumesse {
namespace {

void swapRows(float* a, int n, int r0, int r1) {
  for (int c = 0; c < n; ++c) std::swap(a[r0 * n + c], a[r1 * n + c]);
}

void swapCols(float* a, int n, int c0, int c1) {
  for (int r = 0; r < n; ++r) std::swap(a[r * n + c0], a[r * n + c1]);
}

constexpr double kMinPivot = 1e-40;

// The elimination below for n = 2, step by step: the same pivot choices, products and fused steps,
// so the same bytes, success or a failure that leaves the same partly reduced matrix. Finite
// entries only: a compiler may move a negation into a fused step, which on some hosts flips the
// sign of a not-a-number passing through, and from finite entries none arises.
bool invert2x2(float* a) {
  int p0 = 0, q0 = 0;
  float largest = 0.0f;
  for (int i = 0; i < 4; ++i) {
    const float v = std::fabs(a[i]);
    if (v > largest) {
      largest = v;
      p0 = i / 2;
      q0 = i % 2;
    }
  }
  if (static_cast<double>(largest) < kMinPivot) return false;
  if (p0 != 0) swapRows(a, 2, 0, p0);
  if (q0 != 0) swapCols(a, 2, 0, q0);
  a[0] = 1.0f / a[0];
  a[1] = a[1] * a[0];
  a[3] = std::fma(-a[2], a[1], a[3]);
  a[2] = -(a[2] * a[0]);
  if (!(static_cast<double>(std::fabs(a[3])) >= kMinPivot)) return false;
  a[3] = 1.0f / a[3];
  a[2] = a[2] * a[3];
  a[0] = std::fma(-a[1], a[2], a[0]);
  a[1] = -(a[1] * a[3]);
  if (q0 != 0) swapRows(a, 2, 0, q0);
  if (p0 != 0) swapCols(a, 2, 0, p0);
  return true;
}

}  // namespace

bool invertInPlace(float* a, int n, int* p, int* q) {
  if (n == 2 && std::isfinite(a[0]) && std::isfinite(a[1]) && std::isfinite(a[2]) && std::isfinite(a[3]))
    return invert2x2(a);
  return detail::invertByPivots(a, n, p, q);
}

namespace detail {

bool invertByPivots(float* a, int n, int* p, int* q) {
  if (n < 1) return false;
  for (int i = 0; i < n; ++i) p[i] = q[i] = i;
  for (int k = 0; k < n; ++k) {
    float largest = 0.0f;
    for (int i = k; i < n; ++i) {
      for (int j = k; j < n; ++j) {
        const float v = std::fabs(a[i * n + j]);
        if (v > largest) {
          largest = v;
          p[k] = i;
          q[k] = j;
        }
      }
    }
    if (static_cast<double>(largest) < kMinPivot) return false;
    if (p[k] != k) swapRows(a, n, k, p[k]);
    if (q[k] != k) swapCols(a, n, k, q[k]);
    float* rowK = a + k * n;
    rowK[k] = 1.0f / rowK[k];
    for (int j = 0; j < n; ++j)
      if (j != k) rowK[j] = rowK[j] * rowK[k];
    for (int i = 0; i < n; ++i) {
      if (i == k) continue;
      float* row = a + i * n;
      for (int j = 0; j < n; ++j)
        if (j != k) row[j] = std::fma(-row[k], rowK[j], row[j]);
    }
    for (int i = 0; i < n; ++i)
      if (i != k) a[i * n + k] = -(a[i * n + k] * rowK[k]);
  }
  for (int k = n - 1; k >= 0; --k) {
    if (q[k] != k) swapRows(a, n, k, q[k]);
    if (p[k] != k) swapCols(a, n, k, p[k]);
  }
  return true;
}

}  // namespace detail

bool invertInPlace(float* a, int n) {
  if (n < 1) return false;
  if (n <= kMaxPivotStack) {
    int p[kMaxPivotStack];
    int q[kMaxPivotStack];
    return invertInPlace(a, n, p, q);
  }
  std::unique_ptr<int[]> pivots(new (std::nothrow) int[2 * static_cast<size_t>(n)]);
  return pivots && invertInPlace(a, n, pivots.get(), pivots.get() + n);
}

void multiply(const float* a, int rowsA, int colsA, const float* b, int colsB, float* c) {
  for (int i = 0; i < rowsA; ++i) {
    for (int j = 0; j < colsB; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < colsA; ++k) sum = std::fma(a[i * colsA + k], b[k * colsB + j], sum);
      c[i * colsB + j] = sum;
    }
  }
}

void transpose(const float* a, int rows, int cols, float* b) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) b[c * rows + r] = a[r * cols + c];
}

bool solveLeastSquares(const float* a, const float* y, int rows, int cols, float* x) {
  if (cols < 1) return false;
  float stackNormal[kMaxNormalCols * (kMaxNormalCols + 1)];
  std::unique_ptr<float[]> heapNormal;
  float* normal = stackNormal;
  if (cols > kMaxNormalCols) {
    heapNormal.reset(new (std::nothrow) float[static_cast<size_t>(cols) * (cols + 1)]);
    normal = heapNormal.get();
  }
  bool solved = false;
  if (normal != nullptr && rows >= cols) {
    // A^T A and A^T y, each entry summed over the rows in order (as the product of A^T and A would),
    // all entries in one pass so that their chains run side by side; the lower triangle mirrors
    // the upper one, whose products are the same.
    float* rhs = normal + cols * cols;
    if (cols == 2) {
      // The common case (a point's or a block's step) with every chain in a register.
      float n00 = 0.0f, n01 = 0.0f, n11 = 0.0f, r0 = 0.0f, r1 = 0.0f;
      for (int k = 0; k < rows; ++k) {
        const float a0 = a[2 * k], a1 = a[2 * k + 1];
        n00 = std::fma(a0, a0, n00);
        n01 = std::fma(a0, a1, n01);
        n11 = std::fma(a1, a1, n11);
        r0 = std::fma(a0, y[k], r0);
        r1 = std::fma(a1, y[k], r1);
      }
      normal[0] = n00;
      normal[1] = normal[2] = n01;
      normal[3] = n11;
      rhs[0] = r0;
      rhs[1] = r1;
    } else {
      std::fill(normal, normal + cols * (cols + 1), 0.0f);
      for (int k = 0; k < rows; ++k) {
        const float* row = a + static_cast<size_t>(k) * cols;
        for (int i = 0; i < cols; ++i) {
          for (int j = i; j < cols; ++j)
            normal[i * cols + j] = std::fma(row[i], row[j], normal[i * cols + j]);
          rhs[i] = std::fma(row[i], y[k], rhs[i]);
        }
      }
      for (int i = 0; i < cols; ++i)
        for (int j = 0; j < i; ++j) normal[i * cols + j] = normal[j * cols + i];
    }
    solved = solveNormalEquations(normal, rhs, cols, x);
  }
  if (!solved)
    for (int i = 0; i < cols; ++i) x[i] = 0.0f;
  return solved;
}

bool solveNormalEquations(float* normal, const float* rhs, int cols, float* x) {
  bool solved = false;
  if (invertInPlace(normal, cols)) {
    multiply(normal, cols, cols, rhs, 1, x);
    solved = true;
    for (int i = 0; i < cols; ++i) solved = solved && std::isfinite(x[i]);
  }
  if (!solved)
    for (int i = 0; i < cols; ++i) x[i] = 0.0f;
  return solved;
}

}  // namespace lumesse

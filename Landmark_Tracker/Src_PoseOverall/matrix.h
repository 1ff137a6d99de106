// Small dense matrices in single precision, row-major: element (r, c) of a matrix with C columns is
// at r * C + c. Every accumulation is a fused multiply-add from 0 in index order, so that a result
// has the same bytes on every host. Reentrant; nothing here keeps state.
#pragma once

namespace lumesse {

// Inverts the n x n matrix `a` in place by Gauss-Jordan elimination with full pivoting. Returns
// false, with `a` partly reduced, when no pivot of magnitude 1e-40 or more remains (a singular
// matrix) or when n < 1. `rowPivots` and `colPivots` hold n ints of scratch.
bool invertInPlace(float* a, int n, int* rowPivots, int* colPivots);

// The same with scratch of its own for n <= kMaxPivotStack, and from the heap above that; false also
// when the heap has none.
bool invertInPlace(float* a, int n);
inline constexpr int kMaxPivotStack = 64;

namespace detail {
// The elimination for every n; invertInPlace takes a shorter path of the same steps for n = 2.
bool invertByPivots(float* a, int n, int* rowPivots, int* colPivots);
}  // namespace detail

// c (rowsA x colsB) = a (rowsA x colsA) x b (colsA x colsB).
void multiply(const float* a, int rowsA, int colsA, const float* b, int colsB, float* c);

// b (cols x rows) = a^T. `b` must not alias `a`.
void transpose(const float* a, int rows, int cols, float* b);

// x (cols values) = (A^T A)^-1 A^T y for A of rows x cols, rows >= cols >= 1. A singular or
// non-finite system (or rows < cols) gives the zero step: x = 0 and false. Systems of up to
// kMaxNormalCols columns need no heap.
inline constexpr int kMaxNormalCols = 8;
bool solveLeastSquares(const float* a, const float* y, int rows, int cols, float* x);

// Its second half: x = N^-1 r for the cols x cols normal matrix N (replaced by its inverse) and the
// right side r; x = 0 and false when N is singular or x is not finite.
bool solveNormalEquations(float* normal, const float* rhs, int cols, float* x);

}  // namespace lumesse

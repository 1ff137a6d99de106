/*
 * Solves a multi-output ridge regression by summing the normal equations and factoring them.
 * ridgeSolve copies samples, a chunk at a time, into float columns so that dot runs over
 * contiguous memory, and adds the results into double sums. The finished matrix is regularised,
 * factored in place and then only read while each output is solved. The stages depend on this
 * order, and parallelFor joins its threads between them.
 */
#include <hwy/highway.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tools/ld_train/train_core.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::ldtrain::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Dot product of two float rows of length n (a multiple of the lane count).
float dot(const float* a, const float* b, int n) {
  const hn::ScalableTag<float> d;
  const int lanes = static_cast<int>(hn::Lanes(d));
  auto s0 = hn::Zero(d), s1 = hn::Zero(d);
  int i = 0;
  for (; i + 2 * lanes <= n; i += 2 * lanes) {
    s0 = hn::MulAdd(hn::LoadU(d, a + i), hn::LoadU(d, b + i), s0);
    s1 = hn::MulAdd(hn::LoadU(d, a + i + lanes), hn::LoadU(d, b + i + lanes), s1);
  }
  for (; i + lanes <= n; i += lanes) s0 = hn::MulAdd(hn::LoadU(d, a + i), hn::LoadU(d, b + i), s0);
  float s = hn::GetLane(hn::SumOfLanes(d, hn::Add(s0, s1)));
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

}  // namespace lumesse::ldtrain::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

namespace lumesse::ldtrain {

namespace {

// A tile of 32 features by 512 floats takes 64 KiB, so a task rereads a small block of columns.
constexpr int kChunk = 512;
constexpr int kTile = 32;

}  // namespace

std::vector<double> ridgeSolve(const int16_t* x, int rows, int features, float xScale, const float* y,
                               int outputs, double lambda, int threads) {
  std::vector<double> gram(static_cast<size_t>(features) * features, 0.0);
  std::vector<double> cross(static_cast<size_t>(features) * outputs, 0.0);
  std::vector<float> xt(static_cast<size_t>(features) * kChunk), yt(static_cast<size_t>(outputs) * kChunk);
  const int tiles = (features + kTile - 1) / kTile;
  std::vector<std::pair<int, int>> pairs;
  // The matrix is symmetric, so only tile pairs with j >= i are listed: 70 features make 3 tiles
  // and 6 pairs.
  for (int i = 0; i < tiles; ++i)
    for (int j = i; j < tiles; ++j) pairs.emplace_back(i, j);

  for (int start = 0; start < rows; start += kChunk) {
    const int m = std::min(kChunk, rows - start);
    // dot is given kChunk values even for a short last chunk: of 1000 rows the second chunk holds
    // 488, and without zeros the 24 old values behind them would be summed again.
    std::fill(xt.begin(), xt.end(), 0.0f);
    std::fill(yt.begin(), yt.end(), 0.0f);
    for (int r = 0; r < m; ++r) {
      const int16_t* row = x + static_cast<size_t>(start + r) * features;
      for (int f = 0; f < features; ++f) xt[static_cast<size_t>(f) * kChunk + r] = row[f] * xScale;
      for (int o = 0; o < outputs; ++o)
        yt[static_cast<size_t>(o) * kChunk + r] = y[static_cast<size_t>(start + r) * outputs + o];
    }
    // Task numbers below pairs.size() add to gram, the rest to cross; each entry belongs to one
    // task, so no lock is needed.
    parallelFor(static_cast<int>(pairs.size()) + tiles, threads, [&](int task, int) {
      if (task < static_cast<int>(pairs.size())) {
        const auto [ti, tj] = pairs[task];
        for (int i = ti * kTile; i < std::min(features, (ti + 1) * kTile); ++i)
          for (int j = std::max(i, tj * kTile); j < std::min(features, (tj + 1) * kTile); ++j)
            gram[static_cast<size_t>(i) * features + j] += HWY_NAMESPACE::dot(
                &xt[static_cast<size_t>(i) * kChunk], &xt[static_cast<size_t>(j) * kChunk], kChunk);
      } else {
        const int ti = task - static_cast<int>(pairs.size());
        for (int i = ti * kTile; i < std::min(features, (ti + 1) * kTile); ++i)
          for (int o = 0; o < outputs; ++o)
            cross[static_cast<size_t>(i) * outputs + o] += HWY_NAMESPACE::dot(
                &xt[static_cast<size_t>(i) * kChunk], &yt[static_cast<size_t>(o) * kChunk], kChunk);
      }
    });
  }
  // The sums so far lie on and above the diagonal, while the factorisation reads below it.
  for (int i = 0; i < features; ++i) {
    for (int j = 0; j < i; ++j)
      gram[static_cast<size_t>(i) * features + j] = gram[static_cast<size_t>(j) * features + i];
    gram[static_cast<size_t>(i) * features + i] += lambda;
  }

  // Cholesky G = L L^T in place (lower triangle), rows of the update spread over threads.
  const size_t n = features;
  for (size_t k = 0; k < n; ++k) {
    double diag = gram[k * n + k];
    for (size_t p = 0; p < k; ++p) diag -= gram[k * n + p] * gram[k * n + p];
    // The negated test also catches NaN. The throw happens on the calling thread; an exception
    // leaving a pool thread would end the program.
    if (!(diag > 0.0)) throw std::runtime_error("ridge system is not positive definite");
    const double l = std::sqrt(diag);
    gram[k * n + k] = l;
    const int rest = static_cast<int>(n - k - 1);
    const int block = 64;
    // Each row below k reads only itself and row k, both final left of column k, so blocks may run
    // in any order. 300 remaining rows make 5 blocks.
    parallelFor((rest + block - 1) / block, rest > 256 ? threads : 1, [&](int b, int) {
      for (size_t i = k + 1 + static_cast<size_t>(b) * block;
           i < std::min(n, k + 1 + (b + 1) * size_t(block)); ++i) {
        double s = gram[i * n + k];
        const double* ri = &gram[i * n];
        const double* rk = &gram[k * n];
        for (size_t p = 0; p < k; ++p) s -= ri[p] * rk[p];
        gram[i * n + k] = s / l;
      }
    });
  }
  // Forward and back substitution per output.
  std::vector<double> w(static_cast<size_t>(features) * outputs);
  parallelFor(outputs, threads, [&](int o, int) {
    std::vector<double> z(n);
    for (size_t i = 0; i < n; ++i) {
      double s = cross[i * outputs + o];
      for (size_t p = 0; p < i; ++p) s -= gram[i * n + p] * z[p];
      z[i] = s / gram[i * n + i];
    }
    // Solves L^T w = z from the last row up, reading L by columns because the upper half holds no
    // factor. Testing before decrementing lets the unsigned i stop after 0.
    for (size_t i = n; i-- > 0;) {
      double s = z[i];
      for (size_t p = i + 1; p < n; ++p) s -= gram[p * n + i] * w[p * outputs + o];
      w[i * outputs + o] = s / gram[i * n + i];
    }
  });
  return w;
}

}  // namespace lumesse::ldtrain

#include "Landmark_Tracker/Src_PoseOverall/similarity.h"

#include <cmath>
#include <cstddef>

#include "Landmark_Tracker/Src_PoseOverall/matrix.h"

namespace lumesse {

float Similarity::scale() const { return std::sqrt(a * a + b * b); }

namespace {

// Normal equations of the 2n x 4 system with rows [x, -y, 1, 0] and [y, x, 0, 1] against
// (u_0, v_0, u_1, ...), each entry summed over the rows in order; pair(i) gives {x, y, u, v}.
// Points whose spread is below this share of their squared size coincide to float precision; a
// fit onto coinciding targets is a collapse of the face, no transform.
constexpr double kMinRelativeSpread = 1e-10;

// Whether the points (x, y) of the pairs, or (u, v) with `targets`, are spread enough to fix a
// transform.
template <class Pair>
bool spread(int n, Pair pair, bool targets) {
  double mx = 0, my = 0, size = 0;
  for (int i = 0; i < n; ++i) {
    auto [x, y, u, v] = pair(i);
    if (targets) {
      x = u;
      y = v;
    }
    mx += x;
    my += y;
    size += double(x) * x + double(y) * y;
  }
  if (n < 2) return false;
  mx /= n;
  my /= n;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    auto [x, y, u, v] = pair(i);
    if (targets) {
      x = u;
      y = v;
    }
    sum += (x - mx) * (x - mx) + (y - my) * (y - my);
  }
  return sum > kMinRelativeSpread * size && std::isfinite(sum);
}

template <class Pair>
bool fitPairs(int n, Pair pair, Similarity& out) {
  if (!spread(n, pair, false) || !spread(n, pair, true)) return false;
  float normal[16] = {};
  float rhs[4] = {};
  for (int i = 0; i < n; ++i) {
    const auto [x, y, u, v] = pair(i);
    const float rows[2][4] = {{x, -y, 1.0f, 0.0f}, {y, x, 0.0f, 1.0f}};
    const float target[2] = {u, v};
    for (int k = 0; k < 2; ++k) {
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) normal[r * 4 + c] = std::fma(rows[k][r], rows[k][c], normal[r * 4 + c]);
        rhs[r] = std::fma(rows[k][r], target[k], rhs[r]);
      }
    }
  }
  if (!invertInPlace(normal, 4)) return false;
  float solution[4];
  multiply(normal, 4, 4, rhs, 1, solution);
  const Similarity fit{solution[0], solution[1], solution[2], solution[3]};
  const bool finite =
      std::isfinite(fit.a) && std::isfinite(fit.b) && std::isfinite(fit.tx) && std::isfinite(fit.ty);
  if (!finite || !(std::fma(fit.a, fit.a, fit.b * fit.b) > 0.0f)) return false;
  out = fit;
  return true;
}

struct Pair4 {
  float x, y, u, v;
};

}  // namespace

bool fitSimilarity(const float* u, const float* v, const float* x, const float* y, int n, Similarity& out) {
  return fitPairs(
      n,
      [&](int i) {
        return Pair4{x[i], y[i], u[i], v[i]};
      },
      out);
}

bool fitSimilarity(const VLPRX13PT_KEY_POINT_2D* targets, const VLPRX13PT_KEY_POINT_2D* sources, int n,
                   Similarity& out) {
  return fitPairs(
      n,
      [&](int i) {
        return Pair4{sources[i].x, sources[i].y, targets[i].x, targets[i].y};
      },
      out);
}

Similarity inverse(const Similarity& t) {
  const float s = 1.0f / std::fma(t.a, t.a, t.b * t.b);
  Similarity r;
  r.a = s * t.a;
  r.b = -(s * t.b);
  const float ax = t.a + t.tx;
  const float by = t.b + t.ty;
  r.tx = 1.0f - std::fma(r.a, ax, -(r.b * by));
  r.ty = -(ax * r.b + by * r.a);
  return r;
}

Similarity compose(const Similarity& t, const Similarity& t2) {
  Similarity r;
  r.tx = t.tx + (t.a * t2.tx - t.b * t2.ty);
  r.ty = t.ty + (t.b * t2.tx + t.a * t2.ty);
  r.a = t.a * t2.a - t.b * t2.b;
  r.b = t.a * t2.b + t2.a * t.b;
  return r;
}

void warpBilinear(const Similarity& t, uint8_t* dst, int dstHeight, int dstWidth, const uint8_t* src,
                  int srcHeight, int srcWidth) {
  const float maxX = static_cast<float>(srcWidth - 1);
  const float maxY = static_cast<float>(srcHeight - 1);
  for (int r = 0; r < dstHeight; ++r) {
    const float rowX = t.tx - static_cast<float>(r) * t.b;
    const float rowY = t.ty + static_cast<float>(r) * t.a;
    uint8_t* out = dst + static_cast<ptrdiff_t>(r) * dstWidth;
    for (int c = 0; c < dstWidth; ++c) {
      const float sx = rowX + static_cast<float>(c) * t.a;
      const float sy = static_cast<float>(c) * t.b + rowY;
      // Written so that a value that is not a number fails the test.
      if (!(sx >= 0.0f && sx < maxX && sy >= 0.0f && sy < maxY)) {
        out[c] = 0;
        continue;
      }
      out[c] = static_cast<uint8_t>(
          static_cast<int>(static_cast<double>(sampleBilinear(src, srcWidth, sx, sy)) + 0.5));
    }
  }
}

}  // namespace lumesse

#include "Landmark_Tracker/Src_PoseOverall/similarity.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "Landmark_Tracker/Src_PoseOverall/matrix.h"
#include "common/rounding.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Pixels of destination row r for columns [c0, c0 + count) into out[0..]: the rounded bilinear value where
// the four neighbours exist and 0 elsewhere; count at most kWarpChunk. Returns the columns done,
// whole vectors only. Coordinates and weights are vector lanes. The four neighbours of each pixel
// are read one by one into a word, for the whole row before any word is loaded again, so that the
// loads never wait on those stores (scattered reads as gathers are slower still).
constexpr int kWarpChunk = 256;

int warpRowVector(const Similarity& t, int r, int c0, int count, const uint8_t* src, int srcHeight,
                  int srcWidth, uint8_t* out) {
  const hn::ScalableTag<float> df;
  const hn::RebindToSigned<decltype(df)> di;
  const hn::RebindToUnsigned<decltype(df)> du;
  const hn::Rebind<uint8_t, decltype(di)> d8;
  const int lanes = static_cast<int>(hn::Lanes(df));
  const int done = count / lanes * lanes;
  HWY_ALIGN int32_t offsets[kWarpChunk];
  HWY_ALIGN uint32_t words[kWarpChunk];
  const auto rowX = hn::Set(df, t.tx - static_cast<float>(r) * t.b);
  const auto rowY = hn::Set(df, t.ty + static_cast<float>(r) * t.a);
  const auto a = hn::Set(df, t.a), b = hn::Set(df, t.b), zero = hn::Zero(df), one = hn::Set(df, 1.0f);
  const auto maxX = hn::Set(df, static_cast<float>(srcWidth - 1));
  const auto maxY = hn::Set(df, static_cast<float>(srcHeight - 1));
  const auto iota = hn::Iota(di, 0);
  // The source position of columns c0 + c .. c0 + c + lanes - 1, zero outside, and where it is
  // inside.
  auto position = [&](int c, auto& x, auto& y) {
    const auto column = hn::ConvertTo(df, hn::Add(iota, hn::Set(di, c0 + c)));
    const auto sx = hn::Add(rowX, hn::Mul(column, a));
    const auto sy = hn::Add(hn::Mul(column, b), rowY);
    const auto inside =
        hn::And(hn::And(hn::Ge(sx, zero), hn::Lt(sx, maxX)), hn::And(hn::Ge(sy, zero), hn::Lt(sy, maxY)));
    x = hn::IfThenElseZero(inside, sx);
    y = hn::IfThenElseZero(inside, sy);
    return hn::RebindMask(di, inside);
  };
  const auto stride = hn::Set(di, srcWidth);
  for (int c = 0; c < done; c += lanes) {
    hn::Vec<decltype(df)> x, y;
    const auto inside = position(c, x, y);
    // Outside pixels read the first two rows' first two bytes, which always exist.
    const auto offset = hn::Add(hn::Mul(hn::ConvertTo(di, y), stride), hn::ConvertTo(di, x));
    hn::Store(hn::IfThenElseZero(inside, offset), di, offsets + c);
  }
  static_assert(std::endian::native == std::endian::little, "a pixel pair read as 16 bits");
  for (int c = 0; c < done; ++c) {
    uint16_t top, bottom;
    std::memcpy(&top, src + offsets[c], 2);
    std::memcpy(&bottom, src + offsets[c] + srcWidth, 2);
    words[c] = top | uint32_t{bottom} << 16;
  }
  const auto half = hn::Set(df, 0.5f);
  const auto one32 = hn::Set(di, 1);
  const auto byteMask = hn::Set(du, 0xFFu);
  for (int c = 0; c < done; c += lanes) {
    hn::Vec<decltype(df)> x, y;
    const auto inside = position(c, x, y);
    const auto w = hn::Load(du, words + c);
    auto byteAt = [&](int shift) {
      return hn::ConvertTo(df, hn::BitCast(di, hn::And(hn::ShiftRightSame(w, shift), byteMask)));
    };
    const auto fx = hn::Sub(x, hn::ConvertTo(df, hn::ConvertTo(di, x)));
    const auto fy = hn::Sub(y, hn::ConvertTo(df, hn::ConvertTo(di, y)));
    const auto gx = hn::Sub(one, fx);
    const auto top = hn::MulAdd(byteAt(0), gx, hn::Mul(byteAt(8), fx));
    const auto bottom = hn::MulAdd(byteAt(16), gx, hn::Mul(byteAt(24), fx));
    const auto v = hn::MulAdd(hn::Sub(one, fy), top, hn::Mul(bottom, fy));
    // The integer part of v + 0.5 (v >= 0): its integer part, one more when its fraction (exact
    // in float) is at least one half.
    const auto whole = hn::ConvertTo(di, v);
    const auto up = hn::RebindMask(di, hn::Ge(hn::Sub(v, hn::ConvertTo(df, whole)), half));
    const auto rounded = hn::IfThenElse(up, hn::Add(whole, one32), whole);
    hn::StoreU(hn::DemoteTo(d8, hn::IfThenElseZero(inside, rounded)), d8, out + c);
  }
  return done;
}

}  // namespace lumesse::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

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
  // The trackers map points back through the inverse too: a scale too small to have one (zero
  // included) fixes no transform.
  const Similarity back = inverse(fit);
  auto finite = [](const Similarity& t) {
    return std::isfinite(t.a) && std::isfinite(t.b) && std::isfinite(t.tx) && std::isfinite(t.ty);
  };
  if (!finite(fit) || !finite(back)) return false;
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

namespace detail {

uint8_t warpPixel(const Similarity& t, int r, int c, const uint8_t* src, int srcHeight, int srcWidth) {
  const float sx = (t.tx - static_cast<float>(r) * t.b) + static_cast<float>(c) * t.a;
  const float sy = static_cast<float>(c) * t.b + (t.ty + static_cast<float>(r) * t.a);
  // Written so that a value that is not a number fails the test; the limits in 64 bits, so that a
  // size of the least int is no overflow.
  const auto limit = [](int size) { return static_cast<float>(int64_t{size} - 1); };
  if (!(sx >= 0.0f && sx < limit(srcWidth) && sy >= 0.0f && sy < limit(srcHeight))) return 0;
  return static_cast<uint8_t>(addHalfTruncate(sampleBilinear(src, srcWidth, sx, sy)));
}

}  // namespace detail

void warpBilinear(const Similarity& t, uint8_t* dst, int dstHeight, int dstWidth, const uint8_t* src,
                  int srcHeight, int srcWidth) {
  // The vector rows need a source of two rows and two columns and offsets that an int holds.
  const bool vectors =
      srcWidth >= 2 && srcHeight >= 2 && static_cast<int64_t>(srcWidth) * srcHeight < (int64_t{1} << 30);
  for (int r = 0; r < dstHeight; ++r) {
    uint8_t* out = dst + static_cast<ptrdiff_t>(r) * dstWidth;
    // Steps by the chunk done, so that a row up to the largest int ends without overflow.
    for (int c0 = 0, count = 0; c0 < dstWidth; c0 += count) {
      count = std::min(HWY_NAMESPACE::kWarpChunk, dstWidth - c0);
      const int done =
          vectors ? HWY_NAMESPACE::warpRowVector(t, r, c0, count, src, srcHeight, srcWidth, out + c0) : 0;
      for (int c = c0 + done; c < c0 + count; ++c)
        out[c] = detail::warpPixel(t, r, c, src, srcHeight, srcWidth);
    }
  }
}

}  // namespace lumesse

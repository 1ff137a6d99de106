#include "beauty/skin/box_mean.h"

#include <hwy/highway.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "beauty/skin/skin_kernels.h"

namespace lumesse {
namespace {

// floor(t / n) as (t * multiplier) >> (16 + shift) in 16-bit lanes, for every t up to the largest
// window sum plus half a divisor. Exact where t * (multiplier * n - 2^(16 + shift)) < 2^(16 + shift).
struct Divider {
  int n;
  uint16_t half, multiplier;
  int shift;
};

bool makeDivider(int n, Divider& d) {
  const uint64_t largest = 255u * static_cast<uint64_t>(n) + (n - 1) / 2;
  if (largest > 0xFFFF) return false;
  for (int shift = 0; shift < 16; ++shift) {
    const uint64_t power = uint64_t{1} << (16 + shift);
    const uint64_t multiplier = (power + n - 1) / n;
    if (multiplier > 0xFFFF) break;
    if (largest * (multiplier * n - power) < power) {
      d = {n, static_cast<uint16_t>((n - 1) / 2), static_cast<uint16_t>(multiplier), shift};
      return true;
    }
  }
  return false;
}

// Mirror without repeating the edge: -1 reads 1, n reads n - 2; a single pixel reads itself.
int mirror101(int p, int n) {
  if (n == 1) return 0;
  while (p < 0 || p >= n) p = p < 0 ? -p : 2 * n - 2 - p;
  return p;
}

}  // namespace
}  // namespace lumesse

HWY_BEFORE_NAMESPACE();
namespace lumesse {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D16 = hn::ScalableTag<uint16_t>;

// sums[i] += add[i] (- sub[i]): the column sums follow the window down one row.
template <bool kSubtract>
int slideColumnsVector(uint16_t* sums, const uint8_t* add, const uint8_t* sub, int n) {
  const D16 d16;
  const hn::Rebind<uint8_t, D16> d8;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    auto s = hn::Add(hn::LoadU(d16, sums + i), hn::PromoteTo(d16, hn::LoadU(d8, add + i)));
    if constexpr (kSubtract) s = hn::Sub(s, hn::PromoteTo(d16, hn::LoadU(d8, sub + i)));
    hn::StoreU(s, d16, sums + i);
  }
  return i;
}

// out[x] = the rounded mean of sums[x .. x + K - 1], the window's width known when compiled so
// that its sum is laid out whole.
template <int K>
int windowMeansOf(const uint16_t* sums, const Divider& div, uint8_t* out, int n) {
  const D16 d16;
  const hn::RebindToSigned<D16> di16;
  const hn::Rebind<uint8_t, D16> d8;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  const auto half = hn::Set(d16, div.half), multiplier = hn::Set(d16, div.multiplier);
  int x = 0;
  for (; x + lanes <= n; x += lanes) {
    // Four running sums, so that the additions do not wait on one another.
    const uint16_t* s = sums + x;
    auto a0 = hn::Add(hn::LoadU(d16, s), half), a1 = hn::Zero(d16), a2 = hn::Zero(d16), a3 = hn::Zero(d16);
    int t = 1;
    for (; t + 3 < K; t += 4) {
      a1 = hn::Add(a1, hn::LoadU(d16, s + t));
      a2 = hn::Add(a2, hn::LoadU(d16, s + t + 1));
      a3 = hn::Add(a3, hn::LoadU(d16, s + t + 2));
      a0 = hn::Add(a0, hn::LoadU(d16, s + t + 3));
    }
    for (; t < K; ++t) a1 = hn::Add(a1, hn::LoadU(d16, s + t));
    const auto acc = hn::Add(hn::Add(a0, a1), hn::Add(a2, a3));
    const auto q = hn::ShiftRightSame(hn::MulHigh(acc, multiplier), div.shift);
    hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, q)), d8, out + x);
  }
  return x;
}

// The widths whose sums fit 16 bits (up to 15), indexed by k / 2; any other is left to the plain
// loop.
using WindowMeans = int (*)(const uint16_t*, const Divider&, uint8_t*, int);
constexpr WindowMeans kWindowMeans[] = {nullptr,           windowMeansOf<3>, windowMeansOf<5>,
                                        windowMeansOf<7>,  windowMeansOf<9>, windowMeansOf<11>,
                                        windowMeansOf<13>, windowMeansOf<15>};

int windowMeansVector(const uint16_t* sums, int k, const Divider& div, uint8_t* out, int n) {
  const bool fixed = k % 2 == 1 && k >= 3 && k / 2 < static_cast<int>(std::size(kWindowMeans));
  return fixed ? kWindowMeans[k / 2](sums, div, out, n) : 0;
}

}  // namespace HWY_NAMESPACE
}  // namespace lumesse
HWY_AFTER_NAMESPACE();

namespace lumesse {
namespace {

template <bool kSubtract>
void slideColumns(uint16_t* sums, const uint8_t* add, const uint8_t* sub, int n) {
  for (int i = HWY_NAMESPACE::slideColumnsVector<kSubtract>(sums, add, sub, n); i < n; ++i) {
    sums[i] = static_cast<uint16_t>(sums[i] + add[i] - (kSubtract ? sub[i] : 0));
  }
}

void windowMeans(const uint16_t* sums, int k, const Divider& div, uint8_t* out, int n) {
  for (int x = HWY_NAMESPACE::windowMeansVector(sums, k, div, out, n); x < n; ++x) {
    int s = 0;
    for (int t = 0; t < k; ++t) s += sums[x + t];
    out[x] = static_cast<uint8_t>((s + div.half) / div.n);
  }
}

// The sliding sums: column sums followed down the rows, window means across them. sums[j] holds the
// window's column sum of plane column first + j. The columns that the plane has are slid down row by
// row; those beyond its edges are the mirrored columns' sums. Output row y goes to out(y), then
// done(y) is called.
template <class Row, class Out, class Done>
void slidingMeans(const Row& planeRow, int width, int height, int x0, int y0, int w, int h, int k,
                  const Divider& div, const Out& out, const Done& done) {
  const int r = k / 2, first = x0 - r, count = w + 2 * r;
  const int inLow = std::max(first, 0), inHigh = std::min(x0 + w + r, width);
  const int span = inHigh - inLow, offset = inLow - first;
  std::vector<uint16_t> sums(static_cast<size_t>(count), 0);
  std::vector<int> mirrored;  // (j, source j) of the columns beyond the plane's edges
  for (int j = 0; j < count; ++j) {
    if (j < offset || j >= offset + span) {
      mirrored.push_back(j);
      mirrored.push_back(mirror101(first + j, width) - first);
    }
  }
  auto row = [&](int y) { return planeRow(mirror101(y, height)) + inLow; };
  uint16_t* inside = sums.data() + offset;
  for (int y = y0 - r; y <= y0 + r; ++y) slideColumns<false>(inside, row(y), nullptr, span);
  for (int y = 0; y < h; ++y) {
    if (y > 0) slideColumns<true>(inside, row(y0 + y + r), row(y0 + y - 1 - r), span);
    // The row that the next step adds is asked of memory now, while this row's means are made.
    if (y + 1 < h) prefetchRow(row(y0 + y + 1 + r), span);
    for (size_t m = 0; m < mirrored.size(); m += 2) sums[mirrored[m]] = sums[mirrored[m + 1]];
    windowMeans(sums.data(), k, div, out(y), w);
    done(y);
  }
}

// The fast path's divider, or false for windows it cannot take: even ones, and those whose sums
// leave 16 bits (OpenCV's blur, whose bytes these are, takes them).
bool fastDivider(int k, Divider& div) { return k % 2 == 1 && makeDivider(k * k, div); }

}  // namespace

void boxMeanRows(const PlaneRow& row, int width, int height, int x0, int y0, int w, int h, int k,
                 const MeansSink& sink) {
  if (w < 1 || h < 1) return;
  Divider div{};
  if (k > 1 && !fastDivider(k, div)) {
    // The part of the plane that the windows reach, copied for OpenCV's blur: where it stops short of
    // the plane's edges the windows do not pass it, and at those edges it mirrors as the plane does.
    const int r = k / 2;
    const int left = std::max(x0 - r, 0), right = std::min(x0 + w + r, width);
    const int top = std::max(y0 - r, 0), bottom = std::min(y0 + h + r, height);
    cv::Mat part(bottom - top, right - left, CV_8UC1), out(h, w, CV_8UC1);
    for (int y = top; y < bottom; ++y) std::memcpy(part.ptr(y - top), row(y) + left, part.cols);
    cv::blur(part(cv::Rect(x0 - left, y0 - top, w, h)), out, cv::Size(k, k), cv::Point(-1, -1),
             cv::BORDER_REFLECT_101);
    for (int y = 0; y < h; ++y) sink(y, out.ptr(y));
    return;
  }
  if (k == 1) {
    for (int y = 0; y < h; ++y) sink(y, row(y0 + y) + x0);
    return;
  }
  std::vector<uint8_t> means(static_cast<size_t>(w));
  slidingMeans(
      row, width, height, x0, y0, w, h, k, div, [&](int) { return means.data(); },
      [&](int y) { sink(y, means.data()); });
}

}  // namespace lumesse

#include "beauty/skin/upscale.h"

#include <hwy/highway.h>

#include <cstdint>
#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace lumesse {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using D8 = hn::FixedTag<uint8_t, 16>;

// Floor average of unsigned bytes: the rounding average less the carried-out half.
template <class V>
HWY_INLINE V floorAverage(V a, V b) {
  const D8 d;
  return hn::Sub(hn::AverageRound(a, b), hn::And(hn::Xor(a, b), hn::Set(d, 1)));
}

// Expands 16 source pixels starting at s (reading s[0..16]) into 32*n destination bytes.
template <int n>
HWY_INLINE void expandBlock(const uint8_t* s, uint8_t* out) {
  const D8 d;
  const auto a = hn::LoadU(d, s);
  const auto m = floorAverage(a, hn::LoadU(d, s + 1));
  if constexpr (n == 1) {
    hn::StoreInterleaved2(a, m, d, out);
  } else if constexpr (n == 2) {
    hn::StoreInterleaved4(a, a, m, m, d, out);
  } else {
    // Each byte doubled into a 16-bit lane, then lanes stored as a, a, m, m.
    const hn::FixedTag<uint16_t, 8> d16;
    const auto aLo = hn::BitCast(d16, hn::InterleaveLower(d, a, a));
    const auto aHi = hn::BitCast(d16, hn::InterleaveUpper(d, a, a));
    const auto mLo = hn::BitCast(d16, hn::InterleaveLower(d, m, m));
    const auto mHi = hn::BitCast(d16, hn::InterleaveUpper(d, m, m));
    uint16_t* o16 = reinterpret_cast<uint16_t*>(out);
    hn::StoreInterleaved4(aLo, aLo, mLo, mLo, d16, o16);
    hn::StoreInterleaved4(aHi, aHi, mHi, mHi, d16, o16 + 32);
  }
}

// Returns the number of leading source pixels done with vectors; never reads s[cols] or beyond.
template <int n>
int expandRowVector(const uint8_t* s, int cols, uint8_t* out) {
  int c = 0;
  for (; c + 16 < cols; c += 16) expandBlock<n>(s + c, out + 2 * n * c);
  return c;
}

int averageRowsVector(const uint8_t* a, const uint8_t* b, int len, uint8_t* out) {
  const D8 d;
  int i = 0;
  for (; i + 16 <= len; i += 16)
    hn::StoreU(floorAverage(hn::LoadU(d, a + i), hn::LoadU(d, b + i)), d, out + i);
  return i;
}

}  // namespace HWY_NAMESPACE
}  // namespace lumesse
HWY_AFTER_NAMESPACE();

namespace lumesse {
namespace {

inline uint8_t floorAverage(int a, int b) { return static_cast<uint8_t>((a + b) >> 1); }

// Source pixels [c, cols) of one row into their 2n-byte groups; the last group repeats.
template <int n>
void expandRowTail(const uint8_t* s, int c, int cols, uint8_t* out) {
  for (; c < cols; ++c) {
    const uint8_t a = s[c];
    const uint8_t m = c + 1 < cols ? floorAverage(a, s[c + 1]) : a;
    std::memset(out + 2 * n * c, a, n);
    std::memset(out + 2 * n * c + n, m, n);
  }
}

template <int F, bool kVector>
void upscaleBiNN(const cv::Mat& src, cv::Mat& dst) {
  constexpr int n = F / 2;
  const int rows = src.rows, cols = src.cols;
  if (rows <= 0 || cols <= 0) return;
  // Only the plane these writes fit: one continuous byte plane of F rows and columns a source pixel.
  if (dst.rows != F * rows || dst.cols != F * cols || dst.type() != CV_8UC1 || !dst.isContinuous()) return;
  const int rowBytes = F * cols;
  uint8_t* out = dst.data;
  auto row = [&](int y) { return out + static_cast<size_t>(y) * rowBytes; };
  // Even grid rows.
  for (int r = 0; r < rows; ++r) {
    const uint8_t* s = src.ptr<uint8_t>(r);
    int c = 0;
    if constexpr (kVector) c = HWY_NAMESPACE::expandRowVector<n>(s, cols, row(2 * n * r));
    expandRowTail<n>(s, c, cols, row(2 * n * r));
  }
  // Odd grid rows: averages of the even rows around them; the last repeats.
  for (int r = 0; r + 1 < rows; ++r) {
    const uint8_t* a = row(2 * n * r);
    const uint8_t* b = row(2 * n * (r + 1));
    uint8_t* o = row(n * (2 * r + 1));
    int i = 0;
    if constexpr (kVector) i = HWY_NAMESPACE::averageRowsVector(a, b, rowBytes, o);
    for (; i < rowBytes; ++i) o[i] = floorAverage(a[i], b[i]);
  }
  std::memcpy(row(n * (2 * rows - 1)), row(n * (2 * rows - 2)), rowBytes);
  // Each grid row as an n-row block.
  for (int g = 0; g < 2 * rows; ++g) {
    for (int k = 1; k < n; ++k) std::memcpy(row(n * g + k), row(n * g), rowBytes);
  }
}

template <int F>
void upscaleDispatch(const cv::Mat& src, cv::Mat& dst) {
  const bool large = src.cols >= 16 && src.rows >= 4 && dst.cols >= 16 * F && dst.rows >= 4 * F;
  if (large) {
    upscaleBiNN<F, true>(src, dst);
  } else {
    upscaleBiNN<F, false>(src, dst);
  }
}

}  // namespace

void upscaleMaskInto(const cv::Mat& src, int factor, cv::Mat& dst) {
  const int h = src.rows * factor, w = src.cols * factor;
  if (h <= 0 || w <= 0 || dst.rows < h || dst.cols < w) return;
  cv::Mat core;
  const bool direct = dst.rows == h && dst.cols == w && dst.isContinuous();
  if (!direct) core.create(h, w, CV_8UC1);
  cv::Mat& target = direct ? dst : core;
  switch (factor) {
    case 2:
      upscaleDispatch<2>(src, target);
      break;
    case 4:
      upscaleDispatch<4>(src, target);
      break;
    case 8:
      upscaleDispatch<8>(src, target);
      break;
    default:
      return;
  }
  if (direct) return;
  core.copyTo(dst(cv::Rect(0, 0, w, h)));
  for (int y = 0; y < dst.rows; ++y) {
    uint8_t* r = dst.ptr<uint8_t>(y);
    if (y >= h) std::memcpy(r, dst.ptr<uint8_t>(h - 1), w);
    std::memset(r + w, r[w - 1], dst.cols - w);
  }
}

}  // namespace lumesse

extern "C" {
void upscale_BiNN_x4x1(const cv::Mat& src, cv::Mat& dst) { lumesse::upscaleDispatch<2>(src, dst); }
void upscale_BiNN_x4x4(const cv::Mat& src, cv::Mat& dst) { lumesse::upscaleDispatch<4>(src, dst); }
void upscale_BiNN_x4x16(const cv::Mat& src, cv::Mat& dst) { lumesse::upscaleDispatch<8>(src, dst); }
void upscale_BiNN_x4x1_C(const cv::Mat& src, cv::Mat& dst) { lumesse::upscaleBiNN<2, false>(src, dst); }
void upscale_BiNN_x4x4_C(const cv::Mat& src, cv::Mat& dst) { lumesse::upscaleBiNN<4, false>(src, dst); }
void upscale_BiNN_x4x16_C(const cv::Mat& src, cv::Mat& dst) { lumesse::upscaleBiNN<8, false>(src, dst); }
}

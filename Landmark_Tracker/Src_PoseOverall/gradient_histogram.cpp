#include "Landmark_Tracker/Src_PoseOverall/gradient_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "Landmark_Tracker/Src_PoseOverall/gradient_image.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// out[j] = weight[j] x magnitude[j] as 32-bit products, j < n.
void weightRow(const uint16_t* weight, const uint16_t* magnitude, int n, uint32_t* out) {
  const hn::ScalableTag<uint32_t> d32;
  const hn::Rebind<uint16_t, decltype(d32)> d16;
  const int lanes = static_cast<int>(hn::Lanes(d32));
  int j = 0;
  for (; j + lanes <= n; j += lanes) {
    const auto w = hn::PromoteTo(d32, hn::LoadU(d16, weight + j));
    const auto m = hn::PromoteTo(d32, hn::LoadU(d16, magnitude + j));
    hn::StoreU(hn::Mul(w, m), d32, out + j);
  }
  for (; j < n; ++j) out[j] = static_cast<uint32_t>(weight[j]) * magnitude[j];
}

}  // namespace lumesse::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

namespace lumesse {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMinSquaredLength = 1e-5;  // floor of a descriptor's squared length
constexpr double kClipShare = 0.2;          // values are clipped at this share of the length

template <class T>
std::unique_ptr<T[]> allocate(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// Unit length, then every value clipped at 0.2 of that length, then unit length again; the squared
// length is kept up to date by the clipping rather than summed twice. Up to four descriptors at
// once: their sums of squares are independent chains, each still accumulated in index order.
constexpr int kBatch = 4;

void normaliseBatch(float* const* ds, int count, int length) {
  float s[kBatch] = {};
  if (count == kBatch) {
    // Four chains in registers.
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    const float *d0 = ds[0], *d1 = ds[1], *d2 = ds[2], *d3 = ds[3];
    for (int i = 0; i < length; ++i) {
      s0 = std::fma(d0[i], d0[i], s0);
      s1 = std::fma(d1[i], d1[i], s1);
      s2 = std::fma(d2[i], d2[i], s2);
      s3 = std::fma(d3[i], d3[i], s3);
    }
    s[0] = s0;
    s[1] = s1;
    s[2] = s2;
    s[3] = s3;
  } else {
    for (int b = 0; b < count; ++b) {
      float sb = 0.0f;
      for (int i = 0; i < length; ++i) sb = std::fma(ds[b][i], ds[b][i], sb);
      s[b] = sb;
    }
  }
  for (int b = 0; b < count; ++b) {
    float* d = ds[b];
    if (static_cast<double>(s[b]) < kMinSquaredLength) s[b] = static_cast<float>(kMinSquaredLength);
    const float t = static_cast<float>(static_cast<double>(std::sqrt(s[b])) * kClipShare);
    // The values above t as bits (a compare the compiler can vector), then their corrections in
    // index order.
    float sum = s[b];
    for (int base = 0; base < length; base += 64) {
      const int end = std::min(length, base + 64);
      uint64_t above = 0;
      for (int i = base; i < end; ++i) above |= static_cast<uint64_t>(d[i] > t) << (i - base);
      for (; above != 0; above &= above - 1) {
        const float v = d[base + std::countr_zero(above)];
        sum = sum + std::fma(t, t, -(v * v));
      }
    }
    for (int i = 0; i < length; ++i) d[i] = d[i] > t ? t : d[i];
    double q = sum;
    if (q < kMinSquaredLength) q = static_cast<float>(kMinSquaredLength);
    const float factor = static_cast<float>(1.0 / std::sqrt(q));
    for (int i = 0; i < length; ++i) d[i] *= factor;
  }
}

}  // namespace

float gaussian2D(float x, float y, float sigma) {
  const float r2 = x * x + y * y;
  const double s = sigma;
  return static_cast<float>(std::exp(-static_cast<double>(r2) / (2.0 * s * s)) * (1.0 / (2.0 * kPi * s * s)));
}

void gaussianTable(uint16_t* table, unsigned n, float sigma) {
  const float c = static_cast<float>(n >> 1) - 0.5f;
  for (unsigned i = 0; i < n; ++i) {
    for (unsigned j = 0; j < n; ++j) {
      const float v = gaussian2D(static_cast<float>(j) - c, static_cast<float>(i) - c, sigma);
      table[i * n + j] =
          static_cast<uint16_t>(static_cast<int>(static_cast<double>(v * 1024.0f * 1024.0f) + 0.5));
    }
  }
}

uint16_t gradientMagnitude(int gx, int gy) {
  const float squared = static_cast<float>(gx * gx + gy * gy);
  return static_cast<uint16_t>(static_cast<int>(std::sqrt(static_cast<double>(squared)) + 0.5));
}

int binByAngle(int gx, int gy) {
  float angle = static_cast<float>(std::atan2(static_cast<double>(gy), static_cast<double>(gx)));
  if (angle < 0.0f) angle = static_cast<float>(static_cast<double>(angle) + 2.0 * kPi);
  return static_cast<int>(static_cast<double>(angle * 4.0f) * (1.0 / kPi));
}

int gradientBin(int gx, int gy) {
  // Sectors [45k, 45(k + 1)) degrees. A gradient on a diagonal belongs to the sector it opens in
  // the upper half and to the one it closes in the lower half, as the rounding of the angle has it.
  if (gy >= 0) {
    if (gx > 0) return gy < gx ? 0 : 1;
    if (gy == 0) return gx == 0 ? 0 : 4;
    return -gx < gy ? 2 : 3;
  }
  if (gx < 0) return gy >= gx ? 4 : 5;
  return gx <= -gy ? 6 : 7;
}

template <int kWindow>
bool GradientHistogram<kWindow>::init(int width, int height) {
  release();
  if (width < kWindow || height < kWindow) return false;
  const size_t pixels = static_cast<size_t>(width) * height;
  magnitude_ = allocate<uint16_t>(pixels);
  bins_ = allocate<uint8_t>(pixels);
  gx_ = allocate<int16_t>(pixels);
  gy_ = allocate<int16_t>(pixels);
  cache_ = allocate<float>(pixels * kLength);
  cached_ = allocate<uint8_t>(pixels);
  if (!magnitude_ || !bins_ || !gx_ || !gy_ || !cache_ || !cached_) {
    release();
    return false;
  }
  gaussianTable(weights_, kWindow, kSigma);
  for (int i = 0; i < kWindow; ++i)
    for (int j = 0; j < kWindow; ++j)
      slots_[i * kWindow + j] =
          static_cast<uint8_t>((j / kCellSize) * kCells * kBins + (i / kCellSize) * kBins);
  width_ = width;
  height_ = height;
  return true;
}

template <int kWindow>
void GradientHistogram<kWindow>::release() {
  magnitude_.reset();
  bins_.reset();
  gx_.reset();
  gy_.reset();
  cache_.reset();
  cached_.reset();
  width_ = height_ = 0;
  hasSource_ = false;
}

template <int kWindow>
bool GradientHistogram<kWindow>::setSource(const uint8_t* image, int width, int height) {
  hasSource_ = false;
  if (width_ == 0 || width != width_ || height != height_ || image == nullptr) return false;
  const size_t pixels = static_cast<size_t>(width) * height;
  gradient5x5(image, width, height, GradientAxis::kX, gx_.get());
  gradient5x5(image, width, height, GradientAxis::kY, gy_.get());
  for (size_t i = 0; i < pixels; ++i) {
    const int gx = gx_[i], gy = gy_[i];
    magnitude_[i] = gradientMagnitude(gx, gy);
    bins_[i] = static_cast<uint8_t>(gradientBin(gx, gy));
  }
  std::memset(cached_.get(), 0, pixels);
  hasSource_ = true;
  return true;
}

template <int kWindow>
void GradientHistogram<kWindow>::sums(int cx, int cy, float* out) const {
  // The weighted magnitudes of the window row by row (vector products), then each pixel adds its
  // value to one bin of one cell. The sums are integers, so four interleaved copies (which keep
  // successive pixels of one bin from waiting on each other) add up to exactly the plain sums.
  constexpr int kCopies = 4;
  uint32_t weighted[kWindow * kWindow];
  for (int i = 0; i < kWindow; ++i) {
    const size_t row = static_cast<size_t>(cy - kLow + i) * width_ + (cx - kLow);
    HWY_NAMESPACE::weightRow(weights_ + i * kWindow, magnitude_.get() + row, kWindow, weighted + i * kWindow);
  }
  uint32_t sums[kCopies][kLength] = {};
  for (int i = 0; i < kWindow; ++i) {
    const uint8_t* slot = slots_ + i * kWindow;
    const uint8_t* bin = bins_.get() + static_cast<size_t>(cy - kLow + i) * width_ + (cx - kLow);
    const uint32_t* w = weighted + i * kWindow;
    for (int j = 0; j < kWindow; ++j) sums[j % kCopies][slot[j] + bin[j]] += w[j];
  }
  for (int k = 0; k < kLength; ++k)
    out[k] = static_cast<float>(sums[0][k] + sums[1][k] + sums[2][k] + sums[3][k]);
  static_assert(kCellSize * kCellSize * 2597u * 8294u < 0xFFFFFFFFu, "cell sums fit 32 bits");
}

template <int kWindow>
int GradientHistogram<kWindow>::pixelOf(float x, float y) const {
  // Clamped before the conversion, so that no position (nor a value that is not a number) can
  // reach an index outside the patch.
  auto clampIndex = [](float v, int size) {
    const int high = size - kWindow + kLow;
    if (!(v >= static_cast<float>(kLow))) return kLow;
    if (v >= static_cast<float>(high + 1)) return high;
    return static_cast<int>(v);
  };
  return clampIndex(y, height_) * width_ + clampIndex(x, width_);
}

template <int kWindow>
void GradientHistogram<kWindow>::ensure(const int* pixels, int count) {
  int pending[kBatch];
  float* blocks[kBatch];
  int n = 0;
  auto flush = [&] {
    normaliseBatch(blocks, n, kLength);
    for (int b = 0; b < n; ++b) cached_[pending[b]] = 1;
    n = 0;
  };
  for (int i = 0; i < count; ++i) {
    const int pixel = pixels[i];
    if (cached_[pixel]) continue;
    bool queued = false;
    for (int b = 0; b < n; ++b) queued = queued || pending[b] == pixel;
    if (queued) continue;
    pending[n] = pixel;
    blocks[n] = cache_.get() + static_cast<size_t>(pixel) * kLength;
    sums(pixel % width_, pixel / width_, blocks[n]);
    if (++n == kBatch) flush();
  }
  if (n > 0) flush();
}

template <int kWindow>
const float* GradientHistogram<kWindow>::at(float x, float y) {
  static const float kZeros[kLength] = {};
  if (!hasSource_) return kZeros;
  const int pixel = pixelOf(x, y);
  ensure(&pixel, 1);
  return cache_.get() + static_cast<size_t>(pixel) * kLength;
}

template <int kWindow>
void GradientHistogram<kWindow>::prepare(const VLPRX13PT_KEY_POINT_2D* points, int count) {
  if (!hasSource_) return;
  int pixels[64];
  for (int start = 0; start < count; start += 64) {
    const int n = std::min(64, count - start);
    for (int i = 0; i < n; ++i) pixels[i] = pixelOf(points[start + i].x, points[start + i].y);
    ensure(pixels, n);
  }
}

template <int kWindow>
void GradientHistogram<kWindow>::integer(const VLPRX13PT_KEY_POINT_2D* points, int count, float* out) {
  prepare(points, count);
  for (int i = 0; i < count; ++i)
    std::memcpy(out + i * kLength, at(points[i].x, points[i].y), sizeof(float) * kLength);
}

template <int kWindow>
void GradientHistogram<kWindow>::interpolated(const VLPRX13PT_KEY_POINT_2D* points, int count, float* out) {
  // The four neighbours of every point first, so that new ones are computed together.
  for (int start = 0; start < count; start += 16) {
    VLPRX13PT_KEY_POINT_2D corners[64];
    const int n = std::min(16, count - start);
    for (int i = 0; i < n; ++i) {
      const float x = points[start + i].x, y = points[start + i].y;
      const float x0 = std::trunc(x), y0 = std::trunc(y);
      const float x1 = x - x0 < 0.0f ? x0 : std::trunc(x + 1.0f);
      const float y1 = y - y0 < 0.0f ? y0 : std::trunc(y + 1.0f);
      corners[4 * i] = {x0, y0};
      corners[4 * i + 1] = {x1, y0};
      corners[4 * i + 2] = {x0, y1};
      corners[4 * i + 3] = {x1, y1};
    }
    prepare(corners, 4 * n);
  }
  for (int i = 0; i < count; ++i) {
    const float x = points[i].x, y = points[i].y;
    const float x0 = std::trunc(x), y0 = std::trunc(y);
    const float x1 = x - x0 < 0.0f ? x0 : std::trunc(x + 1.0f);
    const float y1 = y - y0 < 0.0f ? y0 : std::trunc(y + 1.0f);
    const float* d00 = at(x0, y0);
    const float* d10 = at(x1, y0);
    const float* d01 = at(x0, y1);
    const float* d11 = at(x1, y1);
    const float fx = x - x0, fy = y - y0;
    float* o = out + i * kLength;
    for (int k = 0; k < kLength; ++k) {
      const float cross = ((d11[k] - (d10[k] - d00[k])) - (d01[k] - d00[k])) - d00[k];
      o[k] = std::fma(cross * fx, fy, std::fma(d01[k] - d00[k], fy, std::fma(d10[k] - d00[k], fx, d00[k])));
    }
  }
}

template class GradientHistogram<16>;
template class GradientHistogram<18>;

}  // namespace lumesse

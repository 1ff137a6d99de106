#include "Landmark_Tracker/Src_PoseOverall/gradient_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#include "Landmark_Tracker/Src_PoseOverall/gradient_image.h"
#include "common/rounding.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace lumesse::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Magnitudes and bins of the first pairs of a row, as many whole vectors as fit; returns the count
// done. The bins are gradientBin's comparisons on 16-bit lanes; the magnitudes take the steps of
// gradientMagnitude (an exact integer sum, its float, a double square root plus 0.5, truncated).
int magnitudeBinVector(const int16_t* gx, const int16_t* gy, int n, uint16_t* magnitude, uint8_t* bin) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  const auto zero = hn::Zero(d16);
  auto k = [&](int v) { return hn::Set(d16, static_cast<int16_t>(v)); };
  int done = 0;
  for (; done + lanes <= n; done += lanes) {
    const auto x = hn::LoadU(d16, gx + done), y = hn::LoadU(d16, gy + done);
    const auto belowDiagonal = hn::Lt(y, x);
    const auto lower = hn::IfThenElse(hn::Lt(x, zero), hn::IfThenElse(belowDiagonal, k(5), k(4)),
                                      hn::IfThenElse(hn::Gt(x, hn::Neg(y)), k(7), k(6)));
    const auto upperLeft = hn::IfThenElse(hn::Eq(y, zero), hn::IfThenElse(hn::Eq(x, zero), k(0), k(4)),
                                          hn::IfThenElse(hn::Lt(hn::Neg(x), y), k(2), k(3)));
    const auto upper = hn::IfThenElse(hn::Gt(x, zero), hn::IfThenElse(belowDiagonal, k(0), k(1)), upperLeft);
    hn::StoreU(hn::DemoteTo(d8, hn::IfThenElse(hn::Lt(y, zero), lower, upper)), d8, bin + done);
  }
  // r = trunc(sqrt(double(m)) + 0.5) for the integer m = float(gx^2 + gy^2) is 0 for m = 0 and
  // else the integer with r^2 - r < m <= r^2 + r (sqrt(m) is never within 1e-5 of a half). The
  // same steps in float are never below r and at most one above it, for every pair of 5 x 5
  // gradients (the test goes through them all), so one correction makes them r.
  const hn::ScalableTag<int32_t> d32;
  const hn::Rebind<float, decltype(d32)> df;
  const hn::Rebind<uint16_t, decltype(d32)> du;
  const hn::Rebind<int16_t, decltype(d32)> dh;
  const int wide = static_cast<int>(hn::Lanes(d32));
  const auto one = hn::Set(d32, 1);
  for (int j = 0; j < done; j += wide) {
    const auto x = hn::PromoteTo(d32, hn::LoadU(dh, gx + j)), y = hn::PromoteTo(d32, hn::LoadU(dh, gy + j));
    const auto squared = hn::ConvertTo(df, hn::Add(hn::Mul(x, x), hn::Mul(y, y)));
    const auto m = hn::ConvertTo(d32, squared);
    auto r = hn::ConvertTo(d32, hn::Add(hn::Sqrt(squared), hn::Set(df, 0.5f)));
    const auto tooHigh = hn::And(hn::Gt(r, hn::Zero(d32)), hn::Not(hn::Lt(hn::Sub(hn::Mul(r, r), r), m)));
    r = hn::IfThenElse(tooHigh, hn::Sub(r, one), r);
    hn::StoreU(hn::DemoteTo(du, r), du, magnitude + j);
  }
  return done;
}

// One row of spread magnitudes (see cellSumsVector) from the row's magnitudes and bins; a row of
// odd width ends with a pair whose second pixel is 0 everywhere.
void spreadRow(const uint16_t* magnitude, const uint8_t* bin, int width, int16_t* pairs) {
  const hn::CappedTag<int16_t, 16> d16;
  const hn::Repartition<uint32_t, decltype(d16)> d32;
  constexpr size_t kLanes = hn::MaxLanes(d16);
  constexpr int kParts = static_cast<int>(16 / kLanes);
  // Lane i of a pair holds bin i / 2 of its pixel i % 2.
  hn::Vec<decltype(d16)> laneBin[kParts];
  for (int p = 0; p < kParts; ++p)
    laneBin[p] = hn::ShiftRight<1>(hn::Iota(d16, static_cast<int16_t>(p * kLanes)));
  // Each pair's two magnitudes and two bins as one 32-bit word, a magnitude or bin per 16 bits.
  auto store = [&](int x, uint32_t mags, uint32_t bins) {
    const auto m = hn::BitCast(d16, hn::Set(d32, mags)), b = hn::BitCast(d16, hn::Set(d32, bins));
    for (int p = 0; p < kParts; ++p)
      hn::StoreU(hn::IfThenElseZero(hn::Eq(b, laneBin[p]), m), d16, pairs + x * 8 + p * kLanes);
  };
  static_assert(std::endian::native == std::endian::little, "a pixel pair read as one word");
  constexpr int kChunk = 64;  // pixels whose bins are widened to 16 bits at a time
  uint16_t wide[kChunk];
  const int pairEnd = width & ~1;
  for (int x0 = 0; x0 < pairEnd; x0 += kChunk) {
    const int n = std::min(kChunk, pairEnd - x0);
    for (int i = 0; i < n; ++i) wide[i] = bin[x0 + i];
    for (int i = 0; i < n; i += 2) {
      uint32_t mags, bins;
      std::memcpy(&mags, magnitude + x0 + i, sizeof(mags));
      std::memcpy(&bins, wide + i, sizeof(bins));
      store(x0 + i, mags, bins);
    }
  }
  if (pairEnd < width) store(pairEnd, magnitude[pairEnd], bin[pairEnd]);
}

// The cell sums of one window. `spread` holds for each pair of columns (2m, 2m + 1) of a row 16
// values: per bin, the two pixels' magnitudes where that is their bin and 0 elsewhere. `weights`
// holds per window row, cell column and pair of the cell's columns the two pixels' weights (0 for
// a column outside the cell), repeated for the 8 bins. A pairwise product sum then gives per bin
// the weighted magnitudes of both pixels; the sums are integers, so any order gives the same.
// The shape is fixed at compile time, so that every loop but the one over cells unrolls.
template <int kCells, int kCellSize, int kPairs, int kPairStride>
void cellSumsVector(const int16_t* spread, size_t rowPairs, const int16_t* weights, size_t firstPair,
                    size_t top, float* out) {
  const hn::CappedTag<int16_t, 16> d16;
  const hn::Repartition<int32_t, decltype(d16)> d32;
  const hn::Rebind<float, decltype(d32)> df;
  constexpr int kValues = 16;  // of one pair
  constexpr size_t kLanes = hn::MaxLanes(d16);
  constexpr int kParts = static_cast<int>(kValues / kLanes);
  static_assert(kLanes >= 2 && kValues % kLanes == 0, "pairs of lanes");
  const size_t rowStep = rowPairs * kValues;
  for (int c = 0; c < kCells; ++c) {
    const int16_t* column = spread + (top * rowPairs + firstPair + c * (kCellSize / 2)) * kValues;
    for (int r = 0; r < kCells; ++r) {
      hn::Vec<decltype(d32)> sum0[kParts], sum1[kParts];
      for (int p = 0; p < kParts; ++p) sum0[p] = sum1[p] = hn::Zero(d32);
      for (int k = 0; k < kCellSize; ++k) {
        const int i = r * kCellSize + k;
        const int16_t* row = column + i * rowStep;
        const int16_t* w = weights + (i * kCells + c) * kPairStride * kValues;
        for (int m = 0; m < kPairs; ++m)
          for (int p = 0; p < kParts; ++p)
            sum0[p] =
                hn::ReorderWidenMulAccumulate(d32, hn::LoadU(d16, row + m * kValues + p * kLanes),
                                              hn::LoadU(d16, w + m * kValues + p * kLanes), sum0[p], sum1[p]);
      }
      float* cell = out + c * kCells * 8 + r * 8;
      for (int p = 0; p < kParts; ++p)
        hn::StoreU(hn::ConvertTo(df, hn::RearrangeToOddPlusEven(sum0[p], sum1[p])), df,
                   cell + p * kLanes / 2);
    }
  }
}

// Bit i of the result tells whether d[i] > t, for n <= 64 values.
uint64_t bitsAbove(const float* d, int n, float t) {
  const hn::ScalableTag<float> df;
  constexpr size_t kMaskBytes = (hn::MaxLanes(df) + 7) / 8;
  static_assert(kMaskBytes <= 8, "a mask fits one word");
  const int lanes = static_cast<int>(hn::Lanes(df));
  const auto limit = hn::Set(df, t);
  uint64_t bits = 0;
  int i = 0;
  for (; i + lanes <= n; i += lanes) {
    uint8_t bytes[8] = {};
    hn::StoreMaskBits(df, hn::Gt(hn::LoadU(df, d + i), limit), bytes);
    uint64_t word = 0;
    for (size_t k = 0; k < kMaskBytes; ++k) word |= uint64_t{bytes[k]} << (8 * k);
    bits |= word << i;
  }
  for (; i < n; ++i) bits |= static_cast<uint64_t>(d[i] > t) << i;
  return bits;
}

}  // namespace lumesse::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

namespace lumesse {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMinSquaredLength = 1e-5;  // floor of a descriptor's squared length
constexpr double kClipShare = 0.2;          // values are clipped at this share of the length

size_t rowWords(int height) { return (static_cast<size_t>(height) + 63) / 64; }

template <class T>
std::unique_ptr<T[]> allocate(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

// Unit length, then every value clipped at 0.2 of that length, then unit length again; the squared
// length is kept up to date by the clipping rather than summed twice. Up to eight descriptors at
// once: their sums of squares are independent chains, each still accumulated in index order, and
// eight of them keep the multiply-add units busy. A short batch repeats its first descriptor.
constexpr int kBatch = 8;

void normaliseBatch(float* const* ds, int count, int length) {
  const float* rows[kBatch];
  for (int b = 0; b < kBatch; ++b) rows[b] = ds[b < count ? b : 0];
  float s[kBatch] = {};
  for (int i = 0; i < length; ++i)
    for (int b = 0; b < kBatch; ++b) s[b] = std::fma(rows[b][i], rows[b][i], s[b]);
  for (int b = 0; b < count; ++b) {
    float* d = ds[b];
    if (static_cast<double>(s[b]) < kMinSquaredLength) s[b] = static_cast<float>(kMinSquaredLength);
    const float t = static_cast<float>(static_cast<double>(std::sqrt(s[b])) * kClipShare);
    // The values above t as bits from vector compares, then their corrections in index order.
    float sum = s[b];
    for (int base = 0; base < length; base += 64) {
      uint64_t above = HWY_NAMESPACE::bitsAbove(d + base, std::min(64, length - base), t);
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
      // A zero spread gives no density (0 x infinity), which no integer holds: its entry is 0.
      table[i * n + j] =
          std::isnan(v) ? uint16_t{0} : static_cast<uint16_t>(addHalfTruncate(v * 1024.0f * 1024.0f));
    }
  }
}

uint16_t gradientMagnitude(int gx, int gy) {
  const float squared = static_cast<float>(gx * gx + gy * gy);
  return static_cast<uint16_t>(addHalfTruncate(std::sqrt(static_cast<double>(squared))));
}

int binByAngle(int gx, int gy) {
  float angle = static_cast<float>(std::atan2(static_cast<double>(gy), static_cast<double>(gx)));
  if (angle < 0.0f) angle = static_cast<float>(static_cast<double>(angle) + 2.0 * kPi);
  return static_cast<int>(static_cast<double>(angle * 4.0f) * (1.0 / kPi));
}

void gradientMagnitudesAndBins(const int16_t* gx, const int16_t* gy, int n, uint16_t* magnitude,
                               uint8_t* bin) {
  for (int j = HWY_NAMESPACE::magnitudeBinVector(gx, gy, n, magnitude, bin); j < n; ++j) {
    magnitude[j] = gradientMagnitude(gx[j], gy[j]);
    bin[j] = static_cast<uint8_t>(gradientBin(gx[j], gy[j]));
  }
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
  // Positions and cache slots are ints: a patch of more pixels than an int counts has no storage
  // (and its sizes would overflow the allocations' byte counts).
  if (pixels > static_cast<size_t>(INT32_MAX)) return false;
  rowPairs_ = (static_cast<size_t>(width) + 1) / 2;
  magnitude_ = allocate<uint16_t>(pixels);
  bins_ = allocate<uint8_t>(pixels);
  source_ = allocate<uint8_t>(pixels);
  rowBuilt_ = allocate<uint64_t>(rowWords(height));
  gradientRows_ = allocate<int16_t>(2 * static_cast<size_t>(width));
  spread_ = allocate<int16_t>(rowPairs_ * height * 16);
  chunkRoom_ = static_cast<int>((pixels + kChunkEntries - 1) / kChunkEntries);
  chunks_ = allocate<std::unique_ptr<float[]>>(static_cast<size_t>(chunkRoom_));
  chunkCount_ = 0;
  slot_ = allocate<int32_t>(pixels);
  stamp_ = allocate<uint32_t>(pixels);
  if (!magnitude_ || !bins_ || !source_ || !rowBuilt_ || !gradientRows_ || !spread_ || !chunks_ || !slot_ ||
      !stamp_) {
    release();
    return false;
  }
  std::fill(stamp_.get(), stamp_.get() + pixels, 0u);
  generation_ = 0;
  for (pooled_ = 0; pooled_ < kPreparedEntries && pooled_ < static_cast<int>(pixels);
       pooled_ += kChunkEntries) {
    if (nextPoolEntry() == nullptr) {
      release();
      return false;
    }
  }
  pooled_ = 0;
  gaussianTable(weights_, kWindow, kSigma);
  for (int parity = 0; parity < 2; ++parity)
    for (int i = 0; i < kWindow; ++i)
      for (int c = 0; c < kCells; ++c)
        for (int m = 0; m < kPairStride; ++m)
          for (int half = 0; half < 2; ++half) {
            const int j = c * kCellSize - parity + 2 * m + half;  // window column
            const bool inCell = j >= c * kCellSize && j < (c + 1) * kCellSize;
            const int16_t w = inCell ? static_cast<int16_t>(weights_[i * kWindow + j]) : int16_t{0};
            for (int b = 0; b < kBins; ++b) pairWeights_[parity][i][c][m][2 * b + half] = w;
          }
  width_ = width;
  height_ = height;
  return true;
}

template <int kWindow>
void GradientHistogram<kWindow>::release() {
  magnitude_.reset();
  bins_.reset();
  source_.reset();
  rowBuilt_.reset();
  gradientRows_.reset();
  spread_.reset();
  chunks_.reset();
  chunkCount_ = chunkRoom_ = 0;
  slot_.reset();
  stamp_.reset();
  width_ = height_ = 0;
  rowPairs_ = 0;
  hasSource_ = false;
}

template <int kWindow>
bool GradientHistogram<kWindow>::setSource(const uint8_t* image, int width, int height) {
  hasSource_ = false;
  if (width_ == 0 || width != width_ || height != height_ || image == nullptr) return false;
  std::memcpy(source_.get(), image, static_cast<size_t>(width) * height);
  std::fill(rowBuilt_.get(), rowBuilt_.get() + rowWords(height), uint64_t{0});
  // A new generation forgets every cached descriptor; when the count wraps, the stamps start anew.
  if (++generation_ == 0) {
    std::fill(stamp_.get(), stamp_.get() + static_cast<size_t>(width) * height, 0u);
    generation_ = 1;
  }
  pooled_ = 0;
  hasSource_ = true;
  return true;
}

template <int kWindow>
void GradientHistogram<kWindow>::buildRows(int first, int last) {
  if (!hasSource_) return;
  first = std::max(first, 0);
  last = std::min(last, height_ - 1);
  // A word of row bits at a time: the rows of the range whose bits are clear are built.
  for (int y = first; y <= last;) {
    const int word = y / 64, bit = y % 64;
    const int end = std::min(last, word * 64 + 63);
    const int n = end - y + 1;
    const uint64_t range = (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1) << bit;
    for (uint64_t missing = range & ~rowBuilt_[word]; missing != 0; missing &= missing - 1)
      buildRow(word * 64 + std::countr_zero(missing));
    rowBuilt_[word] |= range;
    y = end + 1;
  }
}

template <int kWindow>
void GradientHistogram<kWindow>::buildRow(int y) {
  int16_t* gx = gradientRows_.get();
  int16_t* gy = gx + width_;
  const size_t row = static_cast<size_t>(y) * width_;
  gradient5x5Row(source_.get(), width_, height_, y, GradientAxis::kX, gx);
  gradient5x5Row(source_.get(), width_, height_, y, GradientAxis::kY, gy);
  gradientMagnitudesAndBins(gx, gy, width_, magnitude_.get() + row, bins_.get() + row);
  HWY_NAMESPACE::spreadRow(magnitude_.get() + row, bins_.get() + row, width_,
                           spread_.get() + static_cast<size_t>(y) * rowPairs_ * 16);
}

template <int kWindow>
void GradientHistogram<kWindow>::sums(int cx, int cy, float* out) {
  // Magnitudes are at most 8294 and weights at most 2597, so a cell's sum stays below 2^31.
  static_assert(kCellSize * kCellSize * 2597 * 8294 < 0x7FFFFFFF, "cell sums fit 31 bits");
  // A window that starts on an odd column takes one pair more per cell row.
  const int left = cx - kLow;
  buildRows(cy - kLow, cy - kLow + kWindow - 1);
  const auto firstPair = static_cast<size_t>(left >> 1), top = static_cast<size_t>(cy - kLow);
  if ((left & 1) == 0) {
    HWY_NAMESPACE::cellSumsVector<kCells, kCellSize, kCellSize / 2, kPairStride>(
        spread_.get(), rowPairs_, &pairWeights_[0][0][0][0][0], firstPair, top, out);
  } else {
    HWY_NAMESPACE::cellSumsVector<kCells, kCellSize, kCellSize / 2 + 1, kPairStride>(
        spread_.get(), rowPairs_, &pairWeights_[1][0][0][0][0], firstPair, top, out);
  }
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
  float* blocks[kBatch];
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const int pixel = pixels[i];
    if (stamp_[pixel] == generation_) continue;
    float* block = nextPoolEntry();
    if (block == nullptr) continue;  // left uncached: its descriptor reads as zeros
    stamp_[pixel] = generation_;
    slot_[pixel] = pooled_++;
    blocks[n] = block;
    sums(pixel % width_, pixel / width_, blocks[n]);
    if (++n == kBatch) {
      normaliseBatch(blocks, n, kLength);
      n = 0;
    }
  }
  if (n > 0) normaliseBatch(blocks, n, kLength);
}

template <int kWindow>
float* GradientHistogram<kWindow>::nextPoolEntry() {
  const int chunk = pooled_ / kChunkEntries;
  if (chunk == chunkCount_) {
    if (chunk == chunkRoom_) return nullptr;
    chunks_[chunk] = allocate<float>(static_cast<size_t>(kChunkEntries) * kLength);
    if (!chunks_[chunk]) return nullptr;
    ++chunkCount_;
  }
  return chunks_[chunk].get() + static_cast<size_t>(pooled_ % kChunkEntries) * kLength;
}

template <int kWindow>
const float* GradientHistogram<kWindow>::at(float x, float y) {
  static const float kZeros[kLength] = {};
  if (!hasSource_) return kZeros;
  const int pixel = pixelOf(x, y);
  ensure(&pixel, 1);
  return stamp_[pixel] == generation_ ? cached(pixel) : kZeros;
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

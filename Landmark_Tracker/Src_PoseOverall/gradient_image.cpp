#include "Landmark_Tracker/Src_PoseOverall/gradient_image.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "hwy/highway.h"

namespace lumesse {
namespace {

// Weights of the outer (+-2) and inner (+-1) differences, for offsets -2..2 across the difference.
constexpr int kOuter[5] = {2, 3, 4, 3, 2};
constexpr int kInner[5] = {1, 2, 3, 2, 1};

}  // namespace
}  // namespace lumesse

HWY_BEFORE_NAMESPACE();
namespace lumesse::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One output row, columns 2 .. width - 3, in whole vectors, the last of them moved back to end at
// column width - 3 (its first columns are written twice, with the same values); returns the first
// column left for the scalar tail, which is only a row shorter than one vector. `across` steps
// between the five weighted lines, `along` is the difference step (x: lines are rows, differences
// run along a row; y: the transpose).
int gradientRowVector(const uint8_t* center, int width, ptrdiff_t across, ptrdiff_t along, int16_t* out) {
  const hn::ScalableTag<int16_t> d16;
  const hn::Rebind<uint8_t, decltype(d16)> d8;
  const int lanes = static_cast<int>(hn::Lanes(d16));
  auto load = [&](const uint8_t* p) {
    return hn::BitCast(d16, hn::PromoteTo(hn::Rebind<uint16_t, decltype(d8)>(), hn::LoadU(d8, p)));
  };
  const int end = width - 2;
  if (end - 2 < lanes) return 2;
  for (int x = 2;; x = std::min(x + lanes, end - lanes)) {
    auto sum = hn::Zero(d16);
    for (int k = 0; k < 5; ++k) {
      const uint8_t* line = center + x + (k - 2) * across;
      const auto outer = hn::Sub(load(line + 2 * along), load(line - 2 * along));
      const auto inner = hn::Sub(load(line + along), load(line - along));
      sum = hn::Add(sum, hn::Mul(outer, hn::Set(d16, static_cast<int16_t>(kOuter[k]))));
      sum = hn::Add(sum, hn::Mul(inner, hn::Set(d16, static_cast<int16_t>(kInner[k]))));
    }
    hn::StoreU(sum, d16, out + x);
    if (x == end - lanes) break;
  }
  return end;
}

}  // namespace lumesse::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

namespace lumesse {
namespace {

void strides(int width, GradientAxis axis, ptrdiff_t& across, ptrdiff_t& along) {
  across = axis == GradientAxis::kX ? width : 1;
  along = axis == GradientAxis::kX ? 1 : width;
}

// Columns 2 .. width - 3 of row y into row[2 .. width - 3].
void gradientRow(const uint8_t* src, int width, int y, GradientAxis axis, int16_t* row) {
  ptrdiff_t across, along;
  strides(width, axis, across, along);
  int x =
      HWY_NAMESPACE::gradientRowVector(src + static_cast<ptrdiff_t>(y) * width, width, across, along, row);
  for (; x < width - 2; ++x) row[x] = static_cast<int16_t>(detail::gradientAt(src, width, x, y, axis));
}

}  // namespace

namespace detail {

int gradientAt(const uint8_t* src, int width, int x, int y, GradientAxis axis) {
  ptrdiff_t across, along;
  strides(width, axis, across, along);
  const uint8_t* center = src + static_cast<ptrdiff_t>(y) * width + x;
  int sum = 0;
  for (int k = 0; k < 5; ++k) {
    const uint8_t* line = center + (k - 2) * across;
    sum += kOuter[k] * (line[2 * along] - line[-2 * along]) + kInner[k] * (line[along] - line[-along]);
  }
  return sum;
}

}  // namespace detail

void gradient5x5(const uint8_t* src, int width, int height, GradientAxis axis, int16_t* dst) {
  if (width <= 0 || height <= 0) return;
  for (int y = 0; y < height; ++y)
    gradient5x5Row(src, width, height, y, axis, dst + static_cast<ptrdiff_t>(y) * width);
}

void gradient5x5Row(const uint8_t* src, int width, int height, int y, GradientAxis axis, int16_t* row) {
  if (width <= 0) return;
  if (width < 5 || height < 5 || y < 2 || y >= height - 2) {
    std::memset(row, 0, sizeof(int16_t) * static_cast<size_t>(width));
    return;
  }
  row[0] = row[1] = row[width - 2] = row[width - 1] = 0;
  gradientRow(src, width, y, axis, row);
}

void gradient5x5Scaled(const uint8_t* src, int width, int height, GradientAxis axis, float* dst) {
  if (width <= 0 || height <= 0) return;
  std::fill(dst, dst + static_cast<size_t>(width) * height, 0.0f);
  if (width < 5 || height < 5) return;
  constexpr int kStackRow = 512;
  int16_t stackRow[kStackRow];
  std::unique_ptr<int16_t[]> heapRow(width > kStackRow ? new (std::nothrow) int16_t[width] : nullptr);
  int16_t* row = width > kStackRow ? heapRow.get() : stackRow;
  for (int y = 2; y < height - 2; ++y) {
    float* out = dst + static_cast<ptrdiff_t>(y) * width;
    if (row == nullptr) {  // no room for a row: pixel by pixel, the same sums
      for (int x = 2; x < width - 2; ++x)
        out[x] = static_cast<float>(detail::gradientAt(src, width, x, y, axis) * kGradientScale);
      continue;
    }
    gradientRow(src, width, y, axis, row);
    for (int x = 2; x < width - 2; ++x) out[x] = static_cast<float>(row[x] * kGradientScale);
  }
}

}  // namespace lumesse

/*
 * Turns 8-bit grey planes into equalised, smoothed or difference images and scores the sharpness
 * of one. The histogram functions count the values, build a 256-entry table from the running
 * counts, then map each pixel through it. The two window filters take a temporary buffer from
 * scratch and give up when it is null. Calls share no state, and a size below 1 ends a call before
 * anything is divided or written.
 */
#include "Landmark_Tracker/image_process/filters.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace lumesse {
namespace {

constexpr int kBackLimit = 150;  // values from here up keep their grey in the "back" variant

// Running counts over the values of n bytes; 64-bit so that camera-sized images cannot overflow.
void cumulativeHistogram(const uint8_t* src, size_t n, int64_t cum[256]) {
  int64_t counts[256] = {};
  for (size_t i = 0; i < n; ++i) ++counts[src[i]];
  int64_t run = 0;
  // The count is added before it is stored, so cum[v] includes v itself, never decreases with v,
  // and cum[255] equals n.
  for (int v = 0; v < 256; ++v) cum[v] = run += counts[v];
}

void equalize(const uint8_t* src, uint8_t* dst, int n) {
  if (n < 1) return;
  int64_t cum[256];
  cumulativeHistogram(src, static_cast<size_t>(n), cum);
  uint8_t table[256];
  // The bytes 10, 10, 20, 30 have running counts 2, 3, 4 and map to 127, 191, 255: the division
  // truncates, and the largest value present reaches 255.
  for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(cum[v] * 255 / n);
  for (int i = 0; i < n; ++i) dst[i] = table[src[i]];
}

// The elements start uninitialised, so callers must write each one before reading it; a failed
// allocation gives null instead of throwing.
template <class T>
std::unique_ptr<T[]> scratch(size_t n) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[n]);
}

}  // namespace
}  // namespace lumesse

void __Histo_equalize(unsigned char* src, unsigned char* dst, int n) { lumesse::equalize(src, dst, n); }

void __Histo_equalizeDark(unsigned char* src, unsigned char* dst, int n, int level) {
  lumesse::equalize(src, dst, n);
}

void __Histo_equalizeBack(unsigned char* src, unsigned char* dst, int n) {
  if (n < 1) return;
  int64_t cum[256];
  lumesse::cumulativeHistogram(src, static_cast<size_t>(n), cum);
  const int64_t dark = cum[lumesse::kBackLimit - 1];  // values below 150; cum over 0..150 adds no count below
  uint8_t table[256];
  // For 10, 10, 40, 200, dark is 3: 10 becomes 2 * 150 / 3 = 100, 40 becomes 150 and 200 stays.
  // The test for 0 avoids a division by zero when no value lies below 150.
  for (int v = 0; v < 256; ++v)
    table[v] = static_cast<uint8_t>(v >= lumesse::kBackLimit ? v
                                    : dark == 0              ? 0
                                                             : cum[v] * lumesse::kBackLimit / dark);
  for (int i = 0; i < n; ++i) dst[i] = table[src[i]];
}

void he_small(unsigned char* img, int width, int height) {
  if (width < 1 || height < 1) return;
  const size_t n = static_cast<size_t>(width) * height;
  uint16_t counts[256] = {}, cum[256];
  for (size_t i = 0; i < n; ++i) ++counts[img[i]];
  uint16_t run = 0;
  for (int v = 0; v < 256; ++v) cum[v] = run = static_cast<uint16_t>(run + counts[v]);
  // A Q18 factor replaces a division per table entry. It is rounded down, so the top entry can be
  // 254: 100 pixels give 668467, and 100 * 668467 >> 18 is 254. With at least one pixel, the total
  // is 0 only if the 16-bit run wraps, as at 65536 pixels.
  const uint32_t factor = cum[255] == 0 ? 0 : (255u << 18) / cum[255];
  uint8_t table[256];
  for (int v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>((cum[v] * factor) >> 18);
  for (size_t i = 0; i < n; ++i) img[i] = table[img[i]];
}

void __Mean_filter(unsigned char* src, unsigned char* dst, int width, int height, int k) {
  if (width < 1 || height < 1 || k < 1) return;
  const int half = (k - 1) / 2;
  const size_t w = static_cast<size_t>(width);
  // 64-bit sums: a window of more than 2^32 / 255 pixels, which a large plane and a wide box give,
  // sums beyond 32 bits.
  auto integral = lumesse::scratch<uint64_t>(w * height);
  if (!integral) return;
  for (int r = 0; r < height; ++r) {
    uint64_t row = 0;
    for (int c = 0; c < width; ++c) {
      row += src[r * w + c];
      integral[r * w + c] = row + (r > 0 ? integral[(r - 1) * w + c] : 0u);
    }
  }
  // Row or column -1 stands for the empty area before the plane, so windows touching the top or
  // left edge need no special case.
  auto at = [&](int r, int c) { return r < 0 || c < 0 ? uint64_t{0} : integral[r * w + c]; };
  for (int r = 0; r < height; ++r) {
    const int r0 = std::max(r - half, 0), r1 = std::min(r + half, height - 1);
    for (int c = 0; c < width; ++c) {
      const int c0 = std::max(c - half, 0), c1 = std::min(c + half, width - 1);
      // Intermediate differences may wrap below zero, but unsigned arithmetic makes the final sum
      // exact. With half 1, pixel (0, 0) sums rows and columns 0..1 and divides by 4, not 9.
      const uint64_t sum = at(r1, c1) - at(r0 - 1, c1) - at(r1, c0 - 1) + at(r0 - 1, c0 - 1);
      const uint64_t pixels = static_cast<uint64_t>(r1 - r0 + 1) * static_cast<uint64_t>(c1 - c0 + 1);
      dst[r * w + c] = static_cast<unsigned char>(sum / pixels);
    }
  }
}

void __Median_filter(unsigned char* src, unsigned char* dst, int width, int height, int k) {
  if (width < 1 || height < 1 || k < 1) return;
  const int half = (k - 1) >> 1;
  // Rows and columns whose window rows r - half .. r - half + k - 1 (and columns) lie inside.
  const int lastRow = height - k + half, lastCol = width - k + half;
  // True exactly when the image is smaller than k in a direction, since lastRow - half is height -
  // k.
  if (half > lastRow || half > lastCol) return;
  const size_t area = static_cast<size_t>(k) * k;
  auto window = lumesse::scratch<unsigned char>(area);
  if (!window) return;
  const size_t w = static_cast<size_t>(width);
  for (int r = half; r <= lastRow; ++r) {
    for (int c = half; c <= lastCol; ++c) {
      unsigned char* out = window.get();
      for (int y = r - half; y < r - half + k; ++y, out += k) std::copy_n(src + y * w + (c - half), k, out);
      // nth_element reorders the window, which is why it is copied afresh for each pixel. For an
      // even k it picks the upper of the two middle values: index 2 of 4 for k = 2.
      std::nth_element(window.get(), window.get() + area / 2, window.get() + area);
      dst[r * w + c] = window[area / 2];
    }
  }
}

void image2diffimage(unsigned char* img, int width, int height) {
  if (width < 1 || height < 1) return;
  for (int r = 0; r < height; ++r) {
    unsigned char* row = img + static_cast<size_t>(r) * width;
    // Must run left to right: row[c + 1] still holds its original value when read. 10, 13, 7
    // becomes 3, 6, 0.
    for (int c = 0; c + 1 < width; ++c) row[c] = static_cast<unsigned char>(std::abs(row[c] - row[c + 1]));
    row[width - 1] = 0;
  }
}

int ipf_ApplyFilter(unsigned char* img, int width, int height, int mode) {
  if (width < 1 || height < 1) return 0;
  constexpr int kThreshold = 300;
  auto p = [&](int r, int c) {
    return static_cast<int>(
        img[static_cast<size_t>(std::clamp(r, 0, height - 1)) * width + std::clamp(c, 0, width - 1)]);
  };
  uint32_t total = 0;
  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      const int tl = p(r - 1, c - 1), t = p(r - 1, c), tr = p(r - 1, c + 1), l = p(r, c - 1),
                rt = p(r, c + 1), bl = p(r + 1, c - 1), b = p(r + 1, c), br = p(r + 1, c + 1);
      const int gx = (tr + 2 * rt + br) - (tl + 2 * l + bl), gy = (bl + 2 * b + br) - (tl + 2 * t + tr);
      const int g = std::abs(gx) + std::abs(gy);
      // A plain vertical step of 75 grey levels gives |gx| = 4 * 75 = 300 and counts; one of 74
      // gives 296 and does not.
      if (g >= kThreshold) total += static_cast<uint32_t>(g);
    }
  }
  return static_cast<int>(total);
}

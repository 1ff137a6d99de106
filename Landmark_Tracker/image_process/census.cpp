#include "Landmark_Tracker/image_process/census.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Landmark_Tracker/image_process/image_resize.h"

namespace lumesse {
namespace {

enum class Code { kLbp, kCensusRaster, kCensusRing };
enum class Border { kNone, kSidesZero, kReplicate, kZero };

// Bit of each window position TL, T, TR, L, C, R, BL, B, BR.
constexpr std::array<uint16_t, 9> kLbpBits = {1, 2, 4, 128, 0, 8, 64, 32, 16};
constexpr std::array<uint16_t, 9> kRasterBits = {1, 2, 4, 8, 16, 32, 64, 128, 256};
constexpr std::array<uint16_t, 9> kRingBits = {1, 2, 4, 128, 256, 8, 64, 32, 16};

uint16_t codeAt(const uint8_t* src, size_t k, ptrdiff_t w, Code code) {
  const ptrdiff_t offsets[9] = {-w - 1, -w, -w + 1, -1, 0, 1, w - 1, w, w + 1};
  int p[9];
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += p[i] = src[static_cast<ptrdiff_t>(k) + offsets[i]];
  const auto& bits = code == Code::kLbp ? kLbpBits : code == Code::kCensusRaster ? kRasterBits : kRingBits;
  uint16_t out = 0;
  for (int i = 0; i < 9; ++i) {
    const bool set = code == Code::kLbp ? p[i] > p[4] : 9 * p[i] > sum;
    if (set) out = static_cast<uint16_t>(out | bits[i]);
  }
  return out;
}

template <class Out>
void localCodes(const uint8_t* src, int width, int height, Out* dst, Code code, Border border) {
  if (width < 3 || height < 3) return;
  const size_t w = static_cast<size_t>(width), h = static_cast<size_t>(height);
  for (size_t k = w + 1; k <= (h - 1) * w - 2; ++k) dst[k] = static_cast<Out>(codeAt(src, k, width, code));
  switch (border) {
    case Border::kNone:
      return;
    case Border::kSidesZero:
      for (size_t r = 0; r + 1 < h; ++r) dst[r * w + w - 1] = dst[(r + 1) * w] = 0;
      return;
    case Border::kReplicate:
      for (size_t r = 1; r + 1 < h; ++r) {
        dst[r * w] = dst[r * w + 1];
        dst[r * w + w - 1] = dst[r * w + w - 2];
      }
      std::memcpy(dst, dst + w, w * sizeof(Out));
      std::memcpy(dst + (h - 1) * w, dst + (h - 2) * w, w * sizeof(Out));
      return;
    case Border::kZero:
      std::memset(dst, 0, w * sizeof(Out));
      std::memset(dst + (h - 1) * w, 0, w * sizeof(Out));
      for (size_t r = 1; r + 1 < h; ++r) dst[r * w] = dst[r * w + w - 1] = 0;
      return;
  }
}

// One band of the sweep: output column j of a row holds the code of source column columnOf(j).
void sweepBand(const uint8_t* src, int width, int height, uint16_t* out, int band, bool rightBand) {
  const size_t b = static_cast<size_t>(band);
  for (int r = 1; r < height - 1; ++r) {
    uint16_t* row = out + r * b;
    const size_t base = static_cast<size_t>(r) * width;
    if (rightBand) {
      for (int j = 1; j <= band - 2; ++j)
        row[j] = codeAt(src, base + (width - 1 - j), width, Code::kCensusRaster);
      row[0] = row[1];
      row[band - 1] = 0;
    } else {
      for (int j = 0; j <= band - 3; ++j)
        row[j] = codeAt(src, base + (band - 1 - j), width, Code::kCensusRaster);
      row[band - 2] = row[band - 1] = 0;
    }
  }
  std::memcpy(out, out + b, b * sizeof(uint16_t));
  std::memcpy(out + (height - 1) * b, out + (height - 2) * b, b * sizeof(uint16_t));
}

// Label of each 8-bit code: 1..58 for the uniform codes (at most two 0/1 changes around the
// circle) in increasing order, 0 for the rest.
constexpr std::array<uint8_t, 256> makeUniformLabels() {
  std::array<uint8_t, 256> labels{};
  int next = 1;
  for (int code = 0; code < 256; ++code) {
    int changes = 0;
    for (int bit = 0; bit < 8; ++bit) changes += ((code >> bit) & 1) != ((code >> ((bit + 1) & 7)) & 1);
    if (changes <= 2) labels[code] = static_cast<uint8_t>(next++);
  }
  return labels;
}
constexpr std::array<uint8_t, 256> kUniformLabels = makeUniformLabels();
static_assert(kUniformLabels[255] == 58, "58 uniform patterns");

}  // namespace
}  // namespace lumesse

using lumesse::Border;
using lumesse::Code;

void image2LBP8_1(unsigned char* src, int width, int height, unsigned char* dst) {
  lumesse::localCodes(src, width, height, dst, Code::kLbp, Border::kNone);
}

void image2LBP8_1_gc(unsigned char* src, int width, int height, unsigned char* dst) {
  lumesse::localCodes(src, width, height, dst, Code::kLbp, Border::kSidesZero);
}

void image2MCT9_ND(unsigned char* src, int width, int height, unsigned short* dst) {
  lumesse::localCodes(src, width, height, dst, Code::kCensusRaster, Border::kNone);
}

void image2MCT9_1(unsigned char* src, int width, int height, unsigned short* dst) {
  lumesse::localCodes(src, width, height, dst, Code::kCensusRing, Border::kNone);
}

void image2MCT_FD(unsigned char* src, int width, int height, unsigned short* dst) {
  lumesse::localCodes(src, width, height, dst, Code::kCensusRaster, Border::kReplicate);
}

void image2MCT9_1_BD(unsigned char* src, int width, int height, unsigned short* dst) {
  lumesse::localCodes(src, width, height, dst, Code::kCensusRing, Border::kZero);
}

void image2MCT9_1_Zero(unsigned char* src, int width, int height, unsigned short* dst) {
  image2MCT9_1_BD(src, width, height, dst);
}

void image2MCT_FD_Sweep(unsigned char* src, int width, int height, unsigned short* left,
                        unsigned short* right, int bandWidth) {
  if (width < 3 || height < 3 || bandWidth < 3 || bandWidth >= width) return;
  lumesse::sweepBand(src, width, height, right, bandWidth, true);
  lumesse::sweepBand(src, width, height, left, bandWidth, false);
}

int getULBPHistogram(unsigned char* lbp, unsigned char* hist) {
  constexpr int kWidth = 40, kHeight = 50, kBlock = 10, kBins = 59;
  unsigned char block[kBlock * kBlock];
  int b = 0;
  for (int y = 0; y < kHeight; y += kBlock) {
    for (int x = 0; x < kWidth; x += kBlock, ++b) {
      if (Region(lbp, kWidth, kHeight, block, SMyRect2{x, y, x + kBlock, y + kBlock}) == 0) return 0;
      unsigned char* bins = hist + kBins * b;
      std::memset(bins, 0, kBins);
      for (unsigned char code : block) ++bins[lumesse::kUniformLabels[code]];
    }
  }
  return 1;
}

#include "Landmark_Tracker/image_process/byte_image.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lumesse {
namespace {

// Bytes of a width x height x channels image, or false when a size is negative or the count is
// beyond the size range (three sides of 2^21 or more can pass 2^64; two ints stay below 2^62).
bool imageBytes(int width, int height, int channels, size_t& bytes) {
  if (width < 0 || height < 0 || channels < 0) return false;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  const size_t c = static_cast<size_t>(channels);
  if (c != 0 && pixels > SIZE_MAX / c) return false;
  bytes = pixels * c;
  return true;
}

// Never a null buffer for a valid empty image.
unsigned char* allocate(size_t bytes) {
  return static_cast<unsigned char*>(std::malloc(bytes == 0 ? 1 : bytes));
}

constexpr int64_t kHalf = 16384;  // half a source pixel in Q15

}  // namespace
}  // namespace lumesse

caByteImage* smAllocByteImage(int width, int height, int channels, unsigned char* data) {
  size_t bytes = 0;
  if (!lumesse::imageBytes(width, height, channels, bytes)) return nullptr;
  auto* img = static_cast<caByteImage*>(std::malloc(sizeof(caByteImage)));
  if (img == nullptr) return nullptr;
  *img = {width, height, channels, data != nullptr ? data : lumesse::allocate(bytes)};
  if (img->data == nullptr) {
    std::free(img);
    return nullptr;
  }
  return img;
}

caByteImage* smResize(caByteImage* src, int newWidth, int newHeight, int mode) {
  caByteImage* out = smAllocByteImage(newWidth, newHeight, src->channels, nullptr);
  if (out == nullptr) return nullptr;
  const size_t ch = static_cast<size_t>(src->channels);
  std::memset(out->data, 0, static_cast<size_t>(newWidth) * newHeight * ch);
  if (newWidth < 1 || newHeight < 1 || mode == 2 || mode == 3 || src->width < 1 || src->height < 1)
    return out;
  const int w = src->width, h = src->height;
  const int64_t xstep = (int64_t{w} << 15) / newWidth, ystep = (int64_t{h} << 15) / newHeight;
  auto p = [&](int x, int y, size_t k) -> int64_t {
    return src->data[(static_cast<size_t>(y) * w + x) * ch + k];
  };
  for (int i = 0; i < newWidth; ++i) {
    const int64_t x = lumesse::kHalf + i * xstep;
    const int x0 = static_cast<int>(x >> 15), fx = static_cast<int>(x & 32767);
    const int a = x0 < w - 1 ? x0 : w - 1, b = x0 < w - 1 ? a + 1 : a;
    for (int j = 0; j < newHeight; ++j) {
      const int64_t y = lumesse::kHalf + j * ystep;
      const int y0 = static_cast<int>(y >> 15), fy = static_cast<int>(y & 32767);
      const int rowA = y0 < h - 1 ? y0 : h - 1, rowB = y0 < h - 1 ? rowA + 1 : rowA;
      unsigned char* px = out->data + (static_cast<size_t>(j) * newWidth + i) * ch;
      for (size_t k = 0; k < ch; ++k) {
        if (mode == 1) {
          const int64_t top = (p(b, rowA, k) * fx + p(a, rowA, k) * (32768 - fx)) >> 15;
          const int64_t bottom = (p(b, rowB, k) * fx + p(a, rowB, k) * (32768 - fx)) >> 15;
          px[k] = static_cast<unsigned char>((bottom * fy + top * (32768 - fy)) >> 15);
        } else {
          px[k] = static_cast<unsigned char>(p(a, rowA, k));
        }
      }
    }
  }
  return out;
}

void ConvertRGBtoGray_1(const caByteImage* src, caByteImage* dst) {
  dst->width = src->width;
  dst->height = src->height;
  dst->channels = 1;
  dst->data = nullptr;
  size_t n = 0;
  // Three bytes a pixel are read: a record of another channel count gets no plane.
  if (src->channels != 3 || !lumesse::imageBytes(src->width, src->height, 1, n)) return;
  dst->data = lumesse::allocate(n);
  if (dst->data == nullptr) return;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char* p = src->data + 3 * i;
    dst->data[i] = static_cast<unsigned char>((p[0] + p[1] + p[2]) / 3);
  }
}

void caConvert888_565_888(caByteImage* src, caByteImage* dst) {
  size_t n = 0;
  dst->data = nullptr;
  if (src->channels != 3 || !lumesse::imageBytes(src->width, src->height, 1, n)) return;
  dst->data = lumesse::allocate(3 * n);
  if (dst->data == nullptr) return;
  static constexpr unsigned char kKeep[3] = {0xF8, 0xFC, 0xF8};
  for (size_t i = 0; i < 3 * n; ++i) dst->data[i] = src->data[i] & kKeep[i % 3];
}

void sfVec2iSetValue(caVec2i* v, int index, int value) { v->v[index == 0 ? 0 : 1] = value; }

void sfVec4iSetValues(caVec4i* v, int* values) { std::memcpy(v->v, values, sizeof(v->v)); }

caVec4i sfSetVec4i(int a, int b, int c, int d) { return caVec4i{{a, b, c, d}}; }

unsigned long sfSQRTul(unsigned long value) {
  if (value == 0) return 0;
  const uint64_t v = value;
  const uint64_t x = v < 32768 ? v << 16 : v;
  const uint64_t y = x >> 8;
  uint64_t sh, a;
  if (y > 4194303) {
    sh = 13;
    a = 22528;
  } else {
    uint64_t m = 4194304;
    int e = 8;
    while (y < m) {
      m >>= 2;
      --e;
    }
    sh = static_cast<uint64_t>(e) + 5;
    a = uint64_t{88} << e;
  }
  uint64_t g = ((y * 22) >> sh) + a;
  if (g != 0) g = x / g + g;
  const uint64_t half = g >> 1;
  const uint64_t r = ((g >= 2 ? x / half : 0) + half) >> 1;
  return static_cast<unsigned long>(v > 32767 ? r : (r + 127) >> 8);
}

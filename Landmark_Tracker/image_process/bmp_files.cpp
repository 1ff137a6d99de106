#include "Landmark_Tracker/image_process/bmp_files.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace lumesse {
namespace {

constexpr int kFileHeaderBytes = 14, kInfoHeaderBytes = 40;
constexpr int kHeaderBytes = kFileHeaderBytes + kInfoHeaderBytes;
constexpr int kPaletteBytes = 1024;
constexpr int kMaxSide = 100000;

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct BufferFree {
  void operator()(unsigned char* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<unsigned char, BufferFree>;

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

int clampSide(int32_t v) { return v < 0 ? 0 : (v > kMaxSide ? kMaxSide : v); }

// Bytes of a stored row: the pixels rounded up to a multiple of 4.
uint64_t strideOf(int width, int channels) {
  return (uint64_t{static_cast<uint32_t>(width)} * channels + 3) & ~uint64_t{3};
}

int loadBmp(const char* path, caByteImage* out, int channels) {
  File f(std::fopen(path, "rb"));
  if (!f) return 0;
  uint8_t h[kHeaderBytes];
  if (std::fread(h, 1, kHeaderBytes, f.get()) != kHeaderBytes) return 0;
  const uint32_t offset = le32(h + 10);
  out->width = clampSide(static_cast<int32_t>(le32(h + 18)));
  out->height = clampSide(static_cast<int32_t>(le32(h + 22)));
  out->channels = channels;
  if (le32(h + 30) != 0 || le16(h + 28) != 8 * channels) return 0;

  // The file must hold every row before anything is allocated.
  const uint64_t stride = strideOf(out->width, channels);
  const uint64_t rows = static_cast<uint64_t>(out->height);
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return 0;
  const long size = std::ftell(f.get());
  if (size < 0 || uint64_t{offset} + stride * rows > static_cast<uint64_t>(size)) return 0;

  const size_t rowBytes = static_cast<size_t>(out->width) * channels;
  Buffer pixels(static_cast<unsigned char*>(std::malloc(rowBytes * rows + 1)));
  Buffer row(static_cast<unsigned char*>(std::malloc(stride + 1)));
  if (!pixels || !row) return 0;
  if (std::fseek(f.get(), static_cast<long>(offset), SEEK_SET) != 0) return 0;
  for (uint64_t i = 0; i < rows; ++i) {
    if (std::fread(row.get(), 1, stride, f.get()) != stride) return 0;
    std::memcpy(pixels.get() + (rows - 1 - i) * rowBytes, row.get(), rowBytes);
  }
  out->data = pixels.release();
  return 1;
}

void saveBmp(const caByteImage& img, const char* path, int channels) {
  if (img.width < 0 || img.height < 0 || (img.data == nullptr && img.width > 0 && img.height > 0)) return;
  if (img.channels < channels) return;  // its rows hold fewer bytes than the file's rows take
  const uint64_t stride = strideOf(img.width, channels);
  const uint32_t offset = kHeaderBytes + (channels == 1 ? kPaletteBytes : 0);
  const uint64_t imageBytes = stride * static_cast<uint64_t>(img.height);
  if (imageBytes + offset > UINT32_MAX) return;  // the size fields could not say it

  uint8_t h[kHeaderBytes] = {};
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, static_cast<uint32_t>(offset + imageBytes));
  put32(h + 10, offset);
  put32(h + 14, kInfoHeaderBytes);
  put32(h + 18, static_cast<uint32_t>(img.width));
  put32(h + 22, static_cast<uint32_t>(img.height));
  put16(h + 26, 1);
  put16(h + 28, static_cast<uint16_t>(8 * channels));
  put32(h + 34, static_cast<uint32_t>(imageBytes));

  File f(std::fopen(path, "wb"));
  if (!f) return;
  std::fwrite(h, 1, kHeaderBytes, f.get());
  if (channels == 1) {
    uint8_t palette[kPaletteBytes];
    for (int i = 0; i < 256; ++i) {
      palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<uint8_t>(i);
      palette[4 * i + 3] = 0;
    }
    std::fwrite(palette, 1, kPaletteBytes, f.get());
  }
  Buffer row(static_cast<unsigned char*>(std::calloc(stride + 1, 1)));
  if (!row) return;
  const size_t rowBytes = static_cast<size_t>(img.width) * channels;
  for (int r = img.height - 1; r >= 0; --r) {
    // An image without columns may come without pixels: its rows are padding alone.
    if (rowBytes > 0) std::memcpy(row.get(), img.data + static_cast<size_t>(r) * rowBytes, rowBytes);
    std::fwrite(row.get(), 1, stride, f.get());
  }
}

}  // namespace
}  // namespace lumesse

int LoadBmpFile_rgb_1(char* path, caByteImage* out) { return lumesse::loadBmp(path, out, 3); }

int LoadBmpFile_gray_1(char* path, caByteImage* out) { return lumesse::loadBmp(path, out, 1); }

void SaveBmpFile_gray_1(caByteImage img, char* path) { lumesse::saveBmp(img, path, 1); }

void SaveBmpFile_rgb_1(caByteImage img, char* path) { lumesse::saveBmp(img, path, 3); }

void saveBMPimg(unsigned char* data, int width, int height, int channels, char* path) {
  if (channels != 1 && channels != 3) return;
  lumesse::saveBmp(caByteImage{width, height, channels, data}, path, channels);
}
